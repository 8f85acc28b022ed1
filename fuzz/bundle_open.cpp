// Bundles are downloaded files: any bytes either open as a bundle or are refused with a reason.
// Every asset of an open bundle, of every kind, either loads or is refused with a reason, and so
// do all its sprites; once unloaded, nothing loaded from it stays alive. The reader never reads
// past the bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/IO/Bundle.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        MainThreadQueue::SetMainThread();
        Log::SetSink([](const LogMessage&) {});
        BundleIndex::SetMaxAssetBytes(1u << 20);
        return true;
    }();
    (void)ready;
    std::string error;
    auto bundle = Bundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), &error);
    if (!bundle) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    std::vector<std::shared_ptr<Object>> loaded;
    for (const auto& asset : bundle->assets()) {
        if (!bundle->Contains(asset.path) || !bundle->Contains(asset.name)) __builtin_trap();
        error.clear();
        auto obj = bundle->LoadAsset(asset.path, &error);
        if (!obj && error.empty()) __builtin_trap();
        if (obj) {
            if (bundle->LoadAsset(asset.name) != obj) __builtin_trap();  // decoded once
            loaded.push_back(obj);
        }
    }
    auto all = bundle->LoadAllAssets(&error);
    if (all.size() != loaded.size()) __builtin_trap();
    for (const auto& sprite : bundle->LoadAllSprites(&error)) loaded.push_back(sprite);
    bundle->Unload(true);
    for (const auto& obj : loaded)
        if (!obj->IsDestroyed()) __builtin_trap();
    return 0;
}
