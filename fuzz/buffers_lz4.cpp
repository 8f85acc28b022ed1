// lz4.Decompress on arbitrary blocks: the first two bytes give the expected size, the rest is the
// block. A clean BrokenDataException, false, or true with exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/lz4.h"

using namespace OrvaneEngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t expected = (size_t(data[0]) << 8 | data[1]) * 4;
    std::vector<uint8_t> block(data + 2, data + size);
    std::vector<uint8_t> output(expected);
    try {
        if (lz4::Decompress(block, output)) {
            std::vector<uint8_t> again, back(expected);
            int n = lz4::Compress(output, again);
            again.resize(n);
            if (!lz4::Decompress(again, back) || back != output) std::abort();
        }
    } catch (const BrokenDataException&) {
    }
    return 0;
}
