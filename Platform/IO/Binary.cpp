/*
 * Reads and writes little-endian integers and length-prefixed strings over streams. Values are
 * built with shifts, so the host's byte order does not matter. Reads end in ReadExactly, which
 * throws when data runs out, and lengths pass CheckCount before memory is taken for them.
 */
#include <cstring>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Platform/Text/Utf.h"

namespace Platform {

// The stream may deliver fewer bytes than asked, so it is read until `count` is reached; a read of
// 0 counts as the end.
void BinaryReader::ReadExactly(void* out, size_t count) {
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < count) {
        size_t n = in_.Read(p + got, count - got);
        if (n == 0)
            throw BinaryFormatError("unexpected end of data: " + std::to_string(count - got) + " of " +
                                    std::to_string(count) + " bytes missing");
        got += n;
    }
}

uint8_t BinaryReader::ReadByte() {
    uint8_t b;
    ReadExactly(&b, 1);
    return b;
}

uint16_t BinaryReader::ReadUInt16() {
    uint8_t b[2];
    ReadExactly(b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t BinaryReader::ReadUInt32() {
    uint8_t b[4];
    ReadExactly(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

uint64_t BinaryReader::ReadUInt64() {
    // Two statements fix the order: the low half comes first in the stream.
    uint64_t lo = ReadUInt32();
    uint64_t hi = ReadUInt32();
    return lo | (hi << 32);
}

// Each byte carries seven bits, lowest group first, and its top bit says more follow: AC 02 gives
// 44 + (2 << 7) = 300.
int32_t BinaryReader::Read7BitEncodedInt() {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t b = ReadByte();
        // The fifth byte may only fill bits 28 to 30; more would make the result negative or run
        // on.
        if (shift == 28 && (b & 0xF8) != 0) throw BinaryFormatError("7-bit encoded length past 2^31 - 1");
        value |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return static_cast<int32_t>(value);
    }
    throw BinaryFormatError("7-bit encoded length longer than five bytes");
}

std::string BinaryReader::ReadString() {
    int32_t length = Read7BitEncodedInt();
    // Without this check, a corrupt length could ask for up to 2 GiB before the read failed.
    CheckCount(length, 1, "string length");
    std::string text(static_cast<size_t>(length), '\0');
    ReadExactly(text.data(), text.size());
    if (!IsValidUtf8(text)) throw BinaryFormatError("string of " + std::to_string(length) + " bytes is not valid UTF-8");
    return text;
}

int64_t BinaryReader::Remaining() const {
    int64_t left = in_.Length() - in_.Position();
    return left < 0 ? 0 : left;
}

void BinaryReader::CheckCount(int64_t count, int64_t minItemBytes, const char* what) const {
    if (count < 0) throw BinaryFormatError(std::string(what) + " " + std::to_string(count) + " is negative");
    int64_t left = Remaining();
    // Dividing avoids the overflow that multiplying `count` could cause. With 10 bytes left and
    // 4-byte items, 2 pass and 3 throw.
    if (minItemBytes > 0 && count > left / minItemBytes)
        throw BinaryFormatError(std::string(what) + " " + std::to_string(count) + " needs more than the " +
                                std::to_string(left) + " bytes left");
}

void BinaryWriter::Write(uint16_t value) {
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    out_.Write(b, 2);
}

void BinaryWriter::Write(uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)};
    out_.Write(b, 4);
}

void BinaryWriter::Write(uint64_t value) {
    Write(static_cast<uint32_t>(value));
    Write(static_cast<uint32_t>(value >> 32));
}

void BinaryWriter::Write7BitEncodedInt(uint32_t value) {
    // Five groups of seven bits cover all 32 bits of the value.
    uint8_t b[5];
    size_t n = 0;
    while (value >= 0x80) {
        b[n++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    b[n++] = static_cast<uint8_t>(value);
    out_.Write(b, n);
}

void BinaryWriter::Write(std::string_view text) {
    // The limit matches the largest length Read7BitEncodedInt accepts. It is tested before
    // anything is written, so a refused string leaves no partial output.
    if (text.size() > 0x7FFFFFFFu) throw std::length_error("string of " + std::to_string(text.size()) + " bytes");
    Write7BitEncodedInt(static_cast<uint32_t>(text.size()));
    out_.Write(text.data(), text.size());
}

}  // namespace Platform
