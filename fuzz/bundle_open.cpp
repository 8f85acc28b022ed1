// Bundles are downloaded files: any bytes either open as a bundle whose assets all load as the
// index lists them, or are refused with a reason; the reader never reads past them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/IO/Bundle.h"
#include "Platform/Threads/Log.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Log::SetSink([](const LogMessage&) {});
        return true;
    }();
    (void)ready;
    std::string error;
    auto bundle = Bundle::LoadFromMemory(std::vector<uint8_t>(data, data + size), &error);
    if (!bundle) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    auto assets = bundle->LoadAllAssets(&error);
    if (assets.empty() && !bundle->assets().empty() && error.empty()) __builtin_trap();
    for (size_t i = 0; i < assets.size(); ++i)
        if (assets.size() != bundle->assets().size() || assets[i]->name != bundle->assets()[i].name ||
            assets[i]->bytes().size() != bundle->assets()[i].size)
            __builtin_trap();
    bundle->Unload(true);
    for (const auto& a : assets)
        if (!a->IsDestroyed() || !a->bytes().empty()) __builtin_trap();
    return 0;
}
