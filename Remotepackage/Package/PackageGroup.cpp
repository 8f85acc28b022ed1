/*
 * Downloads a tree of package lists, a few files at a time. Start sorts a group's packages into
 * those already there and those waiting, and StartContinuation puts the group on the manager's
 * tick list. Tick then moves at most one package per call from the waiting list to the running
 * map, and the request's events take it out again in OnSuccess or OnFailed. Once nothing waits or
 * runs in the group and its children, Complete stops it and raises OnCompleted. Start, stop, pause
 * and resume travel down to the children, while errors, progress marks and byte counts travel up.
 */
#include "Remotepackage/Package/PackageGroup.h"

#include <algorithm>

#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/Guarded.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"
#include "Remotepackage/Package/RemoteResConfig.h"

namespace Remotepackage {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;
// The groups share this one pool, which is why Tick sets package, queue and receiver on each
// request it takes out.
SimpleObjectPool<PackageDownloadHandlerProxy>& Requests() { return SimpleObjectPool<PackageDownloadHandlerProxy>::Global(); }
using RequestList = std::vector<std::shared_ptr<PackageDownloadHandlerProxy>>;
// Copies the pointers out of the map, so a caller can work through the requests after releasing
// the lock while events erase entries from the map itself.
template <typename Map>
RequestList Values(const Map& map) {
    RequestList out;
    out.reserve(map.size());
    for (const auto& [path, request] : map) out.push_back(request);
    return out;
}
}  // namespace

PackageGroup::PackageGroup(std::string groupName, PackageHost* host)
    : packageManager(host ? host : PackageHost::Instance()), name(std::move(groupName)) {
    // Without a given host or a global instance the group could not look up or schedule anything,
    // so building it fails here.
    if (!packageManager) throw InvalidOperationException("no package manager for group " + name);
    downloadInfoMap.reserve(128);
}

// A group has to be owned by a shared_ptr, since Start, Stop, Tick and the error queue call
// shared_from_this.
std::shared_ptr<PackageGroup> PackageGroup::Create(const std::string& name, PackageHost* host) {
    return std::shared_ptr<PackageGroup>(new PackageGroup(name, host));
}

// Builds the whole tree by calling itself for each child. A path listed twice in one group, or two
// children of one name, throws and no group is returned.
std::shared_ptr<PackageGroup> PackageGroup::Create(const PackageGroupInfo& config, PackageHost* host) {
    auto group = Create(config.Name, host);
    for (const auto& package : config.AbList) group->AddDownloadFile(package);
    // The children get the manager this group settled on, not the `host` argument, which may be
    // null; the tree thus shares one manager.
    for (const auto& child : config.Children)
        if (child) group->AddGroup(Create(*child, group->packageManager));
    return group;
}

// ---- building

void PackageGroup::AddDownloadFile(const std::shared_ptr<PackageInfo>& package) {
    if (!package) throw ArgumentNullException("package");
    Lock l(locker);
    // Refused before anything is changed, so the map, the list and totalLength go on describing
    // the same packages. The map finds duplicates by path, and the list keeps the order of adding.
    if (downloadInfoMap.count(package->Path))
        throw ArgumentException("An item with the same key has already been added. Key: " + package->Path);
    downloadInfoMap.emplace(package->Path, package);
    downloadInfoList.push_back(package);
    totalLength += package->Size;
}

void PackageGroup::AddDownloadFile(const std::string& path) {
    auto package = packageManager->GetPackageByPath(path);
    // An unknown path is logged and skipped, so a list of paths carries on past it; a path already
    // in the group still throws.
    if (!package) {
        Platform::Log::Error("未找到package信息:" + path);
        return;
    }
    AddDownloadFile(package);
}

void PackageGroup::AddDownloadFiles(const std::vector<std::shared_ptr<PackageInfo>>& packages) {
    // A throw part way leaves the packages before it in the group.
    for (const auto& package : packages) AddDownloadFile(package);
}

void PackageGroup::AddDownloadFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) AddDownloadFile(path);
}

