// The folder a download is saved in, as the download needs it: files created,
// written at their end or at offsets, renamed and removed by name, every name
// one entry directly inside the folder. Nothing is ever written outside it: a name is
// never a path, a file is created only where no entry of that name is (not
// through a symbolic link already there), and a rename never replaces an
// entry. One file per platform implements it (folder_posix.cpp,
// folder_win32.cpp); names are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

enum class FileFault {
    none,
    exists,        // an entry of that name is already there
    noSpace,       // the disk (or the size a file may have) is full
    noPermission,  // the folder or the file may not be written
    other,         // anything else, such as a symbolic link where a part was
};

// What a file operation came to: fault none, or why it failed (reason is the
// system's own words, in UTF-8).
struct FileStatus {
    FileFault fault = FileFault::none;
    std::string reason{};
    bool ok() const { return fault == FileFault::none; }
};

// An open file of the folder, written at its end or at an offset; closed when
// it goes.
class FolderFile {
  public:
    FolderFile() = default;
    ~FolderFile();
    FolderFile(FolderFile&& other) noexcept;
    FolderFile& operator=(FolderFile&& other) noexcept;
    FolderFile(const FolderFile&) = delete;
    FolderFile& operator=(const FolderFile&) = delete;

    bool isOpen() const { return handle_ != kClosed; }
    // Appends bytes whole, or says why it could not.
    FileStatus write(std::string_view bytes);
    // Writes bytes whole at offset (a file opened to append writes at its
    // end); written tells how many of them were written, also on a failure.
    FileStatus writeAt(std::int64_t offset, std::string_view bytes, std::size_t& written);
    // Cuts the file to length bytes; the next write goes at its new end.
    FileStatus truncate(std::int64_t length);
    // Takes the file's lock, which one open file at a time holds (in any
    // process) until it is closed; false, at once, when another holds it.
    bool tryLock();
    // Brings what was written to the disk (fsync, FlushFileBuffers).
    FileStatus flush();
    // The file's size in bytes, -1 when it cannot be read.
    std::int64_t size() const;
    // Closes the file; a write the system held back may fail here.
    FileStatus close();

  private:
    friend class Folder;
    static constexpr std::intptr_t kClosed = -1;
    explicit FolderFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kClosed;
};

class Folder {
  public:
    // Opens the folder at path (UTF-8); opened() says whether it could be,
    // status() why not.
    explicit Folder(const std::string& path);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool opened() const;
    const FileStatus& status() const { return status_; }
    const std::string& path() const { return path_; }
    // path joined with name by the platform's separator, for showing.
    std::string pathOf(std::string_view name) const;
    // A name that safeFileName gave, as this system can hold it: on Windows
    // the characters it reserves (< > : " | ? *) and a last dot or blank
    // become "_", and a device name (CON, NUL, COM1, ...) gets a "_" before
    // it; elsewhere the name itself.
    std::string allowedName(std::string_view name) const;

    // Whether an entry of that name is there (a dangling symbolic link is one).
    bool has(std::string_view name) const;
    // The names of the entries that end with suffix.
    std::vector<std::string> namesEndingWith(std::string_view suffix) const;
    // Creates name as a new, empty file; exists when any entry of that name
    // is there.
    FileStatus create(std::string_view name, FolderFile& file) const;
    // Opens name, a regular file (not a symbolic link), for writing at offsets.
    FileStatus openToWrite(std::string_view name, FolderFile& file) const;
    // Reads name, a regular file of at most limit bytes, whole. False when it
    // is none or is larger.
    bool readSmall(std::string_view name, std::size_t limit, std::string& bytes) const;
    // Renames from to to; exists, changing nothing, when to is there.
    FileStatus renameWithoutReplacing(std::string_view from, std::string_view to) const;
    // Removes the file name when it is there.
    void remove(std::string_view name) const;
    // Brings the folder's entries (a rename) to the disk where the system
    // keeps them apart from the files (POSIX: fsync of the folder); nothing
    // elsewhere.
    FileStatus flush() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::string path_;
    FileStatus status_;
};

}  // namespace tovrel
