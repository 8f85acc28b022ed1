/*
 * Gathers the downloads of several packages into one progress, speed and completion report. Add
 * subscribes this object to a proxy; the handler callbacks then update the running handlers and
 * counters, and Tick turns those into subscriber calls. proxyLock guards the watched proxies,
 * downloadingLock the running handlers and finished lengths, and neither is held while receivers
 * are added or removed or subscribers run.
 */
#include "Remotepackage/Download/BatchDownloadPackageListener.h"

#include <algorithm>

#include "Platform/Time/Time.h"
#include "Remotepackage/Base/Guarded.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"

namespace Remotepackage {

BatchDownloadPackageListener::BatchDownloadPackageListener(std::string listenerName, PackageHost* host)
    : name(std::move(listenerName)), packageManager(host) {}

PackageHost* BatchDownloadPackageListener::Host() const {
    return packageManager ? packageManager : PackageHost::Instance();
}

void BatchDownloadPackageListener::Start() {
    isStoped = false;
    // shared_from_this needs a shared pointer that already owns this object, so Start cannot run
    // from the constructor.
    if (PackageHost* host = Host()) host->AddTick(shared_from_this());
}

void BatchDownloadPackageListener::Stop() { isStoped = true; }

void BatchDownloadPackageListener::Add(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) {
    if (!proxy || !proxy->Package()) return;
    {
        std::lock_guard<std::mutex> l(proxyLock);
        // A path already present is refused, so a package added twice is counted once.
        if (!proxyDict.emplace(proxy->Package()->Path, proxy).second) return;
    }
    totalCount.fetch_add(1);
    totalDonwloadLength.fetch_add(proxy->Package()->Size);
    progresschanged = true;
    // Subscribing comes last, so the totals already include the package when its first callback
    // arrives.
    proxy->AddReceiver(shared_from_this());
}

void BatchDownloadPackageListener::Clear() {
    std::map<std::string, std::shared_ptr<PackageDownloadHandlerProxy>> watched;
    {
        std::lock_guard<std::mutex> l(proxyLock);
        // The swap empties the map under the lock and leaves the proxies to be called after its
        // release.
        watched.swap(proxyDict);
    }
    for (const auto& [path, proxy] : watched) proxy->RemoveReceiver(shared_from_this());
    {
        std::lock_guard<std::mutex> l(downloadingLock);
        finished.clear();
    }
    totalDonwloadLength = 0;
    totalCount = 0;
    progresschanged = false;
    timeCache = 0;
    downloadedLengthCache = 0;
}

int64_t BatchDownloadPackageListener::DownloadedLength() const {
    std::lock_guard<std::mutex> l(downloadingLock);
    int64_t sum = 0;
    // Running handlers at 30 and 20 bytes plus a finished package of 100 give 150.
    for (const auto& handler : downloading) sum += handler->DownloadedLength();
    for (const auto& [path, length] : finished) sum += length;
    return sum;
}

float BatchDownloadPackageListener::Progress() const {
    return static_cast<float>(DownloadedLength()) / static_cast<float>(totalDonwloadLength.load());
}

void BatchDownloadPackageListener::Tick() {
    // The exchange clears the flag before the calls, so a change made meanwhile is reported next
    // tick.
    if (progresschanged.exchange(false))
        for (const auto& subscriber : std::vector(OnProgressChanged)) subscriber();
    timeCache += static_cast<float>(Platform::Time::deltaTime());
    if (timeCache >= 1.0f) {
        // The remainder is dropped: with 0.4 s frames the third tick reports the bytes of 1.2 s.
        timeCache = 0;
        int64_t bytes = downloadedLengthCache.exchange(0);
        for (const auto& subscriber : std::vector(OnSpeedChanged)) subscriber(bytes);
    }
}

void BatchDownloadPackageListener::OnStart(PackageDownloadHandler& handler) {
    std::lock_guard<std::mutex> l(downloadingLock);
    downloading.push_back(handler.shared_from_this());
}

void BatchDownloadPackageListener::OnStop(PackageDownloadHandler& handler) {
    std::lock_guard<std::mutex> l(downloadingLock);
    auto it = std::find_if(downloading.begin(), downloading.end(), [&](const auto& h) { return h.get() == &handler; });
    if (it != downloading.end()) downloading.erase(it);
}

void BatchDownloadPackageListener::OnSuccess(PackageDownloadHandler& handler) {
    std::shared_ptr<PackageDownloadHandlerProxy> proxy;
    std::string path = handler.Package() ? handler.Package()->Path : std::string();
    {
        std::lock_guard<std::mutex> l(proxyLock);
        auto it = proxyDict.find(path);
        if (it != proxyDict.end()) proxy = it->second;
    }
    if (proxy) proxy->RemoveReceiver(shared_from_this());
    {
        // The package's final length stays here; the handler goes back to the pool.
        std::lock_guard<std::mutex> l(downloadingLock);
        // Storing the length and dropping the handler under one lock keeps DownloadedLength from
        // counting the package twice or missing it.
        finished[path] = handler.DownloadedLength();
        auto it = std::find_if(downloading.begin(), downloading.end(), [&](const auto& h) { return h.get() == &handler; });
        if (it != downloading.end()) downloading.erase(it);
    }
    // fetch_add returns the old value, so callbacks finishing together get different counts.
    int32_t count = downloadedCount.fetch_add(1) + 1;
    if (count == totalCount.load() && autoCompleted && isStoped) OnAllDownloadedSuccessed();
}

void BatchDownloadPackageListener::OnReceiveData(PackageDownloadHandler&, uint64_t length) {
    progresschanged = true;
    downloadedLengthCache.fetch_add(static_cast<int64_t>(length));
}

void BatchDownloadPackageListener::OnAllDownloadedSuccessed() {
    if (PackageHost* host = Host()) host->RemoveTick(shared_from_this());
    // The lists are copied, so a subscriber may change them during the loop.
    for (const auto& subscriber : std::vector(OnProgressChanged)) Guarded(subscriber);
    for (const auto& subscriber : std::vector(OnCompleted)) Guarded(subscriber);
}

}  // namespace Remotepackage
