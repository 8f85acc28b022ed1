// Arbitrary bytes as a block's cut-off file for every material count: a file read must agree with
// its own counts, so the block can size its arrays from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "OrvaneEngine/scene/Terrain/CutOffFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (int32_t slots : {0, 1, 4, 63, 64}) {
        auto d = OrvaneEngine::CutOffFile::Read(bytes, slots);
        if (!d) continue;
        if (d->layers.empty() || d->triangles.size() + 1 != d->layers.size()) std::abort();
        for (int32_t k : d->layers)
            if (k < 0 || k >= slots || k > OrvaneEngine::CutOffFile::kMaxLayerIndex) std::abort();
        for (const auto& t : d->triangles)
            if (t.size() != static_cast<size_t>(OrvaneEngine::CutOffFile::kTriangles)) std::abort();
    }
    return 0;
}
