// Arbitrary bytes as an entity block file: as they stand, and after each version tag. A damaged
// block is refused whole; never a crash, never more entities than the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;

namespace {

void Check(VeskEntityResLoader& loader, std::vector<uint8_t> bytes) {
    MapBlockData d;
    d.block = std::make_shared<MapBlock>();
    d.strFile = "fuzz/SceneBlock0_0";
    const size_t size = bytes.size();
    d.data = std::move(bytes);
    auto list = loader.DealBlockData(d);
    if (list && list->size() > size / VeskEntityResLoader::kRecordBytes20191031) __builtin_trap();
    VeskEntityResLoader::GetResPath(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Platform::Log::SetEnabled(false);
        return true;
    }();
    (void)quiet;
    static VeskEntityResLoader loader;
    Check(loader, std::vector<uint8_t>(data, data + size));
    for (const std::string tag : {VeskEntityResLoader::kVer20191031, VeskEntityResLoader::kVer20190911}) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(tag.size())};
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        bytes.insert(bytes.end(), data, data + size);
        Check(loader, std::move(bytes));
    }
    return 0;
}
