#pragma once
// The resources-mode back end: the engine's built-in resources (Platform::Resources) loaded by
// path, with the bundle back end's callback contract. One record per resource path (ResInfo)
// with queued callbacks and a reference count; one record per sprite folder (AtlasInfo) that
// loads all sprites of the folder at once. At most maxResLoadingCount asynchronous loads run at
// once; the others wait in mResWaitList, drained once a frame. A record with no reference and no
// waiting callback is released at once (no recycle bin here). Callbacks receive the record's
// Path: the resource path, or the folder for sprites. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneClient/Assets/LoadState.h"
#include "OrvaneClient/Assets/TovrinQueue.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Scene/Behaviour.h"

namespace AssetBundleManager {

class ResManager;

class ResInfo : public std::enable_shared_from_this<ResInfo> {
public:
    ResInfo(ResManager* owner, std::string path) : mResManager(owner), Path(std::move(path)) {}

    ResManager* mResManager;
    std::shared_ptr<Platform::Object> mResource;
    int32_t mRefCount = 0;
    const std::string Path;
    LoadState State = LoadState::Unloaded;
    bool mSync = false;
    TovrinQueue<LoadCb> mCbList;

    // Sticky: only ever sets mSync.
    void Sync(bool value) { mSync = mSync || value; }
    // Steps the record by its state.
    void Load();
    void LoadSync();
    void OnResourceLoaded(const std::shared_ptr<Platform::Object>& obj);
    void InvokeCallbacks();

    void AddRefCount();
    void ReduceRefCount();
    void ReduceRefAllCount();
    // Released at once when no callback waits and no reference is held.
    void TryRelease();
    void Release();
};

class AtlasInfo {
public:
    explicit AtlasInfo(std::string path) : Path(std::move(path)) {}

    int32_t mRefCount = 0;
    const std::string Path;
    LoadState State = LoadState::Unloaded;
    std::map<std::string, TovrinQueue<LoadSpCb>> mCbDict;                     // by sprite name
    std::map<std::string, std::shared_ptr<Platform::Sprite>> mSpriteDict;  // names as the sprites carry them

    void Load();
    void InvokeCallbacks();

    void AddRefCount();
    void ReduceRefCount();
    void ReduceRefAllCount();
    void TryRelease();
    void Release();
};

class ResManager : public Platform::Behaviour, public IManageResource {
public:
    static inline Platform::Ref<ResManager> Instance;

    std::unordered_map<std::string, std::shared_ptr<ResInfo>> mResDict;     // by exact path
    std::unordered_map<std::string, std::shared_ptr<AtlasInfo>> mAtlasDict;  // by exact folder
    int32_t maxResLoadingCount = 20;
    int32_t mCurResLoadingCount = 0;
    TovrinQueue<std::shared_ptr<ResInfo>> mResWaitList;

    // A second call logs an error and does nothing else. Otherwise the ResManager of obj (added
    // when it has none) becomes Instance, then successBack runs when set.
    static void InitSingleton(const Platform::Ref<Platform::SceneObject>& obj, OrvaneEngineCore::Action successBack);

    void LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) override;  // NotImplementedException
    void LoadObject(const std::string& path, LoadCb cb, bool sync) override;
    // Every built-in resource under path at once: cb(array, path); no record, no reference.
    void LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) override;
    // The folder before the last '/' ("" without one: the resource root), the sprite name after
    // it; the folder's sprites are loaded whole; sync has no effect.
    void LoadSprite(const std::string& path, LoadSpCb cb, bool sync) override;
    void AddRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefAll(const std::string& abPath) override;
    void ReleaseUnusedResources() override {}
    void ReduceRefCountByPath(const std::string& path) override { ReduceRefCount(path, ""); }
    void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) override;
    bool HasFile(const std::string&) override { return true; }

    // Admission: a free slot starts the record's loading routine, a full house makes it wait.
    void LoadResourceAsync(const std::shared_ptr<ResInfo>& record);
    void OnResourceAsyncLoaded();

protected:
    // Drains the wait list into free slots, oldest first.
    void Update() override;

private:
    Platform::Routine LoadRoutine(std::shared_ptr<ResInfo> record);
};

ORVANE_REFLECT(ResManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace AssetBundleManager
