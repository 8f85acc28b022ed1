/*
 * Reads and writes big-endian numbers, length counts and modified UTF-8 at given positions in
 * plain byte spans, without a cursor. The number methods narrow to readBE and writeBE, which check
 * the range before touching a byte. Text is handled in two passes: unitsLength measures, then
 * encodeModifiedUtf8 writes with no checks of its own, so the two must agree on the size of every
 * unit. Decoding runs through one template, in a form that may scribble past its result and one
 * that stays within the caller's array. With SSE2, runs of ASCII take a fast path that must give
 * the same result as the scalar loops.
 */
#include "OrvaneEngineCore/Buffer/ByteKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "Platform/Text/Utf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Guards the vector blocks below; the scalar code after each one also handles what the blocks
// leave over, so it must stand on its own.
#define ORVANE_UTF_SSE2 1
#else
#define ORVANE_UTF_SSE2 0
#endif

namespace OrvaneEngineCore {

namespace {

constexpr const char* kName = "OrvaneEngineCore.ByteKit";

// Kept out of line and marked cold, so that building the text does not weigh on the decode loop
// that calls it.
[[noreturn, gnu::noinline, gnu::cold]] void arrayTooSmall(size_t size) {
    throw IndexOutOfRangeException(std::string(kName) + " readUTF, array too small:" + std::to_string(size));
}

void checkRange(size_t size, int pos, int len, const char* op) {
    // Added in 64 bits, so a pos near INT_MAX cannot wrap into range. An empty range at the very
    // end is allowed.
    if (pos < 0 || len < 0 || static_cast<int64_t>(pos) + len > static_cast<int64_t>(size))
        throw IndexOutOfRangeException(std::string(kName) + op + ", invalid pos:" + std::to_string(pos));
}

uint64_t readBE(std::span<const uint8_t> bytes, int pos, int width, const char* op) {
    checkRange(bytes.size(), pos, width, op);
    uint64_t v = 0;
    // Each step shifts the earlier bytes up: 01 2C gives 1 * 256 + 44 = 300. Eight bytes fill the
    // result exactly.
    for (int i = 0; i < width; ++i) v = (v << 8) | bytes[pos + i];
    return v;
}

void writeBE(uint64_t v, std::span<uint8_t> bytes, int pos, int width, const char* op) {
    checkRange(bytes.size(), pos, width, op);
    // Filled from the last byte back, lowest bits first; bits beyond width bytes are dropped.
    for (int i = width - 1; i >= 0; --i) {
        bytes[pos + i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

#if ORVANE_UTF_SSE2
// Per unit of eight: all ones where the unit is its own byte (1..0x7F), else zero.
inline __m128i asciiUnits(__m128i c) {
    // Subtracting 1 wraps 0 round to 0xFFFF, so one upper bound also shuts out NUL. The saturating
    // step leaves zero for 1 to 0x7F only: 0x7F gives 0x7E - 0x7E = 0, while 0x80 gives 1.
    __m128i beyond = _mm_subs_epu16(_mm_sub_epi16(c, _mm_set1_epi16(1)), _mm_set1_epi16(0x7E));
    return _mm_cmpeq_epi16(beyond, _mm_setzero_si128());
}
#endif

size_t unitsLength(const char16_t* s, size_t n) {
    // Starts at one byte per unit; the loops add only the extra ones. 'A', U+00E9 and U+20AC take
    // 1 + 2 + 3 = 6.
    size_t bytes = n;
    size_t i = 0;
#if ORVANE_UTF_SSE2
    // Eight units at a time: -1 per lane for a one-byte unit and -1 for one of at most two bytes,
    // added to 2 per unit; the 16-bit lanes are summed before they could overflow.
    const __m128i narrow = _mm_set1_epi16(0x7FF), zero = _mm_setzero_si128();
    while (n - i >= 8) {
        // A lane loses at most 2 per block, so 16384 blocks reach -32768, the lowest value a
        // signed 16-bit lane holds. A higher limit would wrap.
        size_t blocks = std::min<size_t>((n - i) / 8, 16384);
        __m128i lost = zero;
        for (size_t b = 0; b < blocks; ++b, i += 8) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // The saturating subtraction leaves zero just for units up to 0x7FF, one-byte units
            // included.
            __m128i twoBytes = _mm_cmpeq_epi16(_mm_subs_epu16(c, narrow), zero);
            // An ASCII unit scores -2, a two-byte unit -1 and a three-byte unit 0; against the 2
            // added per unit, that leaves 0, 1 or 2 extra bytes.
            lost = _mm_add_epi16(lost, _mm_add_epi16(asciiUnits(c), twoBytes));
        }
        // Widen the (negative) lanes to 32 bits and add them up.
        __m128i sign = _mm_cmpgt_epi16(zero, lost);
        __m128i wide = _mm_add_epi32(_mm_unpacklo_epi16(lost, sign), _mm_unpackhi_epi16(lost, sign));
        // Adds the swapped 64-bit halves, then the swapped neighbours, so the lowest lane ends up
        // with the sum of all four.
        wide = _mm_add_epi32(wide, _mm_shuffle_epi32(wide, 0x4E));
        wide = _mm_add_epi32(wide, _mm_shuffle_epi32(wide, 0xB1));
        // The sum is zero or negative; widened with its sign and cast to size_t, it wraps so that
        // the addition subtracts. Eight ASCII units give 16 - 16 = 0 extra.
        bytes += 2 * 8 * blocks + static_cast<size_t>(static_cast<int64_t>(_mm_cvtsi128_si32(wide)));
    }
#endif
    for (; i < n; ++i) {
        char16_t c = s[i];
        // The unsigned subtraction wraps for NUL, which therefore counts as two bytes, matching C0
        // 80 in the encoder.
        if (c - 1u >= 0x7Fu) bytes += c <= 0x07FF ? 1 : 2;
    }
    return bytes;
}

// Units is a string view or a vector of UTF-16 units. Here len is an end position, not a count:
// index 2 and len 5 measure units 2, 3 and 4.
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
    // Measured and checked before the first byte is written, since the encoder trusts its output
    // to be large enough; a refused call leaves data untouched.
    int n = utfLength(s, index, len);
    checkRange(data.size(), pos, n, " writeUTF");
    detail::encodeModifiedUtf8(s.data() + index, static_cast<size_t>(len - index), data.data() + pos);
}

}  // namespace

// p must have room for modifiedUtf8Length(s, n) bytes; the return value is one past the last byte
// written.
uint8_t* detail::encodeModifiedUtf8(const char16_t* s, size_t n, uint8_t* p) {
    for (size_t i = 0; i < n; ++i) {
#if ORVANE_UTF_SSE2
        // A run of one-byte units (tried where one starts): eight packed at a time. The store may
        // reach past the run, but never past the output, since every unit left takes at least
        // one byte, and what lies past the run is written over next.
        while (n - i >= 8 && s[i] - 1u < 0x7Fu) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // Narrows the units to bytes and stores the low eight. Units that are not ASCII come
            // out wrong here, but lie beyond the run and are overwritten.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(c, c));
            // Two mask bits per unit, so 0xFFFF means that all eight are ASCII.
            unsigned run = static_cast<unsigned>(_mm_movemask_epi8(asciiUnits(c)));
            if (run == 0xFFFF) {
                p += 8;
                i += 8;
                continue;
            }
            // The first clear bit, halved, is the length of the run: three ASCII units before
            // U+00E9 set bits 0 to 5, and 6 / 2 = 3. The loop condition has tested the first unit,
            // so k is at least 1.
            unsigned k = static_cast<unsigned>(__builtin_ctz(~run)) / 2;
            p += k;
            i += k;
            break;
        }
        // The run may have used up the input, and s[n] must not be read.
        if (i == n) break;
#endif
        char16_t c = s[i];
        // U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC. NUL fails this test and becomes C0 80,
        // so no zero byte appears in the output. Surrogates take the three-byte form one by one.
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

// Any nonzero byte is true, not just 1.
bool ByteKit::readBoolean(std::span<const uint8_t> bytes, int pos) { return readBE(bytes, pos, 1, " readBoolean") != 0; }
int8_t ByteKit::readByte(std::span<const uint8_t> bytes, int pos) { return static_cast<int8_t>(readBE(bytes, pos, 1, " readByte")); }
uint8_t ByteKit::readUnsignedByte(std::span<const uint8_t> bytes, int pos) { return static_cast<uint8_t>(readBE(bytes, pos, 1, " readUnsignedByte")); }
int32_t ByteKit::readUnsignedShort(std::span<const uint8_t> bytes, int pos) { return static_cast<int32_t>(readBE(bytes, pos, 2, " readUnsignedShort")); }
int16_t ByteKit::readShort(std::span<const uint8_t> bytes, int pos) { return static_cast<int16_t>(readBE(bytes, pos, 2, " readShort")); }
char16_t ByteKit::readChar(std::span<const uint8_t> bytes, int pos) { return static_cast<char16_t>(readBE(bytes, pos, 2, " readChar")); }
int32_t ByteKit::readInt(std::span<const uint8_t> bytes, int pos) { return static_cast<int32_t>(readBE(bytes, pos, 4, " readInt")); }
int64_t ByteKit::readLong(std::span<const uint8_t> bytes, int pos) { return static_cast<int64_t>(readBE(bytes, pos, 8, " readLong")); }
// The bytes hold a whole number that is converted by value: 00 00 00 03 reads as 3.0.
// ByteBuffer::readFloat takes its four bytes as a bit pattern, so the two formats cannot be mixed.
float ByteKit::readFloat(std::span<const uint8_t> bytes, int pos) { return static_cast<float>(readInt(bytes, pos)); }
// Converted by value as well; whole numbers beyond 2^53 may be rounded, as a double cannot hold
// them all.
double ByteKit::readDouble(std::span<const uint8_t> bytes, int pos) { return static_cast<double>(readLong(bytes, pos)); }

void ByteKit::writeBoolean(bool b, std::span<uint8_t> bytes, int pos) { writeBE(b ? 1 : 0, bytes, pos, 1, " writeBoolean"); }
// Only the low byte is kept, so -1 and 255 both write FF.
void ByteKit::writeByte(int32_t b, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(b), bytes, pos, 1, " writeByte"); }
void ByteKit::writeShort(int32_t s, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(s), bytes, pos, 2, " writeShort"); }
void ByteKit::writeChar(int32_t c, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(c), bytes, pos, 2, " writeChar"); }
void ByteKit::writeInt(int32_t i, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint32_t>(i), bytes, pos, 4, " writeInt"); }
void ByteKit::writeLong(int64_t l, std::span<uint8_t> bytes, int pos) { writeBE(static_cast<uint64_t>(l), bytes, pos, 8, " writeLong"); }

