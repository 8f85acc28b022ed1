/*
 * Turns an operation on a request into one on the handler its package shares: find or take the
 * handler, let the policy choose the queue by the handler's requests, then let that queue act. The
 * queues call back with state changes, which go on to the policy, and with completions, which
 * unregister the handler. A completed handler returns to the pool only at the end of Tick, once
 * the queue calls made there have returned.
 */
#include "Remotepackage/Queue/DownloadQueueManager.h"

#include <algorithm>
#include <typeindex>

#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"

namespace Remotepackage {

DownloadQueueManager::DownloadQueueManager() : speedLimiter(std::make_shared<Remotepackage::SpeedLimiter>()) {
    // The factory reads packageManager each time it makes a handler, so those made after the host
    // is set receive it. It captures this object, which therefore must stay at its address.
    packageDownloadHandlerPool = std::make_unique<SimpleObjectPool<PackageDownloadHandler>>(5, [this] {
        // Made before the host is set: such handlers find the process-wide host when used.
        return std::make_shared<PackageDownloadHandler>(packageManager);
    });
}

void DownloadQueueManager::Initialize() {
    if (!Policy) Policy = std::make_shared<DefaultDownloadPolicy>();
    Policy->queueManager = this;
    Policy->packageManager = packageManager;
    // The order sets the IDs and with them the order of every walk over the queues: from a counter
    // at 0, load is 0, normal 1 and silent 2, so Tick dispatches the load queue first.
    Policy->LoadQueue = CreateDownloadQueue();
    Policy->NormalQueue = CreateDownloadQueue();
    Policy->SilentQueue = CreateDownloadQueue();
    // Last, because the policy sets up the three queues made above.
    Policy->Initialize();
}

void DownloadQueueManager::Release() {
    if (Policy) Policy->Release();
}

std::shared_ptr<DownloadQueue> DownloadQueueManager::CreateDownloadQueue() {
    auto queue = std::make_shared<DownloadQueue>();
    auto limiter = std::make_shared<Remotepackage::SpeedLimiter>();
    // Puts the queue's limiter beneath the manager's, so the manager's total applies across the
    // queues.
    limiter->SpeedLimit(speedLimiter);
    queue->speedLimiter = limiter;
    queue->queueManager = this;
    queue->packageManager = packageManager;
    downloadQueues[queue->ID()] = queue;
    return queue;
}

// Drops only the map's reference. A queue the policy also holds lives on, but Tick and StopAll
// walk the map and no longer reach it.
bool DownloadQueueManager::DeleteDownloadQueue(uint32_t id) { return downloadQueues.erase(id) > 0; }

std::shared_ptr<DownloadQueue> DownloadQueueManager::GetDownloadQueue(uint32_t id) const {
    auto it = downloadQueues.find(id);
    return it == downloadQueues.end() ? nullptr : it->second;
}

// Returns a copy, so queues may be made or deleted while a caller walks the result.
std::vector<std::shared_ptr<DownloadQueue>> DownloadQueueManager::Queues() const {
    std::vector<std::shared_ptr<DownloadQueue>> out;
    for (const auto& [id, queue] : downloadQueues) out.push_back(queue);
    return out;
}

void DownloadQueueManager::Guard() {
    if (packageManager) packageManager->MainThreadGuard();
}

void DownloadQueueManager::DefaultQueue(const Proxy& proxy) {
    // Set without a change request: the caller places the handler right after.
    if (!proxy->expectQueue && Policy) proxy->expectQueue = Policy->NormalQueue;
}

void DownloadQueueManager::StartRequest(const Proxy& proxy) {
    Guard();
    DefaultQueue(proxy);
    Handler handler = GeOrCreateDownloadHandler(proxy->Package(), true);
    // Added before the policy is asked, since a handler without requests gets no queue.
    handler->AddProxy(proxy);
    if (auto queue = GetCurrentDownloadQueue(*handler)) {
        queue->AddToQueue(handler);
        queue->DispatchDownloadTask();
    }
}

// Does nothing when the package has no handler: only StartRequest creates one.
void DownloadQueueManager::ToHandlerQueue(const Proxy& proxy, void (DownloadQueue::*operation)(const Handler&)) {
    Guard();
    DefaultQueue(proxy);
    Handler handler = GeOrCreateDownloadHandler(proxy->Package(), false);
    if (!handler) return;
    if (auto queue = GetCurrentDownloadQueue(*handler)) (queue.get()->*operation)(handler);
}

void DownloadQueueManager::PauseRequest(const Proxy& proxy) { ToHandlerQueue(proxy, &DownloadQueue::PauseRequest); }

void DownloadQueueManager::ResumeRequest(const Proxy& proxy) { ToHandlerQueue(proxy, &DownloadQueue::ResumeRequest); }

void DownloadQueueManager::StopRequest(const Proxy& proxy) {
    Handler handler = GeOrCreateDownloadHandler(proxy->Package(), false);
    if (!handler) return;
    // Other requests may share the handler. With two on one package, removing the first leaves a
    // count of 1 and the queue only re-evaluates; removing the second gives 0 and the handler is
    // stopped.
    handler->RemoveProxy(proxy);
    ChangeDownloadHandler(handler);
}

void DownloadQueueManager::ChangeResquest(const Proxy& proxy) {
    Guard();
    DefaultQueue(proxy);
    ChangeDownloadHandler(GeOrCreateDownloadHandler(proxy->Package(), false));
}

DownloadQueueManager::Handler DownloadQueueManager::GeOrCreateDownloadHandler(const std::shared_ptr<PackageInfo>& package,
                                                                              bool createNew) {
    if (!package) {
        if (createNew) throw ArgumentException("通过不存在的 PackageInfo 获取下载信息");
        return nullptr;
    }
    Handler handler;
    if (packageDownloadHandlers.TryGetValue(package, handler)) return handler;
    if (!createNew) return nullptr;
    handler = packageDownloadHandlerPool->Spwan();
    // Bound to its package before it is registered, so a lookup never returns an unbound handler.
    handler->Package(package);
    packageDownloadHandlers.Set(package, handler);
    return handler;
}

std::shared_ptr<DownloadQueue> DownloadQueueManager::GetCurrentDownloadQueue(const PackageDownloadHandler& handler) {
    return Policy ? Policy->GetCurrentDownloadQueue(handler) : nullptr;
}

void DownloadQueueManager::OnQueueStateChanged(DownloadQueue& downloadQueue) {
    if (Policy) Policy->OnQueueStateChanged(downloadQueue);
}

// With requests left, the policy's queue decides. Without any, the policy has no queue to offer,
// so the queue that lists the handler stops it; one in no queue, such as a paused one, is
// unregistered directly.
void DownloadQueueManager::ChangeDownloadHandler(const Handler& handler) {
    if (!handler) return;
    if (handler->ProxyCount() > 0) {
        if (auto queue = GetCurrentDownloadQueue(*handler)) queue->ChangeResquest(handler);
    } else if (handler->currentDownloadQueue) {
        handler->currentDownloadQueue->StopRequest(handler);
    } else {
        OnDownloadCompleted(handler);
    }
}

void DownloadQueueManager::OnDownloadCompleted(const Handler& handler) {
    if (handler->Package()) {
        Handler registered;
        // Compared with the registered handler, so a late completion of an old one does not
        // unregister its successor for the same package.
        if (packageDownloadHandlers.TryGetValue(handler->Package(), registered) && registered == handler)
            packageDownloadHandlers.Remove(handler->Package());
    }
    std::lock_guard<std::mutex> l(recycleLock);
    // Completed twice (an end and a stop): recycled once.
    if (std::find(recycleOnTick.begin(), recycleOnTick.end(), handler) == recycleOnTick.end())
        recycleOnTick.push_back(handler);
}

void DownloadQueueManager::StopAll() {
    // The queues go first, as their stops can still look handlers up in the map.
    for (const auto& queue : Queues()) queue->StopAll();
    packageDownloadHandlers.Clear();
}

void DownloadQueueManager::Tick(float deltaTime) {
    // The policy runs first, so queues it pauses or resumes are in that state when they dispatch
    // below.
    if (Policy) Policy->Tick(deltaTime);
    speedLimiter->Tick(deltaTime);
    for (const auto& queue : Queues()) queue->DispatchDownloadTask();
    std::vector<Handler> recycled;
    {
        std::lock_guard<std::mutex> l(recycleLock);
        // Swapped out, so the lock is not held while handlers are recycled.
        recycled.swap(recycleOnTick);
    }
    // Last completed first: A, B, C go back as C, B, A.
    for (auto it = recycled.rbegin(); it != recycled.rend(); ++it) packageDownloadHandlerPool->Recycle(*it);
}

void DownloadQueueManager::WriteDebugInfo(DebugInfoCollector& collector) {
    collector.Write(FormatText("QueueManager:speed:{0},QueueCount:{1}",
                               {std::to_string(Speed()), std::to_string(downloadQueues.size())}));
    collector.IncIndentLevel();
    if (Policy) {
        const DownloadPolicy& policy = *Policy;
        // Looks up the policy's actual class; one that is not registered is reported under the
        // base policy's name.
        const auto* type = Platform::Reflect::Registry::Instance().Find(std::type_index(typeid(policy)));
        collector.Write(type ? type->name : Platform::Reflect::RefOf<DownloadPolicy>().name);
        collector.IncIndentLevel();
        Policy->WriteDebugInfo(collector);
        collector.DecIndentLevel();
    }
    for (const auto& queue : Queues()) {
        collector.WriteLine(std::to_string(queue->ID()));
        collector.IncIndentLevel();
        queue->WriteDebugInfo(collector);
        collector.DecIndentLevel();
    }
    collector.DecIndentLevel();
}

}  // namespace Remotepackage