void PackageGroup::AddGroup(const std::shared_ptr<PackageGroup>& group) {
    if (!group) throw ArgumentNullException("group");
    Lock l(locker);
    // Names must differ among siblings because GetGroup and FindByPath find a child by its name
    // alone.
    if (children.count(group->name))
        throw ArgumentException("An item with the same key has already been added. Key: " + group->name);
    children.emplace(group->name, group);
    childList.push_back(group);
    // The link upwards is weak because the parent already owns the child; two strong links would
    // keep both alive for good.
    group->parent = weak_from_this();
}

std::shared_ptr<PackageGroup> PackageGroup::GetGroup(const std::string& childName) const {
    Lock l(locker);
    auto it = children.find(childName);
    return it == children.end() ? nullptr : it->second;
}

// Takes one name off the path per level. For "a/b/c" it finds "a" in `groups` and passes "b/c" on
// to that group, which does the same with "b" and then "c". Null as soon as a name is not found.
std::shared_ptr<PackageGroup> PackageGroup::FindByPath(const std::map<std::string, std::shared_ptr<PackageGroup>>& groups,
                                                       const std::string& path) {
    // Also ends the search for "a/" and "a//b", whose remainders are "" and "/b".
    if (path.empty() || path.front() == '/') return nullptr;
    const auto slash = path.find('/');
    // Without a slash the position is npos, and substr then returns the whole path.
    auto it = groups.find(path.substr(0, slash));
    if (it == groups.end() || !it->second) return nullptr;
    if (slash == std::string::npos) return it->second;
    return it->second->GetGroupByPath(path.substr(slash + 1));
}

std::shared_ptr<PackageGroup> PackageGroup::GetGroupByPath(const std::string& path) const {
    std::map<std::string, std::shared_ptr<PackageGroup>> kids;
    {
        // The children are copied so that the lock is free again before the search goes down into
        // them.
        Lock l(locker);
        kids = children;
    }
    return FindByPath(kids, path);
}

// ---- running
//
// The group's lock guards its own fields only. Requests, child groups and the manager are called
// after it is released: a request relays its events to the group under its own locks, and a
// failure travels from child to parent, so holding the group's lock across those calls would
// order the locks both ways.

void PackageGroup::Release(const std::shared_ptr<PackageDownloadHandlerProxy>& request) {
    if (!request) return;
    // Stopped before it goes back, so the pool does not hand out a request that is still running.
    request->Stop();
    Requests().Recycle(request);
}

// The queued call holds the request and not the group, so the hand-back works even if the group is
// gone by then.
void PackageGroup::RecycleLater(const std::shared_ptr<PackageDownloadHandlerProxy>& request) {
    // Called from the request's own relay: the pool's lock must not be taken under the relay's.
    packageManager->MainThreadDelayInvoke([request] { Requests().Recycle(request); });
}

