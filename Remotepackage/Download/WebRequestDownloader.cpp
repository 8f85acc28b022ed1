/*
 * Runs a download attempt over an engine web request and turns its end into a result for the
 * caller. OnDownloading builds the request through NewRequest, takes a new version number and
 * sends it; the completion lands in Complete, which compares that number, counts the last bytes
 * and, for a good answer, lets TakeAnswer deal with it. In between, Tick feeds the received bytes
 * to the base class. The buffered kind hands the body to the saver once it is all there, while the
 * bundle kind leaves it in the request for DownloadedDatas to read.
 */
#include "Remotepackage/Download/WebRequestDownloader.h"

#include <algorithm>
#include <filesystem>
#include <ios>
#include <stdexcept>

#include "Platform/IO/Files.h"
#include "Platform/Threads/StackTrace.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Download/BufferedWebDownloader.h"
#include "Remotepackage/Download/BundleWebDownloader.h"
#include "Remotepackage/Packer/PackageUtils.h"

namespace Remotepackage {

using Platform::WebRequest;
using Result = DownloadHandler::DownloadResultState;

namespace {

// An answer of another length than the expected one: failure 10 with this text.
class LengthMismatch : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

int32_t WriteErrorCode(const std::exception& error, std::string& text) {
    const bool io = dynamic_cast<const Platform::IoError*>(&error) ||
                    dynamic_cast<const std::filesystem::filesystem_error*>(&error) ||
                    dynamic_cast<const std::ios_base::failure*>(&error);
    text = (io ? "写入本地数据异常:" : "") + Platform::FullTextOf(error);
    return io ? DownloadErrorCode::WriteDiskDataException : DownloadErrorCode::DownloadingError;
}

float WebRequestDownloader::Progress() const {
    return webRequest ? std::max(webRequest->progress(), 0.f) : 0.f;
}

void WebRequestDownloader::Tick(float deltaTime) {
    DownloadHandler::Tick(deltaTime);
    if (webRequest) CountReceived(*webRequest);
}

// The request's figure is a running total, so only the growth since the last call is passed on:
// totals of 100 and then 250 report 100 and 150. A total that falls reports nothing but becomes
// the new base.
void WebRequestDownloader::CountReceived(const WebRequest& request) {
    const auto n = static_cast<int64_t>(request.downloadedBytes());
    if (n - lastReceiveLength > 0) ReceiveData(n - lastReceiveLength);
    lastReceiveLength = n;
}

void WebRequestDownloader::OnDownloading(int64_t, DownloadResult onCompleted) {
    auto request = NewRequest();
    // A request left from an earlier attempt must not run on beside this one.
    if (webRequest) webRequest->Dispose();
    webRequest = request;
    // Taken before Send, so a completion that comes at once already finds its own number, while
    // one from an earlier attempt finds a different one.
    const int32_t attemptVersion = ++version;
    lastReceiveLength = 0;
    NotifyProgressChanged();
    // The pointer held by the callback keeps the downloader alive until the request lets go of it.
    auto self = std::static_pointer_cast<WebRequestDownloader>(shared_from_this());
    request->Send([self, attemptVersion, onCompleted = std::move(onCompleted)](WebRequest& done) {
        self->Complete(attemptVersion, done, onCompleted);
    });
}

void WebRequestDownloader::OnCancelDownloading() {
    // Raised even when no request is held, so a completion still on its way is reported as
    // Canceled.
    ++version;
    if (!webRequest) return;
    webRequest->Dispose();
    webRequest.reset();
}

void WebRequestDownloader::Complete(int32_t attemptVersion, WebRequest& request, const DownloadResult& onCompleted) {
    if (version != attemptVersion) {
        onCompleted(Result::Canceled, 0, {}, false);
        return;
    }
    // Bytes that came in after the last tick are counted before the result goes out.
    CountReceived(request);
    if (!request.isDone()) return;
    if (PackageUtils::IsNetResultError(request)) {
        onCompleted(Result::Failed, DownloadErrorCode::NetError, request.error(), false);
        return;
    }
    int32_t code = 0;
    std::string text;
    try {
        TakeAnswer(request);
    } catch (const std::exception& e) {
        // Tested first because WriteErrorCode would take it for an ordinary error, giving 20 and a
        // log entry instead of 10.
        if (const auto* mismatch = dynamic_cast<const LengthMismatch*>(&e)) {
            code = DownloadErrorCode::NetError;
            text = mismatch->what();
        } else if ((code = WriteErrorCode(e, text)) == DownloadErrorCode::DownloadingError) {
            LogError(e);
        }
    }
    if (code != 0) onCompleted(Result::Failed, code, text, false);
    else onCompleted(Result::Success, 0, {}, false);
}

// ---- the two kinds

BufferedWebDownloader::BufferedWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver)
    : WebRequestDownloader(url, std::move(saver)) {}

std::shared_ptr<WebRequest> BufferedWebDownloader::NewRequest() {
    auto request = WebRequest::Get(Url());
    // A negative length must not reach the cast, which would turn -1 into a huge unsigned limit.
    if (ExpectTotalLength && *ExpectTotalLength >= 0) request->SetMaxBytes(static_cast<uint64_t>(*ExpectTotalLength));
    return request;
}

void BufferedWebDownloader::TakeAnswer(WebRequest& request) {
    const std::string& body = request.text();
    const auto length = static_cast<int64_t>(body.size());
    // Checked before the first slice is written, so an answer of the wrong length leaves the saver
    // untouched.
    if (ExpectTotalLength && *ExpectTotalLength != length)
        throw LengthMismatch(FormatText("请求数据长度跟实际长度不相符:[{0},{1}]\n{2}",
                                        {std::to_string(*ExpectTotalLength), std::to_string(length), Url()}));
    // Handed over in slices: the saver takes 32-bit positions and lengths.
    constexpr size_t kSlice = static_cast<size_t>(BUFFER_LENGTH);
    Buffer slice;
    // If a slice held 4 bytes, a body of 10 would go out as 4, 4 and 2; an empty body writes
    // nothing.
    for (size_t at = 0; at < body.size(); at += kSlice) {
        const size_t n = std::min(kSlice, body.size() - at);
        slice.assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + n));
        WriteReceiveData(slice, 0, static_cast<int32_t>(n));
    }
}

BundleWebDownloader::BundleWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver)
    : WebRequestDownloader(url, std::move(saver)) {}

std::shared_ptr<WebRequest> BundleWebDownloader::NewRequest() { return WebRequest::GetAssetBundle(Url()); }

// Null before an attempt starts, after a cancel, and when the request has no bundle handler.
std::shared_ptr<Platform::Bundle> BundleWebDownloader::DownloadedDatas() const {
    const auto& request = Request();
    if (!request) return nullptr;
    auto* handler = dynamic_cast<WebRequest::BundleHandler*>(request->receiveHandler());
    return handler ? handler->bundle() : nullptr;
}

}  // namespace Remotepackage
