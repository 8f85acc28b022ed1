#include "OrvaneEngineCore/Compress/ChecksumUtil.h"

#include <algorithm>
#include <array>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_CHECKSUM_X86 1
#else
#define ORVANE_CHECKSUM_X86 0
#endif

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

// c is the running register (inverted form).
uint32_t crcPortable(uint32_t c, const uint8_t* p, size_t n) {
    const auto& t = makeCRCTable().t;
    while (n >= 16) {
        uint32_t w0 = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
            t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
            t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
        p += 16;
        n -= 16;
    }
    while (n--) c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

constexpr uint32_t ADLER_MOD = 65521;
constexpr size_t ADLER_NMAX = 5552;  // largest block whose sums cannot overflow 32 bits

uint32_t adlerPortable(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        size_t block = std::min(n, ADLER_NMAX);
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
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return (b << 16) | a;
}

#if ORVANE_CHECKSUM_X86

// ---- CRC-32 by carry-less multiplication: 128-bit lanes of the input are folded forward over
// a fixed distance (multiplied by x^d mod P) and added to the lanes there, then the last lane is
// reduced to 32 bits (Barrett). The constants are x^n mod P, bit-reflected, shifted left once.
constexpr uint64_t crcFoldConstant(unsigned n) {
    uint64_t r = 1;  // x^n mod P, P = 0x104C11DB7, in the plain bit order
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= 0x104C11DB7ull;
    }
    uint64_t reflected = 0;
    for (int i = 0; i < 32; ++i)
        if (r & (1ull << i)) reflected |= 1ull << (31 - i);
    return reflected << 1;
}

// Folding a lane over d bits: its low half times x^(d+32), its high half times x^(d-32).
struct FoldPair {
    uint64_t lo, hi;
};
constexpr FoldPair foldOver(unsigned bits) { return {crcFoldConstant(bits + 32), crcFoldConstant(bits - 32)}; }

constexpr FoldPair kFold512 = foldOver(512);    // four 128-bit lanes at a time
constexpr FoldPair kFold128 = foldOver(128);    // one lane onto the next
constexpr FoldPair kFold1024 = foldOver(1024);  // four 256-bit registers at a time
constexpr FoldPair kFold256 = foldOver(256);    // one 256-bit register onto the next
constexpr uint64_t kFold64 = crcFoldConstant(64);
constexpr uint64_t kPolyReflected = 0x1DB710641ull;  // P, reflected over 33 bits
constexpr uint64_t kBarrettU = 0x1F7011641ull;       // floor(x^64 / P), reflected over 33 bits
static_assert(kFold512.lo == 0x154442BD4ull && kFold512.hi == 0x1C6E41596ull);
static_assert(kFold128.lo == 0x1751997D0ull && kFold128.hi == 0x0CCAA009Eull);

inline __m128i load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

__attribute__((target("avx2"))) inline __m256i load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("pclmul,sse2"))) inline __m128i fold128(__m128i x, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// The register after one 128-bit lane x that stands at the end of the input.
__attribute__((target("pclmul,sse2"))) uint32_t crcReduce128(__m128i x) {
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // 128 to 64 bits: the low half times x^96 onto the high half.
    __m128i k = _mm_set_epi64x(static_cast<int64_t>(kFold128.hi), static_cast<int64_t>(kFold128.lo));
    __m128i t = _mm_clmulepi64_si128(x, k, 0x10);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), t);
    // 64 to 32 bits: the low 32 bits times x^64 onto the rest.
    k = _mm_set_epi64x(0, static_cast<int64_t>(kFold64));
    t = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00), t);
    // Barrett reduction to the 32-bit remainder.
    k = _mm_set_epi64x(static_cast<int64_t>(kBarrettU), static_cast<int64_t>(kPolyReflected));
    t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), k, 0x00);
    x = _mm_xor_si128(x, t);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 4)));
}

