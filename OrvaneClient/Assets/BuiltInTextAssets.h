#pragma once
// Text assets read straight from the built-in resources, one frame later. The start chain reads
// the display configuration through it until the resources-mode back end serves the facade.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AssetBundleManager {

// A loaded text asset: its text and its bytes.
struct TextAssetData {
    std::string text;
    std::vector<uint8_t> bytes;
};

class BuiltInTextAssets {
public:
    // (asset or null, the folder as bundle name)
    using LoadTextCb = std::function<void(const std::shared_ptr<const TextAssetData>& asset, const std::string& bundleName)>;

    // The resource folder + "/" + name through the main-thread queue; a missing one logs an error
    // and calls back with null.
    static void LoadAsync(const std::string& folder, const std::string& name, LoadTextCb action);
};

}  // namespace AssetBundleManager
