#include "OrvaneEngineCore/Compress/ChecksumUtil.h"

#include <algorithm>
#include <array>

namespace OrvaneEngineCore {

namespace {

// crcTable[0] is the classic byte table; the fifteen further rows let the loop take sixteen bytes
// at a time (slicing by sixteen) with the same results.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 16> t{};
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const CrcTables& makeCRCTable() {
    static const CrcTables tables;
    return tables;
}

}  // namespace

uint32_t ChecksumUtil::crc32(uint32_t crc, std::span<const uint8_t> bytes) {
    const auto& t = makeCRCTable().t;
    uint32_t c = ~crc;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n >= 16) {
        uint32_t w0 = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
            t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
            t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
        p += 16;
        n -= 16;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t ChecksumUtil::adler32(uint32_t adler, std::span<const uint8_t> bytes) {
    constexpr uint32_t MOD = 65521;
    constexpr size_t NMAX = 5552;  // largest block whose sums cannot overflow 32 bits
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        size_t block = std::min(n, NMAX);
        n -= block;
        while (block >= 8) {
            a += p[0]; b += a; a += p[1]; b += a; a += p[2]; b += a; a += p[3]; b += a;
            a += p[4]; b += a; a += p[5]; b += a; a += p[6]; b += a; a += p[7]; b += a;
            p += 8;
            block -= 8;
        }
        while (block--) {
            a += *p++;
            b += a;
        }
        a %= MOD;
        b %= MOD;
    }
    return (b << 16) | a;
}

uint32_t ChecksumUtil::CRC32(const ByteBuffer& data, uint32_t start, uint32_t len) {
    int64_t top = std::clamp<int64_t>(data.top(), 0, data.capacity());
    int64_t s = start, l = len;
    if (s >= top) s = top;
    if (l == 0) l = top - s;
    if (s + l > top) l = top - s;
    return crc32(0, std::span<const uint8_t>(data.getArray().data() + s, static_cast<size_t>(l)));
}

uint32_t ChecksumUtil::Adler32(const ByteBuffer& data) { return Adler32(data, 0, 0); }

uint32_t ChecksumUtil::Adler32(const ByteBuffer& data, uint32_t start, uint32_t len) {
    int64_t top = std::clamp<int64_t>(data.top(), 0, data.capacity());
    int64_t pos = data.position();
    int64_t n = (pos < 0 || pos > top) ? 0 : top - pos;
    if (n == 0) pos = 0;
    int64_t s = start, l = len;
    if (s >= n) s = n;
    if (l == 0) l = n - s;
    int64_t end = std::min(s + l, n);
    return adler32(1, std::span<const uint8_t>(data.getArray().data() + pos + s, static_cast<size_t>(end - s)));
}

}  // namespace OrvaneEngineCore
