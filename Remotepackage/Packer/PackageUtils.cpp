/*
 * Computes CRC-32 checksums and classifies errors and request results. Crc32Hasher carries the
 * running value; StreamCrc feeds it a stream, GetHashString a set of joined files, and
 * CrcReadingStream the bytes another reader pulls through it. Results leave either as a
 * byte-swapped integer or as hex text, both built from the bytes of Hash.
 */
#include "Remotepackage/Packer/PackageUtils.h"

#include <cstdio>
#include <stdexcept>

#include "Platform/IO/Files.h"
#include "Platform/Text/Crc32.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Packer/MultiFileReadStream.h"

namespace Remotepackage {

namespace {

SimpleObjectPool<Crc32Hasher>& CrcPool() {
    // Never deleted, so the pool outlives the destruction of other statics at exit.
    static SimpleObjectPool<Crc32Hasher>* const pool = new SimpleObjectPool<Crc32Hasher>(1);
    return *pool;
}

}  // namespace

void Crc32Hasher::Update(const void* data, size_t size) { crc_ = Platform::Crc32(crc_, data, size); }

// Continues from the current value; a fresh checksum needs a Reset first.
void Crc32Hasher::Update(Platform::Stream& stream) {
    for (;;) {
        size_t n = stream.Read(block_.data(), block_.size());
        if (n == 0) return;
        Update(block_.data(), n);
    }
}

std::array<uint8_t, 4> Crc32Hasher::Hash() const {
    return {static_cast<uint8_t>(crc_ >> 24), static_cast<uint8_t>(crc_ >> 16), static_cast<uint8_t>(crc_ >> 8),
            static_cast<uint8_t>(crc_)};
}

size_t CrcReadingStream::Read(void* buffer, size_t count) {
    const int64_t at = inner_.Position();
    const size_t n = inner_.Read(buffer, count);
    const int64_t end = at + static_cast<int64_t>(n);
    // Hashes just the part that extends the hashed prefix. With hashed_ at 100, a read of 50 bytes
    // at 80 adds its last 30 and moves hashed_ to 130; a read starting at 150 leaves a gap and
    // adds nothing.
    if (at <= hashed_ && end > hashed_) {
        hasher_.Update(static_cast<const uint8_t*>(buffer) + (hashed_ - at), static_cast<size_t>(end - hashed_));
        hashed_ = end;
    }
    return n;
}

void CrcReadingStream::Write(const void*, size_t) { throw std::logic_error("a CRC reading stream is not written"); }

void CrcReadingStream::SetLength(int64_t) { throw std::logic_error("a CRC reading stream is not written"); }

uint32_t CrcReadingStream::Finish() {
    // Rereads from the end of the prefix, so inner must be seekable and is left at its end.
    inner_.Seek(hashed_, Platform::SeekOrigin::Begin);
    std::vector<uint8_t> block(Crc32Hasher::kBlock);
    for (size_t n; (n = inner_.Read(block.data(), block.size())) > 0;) {
        hasher_.Update(block.data(), n);
        hashed_ += static_cast<int64_t>(n);
    }
    return PackageUtils::CatalogueCrc(hasher_);
}

// A CRC of 0x12345678 becomes 0x78563412.
uint32_t PackageUtils::CatalogueCrc(const Crc32Hasher& hasher) {
    auto b = hasher.Hash();
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

uint32_t PackageUtils::StreamCrc(Platform::Stream& stream) {
    auto hasher = CrcPool().Spwan();
    // Resets and returns the hasher even when the read throws, so the next user starts from 0.
    struct Back {
        std::shared_ptr<Crc32Hasher>& h;
        ~Back() {
            h->Reset();
            CrcPool().Recycle(h);
        }
    } back{hasher};
    hasher->Update(stream);
    return CatalogueCrc(*hasher);
}

// The digits are not swapped: a CRC of 0x12345678 gives "12345678".
std::string PackageUtils::GetHashString(const std::vector<std::pair<std::string, std::string>>& files) {
    MultiFileReadStream stream(files);
    Crc32Hasher hasher;
    hasher.Update(stream);
    stream.Close();
    std::string text;
    char digits[3];
    for (uint8_t b : hasher.Hash()) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

bool PackageUtils::IsDiskFullIOException(const std::exception& ex) {
    const auto* io = dynamic_cast<const Platform::IoError*>(&ex);
    if (!io) return false;
    // A code of 0x80070070 masks to 0x70, which is 112.
    int low = io->code() & 0xFFFF;
    return low == 39 || low == 112 || low == 314;
}

bool PackageUtils::IsNetResultError(const Platform::WebRequest& request) {
    auto r = request.result();
    return r != Platform::WebRequest::Result::InProgress && r != Platform::WebRequest::Result::Success;
}

}  // namespace Remotepackage
