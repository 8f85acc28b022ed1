#pragma once
// The file seam: whole-file reads and writes, listings, moves, over std::filesystem and POSIX
// writes, and the one way to open a file named by outside input under a root (OpenBeneath).
// Every write and rename goes through the FaultInjector, so tests can make a disk fill up
// halfway through a file. Thread-safe.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/IO/SafePath.h"

namespace Platform {

namespace fs = std::filesystem;

// A failed file operation: errno, and the code the system reports (ENOSPC 112, EDQUOT 39).
class IoError : public std::runtime_error {
public:
    IoError(int errorNumber, std::string path, const std::string& what);
    int errorNumber() const { return errno_; }
    int code() const;
    const std::string& path() const { return path_; }
    bool IsDiskFull() const;

private:
    int errno_;
    std::string path_;
};

// An open file descriptor, closed when the handle goes. Writes pass the FaultInjector.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The path it was opened by, for messages.
    const std::string& path() const { return path_; }

    // Whole write at the current position; throws IoError.
    void Write(const void* data, size_t size);
    // Up to `size` bytes at the current position; 0 at the end.
    size_t Read(void* out, size_t size);
    int64_t Size() const;
    void Seek(int64_t offset);
    void Truncate(int64_t size);
    void Sync();
    // Starts writing the file's data to the disk without waiting for it, so a later sync (one
    // per batch of files) finds less to wait for.
    void StartWriteback();
    // Closes now, reporting a failed close (a deferred write error) as IoError.
    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

enum class OpenMode {
    Read,       // an existing regular file
    Write,      // created when missing, content kept, positioned at the start
    Truncate,   // created when missing, emptied
    Append,     // created when missing, every write at the end
    CreateNew,  // only a file that does not exist yet
    ReadWrite,  // created when missing, content kept, read and written, positioned at the start
};

class Files {
public:
    // Opens `relative` (outside input: a server list, a request, a zip entry) under `root`, a
    // folder the caller trusts. The walk starts at an open descriptor of the root and opens each
    // folder, then the file, from the one above with O_NOFOLLOW, so no symbolic link below the
    // root is ever followed and nothing can be swapped in between a check and the open. The
    // relative text must pass SafePath::IsSafeRelative. Writing modes create missing folders and
    // refuse a regular file that has other hard links (it would write into a file elsewhere);
    // only regular files open. Refusals throw UnsafePathError, other failures IoError; both name
    // the path.
    static FileHandle OpenBeneath(const fs::path& root, std::string_view relative, OpenMode mode, int perms = 0644);
    // The folder holding the last name of `relative`, walked as OpenBeneath walks it (missing
    // folders made when `create`); `name` gets that last name. With OpenAt, RenameAt and DeleteAt
    // a caller opens, renames and removes names of that folder through the one descriptor, so a
    // link swapped in later cannot move where they happen.
    static FileHandle OpenFolderOf(const fs::path& root, std::string_view relative, bool create, std::string& name);
    // `name` (one segment) in `dir`, opened as OpenBeneath opens its last name.
    static FileHandle OpenAt(const FileHandle& dir, const std::string& name, OpenMode mode, int perms = 0644);
    // Renames `from` of `fromDir` over `to` of `toDir`, then flushes `toDir` so the rename lasts.
    static void RenameAt(const FileHandle& fromDir, const std::string& from, const FileHandle& toDir, const std::string& to);
    // Removes the file or link `name` of `dir`; false when there was none.
    static bool DeleteAt(const FileHandle& dir, const std::string& name);
    // Removes `relative` under `root` (a file or link, never a folder), walked the same way;
    // false when there was none.
    static bool DeleteBeneath(const fs::path& root, std::string_view relative);

    // Reads: throw IoError when the file cannot be read. Text drops a UTF-8 byte-order mark.
    static std::string ReadAllText(const fs::path& path);
    static std::vector<uint8_t> ReadAllBytes(const fs::path& path);
    static std::optional<std::string> TryReadAllText(const fs::path& path);
    // Lines split at "\n", "\r\n" or "\r"; no empty last line for a final line break.
    static std::vector<std::string> ReadAllLines(const fs::path& path);
    static std::vector<std::string> SplitLines(std::string_view text);

    // Writes: create or truncate; throw IoError (a failed write may leave a partial file; use
    // WriteAtomic where the previous content must survive).
    static void WriteAllText(const fs::path& path, std::string_view text);
    static void WriteAllBytes(const fs::path& path, const void* data, size_t size);
    static void WriteAllBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
        WriteAllBytes(path, bytes.data(), bytes.size());
    }
    static void AppendAllText(const fs::path& path, std::string_view text);

    // Writes a temporary file of a unique name beside the target (created exclusively, never
    // through a link), flushes it to disk, renames it over the target and flushes the folder: on
    // any failure the target keeps its previous content and the temporary file is removed. Two
    // writers of one file never share a temporary: a reader sees one whole version.
    static void WriteAtomic(const fs::path& path, const void* data, size_t size);
    static void WriteAtomic(const fs::path& path, std::string_view text) { WriteAtomic(path, text.data(), text.size()); }
    // Copies `from` into "<to>.tmp" beside `to` (opened beneath its folder, never through a
    // link), flushes it to disk, renames it over `to` and flushes the folder: on any failure `to`
    // keeps its previous content and the temporary file is removed.
    static void CopyAtomic(const fs::path& from, const fs::path& to);

    static bool Exists(const fs::path& path);
    static bool FileExists(const fs::path& path);
    static bool DirectoryExists(const fs::path& path);
    static int64_t Size(const fs::path& path);  // -1 when absent
    // Removes a file (not a directory); false when there was none.
    static bool Delete(const fs::path& path);
    // Removes a directory tree without following links out of it.
    static void DeleteDirectory(const fs::path& path);
    // Rename; replaces an existing file at `to`.
    static void Move(const fs::path& from, const fs::path& to);
    // Puts the folder `staged` in the place of the folder `target` in one step (the two are
    // exchanged, then the old content is removed; a missing target is a plain rename), so a
    // reader sees the whole old folder or the whole new one. The parent folder is flushed.
    static void ReplaceFolder(const fs::path& staged, const fs::path& target);
    static void CreateDirectories(const fs::path& path);
    // Puts everything written and renamed on the filesystem holding `folder` on the disk (one
    // syncfs): the durability point before a flag that vouches for many files. Throws IoError.
    static void SyncFileSystem(const fs::path& folder);
    // Names in the folder, sorted; `recursive` gives paths relative to the folder ("a/b.txt").
    static std::vector<std::string> List(const fs::path& folder, bool recursive = false);
};

// Test faults for the file seam. While armed, every write and rename consults it.
class FaultInjector {
public:
    // The next writes succeed for `bytes` more bytes in total, then fail with `errorNumber`
    // (the bytes before the limit reach the file, as a torn write would leave them).
    static void FailWritesAfter(int64_t bytes, int errorNumber = 5 /* EIO */);
    // Every write fails with ENOSPC.
    static void DiskFull();
    // The next renames fail.
    static void FailRename(int errorNumber = 5 /* EIO */);
    // Opening for write fails.
    static void FailOpen(int errorNumber = 13 /* EACCES */);
    static void Reset();

    // Seam side: how many of `size` bytes may be written now (sets errno-like code when short).
    static size_t AllowWrite(size_t size, int& errorNumber);
    static int RenameError();
    static int OpenError();
};

}  // namespace Platform
