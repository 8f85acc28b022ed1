#pragma once
// One priority queue of package handlers: a waiting list in arrival order and a set of started
// handlers of at most ParallelCount, its own speed limiter under the queue manager's, and a state
// the policy watches to let the queues pause one another. Main thread only; the calls between
// queues and the policy are re-entrant.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Reflect/Reflect.h"

namespace Remotepackage {

class DebugInfoCollector;
class DownloadQueueManager;
class PackageDownloadHandler;
class PackageHost;
class SpeedLimiter;

class DownloadQueue {
public:
    enum class QueueState { Idle = 0, Paused = 1, Downloading = 2 };
    using Handler = std::shared_ptr<PackageDownloadHandler>;

    // Takes the next ID.
    DownloadQueue();
    // The next ID is 0 again.
    static void ResetStaticID() { staticID = 0; }

    uint32_t ID() const { return id; }
    QueueState State() const { return state; }
    // A new value: stored, the policy reacts, then OnStateChanged gets the state as it stands then.
    void State(QueueState value);
    // Subscribers; an error thrown by one is logged.
    std::vector<std::function<void(QueueState)>> OnStateChanged;
    uint32_t ParallelCount = 5;

    // The limiter's total speed; 0 or less: unlimited.
    int32_t Speed() const;
    void Speed(int32_t value);
    const std::shared_ptr<Remotepackage::SpeedLimiter>& SpeedLimiter() const { return speedLimiter; }
    // Also handed to every started handler.
    void SpeedLimiter(const std::shared_ptr<Remotepackage::SpeedLimiter>& limiter);

    void StartRequest(const Handler& handler);
    void AddToQueue(const Handler& handler);
    void RemoveFromQueue(const Handler& handler);
    void DispatchDownloadTask();
    // The handler's work has ended (or a handler without a transfer stopped). Main thread.
    void OnDownloadCompleted(const Handler& handler);
    void PauseRequest(const Handler& handler);
    void ResumeRequest(const Handler& handler);
    void ChangeResquest(const Handler& handler);
    void StopRequest(const Handler& handler);
    void Pause();
    void Resume();
    void StopAll();

    void Initialize() {}
    void Release() {}
    void Tick(float) { DispatchDownloadTask(); }
    void WriteDebugInfo(DebugInfoCollector& collector);

    // Waiting, oldest first, and started, in the order they started.
    const std::vector<Handler>& Waiting() const { return downloadHandlerMap; }
    const std::vector<Handler>& Started() const { return downloadingHandlerMap; }

private:
    friend class DownloadQueueManager;
    bool IsWaiting(const PackageDownloadHandler* handler) const;
    bool IsStarted(const PackageDownloadHandler* handler) const;
    // Downloading exactly while a handler is started, else Idle; a paused queue stays paused.
    void RecomputeState();
    // Unless stopping: IsPuased and the transfer paused.
    static void PauseHandler(PackageDownloadHandler& handler);

    static inline std::atomic<uint32_t> staticID{0};
    uint32_t id;
    std::vector<Handler> downloadHandlerMap;
    std::vector<Handler> downloadingHandlerMap;
    DownloadQueueManager* queueManager = nullptr;
    PackageHost* packageManager = nullptr;
    std::shared_ptr<Remotepackage::SpeedLimiter> speedLimiter;
    QueueState state = QueueState::Idle;
};

const char* ToString(DownloadQueue::QueueState state);

ORVANE_REFLECT(DownloadQueue) {}

}  // namespace Remotepackage
