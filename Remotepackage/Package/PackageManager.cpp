/*
 * Keeps a disk cache of remote packages in step with a catalogue and loads bundles from it.
 * Initialisation gets the catalogue, refuses unsafe paths, clears what a version change made
 * stale, then builds the groups and the queue manager. A finished download is checked and
 * unpacked, then its flag is saved, and later loads go by that flag. Other threads reach the main
 * thread through a locked callback queue that FrameStep drains; the flags and the names of config
 * copies have locks of their own.
 */
#include "Remotepackage/Package/PackageManager.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Platform/App/Application.h"
#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Download/DownloadErrorCode.h"
#include "Remotepackage/Package/CacheFiles.h"
#include "Remotepackage/Packer/PackageUtils.h"

namespace Remotepackage {

namespace fs = std::filesystem;
using Platform::Files;

namespace {

// The durability point of an unpacked package: each bundle's data and the folders holding their
// new names reach the disk. Only these files are waited for, not the rest of the filesystem.
void FlushBundles(const fs::path& root, const std::vector<std::string>& names) {
    // Folders already synced: for a/x and a/y the folder a is synced once. Once is enough because
    // the bundles were all moved into place before this runs.
    std::set<std::string> folders;
    for (const auto& name : names) {
        std::string last;
        Platform::FileHandle dir = Files::OpenFolderOf(root, name, false, last);
        Files::OpenAt(dir, last, Platform::OpenMode::Read).Sync();
        if (folders.insert(fs::path(name).parent_path().string()).second) dir.Sync();
    }
}

// A function-local static is made on first use, so it does not depend on the order in which other
// statics are built. It is handed out by reference so that Awake can assign it.
Platform::Ref<PackageManager>& InstanceRef() {
    static Platform::Ref<PackageManager> instance;
    return instance;
}

// Lets addresses and paths be joined with a single "/". A text of slashes alone becomes empty,
// which is why IsCacheDirDeletable tests for an empty folder as well as for the root.
std::string TrimTrailingSlashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

void LogException(const char* where, const std::exception& e) { Platform::Log::Error(std::string(where) + e.what()); }

// A catalogue path serves both as a file beneath the cache and as part of a request address. In an
// address "?" or "#" would end the path, so both are refused before the file rules are applied.
// `why` may be null.
bool IsSafeCataloguePath(const std::string& path, std::string* why) {
    if (path.find_first_of("?#") != std::string::npos) {
        if (why) *why = "路径含有?或#:" + Platform::SafePath::Printable(path);
        return false;
    }
    std::string reason;
    if (!Platform::SafePath::IsSafeRelative(path, &reason)) {
        if (why) *why = "不安全的路径:" + Platform::SafePath::Printable(path) + " " + reason;
        return false;
    }
    return true;
}

// Resolves links and dot segments so that two spellings of one folder compare equal; the last
// parts of the path need not exist. A failed resolution gives an empty path, which
// IsCacheDirDeletable refuses like a root.
fs::path Normal(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return TrimTrailingSlashes(n.lexically_normal().string());
}

}  // namespace

// ---- AssetDownloadHandler

bool PackageManager::AssetDownloadHandler::ReceiveData(const uint8_t* data, size_t length) {
    // A cap of 0 means no cap. The chunk that would pass the cap is refused whole: with a cap of
    // 10 and 8 bytes held, 2 more fit, while 3 make 11 and return false.
    if (maxBytes_ && bytes_.size() + length > maxBytes_) return false;
    bytes_.insert(bytes_.end(), data, data + length);
    return true;
}

// ---- access

PackageManager::PackageManager() {
    // With this off, the flags, names and version mark are neither loaded nor used, and
    // IsDownloaded rests on CheckDownloadedImpl alone.
    SaveToLocalDisk = Platform::Application::platform() != Platform::RuntimePlatform::WebGLPlayer;
}

PackageManager::PackageManager(std::string cacheDir, std::string remoteURLRoot) : PackageManager() {
    CacheDir = std::move(cacheDir);
    RemoteURLRoot = std::move(remoteURLRoot);
}

std::shared_ptr<PackageManager> PackageManager::Instance() {
    if (auto live = InstanceRef().lock()) return live;
    auto object = Platform::SceneObject::Create("RemoteBundleManager");
    Platform::DontDestroyOnLoad(object);
    object->AddComponent<PackageManager>();  // its creation step makes it the instance
    return InstanceRef().lock();
}

int32_t PackageManager::Speed() const { return queueManager ? queueManager->Speed() : speed; }

// The limit is kept in `speed` as well as passed on, so a value set before initialisation still
// reaches the queue manager when Initialize makes it.
void PackageManager::Speed(int32_t bytesPerSecond) {
    speed = bytesPerSecond;
    if (queueManager) queueManager->Speed(bytesPerSecond);
}

// An empty answer stands for no local disk or no mark. With a Version of "2" a missing mark
// therefore counts as a version change; with an empty Version it does not.
std::string PackageManager::LocalVersion() const {
    if (!SaveToLocalDisk) return {};
    fs::path file = Disk(CacheFiles::kVersionName);
    if (!Files::FileExists(file)) return {};
    auto bytes = Files::ReadAllBytes(file);
    return std::string(bytes.begin(), bytes.end());
}

void PackageManager::LocalVersion(const std::string& version) {
    if (!SaveToLocalDisk) return;
    Files::CreateDirectories(CacheDir);
    Files::WriteAtomic(Disk(CacheFiles::kVersionName), version);
}

// Without a Version, packages sit directly under the root. Otherwise their folder is
// ABDirectorName, while GetConfigRequestUrl uses Version: with root R, folder D and Version 7,
// package a is at R/D/a and config c at R/7/c.
std::string PackageManager::GetPackageRequestUrl(const std::string& path) {
    if (Version.empty()) return RemoteURLRoot + "/" + path;
    return RemoteURLRoot + "/" + ABDirectorName + "/" + path;
}

std::string PackageManager::GetConfigRequestUrl(const std::string& name) const {
    if (Version.empty()) return RemoteURLRoot + "/" + name;
    return RemoteURLRoot + "/" + Version + "/" + name;
}

// The folder a container is unpacked into, beside the container: maps/a.bytes gives maps/a_temp
// and maps/b.dat gives maps/b.dat_temp. The strict size test keeps a path that is just ".bytes"
// whole, so the result is .bytes_temp and not a bare _temp.
std::string PackageManager::TempFolderOf(const std::string& packagePath) {
    static constexpr std::string_view kExt = ".bytes";
    if (packagePath.size() > kExt.size() && packagePath.compare(packagePath.size() - kExt.size(), kExt.size(), kExt) == 0)
        return packagePath.substr(0, packagePath.size() - kExt.size()) + "_temp";
    return packagePath + "_temp";
}

// Bundle paths are checked as well as package paths, because they become file names when a
// container is unpacked. One bad path refuses the whole catalogue, and `why` describes the first
// one found. A catalogue without a list passes.
bool PackageManager::IsCatalogueSafe(const RemoteResConfig& config, std::string* why) {
    if (!config.PackageList()) return true;
    for (const auto& package : *config.PackageList()) {
        if (!IsSafeCataloguePath(package->Path, why)) return false;
        for (int32_t i = 0; i < package->AbCount(); ++i)
            if (!IsSafeCataloguePath(package->GetAbPathByIndex(i), why)) return false;
    }
    return true;
}

// The gate in front of ClearCache and OnVersionChange, which both delete beneath CacheDir. It
// refuses an empty name, a link, a filesystem root and the application's persistent data folder
// itself, where files other than the cache may live; a folder below that one passes.
bool PackageManager::IsCacheDirDeletable() const {
    std::string why;
    std::error_code ec;
    if (CacheDir.empty()) why = "缓存目录为空";
    else if (fs::is_symlink(CacheDir, ec)) why = "缓存目录是链接";
    else {
        // The link test above works on the path as given; after this step a link would have been
        // resolved and could no longer be seen.
        fs::path dir = Normal(CacheDir);
        if (dir == dir.root_path() || dir.empty()) why = "缓存目录是根目录";
        else if (!Platform::Application::persistentDataPath().empty() &&
                 dir == Normal(Platform::Application::persistentDataPath()))
            why = "缓存目录是持久化数据目录";
    }
    if (why.empty()) return true;
    Platform::Log::Error("拒绝删除缓存目录:" + Platform::SafePath::Printable(CacheDir) + " " + why);
    return false;
}

// ---- engine steps

void PackageManager::Awake() {
    // Looks up the engine's own reference to this component, since one cannot be made from a bare
    // `this`. Queued handlers capture selfRef and test it before they touch the manager.
    for (const auto& c : owner()->GetComponents<PackageManager>())
        if (c.get() == this) InstanceRef() = selfRef = c;
    // Set only when there is none, so a provider installed earlier, such as a test's, stays in
    // place.
    if (!PackageHost::InstanceProvider) PackageHost::InstanceProvider = [] { return Instance().get(); };
    // Whichever thread runs this step counts as the main thread for MainThreadInvoke and
    // MainThreadGuard.
    mainThreadId = std::this_thread::get_id();
    if (CacheDir.empty()) CacheDir = Platform::Application::persistentDataPath() + "/RemoteBundles";
    else CacheDir = TrimTrailingSlashes(CacheDir);
    if (!RemoteURLRoot.empty()) RemoteURLRoot = TrimTrailingSlashes(RemoteURLRoot);
    loadingListener = std::make_shared<BatchDownloadPackageListener>("LoadingAssetBundles", this);
    // Loads join this batch for as long as the manager runs, so it must not complete by itself.
    // The named samples of BeginSampleLoadAbs do the opposite.
    loadingListener->autoCompleted = false;
    loadingListener->Start();
}

void PackageManager::Update() { FrameStep(static_cast<float>(Platform::Time::unscaledDeltaTime())); }

void PackageManager::OnDestroy() {
    if (!initialized) return;
    // Cleared before the release, so a repeated destroy does nothing.
    initialized = false;
    Release();
}

void PackageManager::Release() {
    if (loadingListener) loadingListener->Stop();
    if (queueManager) queueManager->Release();
}

// One frame's work in a fixed order: ticks, queued callbacks, the speed report, the load timeout,
// the queue manager, then bundle files that have finished opening. Callbacks queued by other
// threads thus run before the queues move on. An exception from a tick or a queued callback is
// logged and does not keep the others from running.
void PackageManager::FrameStep(float deltaTime) {
    // Walks a copy, because a tick may add or remove ticks and so invalidate the iterators of the
    // live list. A tick removed during the walk still runs in this frame.
    for (const auto& tick : std::vector<std::shared_ptr<ITick>>(ticks)) {
        try {
            tick->Tick();
        } catch (const std::exception& e) {
            LogException("", e);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> l(mainthreadLock);
        // Each action is moved out and popped before it runs, so it may queue others or call
        // StopAll, which clears the list. What it queues runs in this same drain. The lock is held
        // throughout: it is recursive, so this thread can enter it again while other threads wait
        // to queue.
        while (!mainthreadCallback.empty()) {
            auto action = std::move(mainthreadCallback.front());
            mainthreadCallback.pop_front();
            try {
                action();
            } catch (const std::exception& e) {
                LogException("", e);
            }
        }
    }
    // A report covers at least one second: at 0.4 s a frame it comes on the third frame, at 1.2,
    // and the extra 0.2 is dropped. The exchange reads and clears the counter in one step, so
    // bytes added by another thread meanwhile count towards the next report.
    timeCache += deltaTime;
    if (timeCache >= 1) {
        timeCache = 0;
        int64_t bytes = downloadedLengthCache.exchange(0);
        if (OnSpeedChanged) OnSpeedChanged(bytes);
    }
    // A time of 0 means that no load is being timed. Resetting it makes the timeout fire once; it
    // is armed again only when the number of waiting loads has dropped to 0 and a new load starts.
    if (firstTriggerLoadTime > 0 &&
        static_cast<float>(Platform::Time::realtimeSinceStartup()) - firstTriggerLoadTime >= LoadABTimeoutTime) {
        firstTriggerLoadTime = 0;
        if (LoadABTimeout) LoadABTimeout();
    }
    if (queueManager) queueManager->Tick(deltaTime);
    // Bundle files being opened for loads (their requests have no completion of their own).
    for (size_t i = 0; i < fileLoads.size();) {
        if (!fileLoads[i].second->isDone()) {
            ++i;
            continue;
        }
        // Taken out of the list before the callback runs, since the callback may start another
        // load and change fileLoads. The index stays, because the next entry has moved into this
        // place.
        auto [path, request] = std::move(fileLoads[i]);
        fileLoads.erase(fileLoads.begin() + static_cast<std::ptrdiff_t>(i));
        // With no callbacks left for the path, the opened file has no taker and is dropped.
        auto callback = TakeCallbacks(path);
        if (!callback) continue;
        // Stays null when the bundle cannot be opened, so the callers still get an answer.
        std::shared_ptr<Platform::Bundle> bundle;
        try {
            bundle = request->assetBundle();
        } catch (const std::exception& e) {
            LogException("", e);
        }
        callback(bundle);
    }
}

// ---- cache files

void PackageManager::LoadDownloadFlag() {
    if (!SaveToLocalDisk) return;
    // Read before the lock is taken, so the file work does not hold up a thread that asks
    // IsDownloaded. The ids are added to the flags already in memory.
    auto ids = CacheFiles::LoadFlags(Disk(CacheFiles::kFlagsName));
    std::lock_guard<std::recursive_mutex> l(flagLocker);
    for (int32_t id : ids) downloadedFlag[id] = true;
}

void PackageManager::LoadDownloadVersionNames() {
    if (!SaveToLocalDisk) return;
    std::lock_guard<std::recursive_mutex> l(namesLock);
    downloadedVersionFileNames = CacheFiles::LoadNames(Disk(CacheFiles::kNamesName));
}

void PackageManager::SaveDownloadFlag() {
    // DownloadedIds takes this lock again, which works because it is recursive. Holding it over
    // the write keeps an older set from overwriting a newer one.
    std::lock_guard<std::recursive_mutex> l(flagLocker);
    CacheFiles::SaveFlags(Disk(CacheFiles::kFlagsName), DownloadedIds());
}

void PackageManager::SaveDownloadVersionNames() {
    std::lock_guard<std::recursive_mutex> l(namesLock);
    CacheFiles::SaveNames(Disk(CacheFiles::kNamesName), downloadedVersionFileNames);
}

std::vector<int32_t> PackageManager::DownloadedIds() const {
    std::lock_guard<std::recursive_mutex> l(flagLocker);
    std::vector<int32_t> ids;
    ids.reserve(downloadedFlag.size());
    for (const auto& [id, flagged] : downloadedFlag)
        if (flagged) ids.push_back(id);
    return ids;
}

// ---- initialisation

void PackageManager::InitFromHttpConfig(std::function<void(bool)> callback, std::shared_ptr<DownloadPolicy> policy,
                                        const std::string& configName) {
    // The flag sits behind a shared pointer because `answer` is copied into both handlers below. A
    // plain bool would be copied with it, and each copy could then answer once.
    auto answered = std::make_shared<bool>(false);
    auto answer = [callback = std::move(callback), answered](bool ok) {
        if (*answered) return;
        *answered = true;
        if (callback) callback(ok);
    };
    Platform::Log::Info("当前缓存路径为:" + CacheDir);
    bool changed = false;
    try {
        if (SaveToLocalDisk) {
            Files::CreateDirectories(CacheDir);
            changed = LocalVersion() != Version;
        }
        LoadDownloadFlag();
        LoadDownloadVersionNames();
    } catch (const std::exception& e) {
        Platform::Log::Error("初始化远程资源失败:" + configName + "\n" + e.what());
        answer(false);
        return;
    }
    // After a version change the cached catalogue is out of date, so it is bypassed and a fresh
    // one fetched; OnVersionChange then stores the new one itself. With the version unchanged the
    // copy is read, or written if it is missing.
    bool rwCache = !changed;
    auto self = InstanceRef();
    RequestVersionConfig(
        configName,
        [this, self, policy, configName, changed, rwCache, answer](std::vector<uint8_t> bytes) {
            try {
                // Parsed and checked before OnVersionChange deletes anything, so a bad answer from
                // the server leaves the cached bundles as they are.
                std::shared_ptr<RemoteResConfig> parsed;
                try {
                    parsed = RemoteResConfig::From(bytes);
                    std::string why;
                    if (!IsCatalogueSafe(*parsed, &why)) throw RemotePackageException(why);
                } catch (...) {
                    // A refused copy is dropped, so the next call fetches.
                    if (rwCache && SaveToLocalDisk) Files::Delete(Disk(configName));
                    // Goes on to the outer catch, which logs the reason and answers false.
                    throw;
                }
                if (changed) OnVersionChange(parsed);
                Initialize(parsed, policy);
            } catch (const std::exception& e) {
                Platform::Log::Error("初始化远程资源失败:" + configName + "\n" + e.what());
                answer(false);
                return;
            }
            answer(true);
        },
        [configName, answer](std::string error) {
            Platform::Log::Error("访问远程配置失败:" + configName + "\n" + error);
            answer(false);
        },
        rwCache);
}

// The same steps for a catalogue the caller already holds, with failures thrown instead of
// answered. The flags are loaded before the version is compared, because OnVersionChange reads
// them to decide which packages stay marked as downloaded.
void PackageManager::InitFromConfig(const std::shared_ptr<RemoteResConfig>& newConfig,
                                    std::shared_ptr<DownloadPolicy> policy) {
    if (!newConfig) throw ArgumentNullException("config");
    std::string why;
    if (!IsCatalogueSafe(*newConfig, &why)) throw RemotePackageException(why);
    Platform::Log::Info("当前缓存路径为:" + CacheDir);
    if (SaveToLocalDisk) Files::CreateDirectories(CacheDir);
    LoadDownloadFlag();
    LoadDownloadVersionNames();
    if (SaveToLocalDisk && LocalVersion() != Version) OnVersionChange(newConfig);
    Initialize(newConfig, std::move(policy));
}

// Puts a catalogue into use. Both init calls have run IsCatalogueSafe on it by now, and the check
// is not repeated here. Once this is done GetPackageByPath finds packages and the request
// forwarders have a queue manager to pass to.
void PackageManager::Initialize(const std::shared_ptr<RemoteResConfig>& newConfig,
                                std::shared_ptr<DownloadPolicy> policy) {
    initialized = true;
    if (!newConfig) throw ArgumentNullException("config");
    config = newConfig;
    isConfigInited = true;
    for (const auto& group : config->Children)
        if (group) AddGroup(PackageGroup::Create(*group, this));
    // Initialising again replaces the queue manager; the old one lets go of its downloads.
    if (queueManager) queueManager->Release();
    queueManager = std::make_shared<DownloadQueueManager>();
    queueManager->packageManager = this;
    queueManager->Policy = std::move(policy);
    queueManager->Speed(speed);
    queueManager->Initialize();
}

namespace {

// The cached copy's bytes, or nullopt when it is absent or over the cap.
std::optional<std::vector<uint8_t>> ReadCopy(const fs::path& copy, int64_t maxBytes) {
    if (!Files::FileExists(copy)) return std::nullopt;
    // A cap of 0 or less means none. A copy over the cap is treated as absent, so the caller
    // fetches the file again instead of reading it into memory.
    if (maxBytes > 0 && Files::Size(copy) > maxBytes) return std::nullopt;
    return Files::ReadAllBytes(copy);
}

}  // namespace

// Gives the bytes of a config file, from the cached copy if rwCache allows it and there is one,
// else from the server. With a cached copy the callback runs before this returns. A copy that
// exists but cannot be read is a failure and does not lead to a request.
void PackageManager::RequestVersionConfig(const std::string& configName,
                                          std::function<void(std::vector<uint8_t>)> onSuccess,
                                          std::function<void(std::string)> onFailed, bool rwCache) {
    fs::path copy = Disk(configName);
    if (rwCache && SaveToLocalDisk) {
        std::optional<std::vector<uint8_t>> bytes;
        try {
            bytes = ReadCopy(copy, MaxConfigBytes);
        } catch (const std::exception& e) {
            if (onFailed) onFailed(e.what());
            return;
        }
        if (bytes) {
            if (onSuccess) onSuccess(std::move(*bytes));
            return;
        }
    }
    auto request = Platform::WebRequest::Get(GetConfigRequestUrl(configName));
    if (MaxConfigBytes > 0) request->SetMaxBytes(static_cast<uint64_t>(MaxConfigBytes));
    auto self = InstanceRef();
    request->Send([this, self, configName, copy, rwCache, onSuccess, onFailed](Platform::WebRequest& done) {
        if (done.result() != Platform::WebRequest::Result::Success &&
            done.result() != Platform::WebRequest::Result::InProgress) {
            if (onFailed) onFailed(done.error());
            return;
        }
        std::vector<uint8_t> bytes(done.text().begin(), done.text().end());
        if (rwCache && SaveToLocalDisk) {
            try {
                Files::CreateDirectories(copy.parent_path());
                // The name is recorded before the copy is written, so a copy on disk has its entry
                // in the names file.
                RecordCopyName(configName);
                Files::WriteAtomic(copy, bytes.data(), bytes.size());
            } catch (const std::exception& e) {
                // A copy that cannot be stored counts as a failed request, although the bytes have
                // arrived.
                if (onFailed) onFailed(e.what());
                return;
            }
        }
        if (onSuccess) onSuccess(std::move(bytes));
    });
}

// Like RequestVersionConfig, but answers with an opened bundle. The callback captures the receive
// handler, which keeps the gathered bytes alive until they are used. With caching on, the bundle
// is opened from the file just written, otherwise straight from memory.
void PackageManager::RequestVersionConfigAb(const std::string& configName,
                                            std::function<void(std::shared_ptr<Platform::Bundle>)> onSuccess,
                                            std::function<void(std::string)> onFailed, bool rwCache) {
    fs::path copy = Disk(configName);
    if (rwCache && SaveToLocalDisk && Files::FileExists(copy)) {
        if (onSuccess) onSuccess(Platform::Bundle::LoadFromFile(copy));
        return;
    }
    auto request = Platform::WebRequest::Get(GetConfigRequestUrl(configName));
    // A negative cap cast to unsigned would become a huge number, so it is turned into 0, which
    // the handler takes as no cap.
    auto handler = std::make_shared<AssetDownloadHandler>(MaxConfigBytes > 0 ? static_cast<uint64_t>(MaxConfigBytes) : 0);
    request->SetReceiveHandler(handler);
    auto self = InstanceRef();
    request->Send([this, self, configName, copy, rwCache, handler, onSuccess, onFailed](Platform::WebRequest& done) {
        if (done.result() != Platform::WebRequest::Result::Success &&
            done.result() != Platform::WebRequest::Result::InProgress) {
            if (onFailed) onFailed(done.error());
            return;
        }
        if (!(rwCache && SaveToLocalDisk)) {
            if (onSuccess) onSuccess(Platform::Bundle::LoadFromMemory(handler->data()));
            return;
        }
        try {
            Files::CreateDirectories(copy.parent_path());
            RecordCopyName(configName);
            auto bytes = handler->data();
            Files::WriteAtomic(copy, bytes.data(), bytes.size());
            if (onSuccess) onSuccess(Platform::Bundle::LoadFromFile(copy));
        } catch (const std::exception& e) {
            if (onFailed) onFailed(e.what());
        }
    });
}

void PackageManager::RecordCopyName(const std::string& configName) {
    // Held from the search to the save, so two callers cannot both add the same name.
    // SaveDownloadVersionNames takes it again, which a recursive lock allows.
    std::lock_guard<std::recursive_mutex> l(namesLock);
    auto& names = downloadedVersionFileNames;
    if (std::find(names.begin(), names.end(), configName) != names.end()) return;
    names.push_back(configName);
    SaveDownloadVersionNames();
}

// ---- version change

void PackageManager::Step(int step) const {
    // Lets a caller watch a version change between its stages. An exception thrown by the hook
    // leaves OnVersionChange at that point, with the later stages undone.
    if (VersionChangeStepHook) VersionChangeStepHook(step);
}

// Moves the cache from the stored catalogue to the new one. It lists the files on disk, spares
// those whose package is the same in both catalogues, deletes the others and the folders left
// empty, then writes the flags, names, catalogue and version mark. What is kept is decided before
// the first listed file is deleted, because the stored catalogue is itself one of those files.
void PackageManager::OnVersionChange(const std::shared_ptr<RemoteResConfig>& newConfig) {
    // Refused before the first deletion. The exception makes the initialisation fail, so the new
    // catalogue is not put to work on a cache that could not be cleared.
    if (!IsCacheDirDeletable()) throw RemotePackageException("缓存目录不能被清理:" + CacheDir);
    const fs::path root = CacheDir;
    // The version mark goes first and comes back last: a change cut short runs again next time.
    if (Files::DirectoryExists(root)) Files::DeleteBeneath(root, CacheFiles::kVersionName);
    Step(1);

    // Inventory of files (links count as files: a link is removed, never followed).
    std::map<std::string, bool> inventory;  // relative path -> marked for removal
    if (Files::DirectoryExists(root)) {
        for (auto& entry : Files::List(root, true)) {
            std::error_code ec;
            // A file starts out marked for removal, and only the comparison with the stored
            // catalogue takes marks off. Leftovers that no catalogue lists, such as files in a
            // temp folder, are therefore removed too.
            if (fs::symlink_status(root / entry, ec).type() != fs::file_type::directory) inventory[entry] = true;
        }
    }
    Step(2);

    std::map<int32_t, bool> newFlags;
    fs::path stored = Disk(CONFIG_NAME);
    // The stored catalogue tells which package the files on disk belong to. If it is missing or
    // cannot be parsed, or if VersionChangeClearAll is set, nothing is kept: the new flags stay
    // empty and the listed files are all deleted.
    if (!VersionChangeClearAll && Files::FileExists(stored)) {
        std::shared_ptr<RemoteResConfig> old;
        try {
            old = RemoteResConfig::From(Files::ReadAllBytes(stored));
        } catch (const std::exception&) {
            Platform::Log::Warning("本地RemoteResConfig解析失败,将会移除所有本地文件，可能版本代码发生变化了");
        }
        std::unordered_map<std::string, std::shared_ptr<PackageInfo>> byPath;
        if (newConfig->PackageList())
            for (const auto& p : *newConfig->PackageList()) byPath.emplace(p->Path, p);
        auto keep = [&](const std::string& path) {
            auto it = inventory.find(path);
            if (it != inventory.end()) it->second = false;
        };
        if (old && old->PackageList()) {
            std::lock_guard<std::recursive_mutex> l(flagLocker);
            for (const auto& oldPackage : *old->PackageList()) {
                auto found = byPath.find(oldPackage->Path);
                // The same path with another CRC means new content: the flag is not carried over,
                // so the package is downloaded again.
                if (found == byPath.end() || found->second->Crc != oldPackage->Crc) continue;
                auto flag = downloadedFlag.find(oldPackage->Id);
                // Ids are positions in a catalogue and can shift between versions, so the flag
                // moves from the old id to the new one. If a package with unchanged path and CRC
                // goes from position 4 to 9, flag 4 becomes flag 9.
                if (flag != downloadedFlag.end() && flag->second) newFlags[found->second->Id] = true;
                // A container has a file of its own besides its bundles. A package of one bundle
                // needs no such step, because its bundle path is the package path.
                if (oldPackage->Packed()) keep(oldPackage->Path);
                for (int32_t i = 0; i < oldPackage->AbCount(); ++i) keep(oldPackage->GetAbPathByIndex(i));
            }
        }
    }
    Step(3);

    int32_t deleted = 0;
    for (const auto& [path, remove] : inventory) {
        if (!remove) continue;
        // A file that cannot be deleted is logged and passed over. Its package has no entry in the
        // new flags, so the leftover is not taken for a download.
        try {
            if (Files::DeleteBeneath(root, path)) ++deleted;
        } catch (const std::exception& e) {
            LogException("版本变化删除文件失败:", e);
        }
    }
    Platform::Log::Info("版本变化，共计删除本地文件个数:" + std::to_string(deleted));
    Step(4);

    if (Files::DirectoryExists(root)) {
        std::vector<fs::path> folders;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->symlink_status().type() == fs::file_type::directory) folders.push_back(it->path());
        // Deepest first, so a folder whose folders were all empty is empty by its turn.
        std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
            // The distance is the number of path parts: cache/a/b has 3 and cache/a has 2, so
            // cache/a/b is tried first.
            return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
        });
        for (const auto& folder : folders) {
            std::error_code e2;
            if (fs::is_empty(folder, e2) && !e2) fs::remove(folder, e2);
        }
    }
    Step(5);

    {
        std::lock_guard<std::recursive_mutex> l(flagLocker);
        // Replaced and not merged, because the old ids refer to positions in the old catalogue.
        downloadedFlag = std::move(newFlags);
        SaveDownloadFlag();
    }
    Step(6);
    {
        std::lock_guard<std::recursive_mutex> l(namesLock);
        // The config copies came from the old version and were marked for removal with the other
        // files, so their names are dropped.
        downloadedVersionFileNames.clear();
        SaveDownloadVersionNames();
    }
    Step(7);
    // The next version change compares against this file.
    auto bytes = newConfig->ToBytes();
    Files::CreateDirectories(stored.parent_path());
    Files::WriteAtomic(stored, bytes.data(), bytes.size());
    Step(8);
    LocalVersion(Version);
    Step(9);
    if (OnVersionChanged) {
        // The change is complete by now, so an exception from the listener is logged and does not
        // fail the initialisation.
        try {
            OnVersionChanged();
        } catch (const std::exception& e) {
            LogException("", e);
        }
    }
}

