#pragma once
// A growable block of memory as a Stream. After Close the bytes stay readable through ToArray.
#include <cstdint>
#include <vector>

#include "Platform/IO/Stream.h"

namespace Platform {

class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    // Starts with these bytes, positioned at the start; still writable and growable.
    explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool CanRead() const override { return open_; }
    bool CanSeek() const override { return open_; }
    bool CanWrite() const override { return open_; }

    int64_t Length() const override;
    int64_t Position() const override;
    void Position(int64_t position) override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* data, size_t count) override;
    int64_t Seek(int64_t offset, SeekOrigin origin) override;
    void SetLength(int64_t length) override;
    void Flush() override;
    void Close() override { open_ = false; }

    // A copy of the whole content, also after Close.
    std::vector<uint8_t> ToArray() const { return bytes_; }
    // The content in place (Length() bytes), valid until the next write or SetLength.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    void Check() const;
    void Grow(uint64_t length);

    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
    bool open_ = true;
};

}  // namespace Platform
