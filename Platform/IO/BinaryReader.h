#pragma once
// Little-endian numbers and length-prefixed UTF-8 strings read from a Stream. A string's prefix is
// its byte count in 7-bit groups, low group first, the top bit set on every byte but the last.
// Reads never trust a length or count: each is checked against what the stream has left before
// anything is allocated, so a damaged file fails with BinaryFormatError instead of allocating
// what it claims. Used over outside bytes (catalogues, package containers).
#include <cstdint>
#include <stdexcept>
#include <string>

#include "Platform/IO/Stream.h"

namespace Platform {

// Bytes that do not form what was asked for: an early end, a bad length, a bad string.
class BinaryFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BinaryReader {
public:
    // The stream is the caller's; Close closes it, the destructor does not.
    explicit BinaryReader(Stream& input) : in_(input) {}

    uint8_t ReadByte();
    bool ReadBoolean() { return ReadByte() != 0; }
    uint16_t ReadUInt16();
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
    uint32_t ReadUInt32();
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    uint64_t ReadUInt64();
    int64_t ReadInt64() { return static_cast<int64_t>(ReadUInt64()); }
    // The 7-bit-grouped count: at most five bytes, at most 2^31 - 1.
    int32_t Read7BitEncodedInt();
    // A prefixed string; refused when longer than what is left or not well-formed UTF-8.
    std::string ReadString();
    // Exactly `count` bytes into `out`; an early end is a BinaryFormatError.
    void ReadExactly(void* out, size_t count);

    // Bytes left in the stream (its length minus its position).
    int64_t Remaining() const;
    // Fails unless `count` items of at least `minItemBytes` each can still follow; `what` names
    // the count in the message.
    void CheckCount(int64_t count, int64_t minItemBytes, const char* what) const;

    Stream& BaseStream() { return in_; }
    void Close() { in_.Close(); }

private:
    Stream& in_;
};

}  // namespace Platform
