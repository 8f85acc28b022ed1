#pragma once
// Checksums and result tests of the package layer. The CRC is zlib's crc32 (the zip format's).
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "Platform/IO/Stream.h"
#include "Platform/Net/WebRequest.h"

namespace Remotepackage {

// A running CRC-32 with its read block; pooled by PackageUtils.
class Crc32Hasher {
public:
    static constexpr size_t kBlock = 64 * 1024;

    void Reset() { crc_ = 0; }
    void Update(const void* data, size_t size);
    // Reads the stream from its position to its end.
    void Update(Platform::Stream& stream);
    uint32_t Value() const { return crc_; }
    // The four hash bytes, most significant first.
    std::array<uint8_t, 4> Hash() const;

private:
    uint32_t crc_ = 0;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlock);
};

// Reads through `inner` and takes the CRC-32 of its bytes from the start as they pass in order,
// so a reader that goes mostly front to back (an unpack) checks the file in the same pass.
// Finish hashes what was skipped or read out of order and gives the catalogue's Crc. Close
// leaves `inner` open (the owner closes it); writing is refused.
class CrcReadingStream : public Platform::Stream {
public:
    explicit CrcReadingStream(Platform::Stream& inner) : inner_(inner) {}
    bool CanRead() const override { return inner_.CanRead(); }
    bool CanSeek() const override { return inner_.CanSeek(); }
    bool CanWrite() const override { return false; }
    int64_t Length() const override { return inner_.Length(); }
    int64_t Position() const override { return inner_.Position(); }
    void Position(int64_t position) override { inner_.Position(position); }
    size_t Read(void* buffer, size_t count) override;
    void Write(const void*, size_t) override;
    int64_t Seek(int64_t offset, Platform::SeekOrigin origin) override { return inner_.Seek(offset, origin); }
    void SetLength(int64_t) override;
    void Flush() override {}
    void Close() override {}
    // The catalogue's Crc of the whole stream.
    uint32_t Finish();

private:
    Platform::Stream& inner_;
    Crc32Hasher hasher_;
    int64_t hashed_ = 0;  // bytes [0, hashed_) are in the hash
};

class PackageUtils {
public:
    // The CRC-32 of the stream from its position to its end, byte-swapped (the catalogue's Crc).
    // Safe on several threads at once: each call hashes with its own pooled hasher.
    static uint32_t StreamCrc(Platform::Stream& stream);
    // The catalogue's form of a hasher's CRC (its bytes swapped).
    static uint32_t CatalogueCrc(const Crc32Hasher& hasher);
    // The CRC-32 of the files' contents (the second of each pair), joined in order, as 8
    // lower-case hex digits.
    static std::string GetHashString(const std::vector<std::pair<std::string, std::string>>& files);
    // An IoError whose code has 39, 112 or 314 in its low 16 bits (a full disk).
    static bool IsDiskFullIOException(const std::exception& ex);
    // Neither in progress nor successful.
    static bool IsNetResultError(const Platform::WebRequest& request);
};

}  // namespace Remotepackage
