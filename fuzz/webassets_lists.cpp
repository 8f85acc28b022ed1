// Both server lists of the extra-file downloader over the same bytes, and every pack entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "OrvaneClient/WebAssets/AssetLists.h"

using namespace OrvaneURLAssetManager;

// Aborts as soon as a parsed list breaks a rule: names must be non-empty and unique, a pack must
// also stand in the zip order, and an entry that parses needs a name and a size of zero or more.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    AssetList assets = ParseAssetList(text);
    std::unordered_set<std::string> names;
    for (const auto& [name, digest] : assets.entries)
        if (name.empty() || !names.insert(name).second) std::abort();
    ZipList zip = ParseZipList(text);
    // Emptied for reuse; afterwards it holds the zip order's names for the pack check.
    names.clear();
    for (const auto& name : zip.order)
        if (name.empty() || !names.insert(name).second) std::abort();
    for (const auto& [pack, entries] : zip.packs) {
        if (!names.count(pack)) std::abort();
        for (const auto& e : entries)
            if (auto parsed = ParsePackEntry(e); parsed && (parsed->name.empty() || parsed->size < 0)) std::abort();
    }
    return 0;
}
