#pragma once
// The asset facade callers use: loads by folder and file name, reference counts, the two bundle
// roots and the mode switches, all over ResourceManager and its back end. A component singleton:
// SetBundleType, then InitSingleton on a scene object; loads and reference calls once its
// successBack has run. Loads add no reference: whoever keeps an asset attaches a holder
// (AddRefFile) in the callback.
#include <string>
#include <utility>

#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Scene/Behaviour.h"

namespace AssetBundleManager {

class AssetManager : public Platform::Behaviour {
public:
    static inline Platform::Ref<AssetManager> m_ins;
    static Platform::Ref<AssetManager> Instance() { return m_ins; }

    static inline bool USEREMOTEASSET = false;  // kept for the game code
    static bool IS_BUNDLE() { return ResourceManager::IS_BUNDLE; }
    // AbManager's roots.
    static std::string RESROOT();
    static void RESROOT(std::string value);
    static std::string RESROOTZIP();
    static void RESROOTZIP(std::string value);

    // A second call logs an error and changes nothing. An AssetManager already on obj becomes
    // the instance without starting the back end; otherwise one is added and the back end
    // started (ResourceManager::Init).
    static void InitSingleton(const Platform::Ref<Platform::SceneObject>& obj, int platform,
                              OrvaneEngineCore::Action successBack);
    static void SetBundleType(bool isBundle, bool isBundleMd5);
    // Every '$' read as '/'; the folder before the last '/' and the file name after it. A text
    // without '/' gives the folder "" and the whole text as file name.
    static std::pair<std::string, std::string> GetAssetLoadPath(const std::string& path);

    // dir + "/" + assetName, every '\' turned into '/'.
    std::string GetPath(const std::string& dir, const std::string& assetName) const;
    // Loads GetPath(path, abName); an error raised on the way is logged and the action not called.
    void LoadAsset(const std::string& path, const std::string& abName, LoadCb action);
    void LoadAssetAsync(const std::string& path, const std::string& abName, LoadCb action, bool bLoadAll = false);
    // The same for every object of a bundle; errors reach the caller.
    void LoadAllAsset(const std::string& path, const std::string& abName, LoadAllCb action);
    void LoadAllAssetAsync(const std::string& path, const std::string& abName, LoadAllCb action);

    template <typename T>
    Platform::Ref<T> AddRefFile(const Platform::Ref<Platform::SceneObject>& obj, const std::string& path,
                                const std::string& assetName) {
        return ResourceManager::Instance()->AddRefFile<T>(obj, path, assetName);
    }
    void AddRefCount(const std::string& path, const std::string& assetName);
    void ReduceRefCount(const std::string& path, const std::string& assetName);
    void ReduceRefCountByPath(const std::string& path);
    // One fewer reference on the bundle holding abName; num has no effect.
    void UnloadAssetBunle(const std::string& abName, int num);
    void UnloadAssetBunle(const std::string& path, const std::string& fileName);
    // Every reference on the bundle that `path` alone resolves to; fileName is not used.
    void UnloadAllAssetBunle(const std::string& path, const std::string& fileName);
    void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName);
    void ReduceRefAll(const std::string& abPath);
    void ReleaseUnusedResources();
    bool HasFile(const std::string& path);
};

ORVANE_REFLECT(AssetManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace AssetBundleManager
