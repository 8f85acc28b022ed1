#pragma once
// The device downloader: a plain HTTP GET with a byte range, read on a thread-pool thread into the
// handler's pooled buffer under the speed quota, written through the saver. One work item per
// attempt, over an HttpClient made for that attempt alone (no connection kept), which a cancel
// aborts at once.
#include <memory>
#include <string>

#include "Platform/Net/HttpClient.h"
#include "Remotepackage/Download/DownloadHandler.h"

namespace Remotepackage {

class HttpFileDownloader : public DownloadHandler {
public:
    // As DownloadHandler's. The first one made raises the HTTP clients' per-host connection
    // limit to 20.
    HttpFileDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver);

    bool IsUseBuffer() const override { return true; }
    bool SupportInterruptRecovery() const override { return true; }

    // The request and read time-outs for AsyncDownloadTimeout seconds: the whole seconds times
    // 1000 ms; above 0 and below 1, 1000 ms; 0 or less, infinity or NaN, none.
    static Platform::HttpClient::Timeouts TimeoutsFor(float asyncDownloadTimeout);
    // The same rule as one limit in milliseconds; 0 for none.
    static int64_t TimeoutMilliseconds(float asyncDownloadTimeout);

protected:
    void OnBeforeDownloading() override {}
    // Queues the transfer worker on the thread pool and returns.
    void OnDownloading(int64_t startRange, DownloadResult onCompleted) override;
    void OnAfterDownloading() override {}
    // Aborts the attempt's client; an abort before the client exists takes effect when it is made.
    void OnCancelDownloading() override;

private:
    struct Attempt;
    struct Outcome;

    void Work(Attempt& attempt, int64_t startRange, const DownloadResult& onCompleted);
    Outcome Transfer(Platform::HttpClient& client, int64_t startRange);

    // The current attempt; main thread.
    std::shared_ptr<Attempt> attempt_;
};

ORVANE_REFLECT(DownloadHandler) {}
ORVANE_REFLECT(HttpFileDownloader) { b.template Base<DownloadHandler>(); }

}  // namespace Remotepackage
