#pragma once
// A resumable download through the engine's web request: the main thread copies each chunk into
// a pooled buffer as it arrives, and one writer thread, shared by every streaming downloader,
// writes the chunks through their savers (OnProgressChanged therefore arrives on that thread).
//
// Each attempt reports exactly once: the request's completion on the main thread and the writer
// hand one callback over under one lock, and while chunks of the attempt are queued or being
// written the request's end (success, failure or cancel) is held for the writer, which reports it
// after the last one. A write failure reports 62 at once and cancels the request.
//
// Writer registrations are keyed by handler Id, so downloaders running at the same time need
// distinct Ids (the registry hands them out); a finished one gives its place to a new one.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/IO/MemoryStream.h"
#include "Platform/Net/WebRequest.h"
#include "Remotepackage/Base/SafeOperateDict.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/DownloadHandler.h"

namespace Remotepackage {

class StreamingWebDownloader : public DownloadHandler {
public:
    // The receive handler given to the request: each chunk goes to the action; the data it
    // received cannot be asked for.
    class AssetDownloadHandler final : public Platform::WebRequest::ReceiveHandler {
    public:
        using Receive = std::function<bool(const uint8_t* data, size_t length)>;
        explicit AssetDownloadHandler(Receive receive) : receive_(std::move(receive)) {}
        bool ReceiveData(const uint8_t* data, size_t length) override { return receive_(data, length); }
        // InvalidOperationException with the text below.
        std::vector<uint8_t> data() const override;

        static constexpr const char* kNoDataText =
            "请勿直接获取 StreamingWebDownloader 下载的data，若需要使用下载的AssetBundle，请参考PackageManager.LoadAssetBundle接口";

    private:
        Receive receive_;
    };

    // As DownloadHandler's.
    StreamingWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver);

    bool SupportInterruptRecovery() const override { return true; }

protected:
    // Registers the writer step (once per Id); the first use starts the writer loop.
    void OnBeforeDownloading() override;
    // A GET from `startRange` ("Range: bytes={0}-"), with the time-out of AsyncDownloadTimeout.
    void OnDownloading(int64_t startRange, DownloadResult onCompleted) override;
    void OnAfterDownloading() override {}
    void OnCancelDownloading() override;

private:
    struct Outcome {
        DownloadResultState result = DownloadResultState::Success;
        int32_t code = 0;
        std::string text;
    };
    using Chunk = std::shared_ptr<Platform::MemoryStream>;

    // Main thread, from the request's pump.
    bool Receive(int32_t attemptVersion, const uint8_t* data, size_t length);
    void Complete(int32_t attemptVersion, Platform::WebRequest& request);
    // The end of attempt `attemptVersion`, from either side: reported now, or held while chunks
    // are in flight; nothing once the attempt has reported.
    void Finish(int32_t attemptVersion, Outcome outcome);
    // Writer thread. Whether there was anything to do.
    bool WriterStep();
    void WriterFailed(Outcome outcome);
    void Unregister();
    // Cancelling, stopped or completed, with nothing in flight and no end held.
    bool Idle();
    void AbortAfterWriteFailure(int32_t attemptVersion);

    static SafeOperateDict<int32_t, std::shared_ptr<StreamingWebDownloader>>& operateList();
    static SimpleObjectPool<Platform::MemoryStream>& memoryStreamPool();
    static void StartWriter();

    std::shared_ptr<Platform::WebRequest> webRequest;
    std::atomic<int32_t> version{0};

    // The hand-over, under reportLock: the attempt's callback and its version, the end held for
    // the writer, and the attempt's chunks queued or being written.
    std::mutex reportLock;
    DownloadResult onLoadCompleted;
    int32_t reportVersion = 0;
    std::optional<Outcome> held;
    int64_t inFlight = 0;

    std::mutex queueLock;
    std::deque<Chunk> memoryStreams;
    std::atomic<bool> isComple{false};
    // Orders a new attempt's registration against the writer's removal of the entry.
    std::mutex registration;
};

}  // namespace Remotepackage