void ByteKit::writeFloat(float value, std::span<uint8_t> bytes, int pos) {
    // The integer conversion of an out-of-range value is undefined; refuse it instead.
    double r = std::nearbyint(static_cast<double>(value));
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. In the
    // default rounding mode halves go to the even neighbour, so 2.5 is written as 2.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw ArgumentException(std::string(kName) + " writeFloat, value out of range:" + std::to_string(value));
    writeInt(static_cast<int32_t>(r), bytes, pos);
}

void ByteKit::writeDouble(double value, std::span<uint8_t> bytes, int pos) {
    // Eight bytes are written, so the whole 64-bit range is kept (readDouble reads it back).
    double r = std::nearbyint(value);
    // The upper bound is exclusive: 2^63 is an exact double but one too many for int64_t.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw ArgumentException(std::string(kName) + " writeDouble, value out of range:" + std::to_string(value));
    writeLong(static_cast<int64_t>(r), bytes, pos);
}

// Gives the size of the whole count, first byte included, from that byte alone, so a caller can
// tell how many bytes to wait for.
int ByteKit::getReadLength(uint8_t b) {
    if (b >= 0x80) return 1;
    if (b >= 0x40) return 2;
    if (b >= 0x20) return 4;
    throw BrokenDataException(std::string(kName) + " getReadLength, invalid number:" + std::to_string(b));
}

