// The contract of the download folder on every platform: files created only
// where no entry is, written at their end or at offsets, renamed without
// replacing, names in UTF-8, and nothing reached through a symbolic link. Only
// the Folder API and neutral helpers (std::filesystem, symbolic_link.h) are
// used.
#include "download/folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/download/symbolic_link.h"
#include "tests/support/scripted_server.h"

namespace tovrel {
namespace {

namespace fs = std::filesystem;

// The path of a UTF-8 name.
fs::path utf8Path(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
}

class FolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fakes::makeTemporaryDirectory("tovrel-folder");
        ASSERT_FALSE(root_.empty());
        in_ = root_ + "/in";
        ASSERT_TRUE(fs::create_directory(in_));
    }
    void TearDown() override {
        std::error_code error;
        fs::permissions(in_, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(root_, error);
        EXPECT_FALSE(error) << error.message();
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The names of the entries of the folder in, as UTF-8.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(in_)) {
            const std::u8string name = entry.path().filename().u8string();
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }

    std::string root_;
    std::string in_;
};

TEST_F(FolderTest, CreatesOnlyNewFilesAndWritesAtTheirEnd) {
    const Folder folder(in_);
    ASSERT_TRUE(folder.opened());
    put(in_ + "/there", "mine");
    ASSERT_TRUE(fs::create_directory(in_ + "/sub"));

    FolderFile file;
    EXPECT_EQ(folder.create("there", file).fault, FileFault::exists);
    EXPECT_EQ(folder.create("sub", file).fault, FileFault::exists);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(read(in_ + "/there"), "mine");

    ASSERT_TRUE(folder.create("new.part", file).ok());
    EXPECT_TRUE(folder.has("new.part"));
    ASSERT_TRUE(file.write("abc").ok());
    EXPECT_EQ(file.size(), 3);
    ASSERT_TRUE(file.truncate(1).ok());
    ASSERT_TRUE(file.write("z").ok());
    ASSERT_TRUE(file.close().ok());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(read(in_ + "/new.part"), "az");
    EXPECT_EQ(folder.create("new.part", file).fault, FileFault::exists);

    // Opened again, it is written at offsets in any order, each write whole
    // at its place, the file growing as far as the furthest.
    ASSERT_TRUE(folder.openToWrite("new.part", file).ok());
    EXPECT_EQ(file.size(), 2);
    std::size_t written = 0;
    ASSERT_TRUE(file.writeAt(3, "de", written).ok());
    EXPECT_EQ(written, 2U);
    ASSERT_TRUE(file.writeAt(2, "c", written).ok());
    ASSERT_TRUE(file.writeAt(0, "A", written).ok());
    EXPECT_EQ(written, 1U);
    EXPECT_EQ(file.size(), 5);
    ASSERT_TRUE(file.close().ok());
    EXPECT_EQ(read(in_ + "/new.part"), "Azcde");

    // Only a regular file that is there is opened.
    EXPECT_FALSE(folder.openToWrite("missing", file).ok());
    EXPECT_FALSE(folder.has("missing"));
    EXPECT_FALSE(folder.openToWrite("sub", file).ok());
    EXPECT_FALSE(file.isOpen());
    std::string bytes;
    EXPECT_FALSE(folder.readSmall("sub", 100, bytes));
    EXPECT_FALSE(folder.readSmall("missing", 100, bytes));
}

TEST_F(FolderTest, RenamesWithoutReplacingListsAndRemoves) {
    const Folder folder(in_);
    put(in_ + "/a.part", "new");
    put(in_ + "/a", "old");
    EXPECT_EQ(folder.renameWithoutReplacing("a.part", "a").fault, FileFault::exists);
    EXPECT_EQ(read(in_ + "/a"), "old");
    EXPECT_EQ(read(in_ + "/a.part"), "new");
    ASSERT_TRUE(folder.renameWithoutReplacing("a.part", "b").ok());
    EXPECT_EQ(read(in_ + "/b"), "new");
    EXPECT_FALSE(folder.has("a.part"));

    // A name that is only the suffix is not listed.
    put(in_ + "/c.part", "");
    put(in_ + "/.part", "");
    EXPECT_EQ(folder.namesEndingWith(".part"), std::vector<std::string>{"c.part"});
    folder.remove("a");
    EXPECT_FALSE(folder.has("a"));
    folder.remove("a");  // nothing there: nothing happens
    EXPECT_TRUE(folder.has("b"));

    // Read whole up to the limit, and not at all above it.
    std::string bytes;
    EXPECT_TRUE(folder.readSmall("b", 3, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_FALSE(folder.readSmall("b", 2, bytes));
    EXPECT_TRUE(folder.readSmall("c.part", 0, bytes));
    EXPECT_EQ(bytes, "");
}

TEST_F(FolderTest, NamesAreUtf8) {
    const Folder folder(in_);
    const std::string name = "中文 资料.zip";
    FolderFile file;
    ASSERT_TRUE(folder.create(name + ".part", file).ok());
    ASSERT_TRUE(file.write("x").ok());
    ASSERT_TRUE(file.close().ok());
    ASSERT_TRUE(folder.renameWithoutReplacing(name + ".part", name).ok());
    EXPECT_EQ(entries(), std::vector<std::string>{name});
    EXPECT_EQ(folder.namesEndingWith(".zip"), std::vector<std::string>{name});
    EXPECT_TRUE(folder.has(name));
    std::string bytes;
    EXPECT_TRUE(folder.readSmall(name, 1, bytes));
    EXPECT_EQ(bytes, "x");
    EXPECT_TRUE(fs::is_regular_file(utf8Path(in_ + "/" + name)));
}

TEST_F(FolderTest, AnAllowedNameCanBeCreatedAsItIs) {
    const Folder folder(in_);
    // Names of characters and words that some system reserves.
    const std::vector<std::string> names = {
        "a:b?c*.zip", "<x>|\"y\".txt", "con.txt", "NUL", "com1.log", "ends in dot.", "ends blank ",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string allowed = folder.allowedName(name);
        ASSERT_FALSE(allowed.empty());
        FolderFile file;
        ASSERT_TRUE(folder.create(allowed, file).ok());
        ASSERT_TRUE(file.close().ok());
        EXPECT_EQ(entries(), std::vector<std::string>{allowed});
        EXPECT_TRUE(folder.has(allowed));
        folder.remove(allowed);
        EXPECT_TRUE(entries().empty());
    }
    // A name that no system reserves stays as it is.
    EXPECT_EQ(folder.allowedName("plain name (1).tar.gz"), "plain name (1).tar.gz");
}

TEST_F(FolderTest, PathOfJoinsTheFolderAndTheName) {
    EXPECT_EQ(Folder(in_).pathOf("a.zip"), in_ + "/a.zip");
    EXPECT_EQ(Folder(in_ + "/").pathOf("a.zip"), in_ + "/a.zip");
    EXPECT_EQ(Folder(in_).path(), in_);
}

TEST_F(FolderTest, AFolderThatIsNotThereIsNotOpened) {
    put(root_ + "/file", "not a folder");
    for (const std::string& path : {root_ + "/none", root_ + "/file"}) {
        SCOPED_TRACE(path);
        const Folder folder(path);
        EXPECT_FALSE(folder.opened());
        EXPECT_FALSE(folder.status().ok());
        EXPECT_FALSE(folder.status().reason.empty());
    }
}

TEST_F(FolderTest, FollowsNoSymbolicLink) {
    const std::string outside = root_ + "/outside";
    const std::string why = fakes::makeSymbolicLink(outside, in_ + "/link");
    if (!why.empty()) GTEST_SKIP() << "no symbolic link can be made here: " << why;
    const Folder folder(in_);
    FolderFile file;
    // A dangling link is an entry: nothing is created where it points.
    EXPECT_TRUE(folder.has("link"));
    EXPECT_EQ(folder.create("link", file).fault, FileFault::exists);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(folder.openToWrite("link", file).ok());
    // Nor is a file it points to written or read.
    put(outside, "keep");
    EXPECT_FALSE(folder.openToWrite("link", file).ok());
    std::string bytes;
    EXPECT_FALSE(folder.readSmall("link", 100, bytes));
    EXPECT_EQ(read(outside), "keep");
}

TEST_F(FolderTest, AFolderThatMayNotBeWrittenSaysSo) {
    std::error_code error;
    fs::permissions(in_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
    ASSERT_FALSE(error) << error.message();
    // As root on Linux, and on Windows (where a folder's read-only attribute
    // keeps nobody out), the folder stays writable.
    if (std::ofstream(in_ + "/probe")) {
        fs::remove(in_ + "/probe");
        GTEST_SKIP() << "this process may write in a folder without write permission";
    }
    const Folder folder(in_);
    ASSERT_TRUE(folder.opened());
    FolderFile file;
    const FileStatus status = folder.create("x.part", file);
    EXPECT_EQ(status.fault, FileFault::noPermission);
    EXPECT_FALSE(status.reason.empty());
    EXPECT_FALSE(file.isOpen());
}

}  // namespace
}  // namespace tovrel
