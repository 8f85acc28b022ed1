#pragma once
// The three queues of package downloads, the one handler of each package being fetched (from a
// pool), the policy, and the manager-level speed limiter above the queues' limiters. The package
// manager makes it, forwards to it the requests' operations and ticks it at the end of each
// frame. Main thread only: the operations a request reaches refuse other threads (StopRequest
// excepted).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Remotepackage/Base/SafeOperateDict.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Download/SpeedLimiter.h"
#include "Remotepackage/Queue/DownloadPolicy.h"
#include "Remotepackage/Queue/DownloadQueue.h"

namespace Remotepackage {

class DebugInfoCollector;
class PackageHost;
class PackageInfo;

class DownloadQueueManager {
public:
    using Handler = std::shared_ptr<PackageDownloadHandler>;
    using Proxy = std::shared_ptr<PackageDownloadHandlerProxy>;

    DownloadQueueManager();
    DownloadQueueManager(const DownloadQueueManager&) = delete;
    DownloadQueueManager& operator=(const DownloadQueueManager&) = delete;

    // Set by the package manager after construction, before Initialize.
    PackageHost* packageManager = nullptr;
    // Given before Initialize, else a DefaultDownloadPolicy.
    std::shared_ptr<DownloadPolicy> Policy;

    // The policy, then the load, normal and silent queues in this order, then Policy->Initialize().
    void Initialize();
    void Release();
    std::shared_ptr<DownloadQueue> CreateDownloadQueue();
    bool DeleteDownloadQueue(uint32_t id);
    std::shared_ptr<DownloadQueue> GetDownloadQueue(uint32_t id) const;
    // Every queue, in creation order.
    std::vector<std::shared_ptr<DownloadQueue>> Queues() const;

    // The manager limiter's total; 0 or less: unlimited.
    int32_t Speed() const { return speedLimiter->Speed(); }
    void Speed(int32_t value) { speedLimiter->Speed(value); }
    const std::shared_ptr<Remotepackage::SpeedLimiter>& SpeedLimiter() const { return speedLimiter; }

    void StartRequest(const Proxy& proxy);
    void PauseRequest(const Proxy& proxy);
    void ResumeRequest(const Proxy& proxy);
    // Any thread.
    void StopRequest(const Proxy& proxy);
    void ChangeResquest(const Proxy& proxy);

    // The package's handler; none and createNew: one from the pool, registered. A null package
    // with createNew: ArgumentException "通过不存在的 PackageInfo 获取下载信息".
    Handler GeOrCreateDownloadHandler(const std::shared_ptr<PackageInfo>& package, bool createNew);
    std::shared_ptr<DownloadQueue> GetCurrentDownloadQueue(const PackageDownloadHandler& handler);
    void OnQueueStateChanged(DownloadQueue& downloadQueue);
    void ChangeDownloadHandler(const Handler& handler);
    // Out of the handler map, back to the pool at the next tick.
    void OnDownloadCompleted(const Handler& handler);
    // Every queue's started handlers stopped, every list and the handler map emptied.
    void StopAll();
    void Tick(float deltaTime);
    void WriteDebugInfo(DebugInfoCollector& collector);

    // Handlers in the pool now.
    std::size_t PooledHandlerCount() const { return packageDownloadHandlerPool->IdleCount(); }
    int RegisteredHandlerCount() const { return packageDownloadHandlers.Count(); }

private:
    // Off the main thread: the package manager's error.
    void Guard();
    // A request without a queue of its own gets the normal queue.
    void DefaultQueue(const Proxy& proxy);

    std::unique_ptr<SimpleObjectPool<PackageDownloadHandler>> packageDownloadHandlerPool;
    SafeOperateDict<std::shared_ptr<PackageInfo>, Handler> packageDownloadHandlers;
    std::mutex recycleLock;
    std::vector<Handler> recycleOnTick;
    // By ID, which grows with each queue made: creation order.
    std::map<uint32_t, std::shared_ptr<DownloadQueue>> downloadQueues;
    std::shared_ptr<Remotepackage::SpeedLimiter> speedLimiter;
};

}  // namespace Remotepackage
