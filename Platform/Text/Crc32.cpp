/*
 * Runs zlib's crc32 over a buffer in pieces of at most 1 GiB, because its length type can be
 * narrower than size_t.
 */
#include "Platform/Text/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace Platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    uLong value = crc;
    while (size > 0) {
        auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        value = crc32(value, p, n);
        p += n;
        size -= n;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace Platform
