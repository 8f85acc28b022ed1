#pragma once
// The bundle-mode back end: a component on the scene object given to the facade. It reads the
// manifest bundle and the two catalogues packed with the app, turns asset paths into (bundle,
// asset) through a tree of bundle-name parts, finds each bundle file under the hot-update root, the
// second root, the packaged folder or an asset pack, keeps one AbInfo per bundle, polls the
// asynchronous asset requests once a frame and unloads unused bundles from a recycle bin after a
// grace time. Every file name from the manifest, the catalogues or the game is joined under its
// root through SafePath. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneClient/Assets/AbInfo.h"
#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "OrvaneEngineCore/Containers/DynamicArray.h"
#include "Platform/App/Application.h"
#include "Platform/IO/BundleManifest.h"
#include "Platform/Scene/Behaviour.h"

namespace AssetBundleManager {

class BundleNode {
public:
    explicit BundleNode(std::string n) : name(std::move(n)) {}
    std::string name;
    std::unique_ptr<std::unordered_map<std::string, std::unique_ptr<BundleNode>>> children;  // made with the first child

    BundleNode* FindChild(const std::string& child) const;
    bool HasChild(const std::string& child) const { return FindChild(child) != nullptr; }
    bool IsBottom() const { return !children || children->empty(); }
    BundleNode* AddChild(const std::string& child);
};

// Resolves asset paths to bundle names over the manifest's list.
class BundleNameProvider {
public:
    using Digests = std::unordered_map<std::string, std::string>;
    // `digests`: the map the MD5 step reads ("asset2abname.txt"), the manager's own.
    explicit BundleNameProvider(const Digests* digests = nullptr) : asset2ABName(digests) {}

    std::shared_ptr<Platform::BundleManifest> mManifest;
    std::unique_ptr<BundleNode> mRootNode = std::make_unique<BundleNode>("root");

    // A new tree of the manifest's bundle names (suffix removed, split at '/').
    void Init(std::shared_ptr<Platform::BundleManifest> manifest);
    // `path` in lower case. The bundle: itself when it ends with the suffix; in MD5 mode the
    // catalogue's bundle of its digest; else the deepest chain of tree nodes its parts walk.
    void GetBundleName(const std::string& path, std::string& bundleName, std::string& fileName, bool useLog) const;
    // Steps 1 to 3 only: no tree walk.
    void TryGetBundleNameWithMd5(const std::string& path, std::string& bundleName, std::string& fileName,
                                 bool useLog) const;

private:
    const Digests* asset2ABName;
    // Steps 1 to 3; true when they settle the answer.
    bool Direct(const std::string& path, std::string& bundleName, std::string& fileName) const;
};

class AbManager : public Platform::Behaviour, public IManageResource {
public:
    static inline Platform::Ref<AbManager> m_ins;
    static inline const std::string LOCALASSETS = "localassetsinfo.txt";
    static inline const std::string ASSET2ABNAME = "asset2abname.txt";
    using BundleDone = std::function<void(bool ok, std::shared_ptr<Platform::Bundle> bundle)>;
    using TextDone = std::function<void(bool ok, std::string text)>;
    // Hooks of the game code (nothing in the frame sets them); completions on the main thread.
    static inline std::function<void(const std::string& name, BundleDone done)> LoadImpl;
    static inline std::function<void(const std::string& name, TextDone done)> LoadTextImpl;
    static inline const std::string MANIFEST_NAME = "StreamingAssets";
    // Prefixes put directly before bundle file names (so each ends with '/'): the hot-update
    // root, set by the launcher to the patch folder, and a second root set by the game code.
    // Empty: no such root.
    static inline std::string RESROOT;
    static inline std::string RESROOTZIP;
    static inline std::function<std::string(const std::string& fileName)> GetPatchWithAABFunc;
    static inline const std::string Md5End = "_md5";

    // The file suffix of every bundle file.
    static std::string BundleNameSuffix() { return Platform::Application::bundleSuffix(); }
    static Platform::Ref<AbManager> Instance() { return m_ins; }

