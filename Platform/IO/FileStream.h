#pragma once
// An open file as a Stream: read, or read and written in place (a side file that a download
// continues). Writes go through the file seam's write loop, so the FaultInjector can tear them or
// fill the disk under them. Nothing is buffered in the process: Flush has nothing to pass on,
// Flush(true) puts what was written on the disk (fsync). The length is the open file's.
// One stream per thread.
#include <filesystem>
#include <string>

#include "Platform/IO/Stream.h"

namespace Platform {

enum class FileStreamMode {
    Read,          // an existing file, read only (links followed as the system does)
    OpenOrCreate,  // read and write; created when missing, content kept
    Create,        // read and write; created when missing, emptied
};

class FileStream final : public Stream {
public:
    // The writing modes open the file's own name without following a link, as FileWriter does: a
    // symbolic link, a file that is not regular or one with other hard links is refused
    // (UnsafePathError). The folder is the caller's and must exist.
    FileStream(const std::filesystem::path& path, FileStreamMode mode);
    // Over a file already opened (Files::OpenAt); Create empties it. `name` is for messages.
    FileStream(FileHandle file, FileStreamMode mode, std::string name);
    // Closes a stream still open; a failure at that point is lost (call Close to see it).
    ~FileStream() override = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    bool CanRead() const override { return static_cast<bool>(file_); }
    bool CanSeek() const override { return static_cast<bool>(file_); }
    bool CanWrite() const override { return file_ && mode_ != FileStreamMode::Read; }

    int64_t Length() const override;
    int64_t Position() const override;
    void Position(int64_t position) override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* data, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetLength(int64_t length) override;
    void Flush() override;
    // With `flushToDisk`, what was written reaches the disk (fsync).
    void Flush(bool flushToDisk);
    // A failed close throws IoError.
    void Close() override;

    // The path it was opened by.
    const std::string& Name() const { return name_; }

private:
    void Check(bool writing) const;

    FileHandle file_;
    FileStreamMode mode_;
    std::string name_;
    int64_t position_ = 0;
};

}  // namespace Platform