// Sorts the packages in one of three ways: an empty list goes straight on, WebGL looks only at the
// group's own record of loaded packages, and other platforms ask the manager about each package
// and go on after the last answer. A paused group is left alone; it needs Resume.
void PackageGroup::Start() {
    RequestList leftOver;
    std::vector<std::shared_ptr<PackageInfo>> toTest;
    bool continueNow = false;
    int32_t run;
    {
        Lock l(locker);
        if (downloadState != DownloadState::None && downloadState != DownloadState::Stoped) return;
        downloadState = DownloadState::Downloading;
        waitDownloadList.clear();
        waitDownloadMap.clear();
        // The requests the last stop left here go back to the pool now, each once.
        leftOver = Values(downloadingMap);
        downloadingMap.clear();
        downloadedCount = 0;
        // When the record is kept, WebGL counts the packages of earlier runs as downloaded below
        // and does not fetch them again.
        if (StartClearDownloadedList) {
            std::lock_guard<std::mutex> loaded(loadedLock);
            currentGroupLoadedMap.clear();
        }
        // Numbers this run. If the group is stopped and started again, answers still due to run 1
        // meet version 2 and are dropped.
        run = ++version;
        if (downloadInfoList.empty()) {
            continueNow = true;
        } else if (PackageDownloadHandler::isWebGL()) {
            for (const auto& package : downloadInfoList) {
                bool loaded;
                {
                    // loadedLock is taken inside the group's lock, as it is elsewhere in this
                    // code; taking them the other way round could deadlock.
                    std::lock_guard<std::mutex> lk(loadedLock);
                    loaded = currentGroupLoadedMap.count(package->Path) > 0;
                }
                if (loaded) {
                    ++downloadedCount;
                } else {
                    waitDownloadList.push_back(package);
                    waitDownloadMap[package->Path] = package;
                }
            }
            continueNow = true;
        } else {
            toTest = downloadInfoList;
        }
    }
    for (const auto& request : leftOver) Release(request);
    if (continueNow) {
        StartContinuation();
        return;
    }
    // Shared by the callbacks and raised under the group's lock. With three packages, the third
    // answer makes it equal to `total` and lets the run go on.
    auto answers = std::make_shared<size_t>(0);
    const size_t total = toTest.size();
    auto self = shared_from_this();
    for (const auto& package : toTest) {
        packageManager->IsDownloadedAsync(package, [self, run, answers, total, package](bool downloaded) {
            {
                Lock lk(self->locker);
                // An answer of an older start, or one arriving after this start was stopped.
                if (run != self->version || !self->Running()) return;
                if (downloaded) {
                    ++self->downloadedCount;
                    self->RecordLoaded(package);
                } else if (!self->downloadingMap.count(package->Path) &&
                           self->waitDownloadMap.try_emplace(package->Path, package).second) {
                    // Reached only if the path was new to waitDownloadMap, so a package is not
                    // queued twice.
                    self->waitDownloadList.push_back(package);
                }
                // Dropped answers return before this count, so a run that was stopped early never
                // reaches the total and does not continue.
                if (++*answers != total) return;
            }
            self->StartContinuation();
        });
    }
}

// The second half of Start, entered once the waiting list is filled. It registers for ticks,
// orders the list, and finishes at once if there is nothing to do here or in the children.
void PackageGroup::StartContinuation() {
    auto self = shared_from_this();
    packageManager->AddTick(self);
    RequestList restart;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    bool complete = false;
    {
        Lock l(locker);
        downloadedLengthCache = 0;
        if (waitDownloadList.empty() && downloadingMap.empty()) {
            complete = IsComplete();
        } else {
            // Sorted upwards because Tick takes from the back: priorities 1, 5, 3 become 1, 3, 5
            // and the 5 starts first. Among equal priorities, the one added last starts first.
            std::stable_sort(waitDownloadList.begin(), waitDownloadList.end(),
                             [](const auto& a, const auto& b) { return a->Priority < b->Priority; });
            restart = Values(downloadingMap);
        }
        kids = childList;
    }
    for (const auto& request : restart) request->Start();
    if (complete) Complete();
    for (const auto& child : kids) child->Start();
}

// Does one round of work: it raises the progress event at most once, starts at most one request or
// completes the group, and reports the speed about once a second. The events are called with no
// lock held, so a handler may call back into the group.
void PackageGroup::Tick() {
    bool progressChanged;
    {
        Lock l(locker);
        // Read and cleared in one step, so many marks between two ticks give one event, and a mark
        // set during the event is kept for the next tick.
        progressChanged = downloadProgressChanged.exchange(false);
    }
    if (progressChanged && OnProgressChangedEvent) Guarded(OnProgressChangedEvent);
    bool complete = false;
    std::shared_ptr<PackageInfo> next;
    std::shared_ptr<DownloadQueue> queue;
    {
        Lock l(locker);
        // A paused group still ticks but starts nothing and does not complete.
        if (downloadState == DownloadState::Downloading) {
            if (waitDownloadList.empty()) {
                complete = IsComplete();
            } else if (static_cast<int32_t>(downloadingMap.size()) < ConcurrentCount) {
                // The back holds the highest priority. The package leaves the list and the map
                // together.
                next = waitDownloadList.back();
                waitDownloadList.pop_back();
                waitDownloadMap.erase(next->Path);
                queue = expectQueue;
            }
        }
    }
    if (complete) {
        Complete();
    } else if (next) {
        auto request = Requests().Spwan();
        request->Package(next);
        request->ExpectQueue(queue);
        request->AddReceiver(shared_from_this());
        {
            // Entered before Start, because OnSuccess and OnFailed look the request up here and
            // would ignore one that finished at once.
            Lock l(locker);
            downloadingMap[next->Path] = request;
        }
        request->Start();
    }
    // Unscaled time keeps the interval independent of the game's time scale.
    timeCache += static_cast<float>(Platform::Time::unscaledDeltaTime());
    // The figure is the bytes since the last report, not divided by the time. With ticks of 0.4 s
    // the sum passes 1 at the third, so that report covers 1.2 s.
    if (timeCache >= 1.0f) {
        timeCache = 0;
        const int64_t bytes = downloadedLengthCache.exchange(0);
        if (OnSpeedChanged) Guarded([&] { OnSpeedChanged(bytes); });
    }
}

