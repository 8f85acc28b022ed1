/*
 * Keeps a stream position beside an open FileHandle, whose own offset is what reads and writes
 * really use. Apart from Close, the operations here pass Check first, then call the handle, then
 * bring position_ in line with it. A path is opened by OpenFile, where the writing modes go
 * through Files::OpenBeneath; a handle opened elsewhere is taken over as it is, with position_
 * starting at 0.
 */
#include "Platform/IO/FileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace Platform {

namespace {
[[noreturn]] void Fail(int err, const std::string& path, const std::string& what) {
    throw IoError(err, path, what + " " + SafePath::Printable(path) + ": " + std::strerror(err));
}

FileHandle OpenFile(const std::filesystem::path& path, FileStreamMode mode) {
    if (mode == FileStreamMode::Read) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) Fail(errno, path.string(), "open");
        return FileHandle(fd, path.string());
    }
    const std::string name = path.filename().string();
    // A path ending in a slash has an empty file name, so it is reported as a folder.
    if (name.empty() || name == "." || name == "..") Fail(EISDIR, path.string(), "open");
    const std::filesystem::path folder = path.parent_path();
    // OpenBeneath creates a missing root in a writing mode, so the folder has to be checked before
    // the call. An empty folder means the current one.
    if (!folder.empty() && !Files::DirectoryExists(folder)) Fail(ENOENT, path.string(), "open");
    FileHandle file = Files::OpenBeneath(folder, name, OpenMode::ReadWrite);
    // Emptied only after OpenBeneath has made its checks, so a refused file keeps its content.
    if (mode == FileStreamMode::Create) file.Truncate(0);
    return file;
}
}  // namespace

FileStream::FileStream(const std::filesystem::path& path, FileStreamMode mode)
    : file_(OpenFile(path, mode)), mode_(mode), name_(path.string()) {}

FileStream::FileStream(FileHandle file, FileStreamMode mode, std::string name)
    : file_(std::move(file)), mode_(mode), name_(std::move(name)) {
    if (mode_ == FileStreamMode::Create && file_) file_.Truncate(0);
}

void FileStream::Check(bool writing) const {
    if (!file_) throw IoError(EBADF, name_, "the stream of " + SafePath::Printable(name_) + " is closed");
    if (writing && mode_ == FileStreamMode::Read)
        throw IoError(ENOTSUP, name_, "the stream of " + SafePath::Printable(name_) + " is read only");
}

int64_t FileStream::Length() const {
    Check(false);
    return file_.Size();
}

int64_t FileStream::Position() const {
    Check(false);
    return position_;
}

void FileStream::Position(int64_t position) { Seek(position, SeekOrigin::Begin); }

size_t FileStream::Read(void* buffer, size_t count) {
    Check(false);
    // May return fewer bytes than asked; the position follows what was really read.
    size_t n = file_.Read(buffer, count);
    position_ += static_cast<int64_t>(n);
    return n;
}

void FileStream::Write(const void* data, size_t count) {
    Check(true);
    try {
        file_.Write(data, count);
    } catch (...) {
        // A torn write moved the file's offset by the bytes that went out.
        off_t at = ::lseek(file_.fd(), 0, SEEK_CUR);
        // If 40 of 100 bytes went out from position 0, the position becomes 40 and the error still
        // reaches the caller.
        if (at >= 0) position_ = static_cast<int64_t>(at);
        throw;
    }
    position_ += static_cast<int64_t>(count);
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
    Check(false);
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : file_.Size();
    // The overflow test comes first, so the sum after it is computed only when it fits. From
    // position 5 an offset of -8 gives -3 and is refused; a target past the end is allowed.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw IoError(EINVAL, name_, "seek " + SafePath::Printable(name_) + ": before the start or out of range");
    file_.Seek(base + offset);
    // Set after the handle has moved, so a failed seek leaves the position as it was.
    position_ = base + offset;
    return position_;
}

void FileStream::SetLength(int64_t length) {
    Check(true);
    if (length < 0) throw IoError(EINVAL, name_, "set length of " + SafePath::Printable(name_) + ": negative");
    file_.Truncate(length);
    // Truncating does not move the file's offset. Cut to 40 from position 100, the stream goes
    // back to 40; otherwise the next write would leave a gap of zeros.
    if (position_ > length) Seek(length, SeekOrigin::Begin);
}

void FileStream::Flush() { Check(false); }

void FileStream::Flush(bool flushToDisk) {
    Check(false);
    if (flushToDisk) file_.Sync();
}

void FileStream::Close() { file_.Close(); }

}  // namespace Platform
