#pragma once
// The entry point of remote packages for the game: the catalogue (fetched from the content
// server, from its cached copy, or handed in), the version change that keeps every cached package
// whose path and CRC are unchanged, the downloaded flags, the cache folder and its own files, the
// address rules, the main-thread queue and the post-download check and unpack.
//
//   auto m = PackageManager::Instance();          // "RemoteBundleManager", kept across scenes
//   m->RemoteURLRoot = "http://cdn.example/game"; m->Version = "1.2";
//   m->PackagePacker = std::make_shared<PackageZIPPacker>();
//   m->InitFromHttpConfig([](bool ok) { ... });
//
// Catalogue paths become file paths: a catalogue whose package or bundle paths are not safe
// relative paths (or hold "?" or "#") is refused whole. Deleting (the sweep, ClearCache) happens
// only below CacheDir, never through a link, and never when CacheDir is empty, the file-system
// root or the persistent data folder itself.
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/IO/Bundle.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Behaviour.h"
#include "Remotepackage/Base/ITick.h"
#include "Remotepackage/Download/BatchDownloadPackageListener.h"
#include "Remotepackage/Download/IPackageDownloadReceiver.h"
#include "Remotepackage/Package/PackageGroup.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "Remotepackage/Packer/IPackagePacker.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Queue/DownloadPolicy.h"
#include "Remotepackage/Queue/DownloadQueueManager.h"

namespace Remotepackage {

class PackageManager : public Platform::Behaviour, public PackageHost {
public:
    static constexpr const char* ABS_DIR_NAME = "abs";
    static constexpr const char* CONFIG_NAME = "ABConfig.bytes";
    static constexpr int64_t kDefaultMaxConfigBytes = int64_t{16} << 20;

    // Receives a bundle request's raw bytes into memory: every chunk appended, the whole buffer
    // handed out as the request's data.
    class AssetDownloadHandler final : public Platform::WebRequest::ReceiveHandler {
    public:
        explicit AssetDownloadHandler(uint64_t maxBytes = 0) : maxBytes_(maxBytes) {}
        bool ReceiveData(const uint8_t* data, size_t length) override;
        std::vector<uint8_t> data() const override { return bytes_; }

    private:
        uint64_t maxBytes_;
        std::vector<uint8_t> bytes_;
    };

    // SaveToLocalDisk starts false on the browser platform.
    PackageManager();
    // Values the component has before its creation step (as a scene file would give them).
    PackageManager(std::string cacheDir, std::string remoteURLRoot);

    // A load download's receiver: forwards success and failure, ignores the rest. Pooled; its
    // actions are cleared when it goes back.
    class DownloadCompleteListener final : public IPackageDownloadReceiver, public ISimpleObjectPoolItem {
    public:
        // The two actions (a member cannot share the receiver operations' names).
        std::function<void()> SuccessAction;
        std::function<void(int32_t code, const std::string& error)> FailedAction;

        void OnStart(PackageDownloadHandler&) override {}
        void OnStop(PackageDownloadHandler&) override {}
        void OnPause(PackageDownloadHandler&) override {}
        void OnResume(PackageDownloadHandler&) override {}
        void OnFailed(PackageDownloadHandler&, int32_t code, const std::string& error) override {
            if (FailedAction) FailedAction(code, error);
        }
        void OnSuccess(PackageDownloadHandler&) override {
            if (SuccessAction) SuccessAction();
        }
        void OnProgressChanged(PackageDownloadHandler&) override {}
        void OnReceiveData(PackageDownloadHandler&, uint64_t) override {}
        void OnSpwaned() override {}
        void OnRecycled() override {
            SuccessAction = nullptr;
            FailedAction = nullptr;
        }
    };

    using BundleCallback = std::function<void(std::shared_ptr<Platform::Bundle>)>;

    // ---- settings (set after creation, before initialisation); the download switches, retries
    // and time-out are PackageHost's fields.
    std::string Version;
    std::string ABDirectorName = ABS_DIR_NAME;
    std::string CacheDir;
    std::string RemoteURLRoot;
    std::shared_ptr<IPackagePacker> PackagePacker;
    bool VersionChangeClearAll = false;
    float LoadABTimeoutTime = std::numeric_limits<float>::max();
    // The longest catalogue answer (or cached copy) taken.
    int64_t MaxConfigBytes = kDefaultMaxConfigBytes;

