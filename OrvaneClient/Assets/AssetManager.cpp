/*
 * Turns folder and file-name pairs into single slash-separated paths and forwards loads, reference
 * changes and queries to the ResourceManager singleton. Loads and the pairwise unload join their
 * arguments through GetPath, so the same pair names the same path on both sides. Bundle roots live
 * in AbManager and mode flags in ResourceManager, both static, so they can be set before an
 * instance exists. The instance pointer is the only state kept here.
 */
#include "OrvaneClient/Assets/AssetManager.h"

#include <algorithm>
#include <exception>

#include "OrvaneClient/Assets/AbManager.h"

namespace AssetBundleManager {

ORVANE_REGISTER(AssetManager);

using Platform::Ref;
using Platform::SceneObject;

std::string AssetManager::RESROOT() { return AbManager::RESROOT; }
void AssetManager::RESROOT(std::string value) { AbManager::RESROOT = std::move(value); }
std::string AssetManager::RESROOTZIP() { return AbManager::RESROOTZIP; }
void AssetManager::RESROOTZIP(std::string value) { AbManager::RESROOTZIP = std::move(value); }

// Both early returns leave successBack uncalled, so a caller waiting for it continues only when
// this call adds the component.
void AssetManager::InitSingleton(const Ref<SceneObject>& obj, int platform, OrvaneEngineCore::Action successBack) {
    if (m_ins) {
        ResourceManager::Error("请检查是否合理，AssetManager已经在：" + m_ins->gameObject()->name + "初始化过了。");
        return;
    }
    m_ins = obj->GetComponent<AssetManager>();
    if (m_ins) return;
    // The instance is set before the back end starts, so code reached from Init, including
    // successBack, can already use Instance().
    m_ins = obj->AddComponent<AssetManager>();
    ResourceManager::Instance()->Init(obj, platform, std::move(successBack));
}

void AssetManager::SetBundleType(bool isBundle, bool isBundleMd5) {
    ResourceManager::IS_BUNDLE = isBundle;
    ResourceManager::IS_BUNDLE_MD5 = isBundleMd5;
}

// "ui$icons/a.png" gives {"ui/icons", "a.png"}, and "ui/" gives {"ui", ""}. Backslashes are left
// as they are and do not split.
std::pair<std::string, std::string> AssetManager::GetAssetLoadPath(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '$', '/');
    auto slash = p.rfind('/');
    if (slash == std::string::npos) return {"", p};
    return {p.substr(0, slash), p.substr(slash + 1)};
}

// Joins before replacing, so backslashes in either part are converted. An empty dir still yields a
// leading '/': "" and "a.png" give "/a.png".
std::string AssetManager::GetPath(const std::string& dir, const std::string& assetName) const {
    std::string p = dir + "/" + assetName;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

void AssetManager::LoadAsset(const std::string& path, const std::string& abName, LoadCb action) {
    try {
        ResourceManager::Instance()->LoadObject(GetPath(path, abName), std::move(action), true);
    } catch (const std::exception& e) {
        // Also receives a std::exception thrown by the action itself if it runs before LoadObject
        // returns; other exception types pass through.
        ResourceManager::Error("load AssetError:" + path + "/" + abName + "\n" + e.what());
    }
}

// The catch covers only what is raised while the request is being started, not errors in a later
// frame. The unnamed flag has no effect.
void AssetManager::LoadAssetAsync(const std::string& path, const std::string& abName, LoadCb action, bool) {
    try {
        ResourceManager::Instance()->LoadObject(GetPath(path, abName), std::move(action), false);
    } catch (const std::exception& e) {
        ResourceManager::Error("load LoadAssetAsync:" + path + "/" + abName + "\n" + e.what());
    }
}

void AssetManager::LoadAllAsset(const std::string& path, const std::string& abName, LoadAllCb action) {
    ResourceManager::Instance()->LoadAllObject(GetPath(path, abName), std::move(action), true);
}

void AssetManager::LoadAllAssetAsync(const std::string& path, const std::string& abName, LoadAllCb action) {
    ResourceManager::Instance()->LoadAllObject(GetPath(path, abName), std::move(action), false);
}

void AssetManager::AddRefCount(const std::string& path, const std::string& assetName) {
    ResourceManager::Instance()->AddRefCount(path, assetName);
}

void AssetManager::ReduceRefCount(const std::string& path, const std::string& assetName) {
    ResourceManager::Instance()->ReduceRefCount(path, assetName);
}

void AssetManager::ReduceRefCountByPath(const std::string& path) { ResourceManager::Instance()->ReduceRefCountByPath(path); }

void AssetManager::UnloadAssetBunle(const std::string& abName, int) { ReduceRefCountByPath(abName); }

void AssetManager::UnloadAssetBunle(const std::string& path, const std::string& fileName) {
    ReduceRefCountByPath(GetPath(path, fileName));
}

// ReduceRefAll takes a bundle path, so the asset path is resolved first and the asset name
// dropped.
void AssetManager::UnloadAllAssetBunle(const std::string& path, const std::string&) {
    std::string abPath, assetName;
    GetAbPathAndAssetNameByPath(path, abPath, assetName);
    ReduceRefAll(abPath);
}

void AssetManager::GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) {
    ResourceManager::Instance()->GetAbPathAndAssetNameByPath(path, abPath, assetName);
}

void AssetManager::ReduceRefAll(const std::string& abPath) { ResourceManager::Instance()->ReduceRefAll(abPath); }

void AssetManager::ReleaseUnusedResources() { ResourceManager::Instance()->ReleaseUnusedResources(); }

bool AssetManager::HasFile(const std::string& path) { return ResourceManager::Instance()->HasFile(path); }

}  // namespace AssetBundleManager
