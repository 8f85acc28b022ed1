// Arbitrary text as a block's map-information record: a field of the wrong type or a refused
// texture key leaves that field empty; never a crash, never a key read outside the store's root.
#include <cstddef>
#include <cstdint>

#include "OrvaneEngine/scene/Terrain/OVMapInfoManager.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Platform::Log::SetEnabled(false);
        return true;
    }();
    (void)quiet;
    const Platform::Json j = Platform::Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    auto info = OrvaneEngine::OVMapInfoAsset::FromJson(j);
    if (!info) __builtin_trap();
    return 0;
}
