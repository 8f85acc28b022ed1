/*
 * Moves package handlers from a waiting list into a limited set of started ones and derives the
 * queue's state from what is started. Placing and starting are separate steps: AddToQueue only
 * lists a handler, DispatchDownloadTask then fills the free slots. A handler's
 * currentDownloadQueue names the queue that lists it, and it has to change together with the
 * lists. State changes and handler calls can lead back into this queue before they return, so the
 * code rereads the state and walks copies of the lists.
 */
#include "Remotepackage/Queue/DownloadQueue.h"

#include <algorithm>

#include "Remotepackage/Base/Guarded.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/SpeedLimiter.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"
#include "Remotepackage/Queue/DownloadQueueManager.h"

namespace Remotepackage {

const char* ToString(DownloadQueue::QueueState state) {
    switch (state) {
        case DownloadQueue::QueueState::Idle: return "Idle";
        case DownloadQueue::QueueState::Paused: return "Paused";
        case DownloadQueue::QueueState::Downloading: return "Downloading";
    }
    return "?";
}

namespace {
template <typename List>
bool Holds(const List& list, const PackageDownloadHandler* handler) {
    return std::any_of(list.begin(), list.end(), [&](const auto& h) { return h.get() == handler; });
}
template <typename List>
void Drop(List& list, const PackageDownloadHandler* handler) {
    // Keeps the order of the rest; a handler that is not listed changes nothing.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& h) { return h.get() == handler; }), list.end());
}
}  // namespace

DownloadQueue::DownloadQueue() : id(staticID.fetch_add(1)) {}

void DownloadQueue::State(QueueState value) {
    if (state == value) return;
    state = value;
    if (queueManager) queueManager->OnQueueStateChanged(*this);
    // Read again because the policy may have changed it: if Downloading makes the policy pause
    // this queue, the subscribers get Paused here, not Downloading.
    QueueState now = state;
    // A copy, so a subscriber may add or remove subscribers while it is called.
    for (const auto& subscriber : std::vector(OnStateChanged))
        if (subscriber) Guarded([&] { subscriber(now); });
}

int32_t DownloadQueue::Speed() const { return speedLimiter ? speedLimiter->Speed() : SpeedLimiter::Unlimited; }

void DownloadQueue::Speed(int32_t value) {
    if (speedLimiter) speedLimiter->Speed(value);
}

void DownloadQueue::SpeedLimiter(const std::shared_ptr<Remotepackage::SpeedLimiter>& limiter) {
    speedLimiter = limiter;
    // Waiting handlers are skipped: they get the limiter when DispatchDownloadTask starts them.
    for (const auto& handler : downloadingHandlerMap) handler->SpeedLimit(limiter);
}

bool DownloadQueue::IsWaiting(const PackageDownloadHandler* handler) const { return Holds(downloadHandlerMap, handler); }
bool DownloadQueue::IsStarted(const PackageDownloadHandler* handler) const {
    return Holds(downloadingHandlerMap, handler);
}

void DownloadQueue::PauseHandler(PackageDownloadHandler& handler) {
    if (handler.isStopping) return;
    handler.IsPuased = true;
    if (handler.Transfer()) handler.Transfer()->Pause();
}

void DownloadQueue::RecomputeState() {
    if (state == QueueState::Paused) return;
    State(downloadingHandlerMap.empty() ? QueueState::Idle : QueueState::Downloading);
}

void DownloadQueue::StartRequest(const Handler& handler) {
    AddToQueue(handler);
    DispatchDownloadTask();
}

// A handler already here keeps its place, waiting or started. One from another queue gives up its
// slot there, is paused, and waits at the back of this list until a slot is free.
void DownloadQueue::AddToQueue(const Handler& handler) {
    if (handler->currentDownloadQueue == this) return;
    DownloadQueue* previous = handler->currentDownloadQueue;
    if (previous) {
        previous->RemoveFromQueue(handler);
        PauseHandler(*handler);
    }
    if (!IsWaiting(handler.get())) downloadHandlerMap.push_back(handler);
    // Set before the old queue recomputes its state: that can reach the policy, which must find
    // the handler already in its new place.
    handler->currentDownloadQueue = this;
    // The queue it left may have nothing started now.
    if (previous) previous->RecomputeState();
}

// The argument must not refer to an element of the two lists, since erasing shifts them while it
// is still in use.
void DownloadQueue::RemoveFromQueue(const Handler& handler) {
    Drop(downloadHandlerMap, handler.get());
    Drop(downloadingHandlerMap, handler.get());
    if (handler->currentDownloadQueue == this) handler->currentDownloadQueue = nullptr;
}

void DownloadQueue::DispatchDownloadTask() {
    if (state == QueueState::Paused || downloadHandlerMap.empty()) return;
    bool started = false;
    // All three conditions are tested again on each round, as a Start can complete a handler or
    // get this queue paused. With ParallelCount 3, one started and four waiting, two start and two
    // keep waiting.
    while (downloadingHandlerMap.size() < ParallelCount && !downloadHandlerMap.empty() &&
           state != QueueState::Paused) {
        Handler handler = downloadHandlerMap.front();
        downloadHandlerMap.erase(downloadHandlerMap.begin());
        // Listed as started before Start runs, so a completion inside Start finds it there and
        // removes it.
        downloadingHandlerMap.push_back(handler);
        handler->SpeedLimit(speedLimiter);
        handler->Start();
        started = true;
    }
    // A handler may have completed inside its Start: the state follows what is started now.
    if (started) RecomputeState();
}

void DownloadQueue::OnDownloadCompleted(const Handler& handler) {
    if (packageManager) packageManager->MainThreadGuard();
    RemoveFromQueue(handler);
    if (queueManager) queueManager->OnDownloadCompleted(handler);
    // While others run, the freed slot is filled at once. After the last one the queue reports
    // Idle even if handlers wait; they start at the next dispatch.
    if (!downloadingHandlerMap.empty()) DispatchDownloadTask();
    else State(QueueState::Idle);
}

// Goes by what the handler's requests want together: if one still wants the download, the handler
// keeps downloading, possibly in another queue. A paused handler leaves its list and so frees its
// slot.
void DownloadQueue::PauseRequest(const Handler& handler) {
    switch (handler->ExpectState()) {
        case DownloadState::Paused: {
            DownloadQueue* previous = handler->currentDownloadQueue;
            if (previous) previous->RemoveFromQueue(handler);
            PauseHandler(*handler);
            if (previous) previous->RecomputeState();
            break;
        }
        case DownloadState::Downloading:
            AddToQueue(handler);
            DispatchDownloadTask();
            break;
        default: break;
    }
}

void DownloadQueue::ResumeRequest(const Handler& handler) {
    if (handler->ExpectState() != DownloadState::Downloading) return;
    AddToQueue(handler);
    DispatchDownloadTask();
}

void DownloadQueue::ChangeResquest(const Handler& handler) {
    switch (handler->ExpectState()) {
        case DownloadState::Stoped:
            // Unregistered before it is stopped, so a new request for the package gets another
            // handler. If the stop reports completion too, the manager does not list it twice for
            // recycling.
            if (queueManager) queueManager->OnDownloadCompleted(handler);
            StopRequest(handler);
            break;
        case DownloadState::Paused: PauseRequest(handler); break;
        case DownloadState::Downloading:
            AddToQueue(handler);
            DispatchDownloadTask();
            break;
        default: break;
    }
}

void DownloadQueue::StopRequest(const Handler& handler) {
    // Remembered first, because RemoveFromQueue clears the handler's pointer.
    DownloadQueue* previous = handler->currentDownloadQueue;
    if (previous) previous->RemoveFromQueue(handler);
    handler->Stop();
    if (previous) previous->RecomputeState();
    DispatchDownloadTask();
}

void DownloadQueue::Pause() {
    // Set before the handlers are paused, so a dispatch triggered meanwhile starts nothing.
    // Started handlers stay listed and keep their slots.
    State(QueueState::Paused);
    for (const auto& handler : std::vector(downloadingHandlerMap)) PauseHandler(*handler);
}

void DownloadQueue::Resume() {
    // From what is started, not from the state before the pause: a resumed queue whose handlers
    // run is busy and keeps the queues below it paused.
    State(downloadingHandlerMap.empty() ? QueueState::Idle : QueueState::Downloading);
    for (const auto& handler : std::vector(downloadingHandlerMap)) {
        // Only handlers marked by a pause are continued; one without a transfer just keeps its
        // slot.
        if (handler->isStopping || !handler->IsPuased) continue;
        if (handler->Transfer()) handler->Transfer()->Resume();
    }
    DispatchDownloadTask();
}

void DownloadQueue::StopAll() {
    // Stop may complete a handler and change the list, hence the copy. Waiting handlers are not
    // told to stop, only dropped below.
    for (const auto& handler : std::vector(downloadingHandlerMap)) handler->Stop();
    // The pointers must be cleared with the lists: AddToQueue would otherwise take such a handler
    // for already listed and ignore it.
    for (const auto& list : {downloadHandlerMap, downloadingHandlerMap})
        for (const auto& handler : list)
            if (handler->currentDownloadQueue == this) handler->currentDownloadQueue = nullptr;
    downloadHandlerMap.clear();
    downloadingHandlerMap.clear();
    RecomputeState();
}

void DownloadQueue::WriteDebugInfo(DebugInfoCollector& collector) {
    // The total counts waiting handlers only: four waiting and three started print
    // total:4,downloading:3.
    collector.Write(FormatText("DownloadQueue:state:{0},parallel:{1},speed:{2},total:{3},downloading:{4}",
                               {ToString(state), std::to_string(ParallelCount), std::to_string(Speed()),
                                std::to_string(downloadHandlerMap.size()), std::to_string(downloadingHandlerMap.size())}));
    collector.IncIndentLevel();
    for (const auto& handler : std::vector(downloadingHandlerMap)) {
        collector.WriteLine(handler->Package() ? handler->Package()->Path : std::string());
        collector.IncIndentLevel();
        handler->WriteDebugInfo(collector);
        collector.DecIndentLevel();
    }
    collector.DecIndentLevel();
}

}  // namespace Remotepackage
