#pragma once
// CRC-32 (reflected, polynomial 0xEDB88320, the zip/zlib one) and Adler-32 (RFC 1950) over a
// range of a ByteBuffer. Out-of-range starts and lengths are clamped, never read past. Neither
// moves the buffer's cursor. Safe on any thread. On x86 the sums run on vector code chosen once
// from the processor's features; every kernel gives the same results.
#include <cstdint>
#include <span>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"

namespace OrvaneEngineCore {

class ChecksumUtil {
public:
    // Positions count from the store's beginning, bounded by top: start past top covers nothing,
    // len 0 (or a len past top) runs to top.
    static uint32_t CRC32(const ByteBuffer& data, uint32_t start, uint32_t len);
    // All unread bytes; the same as Adler32(data, 0, 0).
    static uint32_t Adler32(const ByteBuffer& data);
    // Positions count from the read cursor, bounded by the unread bytes.
    static uint32_t Adler32(const ByteBuffer& data, uint32_t start, uint32_t len);

    // The plain checksums of a byte range (crc continues from a previous value, 0 to start).
    static uint32_t crc32(uint32_t crc, std::span<const uint8_t> bytes);
    static uint32_t adler32(uint32_t adler, std::span<const uint8_t> bytes);

    // Portable: slicing by sixteen and plain sums. Sse: CRC-32 by PCLMULQDQ folding, Adler-32 by
    // SSSE3. Avx2: Adler-32 by AVX2, CRC-32 by 256-bit VPCLMULQDQ where present. Inputs too
    // short for the vector code take the portable one.
    enum class Kernel { Portable, Sse, Avx2 };
    static Kernel BestKernel();
    static Kernel ActiveKernel();
    // Lowers (or restores) the kernel in use, for every thread; capped at BestKernel().
    static void UseKernel(Kernel kernel);
};

}  // namespace OrvaneEngineCore
