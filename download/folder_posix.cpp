// The download folder on POSIX systems: the folder is opened once and every
// entry is reached relative to that descriptor (openat, renameat2, ...), so a
// name can never lead out of it, whatever is renamed around it meanwhile.
#include "download/folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tovrel {

namespace {

// Maps an errno value to the fault a caller acts on, with strerror's words as the reason. EEXIST
// alone gives exists, which is what makes takeFirstFreeName go on to the next numbered name. Any
// code not listed becomes other.
FileStatus failure(int error) {
    FileFault fault = FileFault::other;
    switch (error) {
        case EEXIST:
            fault = FileFault::exists;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            fault = FileFault::noSpace;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            fault = FileFault::noPermission;
            break;
        default:
            break;
    }
    return {fault, std::strerror(error)};
}

// A handle of this build holds a file descriptor widened to intptr_t, and kClosed (-1) is never a
// valid descriptor.
int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

// Owns the folder's descriptor: -1 when the folder could not be opened, and closed when the Folder
// goes.
struct Folder::State {
    int fd = -1;
    ~State() {
        if (fd >= 0) ::close(fd);
    }
};

FolderFile::~FolderFile() {
    if (isOpen()) ::close(descriptor(handle_));
}

FolderFile::FolderFile(FolderFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)) {}

// Closes this file's own descriptor before taking the other's, so that no descriptor is leaked.
// The self-check keeps a self-move from closing the descriptor it keeps.
FolderFile& FolderFile::operator=(FolderFile&& other) noexcept {
    if (this != &other) {
        if (isOpen()) ::close(descriptor(handle_));
        handle_ = std::exchange(other.handle_, kClosed);
    }
    return *this;
}