void PackageManager::ClearCache() {
    if (!SaveToLocalDisk || CacheDir.empty()) return;
    Platform::Log::Info("清理本地资源");
    // Existence is tested first, so a missing folder does not log a refusal.
    if (!Files::DirectoryExists(CacheDir) || !IsCacheDirDeletable()) return;
    Files::DeleteDirectory(CacheDir);
}

// ---- working half

void PackageManager::AddTick(const std::shared_ptr<ITick>& tick) {
    if (!tick) throw ArgumentNullException("tick");
    ticks.push_back(tick);
}

void PackageManager::RemoveTick(const std::shared_ptr<ITick>& tick) {
    if (!tick) throw ArgumentNullException("tick");
    // Takes out one registration: a tick that was added twice stays once, and an unknown one is
    // ignored.
    auto it = std::find(ticks.begin(), ticks.end(), tick);
    if (it != ticks.end()) ticks.erase(it);
}

void PackageManager::AddGroup(const std::shared_ptr<PackageGroup>& group) {
    if (!group) throw ArgumentNullException("group");
    if (groupMap.count(group->Name()))
        throw ArgumentException("An item with the same key has already been added. Key: " + group->Name());
    groupMap.emplace(group->Name(), group);
}

std::shared_ptr<PackageGroup> PackageManager::GetGroup(const std::string& name) const {
    auto it = groupMap.find(name);
    return it == groupMap.end() ? nullptr : it->second;
}

