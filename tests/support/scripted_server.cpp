/*
 * Drives a scripted test server over a line-based text channel. Each command is written as one
 * line, then reply lines are read until "ok", and any "request" lines seen along the way are
 * parsed and kept in received_. Byte payloads travel as lowercase hex, with "-" marking an empty
 * one. takeRequests hands over the kept requests and empties the list, while reset drains the
 * channel before clearing.
 */
#include "tests/support/scripted_server.h"

#include <sstream>

namespace tovrel::fakes {

namespace {

// Each byte becomes two lowercase digits, high nibble first; byte 0xA7 gives "a7".
std::string toHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        hex.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
        hex.push_back(kHex[static_cast<unsigned char>(c) & 0x0F]);
    }
    return hex;
}

// Expects lowercase digits. A trailing odd digit is dropped because the loop needs a full pair.
// For example, "3f" yields 3*16+15 = 63.
std::string fromHex(std::string_view hex) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
    }
    return bytes;
}

}  // namespace

bool ScriptedServer::readPorts() {
    const auto line =
        channel_->readLine(std::chrono::steady_clock::now() + std::chrono::seconds(15));
    if (!line) return false;
    std::istringstream words(*line);
    std::string word;
    // Succeeds only if the first word is "ports" and the plain port is positive; the TLS port is
    // not checked.
    words >> word >> plainPort_ >> tlsPort_;
    return word == "ports" && plainPort_ > 0;
}

void ScriptedServer::keep(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    ReceivedRequest request;
    std::string hex;
    words >> word >> request.kind >> hex;
    if (word != "request") return;
    request.bytes = fromHex(hex);
    received_.push_back(std::move(request));
}

bool ScriptedServer::command(const std::string& line) {
    if (!channel_->write(line + "\n")) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Lines before "ok" may be request reports, and keep saves them for takeRequests. If no line
    // comes by the deadline, the command reports false.
    while (const auto reply = channel_->readLine(deadline)) {
        if (*reply == "ok") return true;
        keep(*reply);
    }
    return false;
}

bool ScriptedServer::queue(std::string_view answer, After after) {
    // "-" stands for no bytes at all.
    const std::string hex = answer.empty() ? "-" : toHex(answer);
    // Indexed by the After value, so the enumerators' order must match these four words.
    static constexpr const char* kModes[] = {" close", " stall", " trickle", " endless"};
    return command("queue " + hex + kModes[static_cast<int>(after)]);
}

bool ScriptedServer::queueHang() {
    return command("queue - hang");
}

bool ScriptedServer::serveFile(std::string_view file, std::string_view heads) {
    return command("file " + (file.empty() ? std::string("-") : toHex(file)) + " " +
                   (heads.empty() ? std::string("-") : toHex(heads)));
}

bool ScriptedServer::queueHostile(std::string_view kind, std::string_view arg) {
    // A hex argument for the kinds that take header text, a number for the
    // others.
    const bool text = kind == "range" || kind == "whole" || kind == "heads";
    const std::string word = text ? (arg.empty() ? std::string("-") : toHex(arg))
                                  : (arg.empty() ? std::string("0") : std::string(arg));
    return command("hostile " + std::string(kind) + " " + word);
}

bool ScriptedServer::reset() {
    const bool ok = command("reset");
    // Drains request lines already waiting so they are not counted after the reset.
    takeRequests(0, std::chrono::milliseconds(0));
    received_.clear();
    return ok;
}

std::vector<ReceivedRequest> ScriptedServer::takeRequests(std::size_t atLeast,
                                                          std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Whatever has arrived, then more until enough are there or time is up.
    while (const auto line = channel_->readLine(std::chrono::steady_clock::now())) keep(*line);
    while (received_.size() < atLeast) {
        const auto line = channel_->readLine(deadline);
        if (!line) break;
        keep(*line);
    }
    std::vector<ReceivedRequest> taken;
    // Swapping leaves received_ empty, so each request is returned only once.
    taken.swap(received_);
    return taken;
}

// Builds a 301 redirect carrying 50 Set-Cookie headers named c<number>_<i>; number 2 gives c2_0
// through c2_49.
std::string cookieFloodAnswer(std::string_view location, int number) {
    std::string lines;
    for (int i = 0; i < 50; ++i) {
        lines +=
            "Set-Cookie: c" + std::to_string(number) + "_" + std::to_string(i) + "=1; path=/\r\n";
    }
    return "HTTP/1.1 301 Moved Permanently\r\n" + lines + "Location: " + std::string(location) +
           "\r\nContent-Length: 0\r\n\r\n";
}

}  // namespace tovrel::fakes
