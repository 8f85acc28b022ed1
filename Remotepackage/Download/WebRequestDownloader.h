#pragma once
// The two downloaders that fetch a whole answer through the engine's web request on the main
// thread (BufferedWebDownloader: into the saver at the end; BundleWebDownloader: loaded as a
// bundle, nothing saved). They cannot resume, ask no quota and set no time-out: a stalled server
// holds the attempt until it is cancelled. The end of an attempt is the request's completion,
// on the main thread; `version` tells an attempt that was cancelled or replaced meanwhile.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "Platform/Net/WebRequest.h"
#include "Remotepackage/Download/DownloadHandler.h"

namespace Remotepackage {

// The code and text of an error while an answer or a chunk went to the saver: a file or I/O
// error is 62, "写入本地数据异常:" + its full text; any other is 20, its full text (and is logged
// by the caller).
int32_t WriteErrorCode(const std::exception& error, std::string& text);

class WebRequestDownloader : public DownloadHandler {
public:
    using DownloadHandler::DownloadHandler;

    bool SupportInterruptRecovery() const override { return false; }
    // The request's download progress, never below 0; 0 without a request.
    float Progress() const override;
    // The base tick, then the bytes the request received since the last count.
    void Tick(float deltaTime) override;

protected:
    void OnBeforeDownloading() override {}
    // `startRange` is not used.
    void OnDownloading(int64_t startRange, DownloadResult onCompleted) override;
    void OnAfterDownloading() override {}
    void OnCancelDownloading() override;

    // The request of one attempt, not yet sent.
    virtual std::shared_ptr<Platform::WebRequest> NewRequest() = 0;
    // A request that ended well: what to do with the answer before success is reported.
    virtual void TakeAnswer(Platform::WebRequest& request) = 0;

    const std::shared_ptr<Platform::WebRequest>& Request() const { return webRequest; }

private:
    void Complete(int32_t attemptVersion, Platform::WebRequest& request, const DownloadResult& onCompleted);
    void CountReceived(const Platform::WebRequest& request);

    std::shared_ptr<Platform::WebRequest> webRequest;
    int64_t lastReceiveLength = 0;
    int32_t version = 0;
};

}  // namespace Remotepackage
