#pragma once
// Raw LZ4 blocks (no frame, no length prefix, no checksum): callers store the sizes themselves.
// Safe on any thread.
#include <cstdint>
#include <vector>

namespace OrvaneEngineCore {

class lz4 {
public:
    // Replaces outputBuffer with an array of the library's bound for input's length, holding the
    // block at its start; returns the block's size (the bytes after it belong to no output).
    static int Compress(const std::vector<uint8_t>& input, std::vector<uint8_t>& outputBuffer);
    // Decodes one block into output, whose length is the expected size; true when the block
    // decoded to exactly that length. A damaged block raises BrokenDataException. The decoder
    // never writes past output nor reads past input.
    static bool Decompress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);
};

}  // namespace OrvaneEngineCore