std::shared_ptr<PackageGroup> PackageManager::GetGroupByPath(const std::string& path) const {
    return PackageGroup::FindByPath(groupMap, path);
}

std::shared_ptr<PackageInfo> PackageManager::GetPackageByPath(const std::string& path) const {
    return config ? config->GetRemotePackageByABName(path) : nullptr;
}

// Asks the saved flag first and then the game's own check, so a package without a flag can still
// count as downloaded. The lock is released before CheckDownloadedImpl runs, so that check may
// take its time without blocking other threads.
bool PackageManager::IsDownloaded(const std::shared_ptr<PackageInfo>& package) {
    if (!package) return false;
    if (SaveToLocalDisk) {
        std::lock_guard<std::recursive_mutex> l(flagLocker);
        auto it = downloadedFlag.find(package->Id);
        if (it != downloadedFlag.end() && it->second) return true;
    }
    return CheckDownloadedImpl ? CheckDownloadedImpl(package->Path) : false;
}

// Goes by the same order as IsDownloaded, but prefers the asynchronous check when one is set. With
// a flag set, or without that check, the answer comes before this returns.
void PackageManager::IsDownloadedAsync(const std::shared_ptr<PackageInfo>& package,
                                       const std::function<void(bool)>& checkCallback) {
    if (!package) {
        checkCallback(false);
        return;
    }
    if (SaveToLocalDisk) {
        bool flagged;
        {
            // Answered outside the lock: the answer may take its caller's locks.
            std::lock_guard<std::recursive_mutex> l(flagLocker);
            auto it = downloadedFlag.find(package->Id);
            flagged = it != downloadedFlag.end() && it->second;
        }
        if (flagged) {
            checkCallback(true);
            return;
        }
    }
    if (CheckDownloadedAsyncImpl) CheckDownloadedAsyncImpl(package->Path, [checkCallback](bool v) { checkCallback(v); });
    else checkCallback(IsDownloaded(package));
}

