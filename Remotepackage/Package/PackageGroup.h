#pragma once
// A named set of packages the game downloads as one unit, with child groups below it. A group
// requests its own packages (highest priority first, at most ConcurrentCount at once, one new
// request per frame) through pooled requests on the shared download queues; starting, pausing,
// resuming and stopping a group does the same to its whole subtree.
//
//   auto g = PackageManager::Instance()->GetGroupByPath("chapter1/maps");
//   g->OnCompleted = [] { ... };  g->Start();
//
// Everything but the progress and data events of its requests runs on the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Remotepackage/Base/ITick.h"
#include "Remotepackage/Download/DownloadState.h"
#include "Remotepackage/Download/IDownloader.h"
#include "Remotepackage/Download/IPackageDownloadReceiver.h"

namespace Remotepackage {

class DownloadQueue;
class PackageDownloadHandlerProxy;
class PackageGroupInfo;
class PackageHost;
class PackageInfo;

enum class DownloadFileErrorHandMethod { None = 0, Confirm = 1, StopAll = 2 };

using ErrorDelegate = std::function<void(int32_t errorCode, const std::string& errorMessage,
                                         const std::string& packagePath, const std::string& url)>;

class PackageGroup : public IDownloader,
                     public IPackageDownloadReceiver,
                     public ITick,
                     public std::enable_shared_from_this<PackageGroup> {
public:
    using ProgressCallback = std::function<void(int32_t downloadedCount, int32_t totalCount,
                                                int64_t downloadedLength, int64_t totalLength)>;
    using CheckCallback = std::function<void(bool)>;

    // From a catalogue group: its packages in catalogue order, a child per child group.
    // `host` none: the process-wide one (none there either: InvalidOperationException).
    static std::shared_ptr<PackageGroup> Create(const PackageGroupInfo& config, PackageHost* host = nullptr);
    // An empty group.
    static std::shared_ptr<PackageGroup> Create(const std::string& name, PackageHost* host = nullptr);

    // A path already registered: ArgumentException.
    void AddDownloadFile(const std::shared_ptr<PackageInfo>& package);
    // The package holding bundle path `path`; none: an error line, nothing added.
    void AddDownloadFile(const std::string& path);
    void AddDownloadFiles(const std::vector<std::shared_ptr<PackageInfo>>& packages);
    void AddDownloadFiles(const std::vector<std::string>& paths);
    // A name already registered: ArgumentException.
    void AddGroup(const std::shared_ptr<PackageGroup>& group);
    std::shared_ptr<PackageGroup> GetGroup(const std::string& name) const;
    // Names separated by "/"; none when a name is missing or the path is empty or starts with "/".
    std::shared_ptr<PackageGroup> GetGroupByPath(const std::string& path) const;
    // The same path rule over a map of groups by name.
    static std::shared_ptr<PackageGroup> FindByPath(const std::map<std::string, std::shared_ptr<PackageGroup>>& groups,
                                                    const std::string& path);

    // IDownloader
    void Start() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    // IPackageDownloadReceiver: the events of the group's own requests.
    void OnStart(PackageDownloadHandler&) override {}
    void OnStop(PackageDownloadHandler&) override {}
    void OnPause(PackageDownloadHandler&) override {}
    void OnResume(PackageDownloadHandler&) override {}
    void OnFailed(PackageDownloadHandler& handler, int32_t errorCode, const std::string& message) override;
    void OnSuccess(PackageDownloadHandler& handler) override;
    void OnProgressChanged(PackageDownloadHandler& handler) override;
    void OnReceiveData(PackageDownloadHandler& handler, uint64_t length) override;

    // ITick
    void Tick() override;

    const std::shared_ptr<DownloadQueue>& ExpectQueue() const { return expectQueue; }
    // Running requests move to the new queue; children keep theirs.
    void ExpectQueue(const std::shared_ptr<DownloadQueue>& queue);

    const std::string& Name() const { return name; }
    DownloadState State() const { return downloadState; }
    std::shared_ptr<PackageGroup> Parent() const { return parent.lock(); }

    // ---- queries
    int32_t CurrentGroupTotalCount() const;
    int32_t CurrentGroupDownloadedCount() const;
    int32_t TotalCount() const;
    int32_t DownloadedCount() const;
    int64_t CurrentGroupTotalLength() const { return totalLength; }
    int64_t CurrentGroupDownloadedLength() const;
    int64_t TotalLength() const;
    int64_t DownloadedLength() const;
    float CurrentGroupProgress() const;
    // Not a number for a subtree without packages.
    float Progress() const;
    bool IsCurrentComplete() const;
    bool IsComplete() const;

    // The answer may come before the call returns.
    void GetCurrentProgressAsync(const ProgressCallback& progressCallback);
    void GetProgressAsync(const ProgressCallback& progressCallback);
    void IsCurrentCompleteAsync(const CheckCallback& checkCallback);
    void IsCompleteAsync(const CheckCallback& checkCallback);

    int32_t ConcurrentCount = 3;
    DownloadFileErrorHandMethod ErrorHandMethod = DownloadFileErrorHandMethod::None;
    // A start forgets which packages earlier runs recorded as complete.
    bool StartClearDownloadedList = false;

    // The group's progress event (the receiver operation holds the plain name).
    std::function<void()> OnProgressChangedEvent;
    std::function<void(int64_t bytes)> OnSpeedChanged;
    std::function<void()> OnCompleted;
    ErrorDelegate OnError;

    // Tests: the own packages waiting in this run, first requested last; and the running paths.
    std::vector<std::string> WaitingPaths() const;
    std::vector<std::string> RunningPaths() const;

private:
    PackageGroup(std::string groupName, PackageHost* host);
    void Release(const std::shared_ptr<PackageDownloadHandlerProxy>& request);
    void RecycleLater(const std::shared_ptr<PackageDownloadHandlerProxy>& request);
    void StartContinuation();
    void Complete();
    bool StartedOnce() const { return downloadState != DownloadState::None; }
    bool Running() const { return downloadState == DownloadState::Downloading || downloadState == DownloadState::Paused; }
    void RecordLoaded(const std::shared_ptr<PackageInfo>& package);
    // A failure below: stop by this group's method, raise OnError, tell the parent.
    void OnChildFailed(int32_t errorCode, const std::string& message, const std::string& path, const std::string& url);
    void QueueError(int32_t errorCode, const std::string& message, const std::string& path, const std::string& url);
    void MarkProgress();
    std::shared_ptr<PackageDownloadHandlerProxy> RunningFor(const std::string& path) const;

    PackageHost* packageManager;
    std::unordered_map<std::string, std::shared_ptr<PackageInfo>> downloadInfoMap;
    // Catalogue (insertion) order of downloadInfoMap.
    std::vector<std::shared_ptr<PackageInfo>> downloadInfoList;
    std::deque<std::shared_ptr<PackageInfo>> waitDownloadList;
    std::unordered_map<std::string, std::shared_ptr<PackageInfo>> waitDownloadMap;
    std::map<std::string, std::shared_ptr<PackageDownloadHandlerProxy>> downloadingMap;
    mutable std::recursive_mutex locker;
    DownloadState downloadState = DownloadState::None;
    std::atomic<bool> downloadProgressChanged{false};
    float timeCache = 0;
    std::atomic<int64_t> downloadedLengthCache{0};
    int32_t downloadedCount = 0;
    int64_t totalLength = 0;
    std::map<std::string, std::shared_ptr<PackageGroup>> children;
    std::weak_ptr<PackageGroup> parent;
    int32_t version = 0;
    std::shared_ptr<DownloadQueue> expectQueue;
    std::string name;
    std::unordered_map<std::string, std::shared_ptr<PackageInfo>> currentGroupLoadedMap;
    mutable std::mutex loadedLock;
    // Children in the order they were added (starting, stopping and sums walk them in it).
    std::vector<std::shared_ptr<PackageGroup>> childList;
};

}  // namespace Remotepackage
