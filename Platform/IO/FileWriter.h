#pragma once
// A file written as a stream (a download, an unpacked entry): opened truncating, written chunk by
// chunk through the file seam's write loop, so the FaultInjector can tear it or fill the disk
// under it, flushed to disk on Flush and closed on Close. Failures throw IoError; opening never
// follows a link. One writer per thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/IO/Files.h"

namespace Platform {

class FileWriter {
public:
    FileWriter() = default;
    // Opens `path`, created or emptied. Its folder is the caller's and must exist; a symbolic
    // link, a file that is not regular or a file with other hard links at `path` is refused
    // (UnsafePathError), never followed or written through.
    explicit FileWriter(const std::filesystem::path& path);
    // Opens `relative` (outside input) beneath `root` as Files::OpenBeneath does: no link below
    // the root is followed, missing folders are created.
    FileWriter(const std::filesystem::path& root, std::string_view relative);
    FileWriter(FileWriter&&) noexcept = default;
    FileWriter& operator=(FileWriter&&) noexcept = default;
    // Closes a writer still open; a failure at that point is lost (call Close to see it).
    ~FileWriter() = default;

    // Appends every byte; a short write (a full disk) throws IoError, the bytes before it stay.
    void Write(const void* data, size_t size);
    void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
    // What was written reaches the disk (fsync).
    void Flush();
    // Closes; a failed close throws IoError. Nothing once closed.
    void Close();

    bool isOpen() const { return static_cast<bool>(file_); }
    uint64_t bytesWritten() const { return written_; }
    const std::string& path() const { return file_.path(); }

private:
    FileHandle file_;
    uint64_t written_ = 0;
};

}  // namespace Platform
