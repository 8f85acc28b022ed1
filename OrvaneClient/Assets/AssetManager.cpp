#include "OrvaneClient/Assets/AssetManager.h"

#include <algorithm>

#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

namespace AssetBundleManager {

std::pair<std::string, std::string> AssetManager::GetAssetLoadPath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '$', '/');
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return {"", p};
    return {p.substr(0, slash), p.substr(slash + 1)};
}

void AssetManager::LoadAssetAsync(const std::string& path, const std::string& abName, LoadTextCb action) {
    std::string key = path + "/" + abName;
    Platform::MainThreadQueue::Post([key, path, action = std::move(action)] {
        auto bytes = Platform::Resources::LoadBytes(key);
        std::shared_ptr<TextAssetData> asset;
        if (bytes) {
            asset = std::make_shared<TextAssetData>();
            asset->bytes = std::move(*bytes);
            asset->text = Platform::Resources::LoadText(key).value_or("");
        } else {
            OrvaneEngineCore::Log::Error("AssetManager.LoadAssetAsync: no asset ", key);
        }
        if (action) action(asset, path);
    });
}

void AssetManager::LoadAsset(const std::string& path, const std::string& abName, LoadCb) {
    Platform::Log::Warning("AssetManager.LoadAsset: no asset facade; " + path + "/" + abName + " not loaded");
}

}  // namespace AssetBundleManager
