/*
 * Carries a web response to a file saver across two threads. OnDownloading sends the request,
 * Receive copies chunks into a queue on the main thread, and WriterStep drains that queue on the
 * shared writer thread. The request's end goes through Complete to Finish, which reports it or
 * leaves it for the writer while inFlight is above 0. Each reporting path moves onLoadCompleted
 * out under reportLock and calls it after unlocking, so one attempt cannot report twice. version
 * rises with each attempt and cancel, which lets late callbacks see that they are stale.
 */
#include "Remotepackage/Download/StreamingWebDownloader.h"

#include <chrono>
#include <mutex>

#include "Platform/Threads/StackTrace.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Download/WebRequestDownloader.h"
#include "Remotepackage/Packer/PackageUtils.h"

namespace Remotepackage {

using Platform::WebRequest;
using DState = DownloadHandler::DownloadState;
using Result = DownloadHandler::DownloadResultState;

namespace {

// Wakes the writer when there is something to write, to report or to remove.
Platform::AutoResetEvent& WriterSignal() {
    // An auto-reset event remembers a Set made while nobody waits, so a chunk queued just after
    // the writer's last look still ends its next wait at once.
    static auto* const signal = new Platform::AutoResetEvent(false);
    return *signal;
}

}  // namespace

std::vector<uint8_t> StreamingWebDownloader::AssetDownloadHandler::data() const {
    throw InvalidOperationException(kNoDataText);
}

StreamingWebDownloader::StreamingWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver)
    : DownloadHandler(url, std::move(saver)) {}

SafeOperateDict<int32_t, std::shared_ptr<StreamingWebDownloader>>& StreamingWebDownloader::operateList() {
    // Never destroyed: the writer thread may still walk it while the program's statics go.
    static auto* const list = new SafeOperateDict<int32_t, std::shared_ptr<StreamingWebDownloader>>();
    return *list;
}

SimpleObjectPool<Platform::MemoryStream>& StreamingWebDownloader::memoryStreamPool() {
    static auto* const pool = new SimpleObjectPool<Platform::MemoryStream>(2);
    return *pool;
}

void StreamingWebDownloader::StartWriter() {
    static std::once_flag once;
    std::call_once(once, [] {
        operateList();
        memoryStreamPool();
        Platform::ThreadPool::Global().QueueLifetime([](std::stop_token stop) {
            while (!stop.stop_requested()) {
                bool worked = false;
                // WriterStep can remove its own entry through Unregister during this walk, so the
                // container has to allow changes while it is iterated.
                for (const auto& entry : operateList()) {
                    // An error escaping one step must not end the loop that serves them all.
                    try {
                        // The step stands before the || so that it runs even when an earlier
                        // downloader has already set worked.
                        worked = entry.second->WriterStep() || worked;
                    } catch (const std::exception& e) {
                        entry.second->LogError(e);
                    }
                }
                // Registered downloaders with nothing queued wait for a chunk or an end to
                // arrive; with none registered the wait is the 100 ms pause.
                if (!worked) WriterSignal().WaitOne(100);
            }
        });
    });
}

void StreamingWebDownloader::OnBeforeDownloading() {
    StartWriter();
    // Lookup and add share one lock with Unregister; otherwise the writer could remove this
    // object's entry just after it was found here, leaving the attempt without a writer.
    std::lock_guard<std::mutex> l(registration);
    std::shared_ptr<StreamingWebDownloader> entry;
    // An earlier downloader of the same Id that has finished but is not yet removed gives way;
    // kept, it would leave this one without a writer.
    if (!operateList().TryGetValue(Id(), entry) || (entry.get() != this && entry->Idle()))
        operateList().TryAdd(Id(), std::static_pointer_cast<StreamingWebDownloader>(shared_from_this()));
}

bool StreamingWebDownloader::Idle() {
    const DState now = State();
    if (now != DState::CancelDownloading && now != DState::Stoped && now != DState::Completed) return false;
    // An ended downloader with chunks or an end still pending has to stay registered, or the
    // writer would not come back for them.
    std::lock_guard<std::mutex> r(reportLock);
    return inFlight == 0 && !held;
}