// Ends a finished run in a fixed order: finished children first, then this group's stop, then its
// last events. The state is already Stoped when OnCompleted runs, so a handler can start the group
// again.
void PackageGroup::Complete() {
    std::vector<std::shared_ptr<PackageGroup>> kids;
    {
        Lock l(locker);
        kids = childList;
    }
    // A child may be complete but not yet ticked this frame; it completes first rather than being
    // stopped below without its events.
    for (const auto& child : kids) {
        bool done;
        {
            Lock l(child->locker);
            done = child->downloadState == DownloadState::Downloading && child->IsComplete();
        }
        if (done) child->Complete();
    }
    downloadProgressChanged = true;
    Stop();
    // Speed is reported from ticks, and Stop has just taken the group off the tick list, so the 0
    // is sent from here.
    if (OnSpeedChanged) Guarded([&] { OnSpeedChanged(0); });
    if (OnCompleted) Guarded(OnCompleted);
}

// Does nothing unless the group is running, so a second call has no effect. The waiting list is
// left as it is; the next Start clears it.
void PackageGroup::Stop() {
    RequestList requests;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    {
        Lock l(locker);
        if (!Running()) return;
        // Set before the lock is released, so answers to Start's questions that arrive from now on
        // are dropped.
        downloadState = DownloadState::Stoped;
        requests = Values(downloadingMap);
        kids = childList;
    }
    auto self = shared_from_this();
    packageManager->RemoveTick(self);
    // A stopped request stays in the running map until the next start, but no longer holds the
    // group, so a group dropped while stopped goes away with its requests.
    for (const auto& request : requests) {
        request->Stop();
        request->RemoveReceiver(self);
    }
    for (const auto& child : kids) child->Stop();
}

// The group stays on the tick list while paused. Children that are not downloading ignore the
// call.
void PackageGroup::Pause() {
    RequestList requests;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    {
        Lock l(locker);
        if (downloadState != DownloadState::Downloading) return;
        downloadState = DownloadState::Paused;
        requests = Values(downloadingMap);
        kids = childList;
    }
    for (const auto& request : requests) request->Pause();
    for (const auto& child : kids) child->Pause();
}

// Undoes Pause only. Children in another state, such as one already stopped, are not restarted by
// it.
void PackageGroup::Resume() {
    RequestList requests;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    {
        Lock l(locker);
        if (downloadState != DownloadState::Paused) return;
        downloadState = DownloadState::Downloading;
        requests = Values(downloadingMap);
        kids = childList;
    }
    for (const auto& request : requests) request->Resume();
    for (const auto& child : kids) child->Resume();
}

// Goes to the running requests now and is kept for those Tick starts later. The children keep
// their own queue.
void PackageGroup::ExpectQueue(const std::shared_ptr<DownloadQueue>& queue) {
    RequestList requests;
    {
        Lock l(locker);
        if (expectQueue == queue) return;
        expectQueue = queue;
        requests = Values(downloadingMap);
    }
    for (const auto& request : requests) request->ExpectQueue(queue);
}

// ---- events of the group's requests

void PackageGroup::RecordLoaded(const std::shared_ptr<PackageInfo>& package) {
    // A path already recorded keeps its first entry, so its size is not added twice in
    // CurrentGroupDownloadedLength.
    std::lock_guard<std::mutex> l(loadedLock);
    currentGroupLoadedMap.try_emplace(package->Path, package);
}