bool PackageManager::IsABDownloaed(const std::string& abPath) {
    if (!config) return false;
    return IsDownloaded(GetPackageByPath(abPath));
}

// Turns a downloaded file into usable bundles. A single-bundle package is only checked; a
// container is unpacked into a temp folder, and its bundles are moved to their own paths once the
// size, CRC and names have passed. On false, errorCode and error say why. A failed CRC or unpack
// also deletes the package file, while a missing packer or a file that cannot be opened leaves it
// in place.
bool PackageManager::HandleSeparatPackage(const std::shared_ptr<PackageInfo>& package, int32_t& errorCode,
                                          std::string& error) {
    errorCode = 0;
    error.clear();
    const fs::path root = CacheDir;
    fs::path file;
    try {
        file = Platform::SafePath::JoinOrThrow(root, package->Path);
    } catch (const std::exception& e) {
        errorCode = DownloadErrorCode::IOException;
        error = e.what();
        return false;
    }
    if (!Files::FileExists(file)) {
        errorCode = DownloadErrorCode::LocalPackageNotExist;
        error = "远程包下载成功但是本地资源不存在:" + file.string();
        return false;
    }
    std::unique_ptr<Platform::FileStream> stream;
    // Closes the stream before deleting the file, because Windows may refuse to delete a file that
    // is open. A failed delete is only logged, and the answer stays a CRC failure.
    auto crcFailed = [&] {
        try {
            stream->Close();
        } catch (...) {
        }
        errorCode = DownloadErrorCode::CRCFaield;
        error = "crc validate failed";
        try {
            Files::Delete(file);
        } catch (const std::exception& e) {
            LogException("", e);
        }
        return false;
    };
    // A packed package is checked in the pass that unpacks it; its bundles move into place only
    // once the CRC holds.
    const bool checkWhileUnpacking = CRCValidate && package->Packed() && PackagePacker;
    try {
        // Read beneath the cache root: a folder link planted there never stands in for the package.
        stream = std::make_unique<Platform::FileStream>(Files::OpenBeneath(root, package->Path, Platform::OpenMode::Read),
                                                        Platform::FileStreamMode::Read, file.string());
        // Covers single-bundle packages, and containers when no packer is set. Such a container is
        // refused further down in either case, but bad bytes are reported as a CRC failure first.
        if (CRCValidate && !checkWhileUnpacking && PackageUtils::StreamCrc(*stream) != package->Crc) return crcFailed();
    } catch (const std::exception& e) {
        LogException("", e);
        errorCode = DownloadErrorCode::IOException;
        error = e.what();
        return false;
    }
    if (!package->Packed()) {
        stream->Close();
        return true;
    }
    if (!PackagePacker) {
        stream->Close();
        errorCode = DownloadErrorCode::UnsetPackagePacker;
        error = "资源不能被解包，请设置PackageManager.PackagePacker来解包该资源:" + file.string();
        return false;
    }
    const std::string tempRelative = TempFolderOf(package->Path);
    // The bundles the catalogue lists for this package. Both the check before the move and the
    // clean-up after a failure go by this set.
    std::set<std::string> allowed;
    for (int32_t i = 0; i < package->AbCount(); ++i) allowed.insert(package->GetAbPathByIndex(i));
    std::vector<std::string> names;
    fs::path temp;
    CrcReadingStream checked(*stream);
    bool crcMismatch = false;
    try {
        // The container's expansion is judged against the size the catalogue vouches for.
        if (package->Size > 0 && stream->Length() != package->Size)
            throw RemotePackageException("the container is " + std::to_string(stream->Length()) +
                                         " bytes, the catalogue lists " + std::to_string(package->Size));
        temp = Platform::SafePath::JoinOrThrow(root, tempRelative);
        // A folder left by an interrupted unpack could hold old files, so unpacking starts without
        // it.
        if (Files::DirectoryExists(temp)) Files::DeleteDirectory(temp);
        stream->Seek(0, Platform::SeekOrigin::Begin);
        if (checkWhileUnpacking) {
            PackagePacker->Unpack(checked, temp.string(), names);
            if (checked.Finish() != package->Crc) {
                crcMismatch = true;
                throw RemotePackageException("crc validate failed");
            }
        } else {
            PackagePacker->Unpack(*stream, temp.string(), names);
        }
        // Every name is checked before anything moves: a package may only fill its own bundles.
        for (const auto& name : names)
            if (!allowed.count(name))
                throw RemotePackageException("包内文件不属于该包:" + Platform::SafePath::Printable(name));
        // Bundles are moved one by one, an older file of the same name being deleted first. If a
        // move fails halfway, the catch below deletes the bundles already in place, so the cache
        // does not keep part of a package. An existing file shows that its folder exists, so the
        // folder is made only in the other case.
        for (const auto& name : names) {
            fs::path from = Platform::SafePath::JoinOrThrow(temp, name);
            fs::path to = Platform::SafePath::JoinOrThrow(root, name);
            if (Files::FileExists(to)) Files::Delete(to);
            else Files::CreateDirectories(to.parent_path());
            Files::Move(from, to);
        }
        Files::DeleteDirectory(temp);
        stream->Close();
        // The package stays as an empty marker of its unpacked bundles. Cut before the sync, so
        // the container's pages are dropped rather than written: only the downloaded flag
        // vouches for the bundles, and the package is fetched again while it is unset.
        Files::OpenBeneath(root, package->Path, Platform::OpenMode::Truncate).Close();
        // The downloaded flag after this vouches for the bundles: they reach the disk first.
        FlushBundles(root, names);
        return true;
    } catch (const std::exception& e) {
        // Checked as the unpack went: a container that fails its CRC answers as a failed check,
        // whatever its unpack made of it, and no bundle of the cache is touched.
        if (checkWhileUnpacking && !crcMismatch) {
            try {
                // If this read fails too, crcMismatch stays false and the package is reported as a
                // failed unpack.
                crcMismatch = checked.Finish() != package->Crc;
            } catch (const std::exception&) {
            }
        }
        if (crcMismatch) {
            try {
                if (!temp.empty()) Files::DeleteDirectory(temp);
            } catch (const std::exception& d) {
                LogException("", d);
            }
            return crcFailed();
        }
        // Takes back bundles that may already have been moved. A name outside `allowed` is not one
        // of this package's bundles, so a cache file of that name is left alone.
        for (const auto& name : names) {
            if (!allowed.count(name)) continue;
            try {
                Files::DeleteBeneath(root, name);
            } catch (const std::exception& d) {
                LogException("", d);
            }
        }
        // Each clean-up step has its own try, so one that fails neither skips the next nor
        // replaces the error that is reported.
        try {
            if (!temp.empty()) Files::DeleteDirectory(temp);
        } catch (const std::exception& d) {
            LogException("", d);
        }
        try {
            stream->Close();
        } catch (...) {
        }
        errorCode = DownloadErrorCode::UnpackPackageFailed;
        error = e.what();
        try {
            Files::Delete(file);
        } catch (const std::exception& d) {
            LogException("", d);
        }
        return false;
    }
}