void StreamingWebDownloader::OnDownloading(int64_t startRange, DownloadResult onCompleted) {
    // Raised first, so chunks and completions of an earlier attempt are already stale while this
    // one is being set up.
    const int32_t attemptVersion = ++version;
    auto request = WebRequest::Get(Url());
    request->SetTimeout(std::chrono::milliseconds(HttpFileDownloader::TimeoutMilliseconds(AsyncDownloadTimeout)));
    if (startRange > 0) {
        // Resuming at 4096 sends "bytes=4096-", which asks for everything from that offset on. A
        // start of 0 sends no header and gets the whole file.
        request->SetRequestHeader("Range", FormatText("bytes={0}-", {std::to_string(startRange)}));
        DownloadedLength(startRange);
    }
    // Weak, because this object holds the request and a strong reference in its receive handler
    // could form a cycle. Once the downloader is gone, the handler returns false.
    std::weak_ptr<StreamingWebDownloader> weak = std::static_pointer_cast<StreamingWebDownloader>(shared_from_this());
    request->SetReceiveHandler(std::make_shared<AssetDownloadHandler>([weak, attemptVersion](const uint8_t* data, size_t n) {
        auto self = weak.lock();
        return self && self->Receive(attemptVersion, data, n);
    }));
    {
        // Callback and version are set together before Send, so the first chunk or an immediate
        // end finds both. inFlight is not reset, since chunks still queued will each be counted
        // off by the writer.
        std::lock_guard<std::mutex> l(reportLock);
        onLoadCompleted = std::move(onCompleted);
        reportVersion = attemptVersion;
        held.reset();
    }
    // A request left from an earlier attempt must not run on beside this one.
    if (webRequest) webRequest->Dispose();
    webRequest = request;
    auto self = std::static_pointer_cast<StreamingWebDownloader>(shared_from_this());
    request->Send([self, attemptVersion](WebRequest& done) { self->Complete(attemptVersion, done); });
}

void StreamingWebDownloader::OnCancelDownloading() {
    // Raised before Dispose, so a completion that arrives during or after the disposal takes the
    // Canceled branch in Complete.
    ++version;
    if (webRequest) {
        webRequest->Dispose();
        webRequest.reset();
    }
    // Lets the writer drain what is queued and then drop the registration without waiting out its
    // pause.
    WriterSignal().Set();
}

bool StreamingWebDownloader::Receive(int32_t attemptVersion, const uint8_t* data, size_t length) {
    if (version != attemptVersion) return false;
    {
        std::lock_guard<std::mutex> l(reportLock);
        // The attempt has reported (a write failure): receive nothing more.
        if (!onLoadCompleted || reportVersion != attemptVersion) return false;
        // Counted before the chunk is queued; the other way round, the writer could take it and
        // lower the count before it had been raised.
        ++inFlight;
    }
    Chunk chunk = memoryStreamPool().Spwan();
    // A pooled stream may come back with an old position. After rewinding, Position equals this
    // chunk's length, which WriterStep relies on: 500 bytes written over an earlier 800 must count
    // as 500.
    chunk->Position(0);
    chunk->Write(data, length);
    {
        std::lock_guard<std::mutex> l(queueLock);
        memoryStreams.push_back(std::move(chunk));
    }
    WriterSignal().Set();
    return true;
}

void StreamingWebDownloader::Complete(int32_t attemptVersion, WebRequest& request) {
    // After a cancel, reportVersion still matches and Finish reports Canceled. After a newer
    // attempt has installed its callback it no longer matches, and Finish drops this end.
    if (version != attemptVersion) return Finish(attemptVersion, {Result::Canceled, 0, {}});
    if (!request.isDone()) return;
    if (PackageUtils::IsNetResultError(request))
        return Finish(attemptVersion, {Result::Failed, DownloadErrorCode::NetError, request.error()});
    Finish(attemptVersion, {Result::Success, 0, {}});
}

void StreamingWebDownloader::Finish(int32_t attemptVersion, Outcome outcome) {
    DownloadResult report;
    {
        std::lock_guard<std::mutex> l(reportLock);
        if (!onLoadCompleted || reportVersion != attemptVersion) return;
        if (inFlight > 0) {
            // The callback stays in place for the writer to take. If three chunks are in flight
            // when the request ends, the report comes after the third is written.
            held = std::move(outcome);
            isComple = true;
            WriterSignal().Set();
            return;
        }
        report = std::move(onLoadCompleted);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly; the
        // null test elsewhere means "already reported".
        onLoadCompleted = nullptr;
    }
    // Called without reportLock, which is not recursive: a callback that starts a new attempt
    // locks it again in OnDownloading.
    report(outcome.result, outcome.code, outcome.text, false);
}

