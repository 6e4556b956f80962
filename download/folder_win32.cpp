// The download folder on Windows: every entry is the folder's path, a
// backslash and a name that holds no separator, opened with
// FILE_FLAG_OPEN_REPARSE_POINT so that a link already there is never
// followed; files are created with CREATE_NEW and renamed with MoveFileExW
// without MOVEFILE_REPLACE_EXISTING, so nothing is ever replaced.
#include "download/folder.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/wide_win32.h"

namespace tovrel {

namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text, which is why it goes back through
// LocalFree. A code with no message gives "error N".
std::string systemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        length > 0 ? wideToUtf8(std::wstring_view(text, length)) : "error " + std::to_string(error);
    if (text != nullptr) LocalFree(text);
    // The system's messages end in a period and a line break. They are trimmed so that a reason
    // can be put inside a sentence.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

FileStatus failure(DWORD error) {
    FileFault fault = FileFault::other;
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            fault = FileFault::exists;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            fault = FileFault::noSpace;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        // A sharing violation, meaning another program holding the file open, is reported as
        // noPermission.
        case ERROR_SHARING_VIOLATION:
            fault = FileFault::noPermission;
            break;
        default:
            break;
    }
    return {fault, systemMessage(error)};
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool isLinkOrFolder(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION facts{};
    // When the facts cannot be read, the handle counts as a link or folder, so the caller refuses
    // it.
    if (GetFileInformationByHandle(file, &facts) == 0) return true;
    return (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) !=
           0;
}

// The device names Windows gives every folder (with any extension).
bool isDeviceName(std::string_view name) {
    // Only the part before the first dot counts, case aside. For example, "Com3.log" gives "COM3",
    // which is a device name, while "COM0" and "COM10" are not.
    const std::string_view stem = name.substr(0, name.find('.'));
    std::string upper;
    for (const char c : stem)
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
    for (const std::string_view device : kPlain) {
        if (upper == device) return true;
    }
    return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

struct Folder::State {
    // The separator added by the constructor lets entry join path and name with plain
    // concatenation. An empty path marks a folder that could not be opened.
    std::wstring path;  // ends with a separator

    std::wstring entry(std::string_view name) const { return path + utf8ToWide(name); }
    // Opens the entry name itself: a link there is opened as the link, never
    // followed.
    HANDLE open(std::string_view name, DWORD access, DWORD share, DWORD disposition) const {
        // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction in the name's place as itself
        // instead of what it points to.
        return CreateFileW(entry(name).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }
};

FolderFile::~FolderFile() {
    if (isOpen()) CloseHandle(handleOf(handle_));
}

FolderFile::FolderFile(FolderFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

FolderFile& FolderFile::operator=(FolderFile&& other) noexcept {
    if (this != &other) {
        if (isOpen()) CloseHandle(handleOf(handle_));
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

FileStatus FolderFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so writes go in pieces of at most 2^30 bytes. Each piece
        // loops until the system has taken it all.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (WriteFile(handleOf(handle_), bytes.data(), chunk, &written, nullptr) == 0) {
            return failure(GetLastError());
        }
        bytes.remove_prefix(written);
    }
    return {};
}

FileStatus FolderFile::writeAt(std::int64_t offset, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        OVERLAPPED at{};
        // OVERLAPPED carries the 64-bit offset as two halves. For example, offset 0x100000010
        // gives Offset 0x10 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffU);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        DWORD count = 0;
        if (WriteFile(handleOf(handle_), bytes.data(), chunk, &count, &at) == 0) {
            return failure(GetLastError());
        }
        bytes.remove_prefix(count);
        offset += count;
        written += count;
    }
    return {};
}

bool FolderFile::tryLock() {
    OVERLAPPED whole{};
    // Locks the largest range a lock can cover, from offset 0, as an exclusive lock.
    // LOCKFILE_FAIL_IMMEDIATELY makes a lock held elsewhere give false at once. The lock lasts
    // until the handle is closed.
    return LockFileEx(handleOf(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      MAXDWORD, MAXDWORD, &whole) != 0;
}

FileStatus FolderFile::flush() {
    if (FlushFileBuffers(handleOf(handle_)) == 0) return failure(GetLastError());
    return {};
}

FileStatus FolderFile::truncate(std::int64_t length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    // SetEndOfFile cuts at the file pointer, so the pointer is set to length first. It stays
    // there, and the next write goes at the new end.
    if (SetFilePointerEx(handleOf(handle_), at, nullptr, FILE_BEGIN) == 0 ||
        SetEndOfFile(handleOf(handle_)) == 0) {
        return failure(GetLastError());
    }
    return {};
}

std::int64_t FolderFile::size() const {
    LARGE_INTEGER size{};
    if (!isOpen() || GetFileSizeEx(handleOf(handle_), &size) == 0) return -1;
    return size.QuadPart;
}

FileStatus FolderFile::close() {
    if (!isOpen()) return {};
    // The handle is marked closed before CloseHandle, so the destructor never closes it a second
    // time.
    if (CloseHandle(handleOf(std::exchange(handle_, kClosed))) == 0) {
        return failure(GetLastError());
    }
    return {};
}

Folder::Folder(const std::string& path) : state_(std::make_unique<State>()), path_(path) {
    std::wstring whole = utf8ToWide(path);
    // GetFileAttributesW tells both whether the path exists and whether it is a folder. A file
    // there is reported with the system's ERROR_DIRECTORY message.
    const DWORD attributes = GetFileAttributesW(whole.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        status_ = failure(GetLastError());
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        status_ = failure(ERROR_DIRECTORY);
        return;
    }
    // Adds a backslash unless the path ends with either separator, which entry relies on.
    if (whole.empty() || (whole.back() != L'\\' && whole.back() != L'/')) whole.push_back(L'\\');
    state_->path = std::move(whole);
}

Folder::~Folder() = default;

bool Folder::opened() const {
    // path is only set once the constructor's checks pass, and never empty then.
    return !state_->path.empty();
}

std::string Folder::pathOf(std::string_view name) const {
    std::string whole = path_;
    // The separator the folder's path is written with: "/" only when it
    // has no "\\".
    const bool slashes =
        whole.find('\\') == std::string::npos && whole.find('/') != std::string::npos;
    if (whole.empty() || (whole.back() != '\\' && whole.back() != '/')) {
        whole.push_back(slashes ? '/' : '\\');
    }
    whole.append(name);
    return whole;
}

std::string Folder::allowedName(std::string_view name) const {
    std::string allowed;
    for (const char c : name) {
        const bool reserved =
            c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
        allowed.push_back(reserved ? '_' : c);
    }
    // Windows drops a name's trailing dots and blanks, so that another name
    // would be written.
    if (!allowed.empty() && (allowed.back() == '.' || allowed.back() == ' ')) allowed.back() = '_';
    if (isDeviceName(allowed)) allowed.insert(0, "_");
    return allowed;
}

bool Folder::has(std::string_view name) const {
    // Any failure other than not-found counts as present, such as access being denied. A name that
    // cannot be checked is therefore never offered as free.
    if (GetFileAttributesW(state_->entry(name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

std::vector<std::string> Folder::namesEndingWith(std::string_view suffix) const {
    std::vector<std::string> names;
    // "*" lists every entry, folders too. Only names longer than suffix and ending with it are
    // kept.
    const std::wstring pattern = state_->path + L"*";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = wideToUtf8(found.cFileName);
        if (name.size() > suffix.size() && name.ends_with(suffix)) names.push_back(name);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return names;
}

FileStatus Folder::create(std::string_view name, FolderFile& file) const {
    // Shared for writing: the file's lock (tryLock) keeps a second writer out.
    HANDLE created =
        state_->open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW);
    if (created == INVALID_HANDLE_VALUE) return failure(GetLastError());
    file = FolderFile(reinterpret_cast<std::intptr_t>(created));
    return {};
}

FileStatus Folder::openToWrite(std::string_view name, FolderFile& file) const {
    // Shared for writing too: the file's lock (tryLock) is what keeps a
    // second writer out.
    HANDLE opened =
        state_->open(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (opened == INVALID_HANDLE_VALUE) return failure(GetLastError());
    // held owns the handle from here, so the early return below closes it.
    FolderFile held(reinterpret_cast<std::intptr_t>(opened));
    if (isLinkOrFolder(opened)) return {FileFault::other, "not a regular file"};
    file = std::move(held);
    return {};
}

bool Folder::readSmall(std::string_view name, std::size_t limit, std::string& bytes) const {
    // Read sharing only: this open fails while another handle has the file open for writing.
    HANDLE opened = state_->open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const FolderFile held(reinterpret_cast<std::intptr_t>(opened));
    const std::int64_t size = held.size();
    // The size is read before anything is allocated. A link, a folder or a file over limit gives
    // false.
    if (isLinkOrFolder(opened) || size < 0 || static_cast<std::uint64_t>(size) > limit) {
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    DWORD got = 0;
    // An empty file skips ReadFile. got may be less than the size, and the resize keeps what came.
    if (!bytes.empty() &&
        ReadFile(opened, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) == 0) {
        return false;
    }
    bytes.resize(got);
    return true;
}

FileStatus Folder::renameWithoutReplacing(std::string_view from, std::string_view to) const {
    // Without MOVEFILE_REPLACE_EXISTING, MoveFileExW fails with ERROR_ALREADY_EXISTS when to is
    // there, which maps to exists.
    if (MoveFileExW(state_->entry(from).c_str(), state_->entry(to).c_str(), 0) == 0) {
        return failure(GetLastError());
    }
    return {};
}

void Folder::remove(std::string_view name) const {
    // A failure, such as a missing name, is ignored.
    DeleteFileW(state_->entry(name).c_str());
}

FileStatus Folder::flush() const {
    // NTFS keeps a rename in its journal with the file: nothing to bring.
    return {};
}

}  // namespace tovrel
