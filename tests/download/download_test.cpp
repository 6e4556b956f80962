// The transfer and its retries against a scripted server: the answers that
// follow one another, the Range each retry asks for, and what is saved.
#include "download/download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "download/part_state.h"
#include "http/platform.h"
#include "tests/support/scripted_server.h"

namespace tovrel {
namespace {

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The resume within one run: a stall or a cut is retried from where it
// stopped, up to the retries; an answer that does not continue the part
// starts over.
TEST(Download, ResumesAfterAStallOrACutFromWhereItStopped) {
    using After = fakes::ScriptedServer::After;
    fakes::ScriptedServer server;
    ASSERT_TRUE(server.start());
    // A stall of 1 s stands for the 30 s without a byte.
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(1));
    const std::string head = "HTTP/1.1 200 OK\r\nETag: \"e\"\r\nContent-Length: 8\r\n\r\n";
    auto partial = [](const std::string& range, const std::string& body) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + range +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, After>> answers;
        std::vector<std::string> ranges;  // the Range line of each request, "" for none
        DownloadFailure failure;
        std::string saved;  // the file's bytes, or the part's after a failure
    };
    const std::vector<Row> rows = {
        {"a stall, then the rest",
         {{head + "abcd", After::stall}, {partial("4-7/8", "efgh"), After::close}},
         {"", "Range: bytes=4-"},
         DownloadFailure::none,
         "abcdefgh"},
        {"a range that starts elsewhere starts over",
         {{head + "abcd", After::close},
          {partial("2-7/8", "cdefgh"), After::close},
          {head + "ABCDEFGH", After::close}},
         {"", "Range: bytes=4-", ""},
         DownloadFailure::none,
         "ABCDEFGH"},
        {"a range that is none starts over",
         {{head + "abcd", After::close},
          {partial("4-3/8", "efgh"), After::close},
          {head + "ABCDEFGH", After::close}},
         {"", "Range: bytes=4-", ""},
         DownloadFailure::none,
         "ABCDEFGH"},
        {"a range the file no longer has starts over",
         {{head + "abcd", After::close},
          {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", After::close},
          {head + "ABCDEFGH", After::close}},
         {"", "Range: bytes=4-", ""},
         DownloadFailure::none,
         "ABCDEFGH"},
        {"a 206 whose range says more than the bytes that come is no whole file",
         {{head + "abcd", After::close},
          {partial("4-7/8", "ef"), After::close},
          {partial("6-7/8", "gh"), After::close}},
         {"", "Range: bytes=4-", "Range: bytes=6-"},
         DownloadFailure::none,
         "abcdefgh"},
        {"a 206 whose total is another length starts over",
         {{head + "abcd", After::close},
          {partial("4-8/9", "efghi"), After::close},
          {head + "ABCDEFGH", After::close}},
         {"", "Range: bytes=4-", ""},
         DownloadFailure::none,
         "ABCDEFGH"},
        {"cut four times",
         {{head + "a", After::close},
          {partial("1-7/8", "bc"), After::close},
          {partial("3-7/8", "d"), After::close},
          {partial("4-7/8", "e"), After::close}},
         {"", "Range: bytes=1-", "Range: bytes=3-", "Range: bytes=4-"},
         DownloadFailure::cut,
         "abcde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        for (const auto& [bytes, after] : row.answers) ASSERT_TRUE(server.queue(bytes, after));
        const std::string folderPath = fakes::makeTemporaryDirectory("tovrel-download");
        ASSERT_FALSE(folderPath.empty());
        const Folder folder(folderPath);
        ::testing::internal::CaptureStderr();
        const DownloadResult result = downloadFile(
            {.address = "http://127.0.0.1:" + std::to_string(server.plainPort()) + "/f/x.bin",
             .referrer = "http://share/s/1"},
            folder);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.failure, row.failure);
        EXPECT_EQ(result.name, row.failure == DownloadFailure::none ? "x.bin" : "x.bin.part");
        EXPECT_EQ(read(folderPath + "/" + result.name), row.saved);
        const auto requests = server.takeRequests(row.ranges.size());
        ASSERT_EQ(requests.size(), row.ranges.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const std::string& bytes = requests[i].bytes;
            const std::size_t at = bytes.find("Range: ");
            const std::string range =
                at == std::string::npos ? "" : bytes.substr(at, bytes.find("\r\n", at) - at);
            EXPECT_EQ(range, row.ranges[i]) << i;
            EXPECT_NE(bytes.find("Referer: http://share/s/1\r\n"), std::string::npos);
            if (!row.ranges[i].empty()) {
                EXPECT_NE(bytes.find("If-Range: \"e\"\r\n"), std::string::npos);
            }
        }
        std::filesystem::remove_all(folderPath);
    }
    net::resetSettingsForTesting();
}

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// A file of size bytes in which no run of bytes repeats at another offset
// that a test could mistake for it.
std::string fileOf(std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((std::uint64_t{i} * 2654435761U) >> 24);
    }
    return bytes;
}