    // ---- hooks and events
    std::function<bool(const std::string& packagePath)> CheckDownloadedImpl;
    std::function<void(const std::string& packagePath, std::function<void(bool)> answer)> CheckDownloadedAsyncImpl;
    std::function<void(const std::string& abPath, int32_t code, const std::string& error, std::function<void()> retry)>
        OnLoadAssetBundleFailed;
    std::function<void(int64_t bytes)> OnSpeedChanged;
    std::function<void(const std::shared_ptr<PackageInfo>&)> OnLoadNotReadyAsset;
    std::function<void()> LoadABTimeout;
    std::function<void()> OnVersionChanged;
    std::function<void(const std::string& abPath, std::function<void(std::shared_ptr<Platform::Bundle>)> callback)>
        OnLoadImpl;

    // Tests: called after each numbered step of the version change; throwing there stops it.
    static inline std::function<void(int step)> VersionChangeStepHook;

    // ---- access
    // The manager; a new one (on a new "RemoteBundleManager") once the old object is destroyed.
    static std::shared_ptr<PackageManager> Instance();
    const std::shared_ptr<RemoteResConfig>& Config() const { return config; }
    const std::shared_ptr<DownloadQueueManager>& QueueManager() const { return queueManager; }
    const std::shared_ptr<BatchDownloadPackageListener>& LoadingAssetBundlesListener() const { return loadingListener; }
    int32_t Speed() const;
    void Speed(int32_t bytesPerSecond);
    // "version.txt" when saving to disk and present, else empty.
    std::string LocalVersion() const;
    void LocalVersion(const std::string& version);

    std::string PathToDiskPath(const std::string& path) override { return CacheDir + "/" + path; }
    std::string CacheRoot() override { return CacheDir; }
    std::string GetPackageRequestUrl(const std::string& path) override;
    std::string GetConfigRequestUrl(const std::string& name) const;

    // ---- initialisation (main thread)
    // Fetches the catalogue (or uses its cached copy), runs a version change, initialises; answers
    // `callback` exactly once: true, or false with an error line.
    void InitFromHttpConfig(std::function<void(bool)> callback, std::shared_ptr<DownloadPolicy> policy = nullptr,
                            const std::string& configName = CONFIG_NAME);
    // From a catalogue in hand; none: ArgumentNullException "config". Throws what fails.
    void InitFromConfig(const std::shared_ptr<RemoteResConfig>& config, std::shared_ptr<DownloadPolicy> policy = nullptr);
    void RequestVersionConfig(const std::string& configName, std::function<void(std::vector<uint8_t>)> onSuccess,
                              std::function<void(std::string)> onFailed, bool rwCache);
    void RequestVersionConfigAb(const std::string& configName,
                                std::function<void(std::shared_ptr<Platform::Bundle>)> onSuccess,
                                std::function<void(std::string)> onFailed, bool rwCache);
    bool Initialized() const { return initialized; }

    // Deletes the cache folder (refused folders: an error line, nothing deleted). Flags in memory
    // stay.
    void ClearCache();

    // ---- groups: the top-level ones by name (Initialize builds one per catalogue group)
    // A name already registered: ArgumentException.
    void AddGroup(const std::shared_ptr<PackageGroup>& group);
    std::shared_ptr<PackageGroup> GetGroup(const std::string& name) const;
    // Group names separated by "/", from the top-level groups down.
    std::shared_ptr<PackageGroup> GetGroupByPath(const std::string& path) const;

    // ---- loads (main thread)
    // False when no catalogue is loaded or no package holds `path` (the callback never called);
    // else `callback` gets the bundle, or none when the load failed. Callers of one path share a load.
    bool TryLoadAssetBundle(const std::string& path, BundleCallback callback);
    // Stops and forgets the load download of `path`; its callbacks are dropped unanswered.
    void TryCancleLoadAssetBundle(const std::string& path);
    std::shared_ptr<BatchDownloadPackageListener> BeginSampleLoadAbs(const std::string& name);
    void EndSampleLoadAbs(const std::string& name);
    // Stops every download and pending load; waiting callbacks are dropped unanswered.
    void StopAll();
    std::string GetDebugInfo();