// Only sets flags, on this group and its direct parent; the event itself is raised by the next
// Tick of each.
void PackageGroup::MarkProgress() {
    downloadProgressChanged = true;
    if (auto up = parent.lock()) up->downloadProgressChanged = true;
}

void PackageGroup::OnSuccess(PackageDownloadHandler& handler) {
    const auto package = handler.Package();
    if (!package) return;
    std::shared_ptr<PackageDownloadHandlerProxy> request;
    {
        Lock l(locker);
        auto it = downloadingMap.find(package->Path);
        // A request that is no longer in the map has been dealt with already, so it is not counted
        // again.
        if (it == downloadingMap.end()) return;
        request = it->second;
        downloadingMap.erase(it);
        ++downloadedCount;
        // Done under the same lock as the erase, so a length query finds the package either as
        // running or as loaded, not as both or neither.
        RecordLoaded(package);
    }
    MarkProgress();
    RecycleLater(request);
}

// With the method None the package goes back to wait for another try and the group runs on; with
// another method the whole group stops. Either way the error is queued for the game and passed to
// the parent.
void PackageGroup::OnFailed(PackageDownloadHandler& handler, int32_t errorCode, const std::string& message) {
    const auto package = handler.Package();
    // Path and address are copied first, since stopping the request and handing it back may change
    // what the handler holds.
    const std::string path = package ? package->Path : std::string();
    const std::string url = handler.Url();
    std::shared_ptr<PackageDownloadHandlerProxy> retried;
    bool stop = false;
    {
        Lock l(locker);
        if (ErrorHandMethod == DownloadFileErrorHandMethod::None) {
            auto it = downloadingMap.find(path);
            if (it != downloadingMap.end()) {
                retried = it->second;
                downloadingMap.erase(it);
                // The front is the far end from where Tick takes, so a failed package waits for
                // the others: with 1 and 3 waiting, a failed 5 gives 5, 1, 3 and the next to start
                // is 3.
                waitDownloadList.push_front(package);
                waitDownloadMap[path] = package;
            }
        } else {
            stop = true;
        }
    }
    if (retried) {
        retried->Stop();
        RecycleLater(retried);
    }
    if (stop) Stop();
    QueueError(errorCode, message, path, url);
    if (auto up = parent.lock()) up->OnChildFailed(errorCode, message, path, url);
}

// Each ancestor goes by its own ErrorHandMethod. One that is not None stops itself and thereby all
// its children, even if the failing child had put the package back to try again.
void PackageGroup::OnChildFailed(int32_t errorCode, const std::string& message, const std::string& path,
                                 const std::string& url) {
    if (ErrorHandMethod != DownloadFileErrorHandMethod::None) Stop();
    QueueError(errorCode, message, path, url);
    if (auto up = parent.lock()) up->OnChildFailed(errorCode, message, path, url);
}

void PackageGroup::QueueError(int32_t errorCode, const std::string& message, const std::string& path,
                              const std::string& url) {
    // The address goes to the game whole; it is the game's to show or keep.
    packageManager->MainThreadDelayInvoke([self = shared_from_this(), errorCode, message, path, url] {
        // OnError is looked up when the queued call runs, so the handler set at that time gets the
        // error. The captured pointer keeps the group alive until then.
        if (self->OnError) Guarded([&] { self->OnError(errorCode, message, path, url); });
    });
}

void PackageGroup::OnProgressChanged(PackageDownloadHandler&) { MarkProgress(); }

void PackageGroup::OnReceiveData(PackageDownloadHandler&, uint64_t length) {
    const auto bytes = static_cast<int64_t>(length);
    // Collected until Tick takes the sum for its speed report. The direct parent counts the same
    // bytes, so its speed includes this group's.
    downloadedLengthCache.fetch_add(bytes);
    if (auto up = parent.lock()) up->downloadedLengthCache.fetch_add(bytes);
}

// ---- queries

int32_t PackageGroup::CurrentGroupTotalCount() const {
    Lock l(locker);
    return static_cast<int32_t>(downloadInfoList.size());
}

