/*
 * Wraps Linux file calls in an owning descriptor, opens files beneath a root without following
 * links, replaces files and folders by renaming, and can inject faults. An open beneath a root
 * runs in two steps: OpenParentBeneath walks to the last folder, then OpenIn opens and checks the
 * final name. WriteAtomic and CopyAtomic build on both, fill a temporary and hand it to Publish.
 * File content goes out through WriteFd, which asks FaultInjector how much may pass. Failed system
 * calls become IoError and refused paths UnsafePathError. The injector's settings are shared by
 * the whole process under one mutex.
 */
#include "Platform/IO/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

namespace Platform {

namespace {
// The injected faults, guarded by lock. An error of 0 injects nothing; a budget of 0 fails the
// next write that has bytes to put out.
struct Faults {
    std::mutex lock;
    int64_t writeBudget = -1;  // -1: unlimited
    // Reported once the budget is spent; 0 stands for EIO there.
    int writeError = 0;
    int renameError = 0;
    int openError = 0;
};
Faults& F() {
    // Built on first use, which the language makes thread safe, so the order of static
    // initialisation does not matter.
    static Faults f;
    return f;
}

// The error comes in as an argument because building the message could change errno.
[[noreturn]] void Fail(int err, const fs::path& path, const char* op) {
    throw IoError(err, path.string(), std::string(op) + " " + SafePath::Printable(path.string()) + ": " + std::strerror(err));
}

// Writes all bytes to an open descriptor through the injector.
void WriteFd(int fd, const char* data, size_t size, const fs::path& path) {
    while (size > 0) {
        int injected = 0;
        // With 100 bytes to write and a budget of 40, at most 40 go out; once the budget is spent
        // the next pass is allowed 0 and throws. What went out stays in the file, like a real torn
        // write.
        size_t allowed = FaultInjector::AllowWrite(size, injected);
        if (allowed > 0) {
            ssize_t n = ::write(fd, data, allowed);
            if (n < 0) {
                // An interrupted write put nothing out, so the same bytes are tried again.
                if (errno == EINTR) continue;
                Fail(errno, path, "write");
            }
            // The system may take fewer bytes than offered; the loop goes on with the rest.
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        Fail(injected, path, "write");
    }
}

int OpenForWrite(const fs::path& path, int flags) {
    // Comes before the real open, so an injected failure neither creates nor empties the file.
    if (int err = FaultInjector::OpenError()) Fail(err, path, "open");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) Fail(errno, path, "open");
    return fd;
}

void WriteFile(const fs::path& path, const void* data, size_t size, int flags) {
    FileHandle file(OpenForWrite(path, flags), path.string());
    file.Write(data, size);
    // Closed explicitly because the destructor drops a close error.
    file.Close();
}

[[noreturn]] void Refuse(const std::string& shown, const std::string& why) {
    throw UnsafePathError("unsafe path '" + SafePath::Printable(shown) + "': " + why);
}

// Why `name` in `dir` could not be opened as a folder or file without following links.
[[noreturn]] void FailBeneath(int err, int dir, const std::string& name, const std::string& shown, const char* op) {
    struct stat st {};
    // Opening a link with O_NOFOLLOW gives ELOOP, but ENOTDIR when O_DIRECTORY is set too. ENOTDIR
    // also comes from a plain file, so the name itself is examined to tell the two apart.
    if (err == ELOOP || ((err == ENOTDIR || err == EISDIR) && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(st.st_mode)))
        Refuse(shown, "'" + name + "' is a symbolic link");
    Fail(err, shown, op);
}

// The names of a relative path that passed IsSafeRelative, without "." and empty segments.
std::vector<std::string> Segments(std::string_view relative) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) end = relative.size();
        std::string_view seg = relative.substr(start, end - start);
        // "a//./b/" gives "a" and "b". A ".." would be kept, which is why the path has to pass
        // IsSafeRelative first.
        if (!seg.empty() && seg != ".") out.emplace_back(seg);
        start = end + 1;
    }
    return out;
}