// Saves the whole set after each package, so packages finished so far are still known after a
// restart. Without a local disk nothing is recorded, and IsDownloaded does not look at the flags
// then either.
void PackageManager::OnDownloadSuccess(const std::shared_ptr<PackageInfo>& package) {
    if (!SaveToLocalDisk || !package) return;
    std::lock_guard<std::recursive_mutex> l(flagLocker);
    downloadedFlag[package->Id] = true;
    try {
        SaveDownloadFlag();
    } catch (const std::exception& e) {
        // The flag stays in memory; the next save writes the whole set.
        LogException("保存下载标记失败:", e);
    }
}

// Queues the action even on the main thread, so it does not run inside the caller's own call.
// LoadDownload relies on this to leave a request's event before it recycles that request.
void PackageManager::MainThreadDelayInvoke(std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> l(mainthreadLock);
    mainthreadCallback.push_back(std::move(action));
}

void PackageManager::MainThreadInvoke(std::function<void()> action) {
    if (std::this_thread::get_id() != mainThreadId) {
        MainThreadDelayInvoke(std::move(action));
        return;
    }
    // Catches exceptions as the drain in FrameStep does, so an action behaves the same whichever
    // way it was run.
    try {
        action();
    } catch (const std::exception& e) {
        LogException("", e);
    }
}

