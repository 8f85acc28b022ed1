// Both bundle catalogues over the same bytes, then asset paths taken from those bytes resolved
// over the name tree of the bundles they list, plain and in MD5 mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/Assets/ResourceManager.h"

using namespace AssetBundleManager;

namespace {
void Check(const BundleNameProvider& names, const std::string& path) {
    for (bool md5 : {false, true}) {
        ResourceManager::IS_BUNDLE_MD5 = md5;
        std::string bundle, file;
        names.GetBundleName(path, bundle, file, false);
        const auto slash = path.rfind('/');
        if (file != (slash == std::string::npos ? path : path.substr(slash + 1))) std::abort();
        std::string direct, directFile;
        names.TryGetBundleNameWithMd5(path, direct, directFile, false);
        if (directFile != file) std::abort();
        if (!direct.empty() && direct != bundle) std::abort();  // the walk never overrides steps 2 and 3
        if (direct.empty() && !bundle.empty() && bundle.back() == '/') std::abort();  // a walked name is trimmed
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto files = AbManager::ParseLocalAssetsInfo(text);
    const auto digests = AbManager::ParseAsset2ABName(text);
    for (const auto& [key, bundle] : digests)
        if (key.empty()) std::abort();

    std::vector<Platform::BundleManifest::Entry> entries;
    for (const auto& name : files)
        if (!name.empty() && name.size() <= 1024) entries.push_back({name, {}});
    BundleNameProvider names(&digests);
    names.Init(Platform::BundleManifest::Make(std::move(entries)));

    for (const auto& path : files) Check(names, path);
    for (const auto& [key, bundle] : digests) Check(names, bundle + "/" + key);
    return 0;
}