int32_t PackageGroup::CurrentGroupDownloadedCount() const {
    Lock l(locker);
    // The running count saves asking the manager about each package during a download.
    if (Running()) return downloadedCount;
    int32_t count = 0;
    for (const auto& package : downloadInfoList)
        if (packageManager->IsDownloaded(package)) ++count;
    return count;
}

int32_t PackageGroup::TotalCount() const {
    Lock l(locker);
    // Locks the same mutex again, which is why it has to be recursive.
    int32_t count = CurrentGroupTotalCount();
    // Queries lock downwards, parent before child. Calls to a parent must therefore be made
    // without the child's lock, as OnFailed does, or two threads could block each other.
    for (const auto& child : childList) count += child->TotalCount();
    return count;
}

int32_t PackageGroup::DownloadedCount() const {
    Lock l(locker);
    int32_t count = CurrentGroupDownloadedCount();
    for (const auto& child : childList) count += child->DownloadedCount();
    return count;
}

int64_t PackageGroup::CurrentGroupDownloadedLength() const {
    Lock l(locker);
    int64_t length = 0;
    if (!Running()) {
        for (const auto& package : downloadInfoList)
            if (packageManager->IsDownloaded(package)) length += package->Size;
        return length;
    }
    // A finished count gives the exact total without adding up the parts.
    if (CurrentGroupDownloadedCount() == CurrentGroupTotalCount()) return totalLength;
    {
        std::lock_guard<std::mutex> loaded(loadedLock);
        for (const auto& [path, package] : currentGroupLoadedMap) length += package->Size;
    }
    for (const auto& [path, request] : downloadingMap) {
        const auto& package = request->Package();
        if (package) length += static_cast<int64_t>(request->Progress() * static_cast<float>(package->Size));
    }
    return length;
}

int64_t PackageGroup::TotalLength() const {
    Lock l(locker);
    int64_t length = totalLength;
    for (const auto& child : childList) length += child->TotalLength();
    return length;
}

int64_t PackageGroup::DownloadedLength() const {
    Lock l(locker);
    int64_t length = CurrentGroupDownloadedLength();
    for (const auto& child : childList) length += child->DownloadedLength();
    return length;
}

float PackageGroup::CurrentGroupProgress() const {
    Lock l(locker);
    if (totalLength == 0) return 0;
    // Divided as doubles, since a float cannot hold large byte counts exactly.
    return static_cast<float>(static_cast<double>(CurrentGroupDownloadedLength()) / static_cast<double>(totalLength));
}

float PackageGroup::Progress() const {
    Lock l(locker);
    return static_cast<float>(DownloadedLength()) / static_cast<float>(TotalLength());
}

// After a start the two lists decide, with no question to the manager. Before it, nothing has been
// sorted yet and empty lists would prove nothing, so the counts are compared.
bool PackageGroup::IsCurrentComplete() const {
    Lock l(locker);
    if (StartedOnce()) return waitDownloadList.empty() && downloadingMap.empty();
    return CurrentGroupDownloadedCount() == CurrentGroupTotalCount();
}

bool PackageGroup::IsComplete() const {
    Lock l(locker);
    // One unfinished child is enough to settle the answer, so a group cannot complete before its
    // children.
    for (const auto& child : childList)
        if (!child->IsComplete()) return false;
    return IsCurrentComplete();
}

// Reports once, when the last package has been answered. For sizes 10, 20 and 30 with the first
// and third downloaded, the callback gets 2, 3, 40 and 60.
void PackageGroup::GetCurrentProgressAsync(const ProgressCallback& progressCallback) {
    if (!progressCallback) return;
    std::vector<std::shared_ptr<PackageInfo>> packages;
    {
        Lock l(locker);
        packages = downloadInfoList;
    }
    // With no packages no answer would ever arrive, so the callback is called here.
    if (packages.empty()) {
        progressCallback(0, 0, 0, 0);
        return;
    }
    struct Figures {
        int32_t downloadedCount = 0, totalCount = 0, answers = 0;
        int64_t downloadedLength = 0, totalLength = 0;
    };
    auto figures = std::make_shared<Figures>();
    // Both totals are set before the first question, because an answer may come back during the
    // call. The counters have no lock, so answers must arrive one at a time.
    figures->totalCount = static_cast<int32_t>(packages.size());
    for (const auto& package : packages) figures->totalLength += package->Size;
    for (const auto& package : packages) {
        packageManager->IsDownloadedAsync(package, [figures, package, progressCallback](bool downloaded) {
            if (downloaded) {
                ++figures->downloadedCount;
                figures->downloadedLength += package->Size;
            }
            if (++figures->answers == figures->totalCount)
                progressCallback(figures->downloadedCount, figures->totalCount, figures->downloadedLength,
                                 figures->totalLength);
        });
    }
}

