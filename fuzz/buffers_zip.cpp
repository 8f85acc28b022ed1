// ZIPUtil.Decompress on arbitrary bytes, under a 1 MiB cap: a clean BrokenDataException or the
// inflated bytes, which must survive a trip through Compress.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/ZIPUtil.h"

using namespace OrvaneEngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    try {
        out = ZIPUtil::Decompress(std::span<const uint8_t>(data, size), 1 << 20);
    } catch (const BrokenDataException&) {
        return 0;
    }
    if (out.size() > (1u << 20)) std::abort();
    if (ZIPUtil::Decompress(ZIPUtil::Compress(out), 1 << 20) != out) std::abort();
    return 0;
}
