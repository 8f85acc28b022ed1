/*
 * Reads a built-in text asset in a job posted to the main-thread queue and passes it to the
 * callback, with a null asset when the key yields no bytes.
 */
#include "OrvaneClient/Assets/BuiltInTextAssets.h"

#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/MainThreadQueue.h"

namespace AssetBundleManager {

void BuiltInTextAssets::LoadAsync(const std::string& folder, const std::string& name, LoadTextCb action) {
    std::string key = folder + "/" + name;
    Platform::MainThreadQueue::Post([key, folder, action = std::move(action)] {
        auto bytes = Platform::Resources::LoadBytes(key);
        std::shared_ptr<TextAssetData> asset;
        if (bytes) {
            asset = std::make_shared<TextAssetData>();
            asset->bytes = std::move(*bytes);
            // The bytes alone decide whether the asset exists; a failed text read just leaves the
            // text empty.
            asset->text = Platform::Resources::LoadText(key).value_or("");
        } else {
            OrvaneEngineCore::Log::Error("BuiltInTextAssets.LoadAsync: no asset ", key);
        }
        if (action) action(asset, folder);
    });
}

}  // namespace AssetBundleManager
