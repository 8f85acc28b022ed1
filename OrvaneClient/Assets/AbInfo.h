#pragma once
// The bundle-mode records: AbInfo, one per bundle, reads its file once (its dependencies first),
// takes single assets, all assets or all sprites out of it on request, hands them to the queued
// callbacks, counts the references users and dependant bundles hold, and gives the bundle back to
// its manager's recycle bin when nothing needs it; AssetInfo, one per asset of a bundle. A released
// record returns to its first state and serves the next request. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneClient/Assets/LoadState.h"
#include "OrvaneClient/Assets/TovrinQueue.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/IO/AssetRequest.h"
#include "Platform/IO/Bundle.h"
#include "Platform/Time/Routine.h"

namespace AssetBundleManager {

class AbManager;
class AbInfo;

// One asset of a bundle (not the pools' asset record).
class AssetInfo {
public:
    AssetInfo(AbInfo* owner, std::string bundleName, std::string assetName)
        : BundleName(std::move(bundleName)), AssetName(std::move(assetName)), m_abinfo(owner) {}

    const std::string BundleName;  // the owner's Path when the record was made
    const std::string AssetName;   // as requested
    std::shared_ptr<Platform::Object> Asset;
    bool mSync = false;
    LoadState State = LoadState::Unloaded;
    std::shared_ptr<Platform::AssetRequest> ABR;  // the request in flight

    AbInfo* MyAbInfo() const { return m_abinfo; }
    // Sticky: only ever sets mSync.
    void IsSync(bool value) { mSync = mSync || value; }
    void Release() {
        Asset = nullptr;
        mSync = false;
        State = LoadState::Unloaded;
    }

private:
    AbInfo* m_abinfo;
};

class AbInfo : public std::enable_shared_from_this<AbInfo> {
public:
    // Raised only when set.
    static inline OrvaneEngineCore::Delegate<void(const std::shared_ptr<Platform::Bundle>&)> OnAssetBundleLoaded;
    static inline OrvaneEngineCore::Delegate<void(const std::string&)> OnAssetBundleLoading;
    static inline OrvaneEngineCore::Delegate<void(const std::string& filePath, float seconds)> OnAssetBundleLoadTime;
    static inline OrvaneEngineCore::Delegate<void(const std::string& path, int32_t refCount)> OnAssetBundleRef;

    // `path`: the lower-case bundle name without the suffix. The file is looked up here, once.
    AbInfo(AbManager* manager, std::string path);

    AbManager* mAbManager;
    const std::string _path;
    const std::string _pathMd5;         // _path when it holds "_md5", else its MD5 file name
    const std::string PathWithSuffix;  // the name asked of the manifest and of the load hook
    const std::string mFilePath;       // empty: no file
    LoadState AbState = LoadState::Unloaded;
    bool mIsSync = false;
    std::shared_ptr<Platform::Bundle> mBundle;
    std::map<std::string, std::shared_ptr<AssetInfo>> mAssetDict;
    int32_t mRefCount = 0;
    std::set<AbInfo*> mWaitForMe;                           // dependants waiting for this file
    std::unique_ptr<std::map<AbInfo*, bool>> mAllDependDict;  // null until the first request
    int32_t mUnloadedDependCount = 0;
    bool mAbRelated = false;
    std::map<std::string, TovrinQueue<LoadCb>> mAssetCbDict;
    TovrinQueue<LoadAllCb> mAllCbList;
    std::set<std::string> mUnloadedAssetDict;
    LoadState mAllState = LoadState::Unloaded;
    std::map<std::string, TovrinQueue<LoadSpCb>> mSpCbDict;
    std::map<std::string, std::shared_ptr<Platform::Sprite>> mSpriteDict;  // by lower-case name
    LoadState mSpState = LoadState::Unloaded;
    TovrinQueue<LoadAbCb> mAbCbList;

    // The name given to callbacks and log lines, and the recycle-bin key.
    const std::string& Path() const;
    bool IsErrorLoadPath() const { return mFilePath.empty(); }
    int32_t RefCount() const { return mRefCount; }
    void AbSync(bool value) { mIsSync = mIsSync || value; }
    // File loaded and every dependency loaded (cached once true).
    bool AbRelated();

    void LoadAsset(const std::string& assetName, LoadCb cb, bool sync);
    void LoadAll(LoadAllCb cb, bool sync);
    void LoadSprite(const std::string& spName, LoadSpCb cb, bool sync);
    void Load(LoadAbCb cb, bool sync);

    void InitDependency(bool sync);
    void AddDependency(AbInfo* dep);
    void OnDependLoaded(AbInfo* dep);
    void WaitForMe(AbInfo* info) { mWaitForMe.insert(info); }
    void WaitNoLonger(AbInfo* info) { mWaitForMe.erase(info); }

    void LoadAb();
    void LoadAbSync();
    void OnAbLoaded(const std::shared_ptr<Platform::Bundle>& bundle);
    void TryAllAbsLoaded();
    void AssetBundleNull();
    // Reads the file asynchronously; the pipeline itself never starts it.
    Platform::Routine LoadAbAsync();
    void OnAbLoading(const std::string&) {}

    std::shared_ptr<AssetInfo> GetAssetInfo(const std::string& name);
    void InnerLoadAsset(const std::string& name, bool sync);
    void OnAssetLoaded(const std::shared_ptr<Platform::Object>& asset, const std::string& name);
    void InvokeCallbacks(const std::string& name);

    void LoadAllAssets();
    void InvokeAllCallbacks();
    void LoadAllSprites();
    // No result (a request that gave nothing): null.
    void OnAllSpritesLoaded(const std::vector<std::shared_ptr<Platform::Sprite>>* sprites);
    void InvokeSpriteCallbacks();

    void AddRefCount(const std::string& assetName);
    void ReduceRefCount(const std::string& assetName);
    void ReduceRefAllCount();
    void TryRelease(bool bImmediate);
    void Release();

private:
    // What every request does after queueing: the sync flag, the dependencies, the bundle's step.
    void Step(bool sync);
    Platform::Routine LoadSpritesRoutine();
    // Whether a dispatch of this record is running (a release then waits for its end).
    bool Dispatching() const;
    void StoreSprites(const std::vector<std::shared_ptr<Platform::Sprite>>& sprites);
    int mDispatchDepth = 0;
};

}  // namespace AssetBundleManager
