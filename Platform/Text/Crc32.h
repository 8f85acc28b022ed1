#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, as zip and zlib): feed pieces into a
// running value that starts at 0.
#include <cstddef>
#include <cstdint>

namespace Platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size);

}  // namespace Platform
