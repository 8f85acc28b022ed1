#pragma once
// Decides which queue a package handler belongs in and how the queues pause one another. The debug
// report names a policy by its type description: describe a policy of your own with ORVANE_REFLECT
// and register it (ORVANE_REGISTER).
#include <memory>

#include "Platform/Reflect/Reflect.h"

namespace Remotepackage {

class DebugInfoCollector;
class DownloadQueue;
class DownloadQueueManager;
class PackageDownloadHandler;
class PackageHost;

class DownloadPolicy {
public:
    virtual ~DownloadPolicy() = default;

    // Five handlers at once in every queue.
    virtual void Initialize();
    virtual void Release() {}
    // Among the requests in the handler's ExpectState: the load queue if one wants it, else the
    // normal queue if one wants it, else the silent queue; no requests: none.
    virtual std::shared_ptr<DownloadQueue> GetCurrentDownloadQueue(const PackageDownloadHandler& handler);
    // Every queue state change, before the queue's own event.
    virtual void OnQueueStateChanged(DownloadQueue& downloadQueue) = 0;
    virtual void WriteDebugInfo(DebugInfoCollector&) {}
    virtual void Tick(float) {}

    // The queue manager's limiter total; 0 or less: unlimited.
    int32_t Speed() const;
    void Speed(int32_t value);

    DownloadQueueManager* queueManager = nullptr;
    PackageHost* packageManager = nullptr;
    std::shared_ptr<DownloadQueue> LoadQueue;
    std::shared_ptr<DownloadQueue> NormalQueue;
    std::shared_ptr<DownloadQueue> SilentQueue;
};

// A busy load queue pauses the other two; a busy normal queue pauses the silent one.
class DefaultDownloadPolicy : public DownloadPolicy {
public:
    // Three handlers at once in every queue.
    void Initialize() override;
    void OnQueueStateChanged(DownloadQueue& downloadQueue) override;
};

ORVANE_REFLECT(DownloadPolicy) {}
ORVANE_REFLECT(DefaultDownloadPolicy) { b.template Base<DownloadPolicy>(); }

}  // namespace Remotepackage
