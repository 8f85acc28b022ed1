/*
 * Compresses and decompresses raw blocks in vectors through the lz4 library. Sizes are checked
 * before they are narrowed to the library's int parameters, and the library's result codes become
 * exceptions or, in Decompress, a false for a length mismatch.
 */
#include "OrvaneEngineCore/Compress/lz4.h"

#include <lz4.h>

#include <climits>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

int lz4::Compress(const std::vector<uint8_t>& input, std::vector<uint8_t>& outputBuffer) {
    if (input.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        throw ArgumentException("lz4.Compress: input too large:" + std::to_string(input.size()));
    int n = static_cast<int>(input.size());
    // The bound for 1000 bytes is 1000 + 1000/255 + 16 = 1019, so the encoder has room even for
    // data that does not shrink. Input and outputBuffer must be different vectors, because assign
    // overwrites the old content first.
    outputBuffer.assign(static_cast<size_t>(LZ4_compressBound(n)), 0);
    int size = LZ4_compress_default(reinterpret_cast<const char*>(input.data()),
                                    reinterpret_cast<char*>(outputBuffer.data()), n,
                                    static_cast<int>(outputBuffer.size()));
    if (size <= 0) throw InvalidOperationException("lz4.Compress: encoder failed");
    return size;
}

bool lz4::Decompress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
    if (input.size() > static_cast<size_t>(INT_MAX) || output.size() > static_cast<size_t>(INT_MAX))
        throw ArgumentException("lz4.Decompress: block too large");
    int n = LZ4_decompress_safe(reinterpret_cast<const char*>(input.data()), reinterpret_cast<char*>(output.data()),
                                static_cast<int>(input.size()), static_cast<int>(output.size()));
    if (n < 0) {
        // The safe decoder also refuses a sound block that is longer than output: that is a size
        // mismatch (false), not damage. Decoding one byte more, on the side, tells them apart.
        std::vector<uint8_t> probe(output.size() + 1);
        int p = LZ4_decompress_safe_partial(reinterpret_cast<const char*>(input.data()),
                                            reinterpret_cast<char*>(probe.data()), static_cast<int>(input.size()),
                                            static_cast<int>(probe.size()), static_cast<int>(probe.size()));
        // With an output of 100 bytes, a block of 150 fills all 101 probe bytes and gives false;
        // one that breaks off at byte 60 cannot fill the probe and throws.
        if (p == static_cast<int>(probe.size())) return false;
        throw BrokenDataException("lz4.Decompress: damaged block");
    }
    return static_cast<size_t>(n) == output.size();
}

}  // namespace OrvaneEngineCore
