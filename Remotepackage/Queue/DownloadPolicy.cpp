/*
 * Picks the queue for a download from the wishes of its proxies, and lets the default policy hold
 * back lower queues while a higher one is downloading. Load ranks above normal, and normal above
 * silent.
 */
#include "Remotepackage/Queue/DownloadPolicy.h"

#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Download/SpeedLimiter.h"
#include "Remotepackage/Queue/DownloadQueue.h"
#include "Remotepackage/Queue/DownloadQueueManager.h"

namespace Remotepackage {

namespace {
void SetParallel(DownloadPolicy& policy, uint32_t count) {
    for (auto* queue : {policy.LoadQueue.get(), policy.NormalQueue.get(), policy.SilentQueue.get()})
        if (queue) queue->ParallelCount = count;
}
}  // namespace

void DownloadPolicy::Initialize() { SetParallel(*this, 5); }

// Proxies whose state differs from the handler's expected state have no say. One asking for the
// load queue decides at once; a normal wish is only noted, since a later proxy may still ask for
// load. If no proxy matches, the silent queue is used.
std::shared_ptr<DownloadQueue> DownloadPolicy::GetCurrentDownloadQueue(const PackageDownloadHandler& handler) {
    std::vector<PackageDownloadHandler::Proxy> proxys = handler.Proxys();
    if (proxys.empty()) return nullptr;
    DownloadState expect = handler.ExpectState();
    bool normal = false;
    for (const auto& proxy : proxys) {
        if (!proxy || proxy->State() != expect) continue;
        if (proxy->ExpectQueue() == LoadQueue) return LoadQueue;
        if (proxy->ExpectQueue() == NormalQueue) normal = true;
    }
    return normal ? NormalQueue : SilentQueue;
}

// Without a manager the speed reads as unlimited and setting it does nothing.
int32_t DownloadPolicy::Speed() const { return queueManager ? queueManager->Speed() : SpeedLimiter::Unlimited; }

void DownloadPolicy::Speed(int32_t value) {
    if (queueManager) queueManager->Speed(value);
}

void DefaultDownloadPolicy::Initialize() { SetParallel(*this, 3); }

void DefaultDownloadPolicy::OnQueueStateChanged(DownloadQueue&) {
    if (LoadQueue->State() == DownloadQueue::QueueState::Downloading) {
        NormalQueue->Pause();
        SilentQueue->Pause();
        return;
    }
    // Resumed before its state is read, because that state decides whether the silent queue may
    // run.
    NormalQueue->Resume();
    if (NormalQueue->State() == DownloadQueue::QueueState::Downloading) SilentQueue->Pause();
    else SilentQueue->Resume();
}

ORVANE_REGISTER(DefaultDownloadPolicy);

}  // namespace Remotepackage
