// Atlas records as bundles and the resource folder hand them over: refused with an error, or a
// record whose every group has frames of exactly four coordinates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "OrvaneClient/MixText/SpriteAtlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Platform::Json j = Platform::Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    try {
        auto asset = OrvaneClient::OrvaneCoreSpriteAsset::FromJson(j, nullptr);
        if (!asset) std::abort();
        for (const auto& g : asset->spriteGroupDic) {
            if (g.infos.empty()) std::abort();
            OrvaneClient::OrvaneCoreSpriteShowInfo info;
            info.infos = g.infos;
            for (size_t i = 0; i <= g.infos.size(); ++i) info.GetUv();
            if (info.animationIndex < 0 || info.animationIndex >= static_cast<int>(g.infos.size())) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
