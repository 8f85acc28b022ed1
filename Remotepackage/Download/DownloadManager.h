#pragma once
// The process-wide registry of transport downloads: ids, a waiting, a running and a paused list,
// up to ConccurrentCount (15) started from the waiting list, one tick per frame for every running
// download, the global speed limiter, the overall speed once a second, and a queue that carries
// work from transfer threads to the main thread.
//
// Set up on its first use, which has to happen on the main thread: it records that thread and
// makes the hidden scene object "DownloadManager" (kept across scene changes) whose Updater ticks
// it each frame with the unscaled frame time and stops everything when destroyed. Every call but
// MainThreadInvoke, MainThreadDelayInvoke and OnReceiveData is for the main thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Scene/Behaviour.h"
#include "Remotepackage/Download/DownloadHandler.h"
#include "Remotepackage/Download/SpeedLimiter.h"

namespace Remotepackage {

class DownloadManager {
public:
    // The component of the registry's scene object.
    class Updater : public Platform::Behaviour {
    public:
        void Update() override;
        void OnDestroy() override;
    };

    // A new id and a place at the end of the waiting list; nothing is started. No handler:
    // ArgumentNullException "handler"; a handler that has an id: ArgumentNullException
    // "DownloadHandler.Id是:{0},可能已经在下载中了".
    static int32_t Add(const std::shared_ptr<DownloadHandler>& handler);
    // From the handler's own Start: its limiter set, an id when it has none, taken off the
    // waiting list, then called back (Start again when running, Resume when paused, else appended
    // to the running list and Start). Another handler under its id: "相同Id的任务已经存在".
    static int32_t Start(const std::shared_ptr<DownloadHandler>& handler);
    // Off the running or the paused list, then the handler's Stop. Unknown ids: nothing.
    static void Stop(int32_t id);
    // From the running list to the paused list, then the handler's Pause.
    static void Pause(int32_t id);
    // From the paused list to the end of the running list, then the handler's Resume.
    static void Resume(int32_t id);
    // A waiting handler leaves the waiting list; any other id is stopped.
    static void Remove(int32_t id);
    // The waiting, then the running, then the paused handlers.
    static std::shared_ptr<DownloadHandler> Get(int32_t id);
    static bool TryGetDownloadingHandler(int32_t id, std::shared_ptr<DownloadHandler>& handler);

    // The per-frame step: the limiter, every running handler, at most one waiting handler
    // started, the speed window (frame time from the engine's clock), the main-thread queue.
    static void Tick(float deltaTime);
    // Every running and paused handler is stopped for good (running ones report nothing), every
    // list emptied, then Tick(0).
    static void StopAll();

    // On the main thread at once (an escaping error is logged), else queued for the next Tick.
    static void MainThreadInvoke(std::function<void()> action);
    // Always queued for the next Tick.
    static void MainThreadDelayInvoke(std::function<void()> action);
    // Any thread: bytes received, for the speed window.
    static void OnReceiveData(int64_t length);

    // The global limiter of downloads without one of their own; unlimited unless set.
    static std::shared_ptr<SpeedLimiter> SpeedLimit();
    static uint32_t ConccurrentCount();
    static void ConccurrentCount(uint32_t count);
    // Told the bytes of each 1 s speed window (not divided by its exact length). Main thread.
    static inline std::function<void(int64_t bytes)> OnSpeedChanged;

    // Tests: forgets every download and drops the scene object, then sets up again on the
    // calling (main) thread. No transfer may be running.
    static void ResetStatics();

    struct State;

private:
    static State& Instance();
};

ORVANE_REFLECT(DownloadManager::Updater) { b.template Base<Platform::Behaviour>(); }

}  // namespace Remotepackage