void PackageManager::MainThreadGuard() {
    if (std::this_thread::get_id() != mainThreadId) throw AccessViolationException("只能在主线程中调用方法");
}

// ---- request forwarders

void PackageManager::StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    // Without a queue manager, as before Initialize, this and the four forwarders below do
    // nothing.
    if (queueManager) queueManager->StartRequest(proxy);
}
void PackageManager::PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    if (queueManager) queueManager->PauseRequest(proxy);
}
void PackageManager::ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    if (queueManager) queueManager->ResumeRequest(proxy);
}
void PackageManager::StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    if (queueManager) queueManager->StopRequest(proxy);
}
void PackageManager::ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    if (queueManager) queueManager->ChangeResquest(proxy);
}

// ---- bundle loading

PackageManager::BundleCallback PackageManager::TakeCallbacks(const std::string& abPath) {
    // The entry is removed before its callback is handed over, so waiting callers are answered
    // once, and a caller may ask for the same path again from inside its callback.
    auto it = loadAbCallbacks.find(abPath);
    if (it == loadAbCallbacks.end()) return nullptr;
    BundleCallback callback = std::move(it->second);
    loadAbCallbacks.erase(it);
    return callback;
}

// Counts an entry once among the waiting loads. The start time is set only when the count goes
// from 0 to 1, so the timeout in FrameStep is measured from the first load of an unbroken run and
// not from the latest.
void PackageManager::LoadStarted(LoadEntry& entry) {
    if (entry.counted) return;
    entry.counted = true;
    if (waitLoadCount++ == 0) firstTriggerLoadTime = static_cast<float>(Platform::Time::realtimeSinceStartup());
}