// The Range line of a request, "" for none.
std::string rangeLine(const std::string& request) {
    const std::size_t at = request.find("\r\nRange: ");
    return at == std::string::npos ? ""
                                   : request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

// What a run left in the folder is sound whatever the server did: the file,
// when it says it saved one, is file byte for byte; a part kept is no longer
// than the file and holds file's bytes in every range its state says is
// finished; nothing else stands in the folder but what was there before.
void expectSound(const std::string& folderPath, const DownloadResult& result,
                 const std::string& file) {
    if (result.failure == DownloadFailure::none) {
        const std::string saved = read(folderPath + "/" + result.name);
        EXPECT_EQ(saved.size(), file.size());
        EXPECT_TRUE(saved == file) << "the saved file differs from the server's";
        return;
    }
    if (result.name.empty()) return;
    const std::string part = read(folderPath + "/" + result.name);
    EXPECT_LE(part.size(), file.size());
    const std::optional<PartState> state =
        parsedState(read(folderPath + "/" + result.name + ".tovrel"));
    if (!state || !state->finished) return;
    for (const ByteRange& range : *state->finished) {
        ASSERT_LE(range.to, static_cast<std::int64_t>(part.size()));
        EXPECT_TRUE(part.compare(static_cast<std::size_t>(range.from),
                                 static_cast<std::size_t>(range.size()),
                                 file.substr(static_cast<std::size_t>(range.from),
                                             static_cast<std::size_t>(range.size()))) == 0)
            << "finished range " << range.from << "-" << range.to << " holds other bytes";
    }
}

// Hostile answers to the ranged transfer. Whatever a server sends, the run
// ends in bounded time with the server's file byte for byte or a failure,
// never writes beyond the file's length, and never saves a file with bytes
// of another range or another version in it.
TEST(Download, NoAnswerToARangeCorruptsTheFile) {
    using After = fakes::ScriptedServer::After;
    fakes::ScriptedServer server;
    ASSERT_TRUE(server.start());
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(1));
    const std::string heads = "ETag: \"v1\"\r\nAccept-Ranges: bytes\r\n";
    const std::string dated =
        "Last-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\nAccept-Ranges: bytes\r\n";
    // Any result that leaves sound files: for answers whose outcome depends
    // on which connection meets them first.
    constexpr int kAny = -1;
    struct Row {
        const char* name;
        std::int64_t size;
        int connections;
        std::string heads;                                         // the file's header lines
        std::string first;                                         // an answer to the first request
        std::vector<std::pair<std::string, std::string>> hostile;  // the ranged requests'
        int fetches;  // the requests without a Range (2: started over once), or kAny
        int ranges;   // the requests with a Range, or kAny
    };
    const std::string huge = "9223372036854775807";
    const std::vector<Row> rows = {
        {"an honest server", 4 * kMiB, 4, heads, "", {}, 1, 3},
        {"a 206 that starts a range earlier",
         4 * kMiB,
         4,
         heads,
         "",
         {{"shift", "-1048576"}},
         1,
         kAny},
        {"a 206 that starts a byte later", 4 * kMiB, 4, heads, "", {{"shift", "1"}}, 1, kAny},
        // Five MiB, so that the last of four ranges moved on by a MiB still
        // lies inside the file, whichever range the server meets first.
        {"a 206 of the next connection's range",
         5 * kMiB,
         4,
         heads,
         "",
         {{"shift", "1048576"}},
         1,
         kAny},
        {"a 206 with more bytes than its range", 4 * kMiB, 4, heads, "", {{"more", "70000"}}, 1, 3},
        {"a 206 with fewer bytes, then closed", 4 * kMiB, 4, heads, "", {{"fewer", "70000"}}, 1, 4},
        {"a 206 of another total", 4 * kMiB, 4, heads, "", {{"total", "4194305"}}, 2, kAny},
        {"a 206 of a total near the largest", 4 * kMiB, 4, heads, "", {{"total", huge}}, 2, kAny},
        {"a 206 without Content-Range", 4 * kMiB, 4, heads, "", {{"range", ""}}, 2, kAny},
        {"a 206 of bytes */N",
         4 * kMiB,
         4,
         heads,
         "",
         {{"range", "Content-Range: bytes */4194304\r\n"}},
         1,
         kAny},
        {"a 200 with the same ETag", 4 * kMiB, 4, heads, "", {{"whole", heads}}, 2, kAny},
        // A server that says it takes ranges and answers every one with the
        // whole file: one start over, then the file over one connection.
        {"a 200 with the same ETag to every range", 4 * kMiB, 4, heads, "",
         std::vector<std::pair<std::string, std::string>>(8, {"whole", heads}), 2, kAny},
        {"a 200 with another ETag",
         4 * kMiB,
         4,
         heads,
         "",
         {{"whole", "ETag: \"v2\"\r\nAccept-Ranges: bytes\r\n"}},
         2,
         kAny},
        {"a 206 with another ETag",
         4 * kMiB,
         4,
         heads,
         "",
         {{"heads", "ETag: \"v2\"\r\nAccept-Ranges: bytes\r\n"}},
         2,
         kAny},
        {"a 206 with another Last-Modified",
         4 * kMiB,
         4,
         dated,
         "",
         {{"heads", "Last-Modified: Tue, 02 Jan 2024 00:00:00 GMT\r\n"}},
         2,
         kAny},
        {"a 503 to a later connection", 4 * kMiB, 4, heads, "", {{"refuse", ""}}, 1, kAny},
        {"a length near the largest",
         4 * kMiB,
         4,
         heads,
         "HTTP/1.1 200 OK\r\nContent-Length: " + huge + "\r\n" + heads + "\r\n",
         {},
         kAny,
         kAny},
        {"a length past the largest",
         4 * kMiB,
         4,
         heads,
         "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n" + heads + "\r\n",
         {},
         kAny,
         kAny},
        {"a negative length",
         4 * kMiB,
         4,
         heads,
         "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n" + heads + "\r\n",
         {},
         kAny,
         kAny},
        {"a file of no bytes", 0, 4, heads, "", {}, 1, 0},
        {"a file of one byte", 1, 4, heads, "", {}, 1, 0},
        {"a file a byte short of the least range", kMiB - 1, 4, heads, "", {}, 1, 0},
        {"a file of the least range", kMiB, 4, heads, "", {}, 1, 0},
        {"a file a byte over the least range", kMiB + 1, 4, heads, "", {}, 1, 0},
        {"a file of two least ranges less a byte", 2 * kMiB - 1, 4, heads, "", {}, 1, 0},
        {"a file of two least ranges", 2 * kMiB, 4, heads, "", {}, 1, 1},
        {"eight MiB over eight connections", 8 * kMiB, 8, heads, "", {}, 1, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        const std::string file = fileOf(row.size);
        ASSERT_TRUE(server.serveFile(file, row.heads));
        // The first answer's head, with the file's first bytes after it.
        if (!row.first.empty()) {
            ASSERT_TRUE(server.queue(row.first + file.substr(0, 4), After::close));
        }
        for (const auto& [kind, arg] : row.hostile) ASSERT_TRUE(server.queueHostile(kind, arg));
        const std::string folderPath = fakes::makeTemporaryDirectory("tovrel-hostile");
        ASSERT_FALSE(folderPath.empty());
        const Folder folder(folderPath);
        const auto began = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStderr();
        const DownloadResult result = downloadFile(
            {.address = "http://127.0.0.1:" + std::to_string(server.plainPort()) + "/f/x.bin",
             .referrer = "http://share/s/1",
             .connections = row.connections},
            folder);
        ::testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        if (row.fetches != kAny) {
            EXPECT_EQ(result.failure, DownloadFailure::none);
        }
        expectSound(folderPath, result, file);
        int fetches = 0;
        int ranges = 0;
        // The server's report of the requests may come after the run (over
        // the session of a Windows test): wait for as many as the row says.
        const std::size_t known =
            row.fetches == kAny || row.ranges == kAny ? 1 : row.fetches + row.ranges;
        for (const fakes::ReceivedRequest& request : server.takeRequests(known)) {
            (rangeLine(request.bytes).empty() ? fetches : ranges) += 1;
        }
        if (row.fetches != kAny) {
            EXPECT_EQ(fetches, row.fetches);
        }
        if (row.ranges != kAny) {
            EXPECT_EQ(ranges, row.ranges);
        }
        std::filesystem::remove_all(folderPath);
    }
    net::resetSettingsForTesting();
}

// A part-state file edited by hand is never trusted past what the part can
// hold: the next run saves the server's file byte for byte, whether it
// resumes the part, starts it over or leaves it and fetches under another
// name. The bytes of the part that no sound state calls finished are "#",
// so that a range taken as finished that is not shows in the file.
TEST(Download, AStateEditedByHandIsNotTrustedBlindly) {
    using After = fakes::ScriptedServer::After;
    fakes::ScriptedServer server;
    ASSERT_TRUE(server.start());
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(1));
    const std::int64_t size = 2 * kMiB + 10;
    const std::string file = fileOf(size);
    const std::string length = "length " + std::to_string(size) + "\n";
    std::string many = "ranges";
    for (int i = 0; i < 1500; ++i)
        many += " " + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    struct Row {
        const char* name;
        std::string lines;  // the state's lines after its address
        std::vector<std::pair<std::int64_t, std::int64_t>> kept;  // the part's file bytes
        std::int64_t partSize;
        std::string first;  // an answer to the first request, "" for the file's
    };
    const std::vector<Row> rows = {
        {"overlapping ranges", length + "ranges 0-99 50-199\n", {{0, 100}}, 200, ""},
        {"ranges out of order", length + "ranges 1000-1999 0-99\n", {{0, 100}}, 2000, ""},
        {"a range past the length", length + "ranges 0-99999999999\n", {{0, 100}}, 100, ""},
        {"a negative range", length + "ranges -5-99\n", {{0, 100}}, 100, ""},
        {"a range past the largest",
         length + "ranges 0-9223372036854775807\n",
         {{0, 100}},
         100,
         ""},
        {"a huge count of ranges", length + many + "\n", {}, 3000, ""},
        {"garbage lines",
         "\x01\xff garbage\n\nvalidator\n" + length + "ranges 0-99\n",
         {{0, 100}},
         100,
         ""},
        {"a length that is no number", "length x\nranges 0-99\n", {{0, 100}}, 100, ""},
        {"a length near the largest",
         "length 9223372036854775807\nranges 0-99\n",
         {{0, 100}},
         100,
         ""},
        {"a negative length", "length -7\nranges 0-99\n", {{0, 100}}, 100, ""},
        {"no length, a part longer than the file",
         "length -1\nranges 0-9 20-" + std::to_string(size + 99) + "\n",
         {{0, 10}, {20, size}},
         size + 100,
         ""},
        {"a resumed range whose last byte is the largest",
         length + "ranges 0-99\n",
         {{0, 100}},
         100,
         "HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nContent-Range: bytes "
         "100-9223372036854775806/*\r\n\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        ASSERT_TRUE(server.serveFile(file, "ETag: \"v1\"\r\nAccept-Ranges: bytes\r\n"));
        if (!row.first.empty()) {
            ASSERT_TRUE(server.queue(row.first, After::close));
        }
        const std::string folderPath = fakes::makeTemporaryDirectory("tovrel-state");
        ASSERT_FALSE(folderPath.empty());
        const std::string address =
            "http://127.0.0.1:" + std::to_string(server.plainPort()) + "/f/x.bin";
        std::string part(static_cast<std::size_t>(row.partSize), '#');
        for (const auto& [from, to] : row.kept) {
            part.replace(
                static_cast<std::size_t>(from), static_cast<std::size_t>(to - from),
                file.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
        }
        if (row.kept.empty()) {
            for (std::size_t i = 0; i < part.size(); i += 2) part[i] = file[i];
        }
        std::ofstream(folderPath + "/x.bin.part", std::ios::binary) << part;
        std::ofstream(folderPath + "/x.bin.part.tovrel", std::ios::binary)
            << "tovrel part\naddress " + address + "\nvalidator \"v1\"\n" + row.lines;
        const Folder folder(folderPath);
        const auto began = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStderr();
        const DownloadResult result =
            downloadFile({.address = address, .referrer = "http://share/s/1"}, folder);
        ::testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
        EXPECT_EQ(result.failure, DownloadFailure::none);
        const std::string saved = read(folderPath + "/" + result.name);
        EXPECT_EQ(saved.size(), file.size());
        EXPECT_TRUE(saved == file) << "the saved file differs from the server's";
        server.takeRequests();
        std::filesystem::remove_all(folderPath);
    }
    net::resetSettingsForTesting();
}

}  // namespace
}  // namespace tovrel
