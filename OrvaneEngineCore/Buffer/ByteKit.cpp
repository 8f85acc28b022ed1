#include "OrvaneEngineCore/Buffer/ByteKit.h"

#include <cmath>
#include <cstdint>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

namespace {

constexpr const char* kName = "OrvaneEngineCore.ByteKit";

void checkRange(size_t size, int pos, int len, const char* op) {
    if (pos < 0 || len < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(size))
        throw IndexOutOfRangeException(std::string(kName) + op + ", invalid pos:" + std::to_string(pos));
}

uint64_t readBE(std::span<const uint8_t> bytes, int pos, int width, const char* op) {
    checkRange(bytes.size(), pos, width, op);
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | bytes[pos + i];
    return v;
}

void writeBE(uint64_t v, std::span<uint8_t> bytes, int pos, int width, const char* op) {
    checkRange(bytes.size(), pos, width, op);
    for (int i = width - 1; i >= 0; --i) {
        bytes[pos + i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

size_t unitsLength(const char16_t* s, size_t n) {
    size_t bytes = n;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (c - 1u >= 0x7Fu) bytes += c <= 0x07FF ? 1 : 2;
    }
    return bytes;
}

template <typename Units>
int utfLength(const Units& s, int index, int len) {
    if (index < 0 || len > static_cast<int>(s.size()) || index > len)
        throw IndexOutOfRangeException(std::string(kName) + " getUTFLength, invalid range:" +
                                       std::to_string(index) + "," + std::to_string(len));
    size_t n = unitsLength(s.data() + index, static_cast<size_t>(len - index));
    if (n > INT32_MAX) throw ArgumentException(std::string(kName) + " getUTFLength, text too long");
    return static_cast<int>(n);
}

template <typename Units>
void utfEncode(const Units& s, int index, int len, std::span<uint8_t> data, int pos) {
    int n = utfLength(s, index, len);
    checkRange(data.size(), pos, n, " writeUTF");
    detail::encodeModifiedUtf8(s.data() + index, static_cast<size_t>(len - index), data.data() + pos);
}

}  // namespace

uint8_t* detail::encodeModifiedUtf8(const char16_t* s, size_t n, uint8_t* p) {
    for (size_t i = 0; i < n; ++i) {
        char16_t c = s[i];
        if (c - 1u < 0x7Fu) {
            *p++ = static_cast<uint8_t>(c);
        } else if (c <= 0x07FF) {
            *p++ = static_cast<uint8_t>(0xC0 | ((c >> 6) & 0x1F));
            *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<uint8_t>(0xE0 | (c >> 12));
            *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
    }
    return p;
}

size_t detail::modifiedUtf8Length(const char16_t* units, size_t n) { return unitsLength(units, n); }

bool ByteKit::readBoolean(std::span<const uint8_t> bytes, int pos) { return readBE(bytes, pos, 1, " readBoolean") != 0; }
int8_t ByteKit::readByte(std::span<const uint8_t> bytes, int pos) { return static_cast<int8_t>(readBE(bytes, pos, 1, " readByte")); }
uint8_t ByteKit::readUnsignedByte(std::span<const uint8_t> bytes, int pos) { return static_cast<uint8_t>(readBE(bytes, pos, 1, " readUnsignedByte")); }
int32_t ByteKit::readUnsignedShort(std::span<const uint8_t> bytes, int pos) { return static_cast<int32_t>(readBE(bytes, pos, 2, " readUnsignedShort")); }
int16_t ByteKit::readShort(std::span<const uint8_t> bytes, int pos) { return static_cast<int16_t>(readBE(bytes, pos, 2, " readShort")); }
char16_t ByteKit::readChar(std::span<const uint8_t> bytes, int pos) { return static_cast<char16_t>(readBE(bytes, pos, 2, " readChar")); }
int32_t ByteKit::readInt(std::span<const uint8_t> bytes, int pos) { return static_cast<int32_t>(readBE(bytes, pos, 4, " readInt")); }
int64_t ByteKit::readLong(std::span<const uint8_t> bytes, int pos) { return static_cast<int64_t>(readBE(bytes, pos, 8, " readLong")); }
float ByteKit::readFloat(std::span<const uint8_t> bytes, int pos) { return static_cast<float>(readInt(bytes, pos)); }
double ByteKit::readDouble(std::span<const uint8_t> bytes, int pos) { return static_cast<double>(readLong(bytes, pos)); }

void ByteKit::writeBoolean(bool b, std::span<uint8_t> bytes, int pos) { writeBE(b ? 1 : 0, bytes, pos, 1, " writeBoolean"); }
void ByteKit::writeByte(int32_t b, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(b), bytes, pos, 1, " writeByte"); }
void ByteKit::writeShort(int32_t s, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(s), bytes, pos, 2, " writeShort"); }
void ByteKit::writeChar(int32_t c, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(c), bytes, pos, 2, " writeChar"); }
void ByteKit::writeInt(int32_t i, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(i), bytes, pos, 4, " writeInt"); }
void ByteKit::writeLong(int64_t l, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint64_t>(l), bytes, pos, 8, " writeLong"); }

void ByteKit::writeFloat(float value, std::span<uint8_t> bytes, int pos) {
    // The integer conversion of an out-of-range value is undefined; refuse it instead.
    double r = std::nearbyint(static_cast<double>(value));
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw ArgumentException(std::string(kName) + " writeFloat, value out of range:" + std::to_string(value));
    writeInt(static_cast<int32_t>(r), bytes, pos);
}