    std::unique_ptr<std::set<std::string>> m_localAssetsHash;  // null until the catalogue was read
    std::unordered_map<std::string, std::string> asset2ABName;
    std::shared_ptr<Platform::BundleManifest> manifest;
    std::unordered_map<std::string, std::shared_ptr<AbInfo>> mAbDict;  // by _path (MD5 mode: by _pathMd5 too)
    std::map<std::string, float> mAbRecycleBin;                      // name -> expiry on the manager's clock
    float recycleLife = 2.333f;
    float checkLifeInterval = 1;
    float mCheckElapsed = 0;
    float mLastCheckTime = 0;
    BundleNameProvider mBundleNameProvider{&asset2ABName};
    std::vector<std::string> m_toRemove;
    OrvaneEngineCore::DynamicArray<std::shared_ptr<AssetInfo>> m_loadingAssetInfoD;

    // A second call logs an error. Else obj's AbManager becomes the instance; one added here is
    // initialised (successBack when it is ready), one already there is taken as it is. A missing
    // manifest bundle raises to the caller.
    static void InitSingleton(const Platform::Ref<Platform::SceneObject>& obj, int platform,
                              OrvaneEngineCore::Action successBack);
    void Init(int platform, OrvaneEngineCore::Action successBack, std::shared_ptr<Platform::Bundle> initBundle);

    void LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) override;
    void LoadObject(const std::string& path, LoadCb cb, bool sync) override;
    void LoadObject(const std::string& abPath, const std::string& assetName, LoadCb cb, bool sync);
    void LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) override;
    void LoadSprite(const std::string& path, LoadSpCb cb, bool sync) override;
    void AddRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefAll(const std::string& abPath) override;
    void ReleaseUnusedResources() override { ClearRecycleBin(); }
    void ReduceRefCountByPath(const std::string& path) override;
    void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) override;
    bool HasFile(const std::string& path) override;

    // The record of a bundle (name in any case, suffix optional); made with `create` when its
    // file exists. Null after an error when there is none and `create` is false.
    std::shared_ptr<AbInfo> GetAbInfo(const std::string& abPath, bool create);
    // Where the file `path` (with suffix) is: under RESROOT, RESROOTZIP, in the packaged folder
    // (as the catalogue lists it) or an asset pack; "" when nowhere.
    std::string GetFilePath(const std::string& path, bool useLog);
    void GetBundleName(const std::string& path, std::string& bundleName, std::string& fileName, bool useLog) const {
        mBundleNameProvider.GetBundleName(path, bundleName, fileName, useLog);
    }
    void TryGetBundleNameWithMd5(const std::string& path, std::string& bundleName, std::string& fileName,
                                 bool useLog) const {
        mBundleNameProvider.TryGetBundleNameWithMd5(path, bundleName, fileName, useLog);
    }
    // (exists, RESROOT + path).
    std::pair<bool, std::string> IsHotFixPathHave(const std::string& path, bool useLog);
    std::string GetURLPath(const std::string&) { return ""; }

    void LoadAssetAsync(const std::shared_ptr<AssetInfo>& assetInfo) { m_loadingAssetInfoD.Add(assetInfo); }
    void AddToRecycleBin(const std::string& name);
    void TryReleaseUnusedAssets();
    void ClearRecycleBin();

    // The catalogues: LF-separated bundle file names; "[" records of bundle ";" keys "|".
    static std::set<std::string> ParseLocalAssetsInfo(const std::string& text);
    static std::unordered_map<std::string, std::string> ParseAsset2ABName(const std::string& text);

    // The per-frame step: finished asset requests, then the bin.
    void Update() override;

private:
    void OnManifestBundle(int platform, OrvaneEngineCore::Action successBack, std::shared_ptr<Platform::Bundle> bundle);
    void OnLocalAssetsInfoLoad(int platform, OrvaneEngineCore::Action successBack);
    Platform::Routine ReadLocalAssetsInfo(int platform, OrvaneEngineCore::Action successBack);
    Platform::Routine LoadAsset2ABName(int platform, OrvaneEngineCore::Action successBack);
    // The file read of step 2 of Init.
    std::shared_ptr<Platform::Bundle> ReadManifestBundle();
    void Store(const std::shared_ptr<AbInfo>& info);
};

ORVANE_REFLECT(AbManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace AssetBundleManager
