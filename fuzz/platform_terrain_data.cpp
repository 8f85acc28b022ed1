// Terrain height data comes with world content and hot updates: any bytes must either decode into
// a grid whose every read stays inside it, or be refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Graphics/Terrain.h"
#include "Platform/IO/AssetKinds.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<TerrainData> t;
    try {
        t = TerrainData::Decode(std::vector<uint8_t>(data, data + size));
    } catch (const AssetError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    const int r = t->heightmapResolution();
    if (r < TerrainData::kMinResolution || r > TerrainData::kMaxResolution ||
        t->samples().size() != static_cast<size_t>(r) * static_cast<size_t>(r))
        __builtin_trap();
    const float top = t->size().y;
    for (float n : {-1.0f, 0.0f, 0.37f, 1.0f, 2.0f}) {
        const float h = t->GetInterpolatedHeight(n, 1 - n);
        if (!(h >= 0 && h <= top * 1.0001f)) __builtin_trap();
    }
    (void)t->GetHeight(r, -1);
    if (t->heightmapTexture()->pixels.size() != t->samples().size() * 4) __builtin_trap();
    return 0;
}