bool StreamingWebDownloader::WriterStep() {
    bool worked = false;
    for (;;) {
        Chunk chunk;
        {
            std::lock_guard<std::mutex> l(queueLock);
            if (memoryStreams.empty()) break;
            chunk = std::move(memoryStreams.front());
            memoryStreams.pop_front();
        }
        worked = true;
        std::optional<Outcome> failure;
        try {
            const auto n = static_cast<int32_t>(chunk->Position());
            WriteReceiveData(chunk->Bytes(), 0, n);
            // Reached only when the write has returned without throwing, so a failed chunk is not
            // passed on as received.
            ReceiveData(n);
        } catch (const std::exception& e) {
            failure = Outcome{Result::Failed, 0, {}};
            failure->code = WriteErrorCode(e, failure->text);
            if (failure->code == DownloadErrorCode::DownloadingError) LogError(e);
        }
        memoryStreamPool().Recycle(chunk);
        if (failure) {
            WriterFailed(std::move(*failure));
            // Skips the decrement below, because WriterFailed has already taken this chunk off the
            // count.
            continue;
        }
        DownloadResult report;
        Outcome outcome;
        {
            std::lock_guard<std::mutex> l(reportLock);
            --inFlight;
            if (inFlight == 0 && held && onLoadCompleted) {
                report = std::move(onLoadCompleted);
                onLoadCompleted = nullptr;
                outcome = std::move(*held);
                held.reset();
                isComple = false;
            }
        }
        if (report) report(outcome.result, outcome.code, outcome.text, false);
    }
    // Runs after every step, even one without chunks, since the state may reach an end only after
    // the last chunk has been handled.
    Unregister();
    return worked;
}

void StreamingWebDownloader::WriterFailed(Outcome outcome) {
    DownloadResult report;
    int32_t attemptVersion = 0;
    {
        std::lock_guard<std::mutex> l(reportLock);
        // The failing chunk and every one still queued: none of them is written now.
        std::deque<Chunk> dropped;
        {
            // The one place where both locks are held: reportLock first, then queueLock. Code that
            // needs both must keep this order to avoid a deadlock.
            std::lock_guard<std::mutex> q(queueLock);
            dropped.swap(memoryStreams);
        }
        // With 4 chunks still queued, 5 come off: those and the one whose write failed.
        inFlight -= static_cast<int64_t>(dropped.size()) + 1;
        for (auto& chunk : dropped) memoryStreamPool().Recycle(chunk);
        // The write failure replaces an end that was waiting, even a successful one, because the
        // data is incomplete.
        held.reset();
        isComple = false;
        if (onLoadCompleted) {
            report = std::move(onLoadCompleted);
            onLoadCompleted = nullptr;
            attemptVersion = reportVersion;
        }
    }
    if (!report) return;
    report(outcome.result, outcome.code, outcome.text, false);
    auto self = std::static_pointer_cast<StreamingWebDownloader>(shared_from_this());
    // The web request is handled on the main thread, so the writer posts the abort there; self
    // keeps the downloader alive until it runs.
    DownloadManager::MainThreadDelayInvoke([self, attemptVersion] { self->AbortAfterWriteFailure(attemptVersion); });
}

void StreamingWebDownloader::AbortAfterWriteFailure(int32_t attemptVersion) {
    // A cancel or a new attempt may have come first. The current webRequest would then belong to
    // that later attempt and must not be disposed of here.
    if (version != attemptVersion || !webRequest) return;
    webRequest->Dispose();
    webRequest.reset();
}

void StreamingWebDownloader::Unregister() {
    std::lock_guard<std::mutex> l(registration);
    if (!Idle()) return;
    std::shared_ptr<StreamingWebDownloader> entry;
    // Another downloader with the same Id may have taken the place; its entry must stay.
    if (operateList().TryGetValue(Id(), entry) && entry.get() == this) operateList().Remove(Id());
}

}  // namespace Remotepackage
