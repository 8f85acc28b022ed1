#pragma once
// The asset facade's least form. Path splitting is real; an asynchronous load reads the built-in
// resource folder and answers one frame later; a synchronous load is refused with a warning and
// answers nothing; reference calls do nothing.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Scene/SceneObject.h"

namespace AssetBundleManager {

// A loaded text asset: its text and its bytes.
struct TextAssetData {
    std::string text;
    std::vector<uint8_t> bytes;
};

class AssetManager {
public:
    // (asset or null, the bundle name the loader reports)
    using LoadTextCb = std::function<void(const std::shared_ptr<const TextAssetData>& asset, const std::string& bundleName)>;
    using LoadCb = std::function<void(const std::shared_ptr<Platform::Object>& asset, const std::string& bundleName)>;

    // Every '$' read as '/'; the folder before the last '/' and the file name after it. A text
    // without '/' gives the folder "" and the whole text as file name.
    static std::pair<std::string, std::string> GetAssetLoadPath(const std::string& path);

    // The resource path + "/" + abName, one frame later; a missing one logs an error and calls
    // back with null. The bundle name is `path`.
    static void LoadAssetAsync(const std::string& path, const std::string& abName, LoadTextCb action);
    static void LoadAsset(const std::string& path, const std::string& abName, LoadCb action);
    static void ReduceRefCountByPath(const std::string& path) {}
    static void AddRefFile(const Platform::Ref<Platform::SceneObject>& obj, const std::string& path,
                           const std::string& assetName) {}
};

}  // namespace AssetBundleManager