// The `counted` mark lets one load be finished twice, as when it fails and is later dropped by
// ForgetLoad, yet be subtracted once. When the last load ends, the start time goes back to 0,
// which switches the timeout off.
void PackageManager::LoadFinished(LoadEntry& entry) {
    if (!entry.counted) return;
    entry.counted = false;
    if (--waitLoadCount <= 0) {
        waitLoadCount = 0;
        firstTriggerLoadTime = 0;
    }
}

// False means there is no catalogue or no package for the path, and the callback is not kept.
// Otherwise the load takes one of three routes: the game's OnLoadImpl when there is no local disk,
// CompleteLoad for a package already downloaded, or LoadDownload.
bool PackageManager::TryLoadAssetBundle(const std::string& path, BundleCallback callback) {
    if (!config) return false;
    auto package = GetPackageByPath(path);
    if (!package) return false;
    if (!callback) callback = [](std::shared_ptr<Platform::Bundle>) {};
    auto waiting = loadAbCallbacks.find(path);
    if (waiting != loadAbCallbacks.end()) {
        // Later callers for a path are chained behind the first, so a single load answers them in
        // the order they asked: with callers A, B and C the entry holds ((A, B), C).
        waiting->second = [first = std::move(waiting->second), next = std::move(callback)](
                              std::shared_ptr<Platform::Bundle> bundle) {
            first(bundle);
            next(bundle);
        };
        return true;
    }
    // Registered before a route starts, because a route may answer at once and CompleteLoad
    // ignores a path without an entry.
    loadAbCallbacks[path] = std::move(callback);
    if (!SaveToLocalDisk && OnLoadImpl) {
        auto self = selfRef;
        OnLoadImpl(path, [this, self, path, package](std::shared_ptr<Platform::Bundle> bundle) {
            if (!self) return;
            // No bundle from OnLoadImpl leads to a download. The callbacks stay registered in the
            // meantime and are answered by that download.
            if (bundle) {
                if (auto callbacks = TakeCallbacks(path)) callbacks(bundle);
            } else {
                LoadDownload(package, path);
            }
        });
    } else if (IsDownloaded(package)) {
        CompleteLoad(path, true, nullptr);
    } else {
        LoadDownload(package, path);
    }
    return true;
}

// Starts a pooled request for the package and ties it to the bundle path. Three maps with that key
// describe the load: loadAbCallbacks holds who waits, loadAbProxy the request, and loadAbEntries
// the listener, the `counted` mark and the `alive` flag. The listener's handlers only queue their
// work for the main thread, and that work checks `alive` first, since the load may have been
// dropped before its turn.
void PackageManager::LoadDownload(const std::shared_ptr<PackageInfo>& package, const std::string& abPath) {
    // A request left from a stopped load is dropped first: this load starts afresh.
    if (loadAbProxy.count(abPath)) ForgetLoad(abPath);
    LoadEntry& entry = loadAbEntries[abPath];
    // A new flag for each load. Late work queued by an earlier load of the same path still holds
    // the old flag, sees false and leaves the new load alone.
    entry.alive = std::make_shared<bool>(true);
    LoadStarted(entry);
    auto proxy = SimpleObjectPool<PackageDownloadHandlerProxy>::Global().Spwan();
    proxy->Package(package);
    proxy->ExpectQueue(queueManager && queueManager->Policy ? queueManager->Policy->LoadQueue : nullptr);
    proxy->isLoadRequest = true;
    loadAbProxy[abPath] = proxy;
    auto listener = SimpleObjectPool<DownloadCompleteListener>::Global().Spwan();
    entry.listener = listener;
    auto self = selfRef;
    auto alive = entry.alive;
    listener->SuccessAction = [this, self, alive, abPath, proxy, listener] {
        // Read during the event, because the proxy goes back to the pool before the bundle is
        // used.
        auto bundle = proxy->assetBundle;
        MainThreadDelayInvoke([this, self, alive, abPath, proxy, listener, bundle] {
            if (!self || !*alive) return;
            *alive = false;
            auto entry = loadAbEntries.find(abPath);
            if (entry != loadAbEntries.end()) {
                LoadFinished(entry->second);
                loadAbEntries.erase(entry);
            }
            // The load's entries are gone and its objects are back in the pool before CompleteLoad
            // runs, since a callback there may start a new load of the same path.
            loadAbProxy.erase(abPath);
            SimpleObjectPool<PackageDownloadHandlerProxy>::Global().Recycle(proxy);
            SimpleObjectPool<DownloadCompleteListener>::Global().Recycle(listener);
            CompleteLoad(abPath, true, bundle);
        });
    };
    listener->FailedAction = [this, self, alive, abPath, proxy](int32_t code, const std::string& error) {
        MainThreadDelayInvoke([this, self, alive, abPath, proxy, code, error] {
            if (!self || !*alive) return;
            auto entry = loadAbEntries.find(abPath);
            // A failed load stops counting as waiting, so it does not keep the timeout running
            // while a retry is being decided. The retry counts it again.
            if (entry != loadAbEntries.end()) LoadFinished(entry->second);
            if (OnLoadAssetBundleFailed) {
                // With a failure handler set, the load keeps its entries and callbacks until it is
                // retried, cancelled or stopped. A retry starts the same proxy again, and does
                // nothing once `alive` is false.
                auto retry = [this, self, alive, abPath, proxy] {
                    if (!self || !*alive) return;
                    auto again = loadAbEntries.find(abPath);
                    if (again != loadAbEntries.end()) LoadStarted(again->second);
                    // Queued, so the restart comes after OnLoadAssetBundleFailed has returned,
                    // even if the handler calls retry at once.
                    MainThreadDelayInvoke([self, alive, proxy] {
                        if (self && *alive) proxy->Start();
                    });
                };
                OnLoadAssetBundleFailed(abPath, code, error, retry);
                return;
            }
            // Without a failure handler there is no retry: the load is taken apart and its callers
            // get null.
            loadAbProxy.erase(abPath);
            std::shared_ptr<DownloadCompleteListener> listener;
            if (entry != loadAbEntries.end()) {
                *entry->second.alive = false;
                listener = entry->second.listener;
                loadAbEntries.erase(entry);
            }
            // The proxy and the listener hold each other (and the manager): pooling them breaks that.
            SimpleObjectPool<PackageDownloadHandlerProxy>::Global().Recycle(proxy);
            if (listener) SimpleObjectPool<DownloadCompleteListener>::Global().Recycle(listener);
            Platform::Log::Error(FormatText("请求加载资源失败:{0}\n{1}", {std::to_string(code), error}));
            if (auto callbacks = TakeCallbacks(abPath)) callbacks(nullptr);
        });
    };
    // The listener and the batches are attached before the start, so they miss no event of a
    // request that ends quickly.
    proxy->AddReceiver(listener);
    if (loadingListener) loadingListener->Add(proxy);
    for (const auto& [name, sample] : loadSampleDic) sample->Add(proxy);
    proxy->Start();
    if (OnLoadNotReadyAsset) OnLoadNotReadyAsset(package);
}