// The folder that holds the last name of `relative`, reached from the root one folder at a time
// with O_NOFOLLOW; `create` makes missing folders (the root included).
FileHandle OpenParentBeneath(const fs::path& root, std::string_view relative, bool create, std::string& name) {
    std::string shown = (root / std::string(relative)).string();
    std::string why;
    if (!SafePath::IsSafeRelative(relative, &why)) Refuse(std::string(relative), why);
    std::vector<std::string> names = Segments(relative);
    // For "a/b/c.txt" the caller gets "c.txt" and the walk below opens "a", then "b".
    name = names.back();
    names.pop_back();
    const fs::path top = root.empty() ? fs::path(".") : root;
    // The root is opened without O_NOFOLLOW: a link there is the caller's choice, and only what
    // lies below is held to the rule.
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        std::error_code ec;
        // The error code is not looked at, since the second open reports whatever still stands in
        // the way.
        fs::create_directories(top, ec);
        fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) Fail(errno, top, "open");
    FileHandle dir(fd, top.string());
    for (const auto& folder : names) {
        // Each folder is opened relative to the descriptor of the one before, so renaming or
        // replacing a folder already passed cannot redirect the walk.
        int next = ::openat(dir.fd(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means someone else made the name meanwhile; the open that follows still
            // refuses it if it is a link.
            if (::mkdirat(dir.fd(), folder.c_str(), 0755) != 0 && errno != EEXIST) Fail(errno, shown, "create folder for");
            next = ::openat(dir.fd(), folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) FailBeneath(errno, dir.fd(), folder, shown, "open folder for");
        // The assignment closes the previous folder, so long paths do not pile up descriptors.
        dir = FileHandle(next, dir.path() + "/" + folder);
    }
    return dir;
}

// Opens `name` in the folder `dir` as OpenBeneath describes.
FileHandle OpenIn(const FileHandle& dir, const std::string& name, const std::string& shown, OpenMode mode, int perms) {
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;  // no wait on a FIFO before it is refused
    switch (mode) {
        case OpenMode::Read: flags |= O_RDONLY; break;
        case OpenMode::Write:
        // O_TRUNC is left out on purpose here: the file is emptied only after the checks below
        // have passed.
        case OpenMode::Truncate: flags |= O_WRONLY | O_CREAT; break;
        case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
        // With O_EXCL a name already present fails with EEXIST, even if it is a dangling link.
        case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
        case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
    }
    const bool writing = mode != OpenMode::Read;
    // Injected open errors concern the writing modes only; reads go on as usual.
    if (writing)
        if (int err = FaultInjector::OpenError()) Fail(err, shown, "open");
    int fd = ::openat(dir.fd(), name.c_str(), flags, perms);
    if (fd < 0) FailBeneath(errno, dir.fd(), name, shown, "open");
    // Owns the descriptor before the checks, so a refusal closes it.
    FileHandle file(fd, shown);
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail(errno, shown, "stat");
    // Checked on the open descriptor rather than by name, so the file tested is the file used.
    if (!S_ISREG(st.st_mode)) Refuse(shown, "not a regular file");
    // Another name of the same file may lie outside the root; writing in place would change it.
    if (writing && mode != OpenMode::CreateNew && st.st_nlink > 1) Refuse(shown, "the file has other hard links");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (mode == OpenMode::Truncate) file.Truncate(0);
    return file;
}

// A name no other writer of this folder picks: the process, a counter and random bits.
std::string TemporaryName(const std::string& name) {
    // The counter is shared by all threads and the generator is one per thread, so neither needs a
    // lock. A result looks like "a.json.tmp-4711-3-90210".
    static std::atomic<uint64_t> counter{0};
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(random() & 0xFFFFFF);
}
}  // namespace

IoError::IoError(int errorNumber, std::string path, const std::string& what)
    : std::runtime_error(what), errno_(errorNumber), path_(std::move(path)) {}

// Errors not listed keep their errno, so the result is not one to one: EACCES gives 5, which is
// also EIO on Linux. Code that needs the exact error asks errorNumber().
int IoError::code() const {
    switch (errno_) {
        case ENOSPC: return 112;
        case EDQUOT: return 39;
        case ENOENT: return 2;
        case EACCES: return 5;
        default: return errno_;
    }
}

bool IoError::IsDiskFull() const { return errno_ == ENOSPC || errno_ == EDQUOT; }

FileHandle::~FileHandle() {
    // A close error is dropped, as a destructor must not throw; Close reports it.
    if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so one handle alone closes the descriptor.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Write(const void* data, size_t size) { WriteFd(fd_, static_cast<const char*>(data), size, path_); }

// One successful read, which may return less than asked; 0 for a nonzero size is the end of the
// file. Only an interrupted call is repeated.
size_t FileHandle::Read(void* out, size_t size) {
    for (;;) {
        ssize_t n = ::read(fd_, out, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) Fail(errno, path_, "read");
    }
}

int64_t FileHandle::Size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(errno, path_, "stat");
    return static_cast<int64_t>(st.st_size);
}

