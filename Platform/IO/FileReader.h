#pragma once
// A file read front to back in chunks the caller's buffer holds (a digest, a copy out of a pack,
// a whole-file read), so no file has to fit in memory at once. The length is taken at open; a
// file that ends before it is an IoError. Failures throw IoError; opening beneath a root never
// follows a link. One reader per thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/IO/Files.h"

namespace Platform {

class FileReader {
public:
    FileReader() = default;
    // Opens a path the caller trusts (links followed as the system does).
    explicit FileReader(const std::filesystem::path& path);
    // Opens `relative` (outside input) beneath `root` as Files::OpenBeneath does.
    FileReader(const std::filesystem::path& root, std::string_view relative);
    explicit FileReader(FileHandle file);
    FileReader(FileReader&&) noexcept = default;
    FileReader& operator=(FileReader&&) noexcept = default;

    bool isOpen() const { return static_cast<bool>(file_); }
    const std::string& path() const { return file_.path(); }
    int64_t Length() const { return length_; }
    int64_t Position() const { return position_; }
    int64_t Remaining() const { return length_ - position_; }

    // Up to `size` bytes, never past the length; 0 at the end.
    size_t Read(void* out, size_t size);
    // The next `count` bytes, handed to `sink` in pieces of at most buffer.size() bytes.
    void ReadChunks(std::span<uint8_t> buffer, int64_t count, const std::function<void(const uint8_t*, size_t)>& sink);
    // Every remaining byte.
    std::vector<uint8_t> ReadToEnd();
    void Close();

private:
    FileHandle file_;
    int64_t length_ = 0;
    int64_t position_ = 0;
};

}  // namespace Platform