int ByteKit::readLength(std::span<const uint8_t> data, int pos) {
    uint8_t b = readUnsignedByte(data, pos);
    if (b >= 0x80) return b - 0x80;
    // The first byte is read again as part of the number: 41 2C is 0x412C, less 0x4000 is 300. If
    // the second byte is missing, the range check raises IndexOutOfRangeException.
    if (b >= 0x40) return readUnsignedShort(data, pos) - 0x4000;
    if (b >= 0x20) return readInt(data, pos) - 0x20000000;
    throw BrokenDataException(std::string(kName) + " readLength, invalid number:" + std::to_string(b));
}

int ByteKit::getWriteLength(int len) {
    if (len < 0 || len >= 0x20000000)
        throw ArgumentException(std::string(kName) + " getWriteLength, invalid len:" + std::to_string(len));
    // 127 takes one byte, 128 and 16383 take two, and 16384 takes four. These limits must match
    // those in both writeLength methods.
    return len <= 0x7F ? 1 : (len < 0x4000 ? 2 : 4);
}

// Returns the number of bytes written, so the caller can step pos past the count.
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

// The position is ignored: the count is appended at the buffer's top.
int ByteKit::writeLength(ByteBuffer& data, int len, int /*pos*/) { return writeLength(data, len); }

int ByteKit::writeLength(ByteBuffer& data, int len) {
    // Repeats the check in ByteBuffer::writeLength so that the error text names this class;
    // nothing has been appended when it throws.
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
    // Enough for pure ASCII; each byte from 0x80 up adds one more and may make the string grow.
    out.reserve(len);
    for (int i = pos; i < pos + len; ++i) {
        uint8_t b = data[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // The byte value is the code point, so two UTF-8 bytes always do: E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

namespace {
// Decodes [p, end) into out; the number of units, -1 on a format error. Scratch: out has room
// for one unit per byte and may be written past the units decoded (its owner cuts it to size).
// Otherwise out holds `room` units, nothing past the decoded ones is touched, and a unit past
// the room raises; a sequence is checked before the room.
template <bool Scratch>
int decodeModifiedUtf8(const uint8_t* p, const uint8_t* end, char16_t* out, size_t room) {
    size_t n = 0;
    while (p < end) {
#if ORVANE_UTF_SSE2
        // Runs of one-byte characters, sixteen at a time (tried where one starts).
        while (end - p >= 16 && *p < 0x80 && (Scratch || room - n >= 16)) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // One bit per byte with its top bit set; the lowest such bit marks where the ASCII run
            // ends.
            unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
            unsigned run = high == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(high));
            // Storing all sixteen units writes past a shorter run, which only scratch output
            // allows; otherwise just the run is copied.
            if (Scratch || run == 16) {
                __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 8), _mm_unpackhi_epi8(v, zero));
            } else {
                for (unsigned k = 0; k < run; ++k) out[n + k] = p[k];
            }
            p += run;
            n += run;
            if (run < 16) break;
        }
        // Full runs may end exactly at end, where *p must not be read.
        if (p == end) break;
#endif
        uint8_t b = *p;
        char16_t c;
        if (b < 0x80) {
            c = b;
            p += 1;
        } else if ((b >> 4) == 0xC || (b >> 4) == 0xD) {
            // The remaining length is tested before p[1] is touched. Overlong forms are not
            // refused, which lets C0 80 decode to NUL; a plain 00 byte does so too.
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return -1;
            c = static_cast<char16_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if ((b >> 4) == 0xE) {
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
            // The cast to 16 bits drops the marker bits of b: E2 82 AC gives 0x2000 + 0x80 + 0x2C
            // = 0x20AC.
            c = static_cast<char16_t>((b << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            // Stray continuation bytes and leads from F0 up end here, so standard four-byte UTF-8
            // is a format error.
            return -1;
        }
        if (!Scratch && n >= room) arrayTooSmall(room);
        out[n++] = c;
    }
    return static_cast<int>(n);
}
}  // namespace

int detail::decodeModifiedUtf8(const uint8_t* bytes, size_t n, char16_t* out) {
    // The qualified name reaches the template above; unqualified, it would find this function in
    // detail first.
    return OrvaneEngineCore::decodeModifiedUtf8<true>(bytes, bytes + n, out, n);
}

int ByteKit::readUTF(std::span<const uint8_t> data, int pos, int length, std::span<char16_t> array) {
    if (length <= 0) return 0;
    checkRange(data.size(), pos, length, " readUTF");
    const uint8_t* p = data.data() + pos;
    // Returns the number of units, or -1 on a format error. In both failure cases, array may
    // already hold the units decoded so far.
    return OrvaneEngineCore::decodeModifiedUtf8<false>(p, p + length, array.data(), array.size());
}

std::optional<std::u16string> ByteKit::readUTF(std::span<const uint8_t> data) {
    return readUTF(data, 0, static_cast<int>(data.size()));
}

std::optional<std::u16string> ByteKit::readUTF(std::span<const uint8_t> data, int pos, int length) {
    if (length <= 0) return std::u16string();
    checkRange(data.size(), pos, length, " readUTF");
    std::u16string out(static_cast<size_t>(length), u'\0');
    int n = detail::decodeModifiedUtf8(data.data() + pos, static_cast<size_t>(length), out.data());
    // Broken bytes give no value, whereas a length of zero or less gives an empty string.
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
    // Sized to the exact encoded length, with no count in front, unlike ByteBuffer::writeUTF; a
    // reader must learn the length some other way.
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