// The last step of a load. It gets the bundle by the first way that applies: the one that came
// with the request, OnLoadImpl, the file in the cache, or a web request. A null `bundle` with
// `downloaded` true means that the package is there but its bundle has not been opened yet.
void PackageManager::CompleteLoad(const std::string& abPath, bool downloaded, std::shared_ptr<Platform::Bundle> bundle) {
    if (!loadAbCallbacks.count(abPath)) return;  // dropped by StopAll or a cancel
    if (downloaded && bundle) {
        auto callbacks = TakeCallbacks(abPath);
        try {
            callbacks(bundle);
        } catch (const std::exception& e) {
            LogException("", e);
        }
    } else if (downloaded && OnLoadImpl) {
        OnLoadImpl(abPath, TakeCallbacks(abPath));
    } else if (downloaded && SaveToLocalDisk) {
        auto file = Platform::SafePath::Join(CacheDir, abPath);
        // A path that cannot be joined beneath the cache folder has no file to open, so the
        // callers get null.
        if (!file) {
            TakeCallbacks(abPath)(nullptr);
            return;
        }
        // The callbacks stay registered here; FrameStep takes them once the file has been opened.
        fileLoads.emplace_back(abPath, Platform::Bundle::LoadFromFileAsync(*file));
    } else if (downloaded) {
        auto self = selfRef;
        auto sendHolder = std::make_shared<std::function<void()>>();
        *sendHolder = [this, self, abPath, url = GetPackageRequestUrl(abPath), sendHolder] {
            auto r = Platform::WebRequest::GetAssetBundle(url);
            r->Send([this, self, abPath, sendHolder](Platform::WebRequest& done) {
                if (!self) return;
                if (done.result() != Platform::WebRequest::Result::Success) {
                    // The callbacks are not taken on this route, so that a repeated request can
                    // still answer them.
                    if (OnLoadAssetBundleFailed) {
                        std::weak_ptr<std::function<void()>> again = sendHolder;
                        OnLoadAssetBundleFailed(abPath, 10, done.error(), [again] {
                            if (auto s = again.lock()) (*s)();
                        });
                        return;
                    }
                    if (auto callbacks = TakeCallbacks(abPath)) callbacks(nullptr);
                    return;
                }
                auto callbacks = TakeCallbacks(abPath);
                // StopAll may have cleared the callbacks while the request was running.
                if (!callbacks) return;
                std::shared_ptr<Platform::Bundle> loaded;
                try {
                    if (auto* h = dynamic_cast<Platform::WebRequest::BundleHandler*>(done.receiveHandler()))
                        loaded = h->bundle();
                } catch (const std::exception& e) {
                    LogException("", e);
                }
                callbacks(loaded);
            });
        };
        (*sendHolder)();
    } else {
        TakeCallbacks(abPath)(nullptr);
    }
}

// Drops a load's request and entry but leaves its callbacks: LoadDownload keeps them for the new
// load, TryCancleLoadAssetBundle erases them. `alive` goes false before the proxy is stopped, so
// work queued by the stop, or still waiting from earlier, does nothing when its turn comes.
void PackageManager::ForgetLoad(const std::string& abPath) {
    auto proxyIt = loadAbProxy.find(abPath);
    std::shared_ptr<PackageDownloadHandlerProxy> proxy;
    if (proxyIt != loadAbProxy.end()) {
        proxy = proxyIt->second;
        loadAbProxy.erase(proxyIt);
    }
    auto entryIt = loadAbEntries.find(abPath);
    std::shared_ptr<DownloadCompleteListener> listener;
    if (entryIt != loadAbEntries.end()) {
        if (entryIt->second.alive) *entryIt->second.alive = false;
        LoadFinished(entryIt->second);
        listener = entryIt->second.listener;
        loadAbEntries.erase(entryIt);
    }
    if (proxy) {
        // Stopped before it goes back to the pool, so the pool does not hand out a request that is
        // still running.
        proxy->Stop();
        SimpleObjectPool<PackageDownloadHandlerProxy>::Global().Recycle(proxy);
    }
    if (listener) SimpleObjectPool<DownloadCompleteListener>::Global().Recycle(listener);
}

// Works only while the load has a request; once a cached file is being opened the call does
// nothing. It drops everyone waiting for the path, not just one caller, and none of them is
// answered.
void PackageManager::TryCancleLoadAssetBundle(const std::string& path) {
    if (!loadAbProxy.count(path)) return;
    ForgetLoad(path);
    loadAbCallbacks.erase(path);
}

// A sample gathers the load requests started from now on, because LoadDownload adds to the samples
// present at that moment; requests already running do not join. Asking again for a name in use
// gives the same sample.
std::shared_ptr<BatchDownloadPackageListener> PackageManager::BeginSampleLoadAbs(const std::string& name) {
    auto it = loadSampleDic.find(name);
    if (it != loadSampleDic.end()) return it->second;
    auto sample = std::make_shared<BatchDownloadPackageListener>(name, this);
    sample->autoCompleted = true;
    sample->Start();
    loadSampleDic[name] = sample;
    return sample;
}

void PackageManager::EndSampleLoadAbs(const std::string& name) {
    auto it = loadSampleDic.find(name);
    if (it == loadSampleDic.end()) return;
    auto sample = it->second;
    // Out of the map before the stop, so a load started from a handler of that stop does not join
    // the ended sample.
    loadSampleDic.erase(it);
    sample->Stop();
}

// Drops the waiting loads without answering them. The callbacks are cleared before requests are
// stopped, so nothing set off by a stop can still reach a caller. The main-thread queue is emptied
// last, which also discards actions queued by the stops themselves.
void PackageManager::StopAll() {
    ticks.clear();
    if (loadingListener) {
        loadingListener->Stop();
        loadingListener->Clear();
    }
    loadSampleDic.clear();
    loadAbCallbacks.clear();
    fileLoads.clear();
    std::vector<std::string> loads;
    // The paths are copied first because ForgetLoad erases from loadAbProxy. The groups below are
    // walked in a copy too, so a change to groupMap during a stop cannot upset the loop.
    for (const auto& [path, proxy] : loadAbProxy) loads.push_back(path);
    for (const auto& path : loads) ForgetLoad(path);
    waitLoadCount = 0;
    firstTriggerLoadTime = 0;
    for (const auto& [name, group] : std::map(groupMap)) group->Stop();
    if (queueManager) queueManager->StopAll();
    std::lock_guard<std::recursive_mutex> l(mainthreadLock);
    mainthreadCallback.clear();
}

std::string PackageManager::GetDebugInfo() {
    DebugInfoCollector collector;
    if (queueManager) queueManager->WriteDebugInfo(collector);
    return collector.ToString();
}

}  // namespace Remotepackage
