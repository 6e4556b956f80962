// The name a download is saved under: from the answer or the address, made
// safe, numbered, and the one probe for a free name.
#include "download/file_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "http/answer.h"

namespace tovrel {
namespace {

// An answer whose header text holds line.
Answer withDisposition(const std::string& line) {
    return readAnswer("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n" + line + "\r\n\r\n");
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
    EXPECT_EQ(nameFromDisposition(readAnswer("HTTP/1.1 200 OK\r\n\r\n")), "");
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
        // A percent escape at the very end of the last segment, whole or cut.
        {"http://h/f/report%41", "reportA"},
        {"http://h/f/x.bin%", "x.bin%"},
        {"http://h/f/x.bin%4", "x.bin%4"},
        // A fragment is no part of the name, with or without a query.
        {"http://h/f/a.zip#part2", "a.zip"},
        {"http://h/f/a%23b.zip#c", "a#b.zip"},
        {"http://h/f/a.zip?x#c/d.zip", "a.zip"},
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
    // Every C1 control character, U+0080 to U+009F, the two ends included;
    // the characters just outside them stay.
    for (char32_t c = 0x80; c <= 0x9F; ++c) {
        const std::string character = {static_cast<char>(0xC0 | (c >> 6)),
                                       static_cast<char>(0x80 | (c & 0x3F))};
        EXPECT_EQ(safeFileName("a" + character + "b"), "a_b") << static_cast<int>(c);
    }
    EXPECT_EQ(safeFileName("a\x7f"
                           "b"),
              "a_b");
    EXPECT_EQ(safeFileName("a\xc2\xa0"
                           "b"),
              "a\xc2\xa0"
              "b");  // U+00A0 stays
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

TEST(DownloadNames, TheFirstFreeNameIsTaken) {
    struct Row {
        int taken;         // the names offered first that are taken
        FileFault fault;   // what the probe comes to
        std::string name;  // the name given, when one was
    };
    const Row rows[] = {
        {0, FileFault::none, "a.zip"},
        {1, FileFault::none, "a (1).zip"},
        {2, FileFault::none, "a (2).zip"},
        // The last number tried, and every name taken.
        {9999, FileFault::none, "a (9999).zip"},
        {10000, FileFault::exists, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.taken);
        int offered = 0;
        std::string given;
        const FileStatus status = takeFirstFreeName("a.zip", [&](const std::string& name) {
            if (offered++ < row.taken) return FileStatus{FileFault::exists, "taken"};
            given = name;
            return FileStatus{};
        });
        EXPECT_EQ(status.fault, row.fault);
        EXPECT_EQ(given, row.name);
        EXPECT_EQ(offered, std::min(row.taken + 1, 10000));
        if (!status.ok()) {
            EXPECT_EQ(status.reason, "every name is taken");
        }
    }

    // Any other failure ends the probe with it.
    int offered = 0;
    const FileStatus full = takeFirstFreeName("a.zip", [&](const std::string&) {
        ++offered;
        return FileStatus{FileFault::noSpace, "disk full"};
    });
    EXPECT_EQ(full.fault, FileFault::noSpace);
    EXPECT_EQ(full.reason, "disk full");
    EXPECT_EQ(offered, 1);
}

}  // namespace
}  // namespace tovrel