FileStatus FolderFile::write(std::string_view bytes) {
    const int fd = descriptor(handle_);
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. A signal
    // that interrupts the call (EINTR) is retried rather than reported.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

FileStatus FolderFile::writeAt(std::int64_t offset, std::string_view bytes, std::size_t& written) {
    written = 0;
    const int fd = descriptor(handle_);
    // The offset moves on by each partial count so the next pwrite continues right after it. For
    // example, 10 bytes at offset 100 written as 6 and then 4 go to 100 and 106. written counts
    // what reached the file before any failure.
    while (!bytes.empty()) {
        const ssize_t count = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (count < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
        written += static_cast<std::size_t>(count);
    }
    return {};
}

bool FolderFile::tryLock() {
    // flock with LOCK_NB fails at once when another open file holds the lock. Only an interrupted
    // call is tried again.
    while (::flock(descriptor(handle_), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

FileStatus FolderFile::flush() {
    if (::fsync(descriptor(handle_)) != 0) return failure(errno);
    return {};
}

FileStatus FolderFile::truncate(std::int64_t length) {
    const int fd = descriptor(handle_);
    // ftruncate leaves the file offset where it was, so lseek moves it to the new end for the next
    // write.
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return failure(errno);
    if (::lseek(fd, 0, SEEK_END) < 0) return failure(errno);
    return {};
}

std::int64_t FolderFile::size() const {
    struct stat facts {};
    // -1 also for a closed file, so callers need not test isOpen first.
    if (!isOpen() || ::fstat(descriptor(handle_), &facts) != 0) return -1;
    return static_cast<std::int64_t>(facts.st_size);
}

FileStatus FolderFile::close() {
    if (!isOpen()) return {};
    // The handle is marked closed before close runs, so a failed close is never tried a second
    // time by the destructor. An interrupted close is counted as done.
    const int fd = descriptor(std::exchange(handle_, kClosed));
    if (::close(fd) != 0 && errno != EINTR) return failure(errno);
    return {};
}

Folder::Folder(const std::string& path) : state_(std::make_unique<State>()), path_(path) {
    // O_DIRECTORY makes a path that is no folder fail here (ENOTDIR). Every later entry is reached
    // through this descriptor.
    state_->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state_->fd < 0) status_ = failure(errno);
}

Folder::~Folder() = default;

bool Folder::opened() const {
    return state_->fd >= 0;
}

std::string Folder::pathOf(std::string_view name) const {
    std::string whole = path_;
    // Adds "/" only when the path does not already end with one, so that "/d/" and "/d" both give
    // "/d/a.zip".
    if (whole.empty() || whole.back() != '/') whole.push_back('/');
    whole.append(name);
    return whole;
}

std::string Folder::allowedName(std::string_view name) const {
    return std::string(name);
}

// AT_SYMLINK_NOFOLLOW tests the link itself, so a dangling link counts as present. Any failure
// other than ENOENT also counts as present, so a name that cannot be checked is never offered as
// free.
bool Folder::has(std::string_view name) const {
    struct stat facts {};
    const std::string entry(name);
    return ::fstatat(state_->fd, entry.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

std::vector<std::string> Folder::namesEndingWith(std::string_view suffix) const {
    std::vector<std::string> names;
    // A descriptor of its own: closedir closes what fdopendir took.
    const int fd = ::openat(state_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // Only names longer than the suffix are kept, so an entry that is the suffix alone is left
        // out.
        if (name.size() > suffix.size() && name.ends_with(suffix)) names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// With O_CREAT and O_EXCL, open fails with EEXIST on any entry of that name, a symbolic link
// included. The file is therefore always new. Its mode 0644 is narrowed further by the process
// umask.
FileStatus Folder::create(std::string_view name, FolderFile& file) const {
    const std::string entry(name);
    const int fd = ::openat(state_->fd, entry.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return failure(errno);
    file = FolderFile(fd);
    return {};
}

FileStatus Folder::openToWrite(std::string_view name, FolderFile& file) const {
    const std::string entry(name);
    // O_NOFOLLOW makes a symbolic link in the name's place fail (ELOOP, which maps to other).
    const int fd = ::openat(state_->fd, entry.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    // opened owns the descriptor from here, so each early return below closes it.
    FolderFile opened(fd);
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) return failure(errno);
    // Refuses a folder's other entries, such as a FIFO or a device, that a write would not put
    // into a file.
    if (!S_ISREG(facts.st_mode)) return {FileFault::other, "not a regular file"};
    file = std::move(opened);
    return {};
}

bool Folder::readSmall(std::string_view name, std::size_t limit, std::string& bytes) const {
    const std::string entry(name);
    const int fd = ::openat(state_->fd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    FolderFile file(fd);
    struct stat facts {};
    // The size is checked before any memory is taken, so a file larger than limit costs nothing.
    // For example, with limit 4096, a 5000-byte file gives false.
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) ||
        static_cast<std::uint64_t>(facts.st_size) > limit) {
        return false;
    }
    bytes.assign(static_cast<std::size_t>(facts.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (count < 0 && errno == EINTR) continue;
        // End of file or a read error stops the loop. The resize below then keeps only what was
        // read, for a file that shrank meanwhile.
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    return true;
}

FileStatus Folder::renameWithoutReplacing(std::string_view from, std::string_view to) const {
    const std::string source(from);
    const std::string target(to);
    if (::renameat2(state_->fd, source.c_str(), state_->fd, target.c_str(), RENAME_NOREPLACE) ==
        0) {
        return {};
    }
    // EINVAL or ENOSYS means the kernel or the file system lacks RENAME_NOREPLACE. Any other
    // error, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS) return failure(errno);
    // A file system without the no-replace rename: a hard link fails on an
    // entry that is there, and the old name goes once the new one stands.
    if (::linkat(state_->fd, source.c_str(), state_->fd, target.c_str(), 0) != 0) {
        // linkat fails with EEXIST when to is there, so the fallback never replaces an entry
        // either. Both names stand until the unlink that follows.
        return failure(errno);
    }
    ::unlinkat(state_->fd, source.c_str(), 0);
    return {};
}

void Folder::remove(std::string_view name) const {
    const std::string entry(name);
    ::unlinkat(state_->fd, entry.c_str(), 0);
}

FileStatus Folder::flush() const {
    // fsync on the folder's descriptor brings its entries, such as a rename, to the disk.
    if (::fsync(state_->fd) != 0) return failure(errno);
    return {};
}

}  // namespace tovrel
