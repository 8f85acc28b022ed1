#pragma once
// Watches a set of download requests for a loading screen: how much of the set has arrived, the
// bytes of each second of frame time, and the completion of the whole set once it was closed.
// Registered for the package manager's per-frame ticks from Start until it completes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Remotepackage/Base/ITick.h"
#include "Remotepackage/Download/IPackageDownloadReceiver.h"

namespace Remotepackage {

class PackageDownloadHandler;
class PackageDownloadHandlerProxy;
class PackageHost;

namespace detail {
// The listener ignores progress events; declared here because the listener's own event of that
// name hides the receiver operation.
class ProgressIgnoringReceiver : public IPackageDownloadReceiver {
public:
};
}  // namespace detail

class BatchDownloadPackageListener : public detail::ProgressIgnoringReceiver,
                                     public ITick,
                                     public std::enable_shared_from_this<BatchDownloadPackageListener> {
public:
    // `packageManager` null: the process-wide host. Made with std::make_shared.
    explicit BatchDownloadPackageListener(std::string name, PackageHost* packageManager = nullptr);

    // Opens the set and registers for the ticks.
    void Start();
    // Closes the set; the listener keeps ticking until it completes.
    void Stop();
    // One request per package path.
    void Add(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy);
    // Forgets the watched requests and the counts of the set.
    void Clear();

    const std::string& Name() const { return name; }
    int32_t TotalCount() const { return totalCount.load(); }
    int32_t DownloadedCount() const { return downloadedCount.load(); }
    int64_t TotalDonwloadLength() const { return totalDonwloadLength.load(); }
    // Bytes of the running handlers and of the packages that arrived.
    int64_t DownloadedLength() const;
    // DownloadedLength / TotalDonwloadLength in single precision.
    float Progress() const;

    // Once a second of frame time: the bytes of that window.
    std::vector<std::function<void(int64_t)>> OnSpeedChanged;
    // After a change of the set or of the bytes, at most once a frame.
    std::vector<std::function<void()>> OnProgressChanged;
    // Every watched package arrived after the set was closed (autoCompleted only).
    std::vector<std::function<void()>> OnCompleted;
    // Whether the completion may fire; off for a permanent listener.
    bool autoCompleted = false;

    void Tick() override;

    void OnStart(PackageDownloadHandler& handler) override;
    void OnStop(PackageDownloadHandler& handler) override;
    void OnPause(PackageDownloadHandler&) override {}
    void OnResume(PackageDownloadHandler&) override {}
    void OnFailed(PackageDownloadHandler&, int32_t, const std::string&) override {}
    void OnSuccess(PackageDownloadHandler& handler) override;
    void OnReceiveData(PackageDownloadHandler& handler, uint64_t length) override;

private:
    void OnAllDownloadedSuccessed();
    PackageHost* Host() const;

    std::string name;
    PackageHost* packageManager;
    std::mutex proxyLock;
    std::map<std::string, std::shared_ptr<PackageDownloadHandlerProxy>> proxyDict;
    mutable std::mutex downloadingLock;
    std::vector<std::shared_ptr<PackageDownloadHandler>> downloading;
    // Final lengths of the packages that arrived, by path: a handler goes back to the pool and
    // may fetch another package, so it is not kept.
    std::map<std::string, int64_t> finished;
    std::atomic<bool> progresschanged{false};
    float timeCache = 0;
    std::atomic<int64_t> downloadedLengthCache{0};
    std::atomic<bool> isStoped{false};
    std::atomic<int32_t> downloadedCount{0};
    std::atomic<int64_t> totalDonwloadLength{0};
    std::atomic<int32_t> totalCount{0};
};

}  // namespace Remotepackage
