#pragma once
// Stateless codec on plain byte arrays: big-endian numbers at a position, the 1/2/4-byte length
// count, and modified UTF-8 (NUL as C0 80, each UTF-16 unit of a surrogate pair on its own).
// Positions outside the array raise IndexOutOfRangeException.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace OrvaneEngineCore {

class ByteBuffer;

namespace detail {
// The raw encoder behind writeUTF: out has room for modifiedUtf8Length(units, n) bytes; returns
// the end of what it wrote.
uint8_t* encodeModifiedUtf8(const char16_t* units, size_t n, uint8_t* out);
size_t modifiedUtf8Length(const char16_t* units, size_t n);
// The raw decoder behind readUTF: out has room for n units (it may be written past the units
// decoded); the number of units, or -1 on a format error.
int decodeModifiedUtf8(const uint8_t* bytes, size_t n, char16_t* out);
}  // namespace detail

class ByteKit {
public:
    // Numbers at pos, big-endian
    static bool readBoolean(std::span<const uint8_t> bytes, int pos);
    static int8_t readByte(std::span<const uint8_t> bytes, int pos);
    static uint8_t readUnsignedByte(std::span<const uint8_t> bytes, int pos);
    static int32_t readUnsignedShort(std::span<const uint8_t> bytes, int pos);
    static int16_t readShort(std::span<const uint8_t> bytes, int pos);
    static char16_t readChar(std::span<const uint8_t> bytes, int pos);
    static int32_t readInt(std::span<const uint8_t> bytes, int pos);
    static int64_t readLong(std::span<const uint8_t> bytes, int pos);
    // The integer at pos converted to its numeric value (not a bit pattern).
    static float readFloat(std::span<const uint8_t> bytes, int pos);
    static double readDouble(std::span<const uint8_t> bytes, int pos);

    static void writeBoolean(bool b, std::span<uint8_t> bytes, int pos);
    static void writeByte(int32_t b, std::span<uint8_t> bytes, int pos);
    static void writeShort(int32_t s, std::span<uint8_t> bytes, int pos);
    static void writeChar(int32_t c, std::span<uint8_t> bytes, int pos);
    static void writeInt(int32_t i, std::span<uint8_t> bytes, int pos);
    static void writeLong(int64_t l, std::span<uint8_t> bytes, int pos);
    // The value rounded to the nearest integer (ties to even) as a 4-byte int; a value outside
    // the int32 range, or NaN, raises ArgumentException.
    static void writeFloat(float value, std::span<uint8_t> bytes, int pos);
    // The value rounded to the nearest integer as an 8-byte long; outside the int64 range (or
    // NaN) raises ArgumentException.
    static void writeDouble(double value, std::span<uint8_t> bytes, int pos);

    // Length count: 0..0x7F one byte (n + 0x80), ..0x3FFF two (n + 0x4000), ..0x1FFFFFFF four
    // (n + 0x20000000); a lead byte below 0x20 is invalid.
    static int getReadLength(uint8_t b);
    static int readLength(std::span<const uint8_t> data, int pos);
    static int getWriteLength(int len);
    static int writeLength(int len, std::span<uint8_t> bytes, int pos);
    // Appends the count to data (pos is not used); returns its size.
    static int writeLength(ByteBuffer& data, int len, int pos);
    static int writeLength(ByteBuffer& data, int len);

    // Latin-1: each byte one character (returned as UTF-8).
    static std::string readISO8859_1(std::span<const uint8_t> data);
    static std::string readISO8859_1(std::span<const uint8_t> data, int pos, int len);

    // Modified UTF-8. Decodes length bytes from pos into array; the number of units, 0 when
    // length <= 0, -1 on a format error (bad lead or continuation byte, cut-off sequence).
    static int readUTF(std::span<const uint8_t> data, int pos, int length, std::span<char16_t> array);
    // The decoded text; nullopt on a format error.
    static std::optional<std::u16string> readUTF(std::span<const uint8_t> data);
    static std::optional<std::u16string> readUTF(std::span<const uint8_t> data, int pos, int length);
    // Encoded size of the units from index up to, not including, len.
    static int getUTFLength(std::u16string_view str, int index, int len);
    static int getUTFLength(const std::vector<char16_t>& chars, int index, int len);
    static std::vector<uint8_t> writeUTF(std::u16string_view str);
    static std::vector<uint8_t> writeUTF(std::u16string_view str, int index, int len);
    static void writeUTF(std::u16string_view str, int index, int len, std::span<uint8_t> data, int pos);
    static void writeUTF(const std::vector<char16_t>& chars, int index, int len, std::span<uint8_t> data, int pos);
};

}  // namespace OrvaneEngineCore