void FileHandle::Seek(int64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Fail(errno, path_, "seek");
}

// Leaves the offset where it is; a size beyond the end extends the file with zeros.
void FileHandle::Truncate(int64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail(errno, path_, "truncate");
}

void FileHandle::Sync() {
    if (::fsync(fd_) != 0) Fail(errno, path_, "fsync");
}

// Starts writing dirty pages out; offset 0 and length 0 cover the whole file. It gives no promise
// that data is on the disk, so Sync is still needed.
void FileHandle::StartWriteback() {
    // Advisory: a file system without it is flushed by the later sync alone.
    if (fd_ >= 0) (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FileHandle::Close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before closing: Linux frees the number even when close fails, and a second close
    // could hit a descriptor another thread has just been given.
    fd_ = -1;
    if (::close(fd) != 0) Fail(errno, path_, "close");
}

FileHandle Files::OpenBeneath(const fs::path& root, std::string_view relative, OpenMode mode, int perms) {
    std::string name;
    // Every mode but Read creates missing folders, the root included.
    FileHandle dir = OpenParentBeneath(root, relative, mode != OpenMode::Read, name);
    return OpenIn(dir, name, (root / std::string(relative)).string(), mode, perms);
}

std::vector<uint8_t> Files::ReadAllBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The stream library does not promise to set errno, so 0 is reported as ENOENT.
    if (!in) Fail(errno ? errno : ENOENT, path, "read");
    std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) Fail(EIO, path, "read");
    return out;
}

std::string Files::ReadAllText(const fs::path& path) {
    auto bytes = ReadAllBytes(path);
    // Drops a UTF-8 byte order mark: the five bytes EF BB BF 68 69 come back as "hi".
    size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
    return std::string(bytes.begin() + skip, bytes.end());
}

// A missing file and one that fails with IoError look the same to the caller: nothing is returned.
std::optional<std::string> Files::TryReadAllText(const fs::path& path) {
    try {
        if (!FileExists(path)) return std::nullopt;
        return ReadAllText(path);
    } catch (const IoError&) {
        return std::nullopt;
    }
}

// Splits at \n, \r or \r\n. "a\r\nb\n\nc" gives "a", "b", "" and "c"; a line end at the very end
// adds no empty line, and empty text gives none.
std::vector<std::string> Files::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Takes \r\n as one line end; otherwise the \n would add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::vector<std::string> Files::ReadAllLines(const fs::path& path) { return SplitLines(ReadAllText(path)); }

// Writes in place, so a failure part way leaves the file cut short; WriteAtomic keeps the old
// content instead.
void Files::WriteAllText(const fs::path& path, std::string_view text) {
    WriteFile(path, text.data(), text.size(), O_TRUNC);
}

void Files::WriteAllBytes(const fs::path& path, const void* data, size_t size) { WriteFile(path, data, size, O_TRUNC); }

void Files::AppendAllText(const fs::path& path, std::string_view text) {
    WriteFile(path, text.data(), text.size(), O_APPEND);
}

// One call flushes the whole file system that holds the folder, which can replace a separate sync
// of many files.
void Files::SyncFileSystem(const fs::path& folder) {
    const fs::path at = folder.empty() ? fs::path(".") : folder;
    int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(errno, at, "open");
    FileHandle dir(fd, at.string());
    if (::syncfs(dir.fd()) != 0) Fail(errno, at, "syncfs");
}

FileHandle Files::OpenFolderOf(const fs::path& root, std::string_view relative, bool create, std::string& name) {
    return OpenParentBeneath(root, relative, create, name);
}

FileHandle Files::OpenAt(const FileHandle& dir, const std::string& name, OpenMode mode, int perms) {
    // A name with a slash would lead out of the folder that the descriptor stands for.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) Refuse(name, "not one name");
    return OpenIn(dir, name, dir.path() + "/" + name, mode, perms);
}

void Files::RenameAt(const FileHandle& fromDir, const std::string& from, const FileHandle& toDir, const std::string& to) {
    const std::string shown = toDir.path() + "/" + to;
    if (int err = FaultInjector::RenameError()) Fail(err, shown, "rename");
    // Replaces an existing target in one step. The folder flush after it is best effort and its
    // result is not checked.
    if (::renameat(fromDir.fd(), from.c_str(), toDir.fd(), to.c_str()) != 0) Fail(errno, shown, "rename");
    ::fsync(toDir.fd());
}