    // ---- PackageHost
    void AddTick(const std::shared_ptr<ITick>& tick) override;
    void RemoveTick(const std::shared_ptr<ITick>& tick) override;
    void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) override;
    void PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) override;
    void ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) override;
    void StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) override;
    void ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) override;

    std::shared_ptr<PackageInfo> GetPackageByPath(const std::string& path) const override;
    bool IsDownloaded(const std::shared_ptr<PackageInfo>& package) override;
    void IsDownloadedAsync(const std::shared_ptr<PackageInfo>& package,
                           const std::function<void(bool)>& checkCallback) override;
    bool IsABDownloaed(const std::string& abPath);
    // The post-download check (pool thread): exists, CRC, unpack through the temporary folder.
    bool HandleSeparatPackage(const std::shared_ptr<PackageInfo>& package, int32_t& errorCode,
                              std::string& error) override;
    // Flags a completed package and saves the flags; a failed save is logged, the flag kept.
    void OnDownloadSuccess(const std::shared_ptr<PackageInfo>& package) override;
    void MainThreadDelayInvoke(std::function<void()> action) override;
    void MainThreadInvoke(std::function<void()> action) override;
    // AccessViolationException "只能在主线程中调用方法" off the main thread.
    void MainThreadGuard() override;

    // The temporary unpack folder of a package path: a final ".bytes" becomes "_temp", else
    // "_temp" is appended.
    static std::string TempFolderOf(const std::string& packagePath);
    // Whether every package and bundle path of the catalogue is a safe relative path without "?"
    // or "#" (the reason in *why).
    static bool IsCatalogueSafe(const RemoteResConfig& config, std::string* why = nullptr);
    // The flagged ids, in order.
    std::vector<int32_t> DownloadedIds() const;

    // ---- engine steps
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    // What a load download holds beside its request: the listener, whether its share of
    // waitLoadCount is counted, and a token its queued completions check (false once forgotten).
    struct LoadEntry {
        std::shared_ptr<DownloadCompleteListener> listener;
        std::shared_ptr<bool> alive;
        bool counted = false;
    };

    std::filesystem::path Disk(const std::string& name) const { return CacheDir + "/" + name; }
    // Whether the cache folder may be deleted from (an error line when not).
    bool IsCacheDirDeletable() const;
    void LoadDownloadFlag();
    void LoadDownloadVersionNames();
    void SaveDownloadFlag();
    void SaveDownloadVersionNames();
    // A catalogue copy's name joins the names file (saved) the first time it is cached.
    void RecordCopyName(const std::string& configName);
    void Initialize(const std::shared_ptr<RemoteResConfig>& config, std::shared_ptr<DownloadPolicy> policy);
    void LoadDownload(const std::shared_ptr<PackageInfo>& package, const std::string& abPath);
    void CompleteLoad(const std::string& abPath, bool downloaded, std::shared_ptr<Platform::Bundle> bundle);
    // The waiting callbacks of `abPath`, taken out of the map; none when they were dropped.
    BundleCallback TakeCallbacks(const std::string& abPath);
    void LoadFinished(LoadEntry& entry);
    void LoadStarted(LoadEntry& entry);
    // Drops a load download: stopped, its completions disarmed, request and listener pooled.
    void ForgetLoad(const std::string& abPath);
    // False (logged) when the cache folder is refused; throws when a write fails.
    void OnVersionChange(const std::shared_ptr<RemoteResConfig>& newConfig);
    void Step(int step) const;
    void Release();
    void FrameStep(float deltaTime);

    bool initialized = false;
    std::shared_ptr<RemoteResConfig> config;
    bool isConfigInited = false;
    std::map<int32_t, bool> downloadedFlag;
    std::vector<std::string> downloadedVersionFileNames;
    mutable std::recursive_mutex namesLock;
    mutable std::recursive_mutex flagLocker;
    int32_t speed = 2147483647;
    std::thread::id mainThreadId;

    std::recursive_mutex mainthreadLock;
    std::deque<std::function<void()>> mainthreadCallback;
    std::vector<std::shared_ptr<ITick>> ticks;
    float timeCache = 0;
    std::map<std::string, BundleCallback> loadAbCallbacks;
    std::map<std::string, std::shared_ptr<PackageDownloadHandlerProxy>> loadAbProxy;
    std::map<std::string, LoadEntry> loadAbEntries;
    std::vector<std::pair<std::string, std::shared_ptr<Platform::BundleCreateRequest>>> fileLoads;
    Platform::Ref<PackageManager> selfRef;
    std::map<std::string, std::shared_ptr<BatchDownloadPackageListener>> loadSampleDic;
    std::shared_ptr<DownloadQueueManager> queueManager;
    std::map<std::string, std::shared_ptr<PackageGroup>> groupMap;
    std::shared_ptr<BatchDownloadPackageListener> loadingListener;
    int32_t waitLoadCount = 0;
    float firstTriggerLoadTime = 0;
};

ORVANE_REFLECT(PackageManager) { b.template Base<Platform::Behaviour>(); }

}  // namespace Remotepackage
