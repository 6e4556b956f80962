// Talks to a tests/support/scripted_server.py: queue the bytes of the next
// answers, read back the exact bytes of the requests it received. On Linux the
// server is a child process spoken to over pipes (scripted_server_posix.cpp);
// a Windows test program under Wine opens a session of the server that the
// test run started on the Linux side (scripted_server_win32.cpp).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel::fakes {

struct ReceivedRequest {
    std::string kind;  // "plain" or "tls"
    std::string bytes;
};

// A line-by-line connection to the server.
class LineChannel {
  public:
    virtual ~LineChannel() = default;
    virtual bool write(const std::string& text) = 0;
    // One line without its end, waiting until the deadline; nothing on
    // timeout or at the end of the connection.
    virtual std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) = 0;
};

class ScriptedServer {
  public:
    ScriptedServer() = default;
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // Starts the server; with a certificate and key it serves TLS as well.
    bool start(const std::string& certFile = {}, const std::string& keyFile = {});
    int plainPort() const { return plainPort_; }
    int tlsPort() const { return tlsPort_; }

    enum class After { close, stall, trickle, endless };
    // The next request is answered with these bytes, then the connection is
    // closed, or kept open without another byte (stall); or with the bytes
    // one at a time, 10 a second, and then kept open (trickle); or with the
    // bytes followed by an endless body of "z" (endless).
    bool queue(std::string_view answer, After after = After::close);
    // The next request is read and never answered.
    bool queueHang();
    // A request with no answer queued is answered from file: the whole of it
    // (200) without a Range, the range asked (206) with "bytes=FIRST-" or
    // "bytes=FIRST-LAST"; the header lines heads (each ended by CRLF) go with
    // both.
    bool serveFile(std::string_view file, std::string_view heads);
    // The next Range request answered from the file is answered wrongly, in
    // the way kind says relative to the range asked: "shift" (a 206 of the
    // range arg bytes further), "more" / "fewer" (arg bytes more than the
    // Content-Range says / fewer, then closed), "range" (the Content-Range
    // line arg in place of the right one, "" for none), "whole" (a 200 with
    // the whole file and the header lines arg), "heads" (the right 206 with
    // the header lines arg), "total" (the right range, of a total of arg),
    // "refuse" (a 503).
    bool queueHostile(std::string_view kind, std::string_view arg = {});
    // Forgets queued answers and received requests.
    bool reset();
    // The requests received since the last call, waiting up to the deadline
    // for at least atLeast of them.
    std::vector<ReceivedRequest> takeRequests(
        std::size_t atLeast = 0, std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

  private:
    bool command(const std::string& line);
    void keep(const std::string& line);

    // Reads the "ports PLAIN TLS" line the server starts with.
    bool readPorts();

    std::unique_ptr<LineChannel> channel_;
    std::vector<ReceivedRequest> received_;
    int plainPort_ = 0;
    int tlsPort_ = 0;
};

// A 301 answer to location that sets 50 new cookies, c<number>_0=1 to
// c<number>_49=1 (path /), with an empty body: one answer of a cookie flood.
std::string cookieFloodAnswer(std::string_view location, int number);

// Makes a test CA and a server certificate for 127.0.0.1 and localhost in
// directory with openssl. Files: ca.pem, server.pem, server.key.
bool makeTestCertificates(const std::string& directory);

// An address on 127.0.0.1 that refuses connections: a port bound and released.
int refusedPort();

// A fresh directory for a test's files, named from prefix, on a path that the
// Linux side of the test run reads too.
std::string makeTemporaryDirectory(const std::string& prefix);

}  // namespace tovrel::fakes