// n >= 64. Folds whole 16-byte lanes; the rest (under 16 bytes) goes to the table.
__attribute__((target("pclmul,sse2"))) uint32_t crcClmul(uint32_t c, const uint8_t* p, size_t n) {
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
    p += 64;
    n -= 64;
    __m128i k = _mm_set_epi64x(static_cast<int64_t>(kFold512.hi), static_cast<int64_t>(kFold512.lo));
    while (n >= 64) {
        x0 = fold128(x0, k, load128(p));
        x1 = fold128(x1, k, load128(p + 16));
        x2 = fold128(x2, k, load128(p + 32));
        x3 = fold128(x3, k, load128(p + 48));
        p += 64;
        n -= 64;
    }
    k = _mm_set_epi64x(static_cast<int64_t>(kFold128.hi), static_cast<int64_t>(kFold128.lo));
    __m128i x = fold128(fold128(fold128(x0, k, x1), k, x2), k, x3);
    while (n >= 16) {
        x = fold128(x, k, load128(p));
        p += 16;
        n -= 16;
    }
    return crcPortable(crcReduce128(x), p, n);
}

__attribute__((target("avx2,vpclmulqdq,pclmul"))) inline __m256i fold256(__m256i x, __m256i k, __m256i next) {
    __m256i lo = _mm256_clmulepi64_epi128(x, k, 0x00);
    __m256i hi = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(lo, hi), next);
}

// n >= 256: four 256-bit registers (128 bytes) at a time, then the 128-bit lanes.
__attribute__((target("avx2,vpclmulqdq,pclmul"))) uint32_t crcVclmul(uint32_t c, const uint8_t* p, size_t n) {
    __m256i y0 = _mm256_xor_si256(load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(c))));
    __m256i y1 = load256(p + 32), y2 = load256(p + 64), y3 = load256(p + 96);
    p += 128;
    n -= 128;
    __m256i k = _mm256_set_epi64x(static_cast<int64_t>(kFold1024.hi), static_cast<int64_t>(kFold1024.lo),
                                  static_cast<int64_t>(kFold1024.hi), static_cast<int64_t>(kFold1024.lo));
    while (n >= 128) {
        y0 = fold256(y0, k, load256(p));
        y1 = fold256(y1, k, load256(p + 32));
        y2 = fold256(y2, k, load256(p + 64));
        y3 = fold256(y3, k, load256(p + 96));
        p += 128;
        n -= 128;
    }
    k = _mm256_set_epi64x(static_cast<int64_t>(kFold256.hi), static_cast<int64_t>(kFold256.lo),
                          static_cast<int64_t>(kFold256.hi), static_cast<int64_t>(kFold256.lo));
    __m256i y = fold256(fold256(fold256(y0, k, y1), k, y2), k, y3);
    while (n >= 32) {
        y = fold256(y, k, load256(p));
        p += 32;
        n -= 32;
    }
    __m128i k128 = _mm_set_epi64x(static_cast<int64_t>(kFold128.hi), static_cast<int64_t>(kFold128.lo));
    __m128i x = fold128(_mm256_castsi256_si128(y), k128, _mm256_extracti128_si256(y, 1));
    if (n >= 16) {
        x = fold128(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        n -= 16;
    }
    return crcPortable(crcReduce128(x), p, n);
}

// ---- Adler-32 by vector sums. Over a block of k lanes of W bytes, a grows by the byte sum and b
// by W*k*a0 + sum of each byte times the count of bytes from it to the block's end: the byte's
// place in its lane (weights W..1) plus W for each later lane (the lanes' running sums).
constexpr size_t ADLER_VECTOR_BLOCK = 5536;  // the largest multiple of 32 within ADLER_NMAX

