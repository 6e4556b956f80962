// The names a download is saved under, and the folder's file operations that
// keep every write inside the folder and never replace an entry.
#include "download/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "http/platform.h"
#include "download/folder.h"
#include "tests/support/scripted_server.h"

namespace tovrel {
namespace {

std::string withDisposition(const std::string& line) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n" + line + "\r\n\r\n";
}

TEST(DownloadNames, FromContentDisposition) {
    struct Row {
        std::string headerLine;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"Content-Disposition: attachment; filename*=UTF-8''%E4%B8%AD%20a.zip", "中 a.zip"},
        // The extended form wins wherever it stands; the charset in any case.
        {"content-disposition: attachment; filename=\"b.zip\"; filename*=utf-8''%E4%B8%AD.zip",
         "中.zip"},
        // Another charset, or bytes that are no UTF-8: the plain form.
        {"Content-Disposition: attachment; filename*=ISO-8859-1''%E9.zip; filename=e.zip", "e.zip"},
        {"Content-Disposition: attachment; filename*=UTF-8''%FF.zip; filename=e.zip", "e.zip"},
        {"Content-Disposition: attachment; filename=\"a;b \\\"c\\\".zip\"", "a;b \"c\".zip"},
        {"Content-Disposition: attachment;filename=plain.txt ; size=3", "plain.txt"},
        // 年度.pdf in code page 936, and in UTF-8.
        {"Content-Disposition: attachment; filename=\"\xc4\xea\xb6\xc8.pdf\"", "年度.pdf"},
        {"Content-Disposition: attachment; filename=\"年度.pdf\"", "年度.pdf"},
        {"Content-Disposition: inline", ""},
        {"X-Content-Disposition: attachment; filename=x.zip", ""},
        {"Content-Disposition: attachment; filename", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(nameFromDisposition(withDisposition(row.headerLine)), row.name) << row.headerLine;
    }
    EXPECT_EQ(nameFromDisposition("HTTP/1.1 200 OK\r\n\r\n"), "");
}

TEST(DownloadNames, FromTheAddress) {
    struct Row {
        std::string address;
        std::string name;
    };
    const std::vector<Row> rows = {
        {"http://h/files/1/%D7%CA%C1%CF.7z", "资料.7z"},          // code page 936
        {"http://h/files/1/%E4%B8%AD%E6%96%87.zip", "中文.zip"},  // UTF-8
        {"http://h:8080/files/%D7%CA%C1%CF%201.7z?x=1#y", "资料 1.7z"},
        {"http://h/get?name=x.pdf", "get"},
        {"http://h/dir/", ""},
        {"http://h", ""},
        {"http://h/a%2Fb%2", "a/b%2"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(nameFromAddress(row.address), row.name) << row.address;
    }
}

TEST(DownloadNames, MadeSafe) {
    const std::string longest = std::string(kMostNameBytes - 4, 'a') + ".zip";
    // 90 three-byte characters: the cut falls between two of them.
    std::string wide;
    for (int i = 0; i < 90; ++i) wide += "中";
    struct Row {
        std::string name;
        std::string safe;
    };
    const std::vector<Row> rows = {
        {"report.zip", "report.zip"},
        {"../../x", "x"},
        {"a/b", "b"},
        {"a\\b", "b"},
        {"dir/", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"  ", ""},
        {" .. ", ""},
        {"...", "..."},
        {"a\x01"
         "b\x1b[2J.txt",
         "a_b_[2J.txt"},
        {"a\x7f", "a_"},
        {"\xc2\x85x", "_x"},                  // U+0085, a control character
        {"\xe2\x80\xaegpj.exe", "_gpj.exe"},  // U+202E turns the line around
        {"\xff\xfe.zip", "__.zip"},           // bytes that begin no character
        {longest, longest},
        {"b" + longest, "b" + std::string(kMostNameBytes - 5, 'a') + ".zip"},
        {wide + ".zip", wide.substr(0, 79 * 3) + ".zip"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(safeFileName(row.name), row.safe) << row.name;
        EXPECT_LE(safeFileName(row.name).size(), kMostNameBytes);
    }
}

TEST(DownloadNames, Numbered) {
    const std::string longest = std::string(kMostNameBytes - 4, 'a') + ".zip";
    struct Row {
        std::string name;
        int number;
        std::string numbered;
    };
    const std::vector<Row> rows = {
        {"a.zip", 1, "a (1).zip"},
        {"a.tar.gz", 2, "a.tar (2).gz"},
        {"noext", 3, "noext (3)"},
        {".profile", 1, ".profile (1)"},
        {longest, 12, std::string(kMostNameBytes - 9, 'a') + " (12).zip"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(numberedName(row.name, row.number), row.numbered);
    }
}

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tovrel-folder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/in").c_str(), 0755), 0);
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string root_;
};

TEST_F(FolderTest, CreatesOnlyNewFilesAndFollowsNoLink) {
    const Folder folder(root_ + "/in");
    ASSERT_TRUE(folder.opened());
    ASSERT_EQ(symlink((root_ + "/outside").c_str(), (root_ + "/in/link").c_str()), 0);
    put(root_ + "/in/there", "mine");

    FolderFile file;
    EXPECT_EQ(folder.create("there", file).fault, FileFault::exists);
    // A dangling link is an entry: nothing is created where it points.
    EXPECT_TRUE(folder.has("link"));
    EXPECT_EQ(folder.create("link", file).fault, FileFault::exists);
    EXPECT_NE(access((root_ + "/outside").c_str(), F_OK), 0);
    EXPECT_FALSE(folder.openToAppend("link", file).ok());
    put(root_ + "/outside", "keep");
    EXPECT_FALSE(folder.openToAppend("link", file).ok());
    EXPECT_EQ(read(root_ + "/outside"), "keep");
    EXPECT_EQ(read(root_ + "/in/there"), "mine");

    ASSERT_TRUE(folder.create("new.part", file).ok());
    ASSERT_TRUE(file.write("abc").ok());
    EXPECT_EQ(file.size(), 3);
    ASSERT_TRUE(file.truncate(1).ok());
    ASSERT_TRUE(file.write("z").ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(read(root_ + "/in/new.part"), "az");
    ASSERT_TRUE(folder.openToAppend("new.part", file).ok());
    ASSERT_TRUE(file.write("!").ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(read(root_ + "/in/new.part"), "az!");
}

TEST_F(FolderTest, RenamesWithoutReplacing) {
    const Folder folder(root_ + "/in");
    put(root_ + "/in/a.part", "new");
    put(root_ + "/in/a", "old");
    EXPECT_EQ(folder.renameWithoutReplacing("a.part", "a").fault, FileFault::exists);
    EXPECT_EQ(read(root_ + "/in/a"), "old");
    EXPECT_EQ(read(root_ + "/in/a.part"), "new");
    ASSERT_TRUE(folder.renameWithoutReplacing("a.part", "b").ok());
    EXPECT_EQ(read(root_ + "/in/b"), "new");
    EXPECT_FALSE(folder.has("a.part"));

    put(root_ + "/in/c.part", "");
    put(root_ + "/in/.part", "");
    EXPECT_EQ(folder.namesEndingWith(".part"), std::vector<std::string>{"c.part"});
    folder.remove("a");
    EXPECT_FALSE(folder.has("a"));
    std::string bytes;
    EXPECT_TRUE(folder.readSmall("b", 3, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(folder.readSmall("b", 2, bytes));
}

TEST_F(FolderTest, AFolderThatIsNotThereIsNotOpened) {
    const Folder folder(root_ + "/none");
    EXPECT_FALSE(folder.opened());
    EXPECT_FALSE(folder.status().reason.empty());
}

// The resume within one run against a scripted server: the answers that
// follow one another, the Range each retry asks for, and what is saved.
TEST_F(FolderTest, ResumesAfterAStallOrACutFromWhereItStopped) {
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
        {"a range the file no longer has starts over",
         {{head + "abcd", After::close},
          {"HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n", After::close},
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
        const std::string folderPath = root_ + "/" + std::to_string(&row - rows.data());
        ASSERT_EQ(mkdir(folderPath.c_str(), 0755), 0);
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
    }
    net::resetSettingsForTesting();
}

}  // namespace
}  // namespace tovrel