void ByteKit::writeDouble(double value, std::span<uint8_t> bytes, int pos) {
    // Eight bytes are written, so the whole 64-bit range is kept (readDouble reads it back).
    double r = std::nearbyint(value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw ArgumentException(std::string(kName) + " writeDouble, value out of range:" + std::to_string(value));
    writeLong(static_cast<int64_t>(r), bytes, pos);
}

int ByteKit::getReadLength(uint8_t b) {
    if (b >= 0x80) return 1;
    if (b >= 0x40) return 2;
    if (b >= 0x20) return 4;
    throw BrokenDataException(std::string(kName) + " getReadLength, invalid number:" + std::to_string(b));
}

int ByteKit::readLength(std::span<const uint8_t> data, int pos) {
    uint8_t b = readUnsignedByte(data, pos);
    if (b >= 0x80) return b - 0x80;
    if (b >= 0x40) return readUnsignedShort(data, pos) - 0x4000;
    if (b >= 0x20) return readInt(data, pos) - 0x20000000;
    throw BrokenDataException(std::string(kName) + " readLength, invalid number:" + std::to_string(b));
}

int ByteKit::getWriteLength(int len) {
    if (len < 0 || len >= 0x20000000)
        throw ArgumentException(std::string(kName) + " getWriteLength, invalid len:" + std::to_string(len));
    return len <= 0x7F ? 1 : (len < 0x4000 ? 2 : 4);
}

int ByteKit::writeLength(int len, std::span<uint8_t> bytes, int pos) {
    if (len < 0 || len >= 0x20000000)
        throw ArgumentException(std::string(kName) + " writeLength, invalid len:" + std::to_string(len));
    if (len <= 0x7F) {
        writeByte(len + 0x80, bytes, pos);
        return 1;
    }
    if (len < 0x4000) {
        writeShort(len + 0x4000, bytes, pos);
        return 2;
    }
    writeInt(len + 0x20000000, bytes, pos);
    return 4;
}

int ByteKit::writeLength(ByteBuffer& data, int len, int /*pos*/) { return writeLength(data, len); }

int ByteKit::writeLength(ByteBuffer& data, int len) {
    if (len < 0 || len >= 0x20000000)
        throw ArgumentException(std::string(kName) + " writeLength, invalid len:" + std::to_string(len));
    data.writeLength(len);
    return getWriteLength(len);
}

std::string ByteKit::readISO8859_1(std::span<const uint8_t> data) {
    return readISO8859_1(data, 0, static_cast<int>(data.size()));
}

std::string ByteKit::readISO8859_1(std::span<const uint8_t> data, int pos, int len) {
    checkRange(data.size(), pos, len, " readISO8859_1");
    std::string out;
    out.reserve(len);
    for (int i = pos; i < pos + len; ++i) {
        uint8_t b = data[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

int ByteKit::readUTF(std::span<const uint8_t> data, int pos, int length, std::span<char16_t> array) {
    if (length <= 0) return 0;
    checkRange(data.size(), pos, length, " readUTF");
    const uint8_t* p = data.data() + pos;
    const uint8_t* end = p + length;
    size_t n = 0;
    auto put = [&](char16_t c) {
        if (n >= array.size())
            throw IndexOutOfRangeException(std::string(kName) + " readUTF, array too small:" + std::to_string(array.size()));
        array[n++] = c;
    };
    while (p < end) {
        uint8_t b = *p;
        if (b < 0x80) {
            put(b);
            p += 1;
        } else if ((b >> 4) == 0xC || (b >> 4) == 0xD) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return -1;
            put(static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if ((b >> 4) == 0xE) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
            put(static_cast<char16_t>((b << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
        } else {
            return -1;
        }
    }
    return static_cast<int>(n);
}

std::optional<std::u16string> ByteKit::readUTF(std::span<const uint8_t> data) {
    return readUTF(data, 0, static_cast<int>(data.size()));
}

std::optional<std::u16string> ByteKit::readUTF(std::span<const uint8_t> data, int pos, int length) {
    if (length <= 0) return std::u16string();
    std::u16string out(static_cast<size_t>(length), u'\0');
    int n = readUTF(data, pos, length, std::span<char16_t>(out.data(), out.size()));
    if (n < 0) return std::nullopt;
    out.resize(n);
    return out;
}

int ByteKit::getUTFLength(std::u16string_view str, int index, int len) { return utfLength(str, index, len); }
int ByteKit::getUTFLength(const std::vector<char16_t>& chars, int index, int len) { return utfLength(chars, index, len); }

std::vector<uint8_t> ByteKit::writeUTF(std::u16string_view str) {
    return writeUTF(str, 0, static_cast<int>(str.size()));
}

std::vector<uint8_t> ByteKit::writeUTF(std::u16string_view str, int index, int len) {
    std::vector<uint8_t> out(utfLength(str, index, len));
    utfEncode(str, index, len, out, 0);
    return out;
}

void ByteKit::writeUTF(std::u16string_view str, int index, int len, std::span<uint8_t> data, int pos) {
    utfEncode(str, index, len, data, pos);
}

void ByteKit::writeUTF(const std::vector<char16_t>& chars, int index, int len, std::span<uint8_t> data, int pos) {
    utfEncode(chars, index, len, data, pos);
}

}  // namespace OrvaneEngineCore