inline uint32_t hsum128(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

__attribute__((target("avx2"))) inline uint32_t hsum256(__m256i v) {
    return hsum128(_mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

__attribute__((target("ssse3"))) uint32_t adlerSsse3(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i ones = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    while (n >= 16) {
        size_t lanes = std::min(n, ADLER_VECTOR_BLOCK) / 16;
        n -= lanes * 16;
        b += a * static_cast<uint32_t>(lanes * 16);
        __m128i sums = zero, weighted = zero, earlier = zero;
        do {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            earlier = _mm_add_epi32(earlier, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(v, weights), ones));
            p += 16;
        } while (--lanes);
        weighted = _mm_add_epi32(weighted, _mm_slli_epi32(earlier, 4));
        a += hsum128(sums);
        b += hsum128(weighted);
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return adlerPortable((b << 16) | a, p, n);
}

__attribute__((target("avx2"))) uint32_t adlerAvx2(uint32_t adler, const uint8_t* p, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1), zero = _mm256_setzero_si256();
    while (n >= 32) {
        size_t lanes = std::min(n, ADLER_VECTOR_BLOCK) / 32;
        n -= lanes * 32;
        b += a * static_cast<uint32_t>(lanes * 32);
        __m256i sums = zero, weighted = zero, earlier = zero;
        do {
            __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            earlier = _mm256_add_epi32(earlier, sums);
            sums = _mm256_add_epi32(sums, _mm256_sad_epu8(v, zero));
            weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
            p += 32;
        } while (--lanes);
        weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(earlier, 5));
        a += hsum256(sums);
        b += hsum256(weighted);
        a %= ADLER_MOD;
        b %= ADLER_MOD;
    }
    return adlerPortable((b << 16) | a, p, n);
}

struct Cpu {
    bool clmul, ssse3, avx2, vclmul;
    Cpu() {
        __builtin_cpu_init();
        clmul = __builtin_cpu_supports("pclmul");
        ssse3 = __builtin_cpu_supports("ssse3");
        avx2 = __builtin_cpu_supports("avx2");
        vclmul = avx2 && __builtin_cpu_supports("vpclmulqdq");
    }
};

const Cpu& cpu() {
    static const Cpu c;
    return c;
}

ChecksumUtil::Kernel bestKernel() {
    const Cpu& c = cpu();
    if (!c.clmul || !c.ssse3) return ChecksumUtil::Kernel::Portable;
    return c.avx2 ? ChecksumUtil::Kernel::Avx2 : ChecksumUtil::Kernel::Sse;
}

#else

ChecksumUtil::Kernel bestKernel() { return ChecksumUtil::Kernel::Portable; }

#endif

std::atomic<ChecksumUtil::Kernel>& activeKernel() {
    static std::atomic<ChecksumUtil::Kernel> kernel{bestKernel()};
    return kernel;
}

}  // namespace

ChecksumUtil::Kernel ChecksumUtil::BestKernel() { return bestKernel(); }

ChecksumUtil::Kernel ChecksumUtil::ActiveKernel() { return activeKernel().load(std::memory_order_relaxed); }

void ChecksumUtil::UseKernel(Kernel kernel) {
    activeKernel().store(std::min(kernel, bestKernel()), std::memory_order_relaxed);
}

uint32_t ChecksumUtil::crc32(uint32_t crc, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    uint32_t c = ~crc;
#if ORVANE_CHECKSUM_X86
    // Short inputs stay on the table: the folding's set-up and reduction cost more than it saves.
    Kernel k = ActiveKernel();
    if (k == Kernel::Avx2 && n >= 256 && cpu().vclmul) return ~crcVclmul(c, p, n);
    if (k != Kernel::Portable && n >= 64) return ~crcClmul(c, p, n);
#endif
    return ~crcPortable(c, p, n);
}

uint32_t ChecksumUtil::adler32(uint32_t adler, std::span<const uint8_t> bytes) {
#if ORVANE_CHECKSUM_X86
    switch (ActiveKernel()) {
        case Kernel::Avx2: return adlerAvx2(adler, bytes.data(), bytes.size());
        case Kernel::Sse: return adlerSsse3(adler, bytes.data(), bytes.size());
        case Kernel::Portable: break;
    }
#endif
    return adlerPortable(adler, bytes.data(), bytes.size());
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
