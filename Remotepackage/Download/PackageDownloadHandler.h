#pragma once
// Fetches one package for every request that wants it. Its queue starts it; the first start
// builds the transfer (saver and downloader from the package manager's settings), later starts
// resume or restart that transfer. After a successful transfer the package check runs on a pool
// thread when needed, fetching again while attempts are left. The end is always reported from the
// package manager's main-thread queue: the handler leaves its queue, the package is flagged, and
// the requests hear success or failure, then stop. A package already on disk completes at once.
//
// Start, Stop, Pause, Resume and the reported end run on the main thread; progress events and
// their copies of Progress and DownloadedLength may come on a transfer thread. Pooled by the
// queue manager; made with std::make_shared.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Reflect.h"
#include "Remotepackage/Base/SafeOperateList.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/DownloadHandler.h"
#include "Remotepackage/Download/DownloadState.h"
#include "Remotepackage/Download/IDownloadHandlerReceiver.h"

namespace Remotepackage {

class DebugInfoCollector;
class DownloadQueue;
class PackageDownloadHandlerProxy;
class PackageHost;
class PackageInfo;

class PackageDownloadHandler : public IDownloadHandlerReceiver,
                               public ISimpleObjectPoolItem,
                               public std::enable_shared_from_this<PackageDownloadHandler> {
public:
    using Proxy = std::shared_ptr<PackageDownloadHandlerProxy>;

    explicit PackageDownloadHandler(PackageHost* packageManager);

    // Whether the application runs as a browser build; decided once from the platform.
    static bool isWebGL();
    // Tests: decide again at the next use.
    static void ResetIsWebGL();

    const std::shared_ptr<PackageInfo>& Package() const { return package; }
    // Also the package's Id and request URL; null clears them.
    void Package(const std::shared_ptr<PackageInfo>& value);
    int ProxyCount() const { return proxys.Count(); }
    std::vector<Proxy> Proxys() const;
    // The largest state among the requests; Stoped without any.
    DownloadState ExpectState() const;
    // A request is added once.
    void AddProxy(const Proxy& proxy);
    void RemoveProxy(const Proxy& proxy);

    const std::shared_ptr<SpeedLimiter>& SpeedLimit() const { return speedLimt; }
    // Handed to the transfer as well once it exists.
    void SpeedLimit(const std::shared_ptr<SpeedLimiter>& limiter);

    int32_t Id() const { return id; }
    const std::string& Url() const { return url; }
    float Progress() const { return progress.load(std::memory_order_relaxed); }
    int64_t DownloadedLength() const { return downloadedLength.load(std::memory_order_relaxed); }
    // The transfer; none before the first Start.
    const std::shared_ptr<DownloadHandler>& Transfer() const { return downloadHandler; }

    void Start();
    // Leaves the transfer (its end is not reported) and stops it; without one, leaves the queue.
    void Stop();
    void Pause();
    void Resume();

    // "null" without a transfer; else the marks and the transfer's own line.
    void WriteDebugInfo(DebugInfoCollector& collector);

    void OnSpwaned() override;
    void OnRecycled() override;

    // IDownloadHandlerReceiver: the transfer's events.
    void OnStart(DownloadHandler& handler) override;
    void OnStop(DownloadHandler& handler) override;
    void OnPause(DownloadHandler& handler) override;
    void OnResume(DownloadHandler& handler) override;
    void OnFailed(DownloadHandler& handler, int32_t errorCode, const std::string& message) override;
    void OnSuccess(DownloadHandler& handler) override;
    void OnProgressChanged(DownloadHandler& handler) override;
    void OnReceiveData(DownloadHandler& handler, uint64_t length) override;

    // Kept by the queues: the queue holding the handler (waiting or started), or null.
    DownloadQueue* currentDownloadQueue = nullptr;
    // Set whenever a queue or a request pauses the transfer; cleared only by recycling.
    bool IsPuased = false;
    // From the transfer's end until that end has been reported.
    std::atomic<bool> isStopping{false};

private:
    void BuildTransfer();
    void SimulatedCompletion();
    // Pool thread: the package check, and a fresh transfer while attempts are left.
    void CheckPackage(std::shared_ptr<DownloadHandler> transfer);
    // Always through the package manager's queue, even on the main thread.
    void HandleEndInvoke(std::shared_ptr<DownloadHandler> transfer, bool isSeparatOK, int32_t errorCode,
                         std::string errorMessage);
    void CopyProgress(const DownloadHandler& transfer);
    void LeaveQueue();
    // Every request over a snapshot; a request's error is logged and the others are still called.
    template <typename Event>
    void NotifyAll(const Event& event);
    void NotifySuccess();
    void NotifyStop();

    PackageHost* packageManager;
    SafeOperateList<Proxy> proxys;
    std::shared_ptr<DownloadHandler> downloadHandler;
    std::atomic<int32_t> retryTimes{4};
    std::shared_ptr<PackageInfo> package;
    int32_t id = 0;
    std::string url;
    std::atomic<float> progress{0};
    std::atomic<int64_t> downloadedLength{0};
    std::shared_ptr<SpeedLimiter> speedLimt;
};

ORVANE_REFLECT(PackageDownloadHandler) {}

}  // namespace Remotepackage
