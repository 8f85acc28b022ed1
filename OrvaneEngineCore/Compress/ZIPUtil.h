#pragma once
// zlib streams (RFC 1950) of whole byte arrays in memory. Compress writes level 0 (stored
// blocks); Decompress inflates one complete stream of any level, up to a maximum output size.
// Safe on any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace OrvaneEngineCore {

class ZIPUtil {
public:
    // Default cap of Decompress: server packets and downloaded blobs stay far below it.
    static constexpr size_t DEFAULT_MAX_DECOMPRESS_SIZE = 16u * 1024 * 1024;

    static std::vector<uint8_t> Compress(std::span<const uint8_t> inputBytes);
    // BrokenDataException for a damaged or incomplete stream, or one that inflates to more than
    // MaxDecompressSize() bytes.
    static std::vector<uint8_t> Decompress(std::span<const uint8_t> inputBytes);
    static std::vector<uint8_t> Decompress(std::span<const uint8_t> inputBytes, size_t maxOutputSize);

    // The process-wide cap used by Decompress(inputBytes).
    static size_t MaxDecompressSize();
    static void SetMaxDecompressSize(size_t bytes);
};

}  // namespace OrvaneEngineCore
