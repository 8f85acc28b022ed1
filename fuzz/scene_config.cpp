// Arbitrary text as a scene configuration (read with the world option, then checked) and as the
// whole-terrain record: refusals only, never a crash or an unchecked record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "Platform/Threads/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Platform::Log::SetEnabled(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    auto config = OrvaneEngine::ResLoad::ParseRecord(text, Platform::Reflect::TypeOf<OrvaneEngine::OVSceneConfig>(), &why)
                      .Cast<OrvaneEngine::OVSceneConfig>();
    if (config && config->Validate(&why)) {
        // A record that passed: its numbers are safe to divide by and loop over.
        const auto& t = *config->terrainInfo;
        volatile float cells = static_cast<float>(t.XBlockNum) * static_cast<float>(t.ZBlockNum) / t.BlockSize;
        (void)cells;
        (void)config->entityInfo->getGroup(0);
    }
    (void)OrvaneEngine::ResLoad::ParseRecord(text, Platform::Reflect::TypeOf<OrvaneEngine::OVTotalMapInfoAsset>(), &why);
    return 0;
}