void PackageGroup::GetProgressAsync(const ProgressCallback& progressCallback) {
    if (!progressCallback) return;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    {
        Lock l(locker);
        kids = childList;
    }
    struct Sums {
        int32_t downloadedCount = 0, totalCount = 0;
        int64_t downloadedLength = 0, totalLength = 0;
        size_t answers = 0, expected = 0;
    };
    auto sums = std::make_shared<Sums>();
    // One answer per child, each covering its whole subtree, plus one for this group's own
    // packages.
    sums->expected = kids.size() + 1;
    auto add = [sums, progressCallback](int32_t dc, int32_t tc, int64_t dl, int64_t tl) {
        sums->downloadedCount += dc;
        sums->totalCount += tc;
        sums->downloadedLength += dl;
        sums->totalLength += tl;
        if (++sums->answers == sums->expected)
            progressCallback(sums->downloadedCount, sums->totalCount, sums->downloadedLength, sums->totalLength);
    };
    GetCurrentProgressAsync(add);
    for (const auto& child : kids) child->GetProgressAsync(add);
}

void PackageGroup::IsCurrentCompleteAsync(const CheckCallback& checkCallback) {
    if (!checkCallback) return;
    bool started, own;
    {
        Lock l(locker);
        started = StartedOnce();
        own = waitDownloadList.empty() && downloadingMap.empty();
    }
    if (started) {
        checkCallback(own);
        return;
    }
    // An empty group compares 0 with 0 and counts as complete.
    GetCurrentProgressAsync([checkCallback](int32_t dc, int32_t tc, int64_t, int64_t) { checkCallback(dc == tc); });
}

void PackageGroup::IsCompleteAsync(const CheckCallback& checkCallback) {
    if (!checkCallback) return;
    std::vector<std::shared_ptr<PackageGroup>> kids;
    bool started;
    {
        Lock l(locker);
        kids = childList;
        started = StartedOnce();
    }
    if (!started) {
        // Before a start the counts of the whole tree are compared, so the children need no
        // separate questions.
        GetProgressAsync([checkCallback](int32_t dc, int32_t tc, int64_t, int64_t) { checkCallback(dc == tc); });
        return;
    }
    auto self = shared_from_this();
    // Evaluated when the last child answers and not at the call, so it reflects the lists as they
    // are then.
    auto ownPart = [self] {
        Lock l(self->locker);
        return self->waitDownloadList.empty() && self->downloadingMap.empty();
    };
    // Without children no answer would trigger the callback below.
    if (kids.empty()) {
        checkCallback(ownPart());
        return;
    }
    struct Answers {
        size_t count = 0;
        bool all = true;
    };
    auto answers = std::make_shared<Answers>();
    const size_t expected = kids.size();
    for (const auto& child : kids) {
        child->IsCompleteAsync([answers, expected, ownPart, checkCallback](bool complete) {
            // A false is remembered but does not end the wait, so the callback runs once, after
            // the last child.
            answers->all = answers->all && complete;
            if (++answers->count == expected) checkCallback(answers->all && ownPart());
        });
    }
}

// In list order, so the last path is the next to start.
std::vector<std::string> PackageGroup::WaitingPaths() const {
    Lock l(locker);
    std::vector<std::string> out;
    for (const auto& package : waitDownloadList) out.push_back(package->Path);
    return out;
}

// After a stop this still names the requests left in the map until the next start.
std::vector<std::string> PackageGroup::RunningPaths() const {
    Lock l(locker);
    std::vector<std::string> out;
    for (const auto& [path, request] : downloadingMap) out.push_back(path);
    return out;
}

}  // namespace Remotepackage
