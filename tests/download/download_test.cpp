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

}  // namespace
}  // namespace tovrel