bool Files::DeleteAt(const FileHandle& dir, const std::string& name) {
    // With flags 0 this removes a file or a link itself, never a folder or a link's target.
    if (::unlinkat(dir.fd(), name.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    Fail(errno, dir.path() + "/" + name, "delete");
}

bool Files::DeleteBeneath(const fs::path& root, std::string_view relative) {
    std::string name;
    FileHandle dir;
    try {
        dir = OpenParentBeneath(root, relative, false, name);
    } catch (const IoError& e) {
        // A missing folder on the way means there is nothing to delete; other errors go on to the
        // caller.
        if (e.errorNumber() == ENOENT) return false;
        throw;
    }
    if (::unlinkat(dir.fd(), name.c_str(), 0) == 0) return true;
    // Linux answers EISDIR when the name is a folder, which is left in place.
    if (errno == ENOENT || errno == EISDIR) return false;
    Fail(errno, root / std::string(relative), "delete");
}

// Fills the temporary `tmp` of `dir`, flushes it and renames it over `name`: the old file stays
// whole on any failure, and the temporary goes with it.
template <typename Fill>
static void Publish(FileHandle& dir, FileHandle& file, const std::string& tmp, const std::string& name, const fs::path& path,
             Fill&& fill) {
    try {
        fill();
        // The data is flushed before the rename; otherwise a crash could leave the new name on a
        // file whose content never reached the disk.
        file.Sync();
        file.Close();
        // Thrown inside the try, so an injected failure removes the temporary just as a real one
        // does.
        if (int err = FaultInjector::RenameError()) Fail(err, path, "rename");
        if (::renameat(dir.fd(), tmp.c_str(), dir.fd(), name.c_str()) != 0) Fail(errno, path, "rename");
    } catch (...) {
        ::unlinkat(dir.fd(), tmp.c_str(), 0);
        throw;
    }
    // The rename itself is durable once the folder is flushed.
    ::fsync(dir.fd());
}

// The result is a new file renamed into place: its mode comes from 0644 and the umask, not from
// the old file. A link at the path is itself replaced, and other hard links keep the old content.
void Files::WriteAtomic(const fs::path& path, const void* data, size_t size) {
    // The folder is the caller's; only the file's own name is opened beneath it.
    const std::string shown = path.string();
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") Fail(EISDIR, path, "write");
    std::string unused;
    // The folder must exist; false means it is not created.
    FileHandle dir = OpenParentBeneath(path.parent_path(), name, false, unused);
    std::string tmp;
    FileHandle file;
    for (int attempt = 0; !file; ++attempt) {
        tmp = TemporaryName(name);
        try {
            file = OpenIn(dir, tmp, shown, OpenMode::CreateNew, 0644);
        } catch (const IoError& e) {
            // Only a name already taken is worth another try, up to nine in all.
            if (e.errorNumber() != EEXIST || attempt >= 8) throw;
        }
    }
    Publish(dir, file, tmp, name, path, [&] { file.Write(data, size); });
}

void Files::CopyAtomic(const fs::path& from, const fs::path& to) {
    const std::string name = to.filename().string();
    if (name.empty() || name == "." || name == "..") Fail(EISDIR, to, "copy to");
    // Opened before the temporary, so a missing source leaves the target folder untouched.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail(errno, from, "read");
    FileHandle source(in, from.string());
    std::string unused;
    FileHandle dir = OpenParentBeneath(to.parent_path(), name, false, unused);
    // A fixed name, unlike in WriteAtomic: a leftover of a killed copy is emptied and used again.
    // Two copies to one target must therefore not overlap.
    const std::string tmp = name + ".tmp";
    FileHandle file = OpenIn(dir, tmp, to.string() + ".tmp", OpenMode::Truncate, 0644);
    Publish(dir, file, tmp, name, to, [&] {
        // Copies at most 64 KiB at a time, so the file's size does not matter for memory; a read
        // of 0 bytes ends the loop.
        std::vector<char> buffer(64 * 1024);
        while (size_t n = source.Read(buffer.data(), buffer.size())) file.Write(buffer.data(), n);
    });
}

bool Files::Exists(const fs::path& path) {
    // The error code keeps this from throwing: a path that cannot be examined counts as absent,
    // and so does a dangling link.
    std::error_code ec;
    return fs::exists(path, ec);
}

bool Files::FileExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::DirectoryExists(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int64_t Files::Size(const fs::path& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    // Any failure gives -1, a missing file included, so an empty file with its 0 can be told
    // apart.
    return ec ? -1 : static_cast<int64_t>(n);
}

bool Files::Delete(const fs::path& path) {
    std::error_code ec;
    // Looks at the name itself, so a link to a folder is removed as a link while a real folder is
    // left alone.
    if (fs::is_directory(fs::symlink_status(path, ec))) return false;
    bool removed = fs::remove(path, ec);
    if (ec) Fail(ec.value(), path, "delete");
    return removed;
}

void Files::DeleteDirectory(const fs::path& path) {
    std::error_code ec;
    // remove_all does not follow symbolic links: a link inside is removed, not its target.
    fs::remove_all(path, ec);
    if (ec) Fail(ec.value(), path, "delete");
}

// Replaces an existing file. Both paths must be on one file system, as rename does not copy;
// nothing is flushed here.
void Files::Move(const fs::path& from, const fs::path& to) {
    if (int err = FaultInjector::RenameError()) Fail(err, to, "rename");
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(errno, to, "rename");
}

// Puts the staged folder in the target's place; both must be on the same file system.
void Files::ReplaceFolder(const fs::path& staged, const fs::path& target) {
    if (int err = FaultInjector::RenameError()) Fail(err, target, "rename");
    std::error_code ec;
    auto kind = fs::symlink_status(target, ec).type();
    if (kind == fs::file_type::not_found) {
        if (::rename(staged.c_str(), target.c_str()) != 0) Fail(errno, target, "rename");
    } else {
        // The type is that of the name itself, so a link to a folder is refused too.
        if (kind != fs::file_type::directory) Fail(ENOTDIR, target, "replace");
        // A plain rename cannot replace a folder that has content. The exchange swaps both names
        // in one step, so the target is never missing, and the old content ends up under the
        // staged name.
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
            Fail(errno, target, "replace");
        // If this fails the call throws, although the new folder is already in place.
        DeleteDirectory(staged);
    }
    // A bare name has no parent path, so its folder is the current one.
    fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void Files::CreateDirectories(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) Fail(ec.value(), path, "create");
}

std::vector<std::string> Files::List(const fs::path& folder, bool recursive) {
    std::vector<std::string> out;
    // An error ends the walk without a throw, so a missing folder gives an empty list. The
    // recursive form returns folders as well as files, as paths relative to the given folder.
    std::error_code ec;
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            out.push_back(fs::relative(it->path(), folder, ec).generic_string());
    } else {
        for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            out.push_back(it->path().filename().string());
    }
    // The system returns entries in no fixed order; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void FaultInjector::FailWritesAfter(int64_t bytes, int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    // Negative values are raised to 0, because below 0 means no limit.
    F().writeBudget = std::max<int64_t>(0, bytes);
    F().writeError = errorNumber;
}

// Takes no lock itself: FailWritesAfter does, and the mutex is not recursive.
void FaultInjector::DiskFull() { FailWritesAfter(0, ENOSPC); }

void FaultInjector::FailRename(int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().renameError = errorNumber;
}

void FaultInjector::FailOpen(int errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    F().openError = errorNumber;
}

// Other settings stay in force until changed or reset here, for all threads.
void FaultInjector::Reset() {
    std::lock_guard<std::mutex> lock(F().lock);
    F().writeBudget = -1;
    F().writeError = 0;
    F().renameError = 0;
    F().openError = 0;
}

size_t FaultInjector::AllowWrite(size_t size, int& errorNumber) {
    std::lock_guard<std::mutex> lock(F().lock);
    auto& f = F();
    if (f.writeBudget < 0) return size;
    // A budget of 40 lets 40 of 100 bytes pass and drops to 0, where it stays.
    size_t allowed = static_cast<size_t>(std::min<int64_t>(f.writeBudget, static_cast<int64_t>(size)));
    f.writeBudget -= static_cast<int64_t>(allowed);
    // Set only when nothing may pass, so callers look at it only after a result of 0.
    if (allowed == 0) errorNumber = f.writeError ? f.writeError : EIO;
    return allowed;
}

int FaultInjector::RenameError() {
    std::lock_guard<std::mutex> lock(F().lock);
    // Reading the error does not use it up: each later rename fails as well.
    return F().renameError;
}

int FaultInjector::OpenError() {
    std::lock_guard<std::mutex> lock(F().lock);
    return F().openError;
}

}  // namespace Platform
