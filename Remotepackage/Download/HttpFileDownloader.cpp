/*
 * Runs one HTTP transfer attempt on a pool thread and reports how it ended through a callback.
 * OnDownloading creates an Attempt and queues Work, which opens the client, lets Transfer check
 * the answer and copy the body to the saver, then turns the result or exception into an Outcome.
 * The main thread and the worker meet in the Attempt: its lock guards the client pointer and the
 * cancel flag, so a cancel works before, during and after the client's life. The downloaded length
 * must be set to the start offset before Transfer runs, because the total is computed from it.
 */
#include "Remotepackage/Download/HttpFileDownloader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "Platform/IO/SafePath.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/StackTrace.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Download/ContentRange.h"

ORVANE_REGISTER(Remotepackage::HttpFileDownloader);

namespace Remotepackage {

using Platform::HttpClient;
using State = DownloadHandler::DownloadState;
using Result = DownloadHandler::DownloadResultState;

namespace {

// An answer whose length headers are malformed, contradict each other or overflow.
class AnswerDoesNotFit : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cuts the header to 64 characters before making it printable, so a huge header value cannot flood
// an error message.
std::string Shown(const std::string& header) { return Platform::SafePath::Printable(header.substr(0, 64)); }

// The body length the answer announces: -1 for none (chunked, or no header).
int64_t AnnouncedLength(const HttpClient& client) {
    // Chunked coding is tested first because HTTP lets it override Content-Length; a length sent
    // beside it is ignored.
    auto encoding = client.Header("Transfer-Encoding");
    if (encoding && Platform::Strings::Lower(*encoding).find("chunked") != std::string::npos) return -1;
    auto text = client.Header("Content-Length");
    // Without the header text the client's own figure is used, with a negative one reduced to the
    // single marker -1.
    if (!text) return client.ContentLength() >= 0 ? client.ContentLength() : -1;
    auto value = ParseContentLength(*text);
    if (!value) throw AnswerDoesNotFit("malformed Content-Length: " + Shown(*text));
    // The header text and the client's parsed length must agree, since the total and the
    // end-of-body test both rest on this number.
    if (client.ContentLength() >= 0 && client.ContentLength() != *value)
        throw AnswerDoesNotFit("conflicting Content-Length headers: " + Shown(*text));
    return *value;
}

// A resumed start takes the body only from a 206 that continues at `startRange` up to the end
// of the file (of the expected size, when one is set) and agrees with the body length.
bool ContinuesFrom(const HttpClient& client, int64_t startRange, int64_t contentLength,
                   const std::optional<int64_t>& expected) {
    // A 200 answer carries the file from its first byte, so appending it at startRange would
    // corrupt what is already saved.
    if (client.Status() != 206) return false;
    auto header = client.Header("Content-Range");
    if (!header) return false;
    auto range = ParseContentRange(*header);
    if (!range || range->first != startRange) return false;
    // A negative total means the answer did not state one. For a start at 500, "bytes
    // 500-999/1000" passes: 999 + 1 is 1000, and the body must then be 999 - 500 + 1 = 500 bytes.
    if (range->total >= 0 && range->last + 1 != range->total) return false;
    // With an expected size set, an unstated total is refused too, because its negative value
    // cannot equal that size.
    if (expected && range->total != *expected) return false;
    return contentLength < 0 || contentLength == range->last - range->first + 1;
}


}  // namespace

// Shared by the main thread and one worker. The client pointer does not own: Work holds the client
// and nulls this pointer under the lock before destroying it, so a late cancel finds null instead
// of a dead object.
struct HttpFileDownloader::Attempt {
    std::mutex lock;
    HttpClient* client = nullptr;
    bool cancelled = false;
};

// How an attempt ended, in the form the completion callback takes. The clear mark becomes the
// callback's last argument; it is set when the resume position was refused or the body length did
// not match, and stays false for other network errors, disk errors and cancels.
struct HttpFileDownloader::Outcome {
    Result result = Result::Failed;
    int32_t code = 0;
    std::string text;
    bool clear = false;

    static Outcome Success() { return {Result::Success, 0, {}, false}; }
    static Outcome Canceled() { return {Result::Canceled, 0, {}, false}; }
    static Outcome Failed(int32_t code, std::string text, bool clear = false) {
        return {Result::Failed, code, std::move(text), clear};
    }
};

HttpFileDownloader::HttpFileDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver)
    : DownloadHandler(url, std::move(saver)) {
    static std::once_flag once;
    std::call_once(once, [] { HttpClient::SetConnectionLimitPerHost(20); });
}

int64_t HttpFileDownloader::TimeoutMilliseconds(float seconds) {
    if (std::isnan(seconds) || std::isinf(seconds) || seconds <= 0) return 0;
    double ms = seconds < 1 ? 1000.0 : std::floor(static_cast<double>(seconds)) * 1000.0;
    ms = std::min(ms, static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int64_t>(ms);
}

HttpClient::Timeouts HttpFileDownloader::TimeoutsFor(float seconds) {
    const int64_t ms = TimeoutMilliseconds(seconds);
    // Zero marks the absence of a limit and must become None here, not a limit of zero length.
    if (ms == 0) return HttpClient::Timeouts::None;
    std::chrono::milliseconds limit(ms);
    return {limit, limit};
}

void HttpFileDownloader::OnDownloading(int64_t startRange, DownloadResult onCompleted) {
    // A fresh Attempt for this call keeps a worker still finishing an earlier one on its own lock
    // and flag, so the two cannot disturb each other.
    auto attempt = std::make_shared<Attempt>();
    attempt_ = attempt;
    // The queued work holds this pointer, which keeps the downloader alive until the worker has
    // reported.
    auto self = std::static_pointer_cast<HttpFileDownloader>(shared_from_this());
    bool queued = Platform::ThreadPool::Global().Queue([self, attempt, startRange, onCompleted = std::move(onCompleted)] {
        self->Work(*attempt, startRange, onCompleted);
    });
    // Nothing was queued, so the callback will not run; the exception is how the caller learns of
    // it.
    if (!queued) throw InvalidOperationException("the thread pool has shut down");
}

void HttpFileDownloader::OnCancelDownloading() {
    if (!attempt_) return;
    std::lock_guard<std::mutex> l(attempt_->lock);
    // The flag is set even when a client exists. If Work has not published its client yet, it sees
    // the flag under the same lock and aborts the client itself, so neither order of events loses
    // the cancel.
    attempt_->cancelled = true;
    if (attempt_->client) attempt_->client->Abort();
}

void HttpFileDownloader::Work(Attempt& attempt, int64_t startRange, const DownloadResult& onCompleted) {
    Outcome outcome;
    std::unique_ptr<HttpClient> client;
    const std::string url = Url();
    try {
        client = std::make_unique<HttpClient>(TimeoutsFor(AsyncDownloadTimeout));
        {
            std::lock_guard<std::mutex> l(attempt.lock);
            // Published before Open, so a cancel can interrupt the connecting phase as well as the
            // reading.
            attempt.client = client.get();
            if (attempt.cancelled) client->Abort();
        }
        // Keep-alive off: the connection ends with the attempt.
        Platform::HttpGet request(url, {{"Connection", "close"}}, startRange > 0 ? startRange : -1);
        // Transfer reads this value back as the offset that the body length is added to, so it has
        // to be set before the transfer begins.
        DownloadedLength(startRange);
        client->Open(request);
        outcome = Transfer(*client, startRange);
    } catch (const Platform::HttpWebError& e) {
        // An abort surfaces as an ordinary exception from the client, so it is tested first;
        // otherwise a cancel would be reported as a network failure. Status 416 means the server
        // cannot serve the requested range, hence the clear mark.
        if (client && client->IsAborted()) outcome = Outcome::Canceled();
        else if (e.kind() == Platform::HttpWebError::Kind::Status && e.status() == 416)
            outcome = Outcome::Failed(DownloadErrorCode::NetError, "请求断点续传位置错误:" + std::to_string(startRange), true);
        else outcome = Outcome::Failed(DownloadErrorCode::NetError, Platform::FullTextOf(e));
    } catch (const std::exception& e) {
        // Length errors thrown by AnnouncedLength and Transfer also end here and are reported as
        // network errors.
        if (client && client->IsAborted()) outcome = Outcome::Canceled();
        else outcome = Outcome::Failed(DownloadErrorCode::NetError, FormatText("网络异常:{0}\n{1}", {url, Platform::FullTextOf(e)}));
    }
    {
        std::lock_guard<std::mutex> l(attempt.lock);
        attempt.client = nullptr;
    }
    // Closed before the end is reported, so the host's connection slot is free for what follows.
    client.reset();
    // The attempt's lock is released by now, so a callback that leads to a cancel cannot deadlock
    // on it.
    onCompleted(outcome.result, outcome.code, outcome.text, outcome.clear);
}

// Validates the opened answer, then loops: obtain buffer and quota, read, return unused quota,
// write, count. Expected failures come back as an Outcome, while read errors and bad length
// headers are thrown for Work to translate.
HttpFileDownloader::Outcome HttpFileDownloader::Transfer(HttpClient& client, int64_t startRange) {
    if (State() == State::CancelDownloading) return Outcome::Canceled();
    const std::string& url = Url();
    const int64_t contentLength = AnnouncedLength(client);
    if (startRange > 0 && !ContinuesFrom(client, startRange, contentLength, ExpectTotalLength))
        return Outcome::Failed(DownloadErrorCode::NetError, "请求断点续传位置错误:" + std::to_string(startRange), true);
    if (contentLength == 0) return Outcome::Failed(DownloadErrorCode::NetError, "网络返回数据长度为0:" + url);
    const int64_t start = DownloadedLength();
    // Tested by subtraction before adding, because overflow of a signed 64-bit sum is undefined
    // behaviour.
    if (contentLength > 0 && start > std::numeric_limits<int64_t>::max() - contentLength)
        throw AnswerDoesNotFit("Content-Length past 64 bits: " + std::to_string(contentLength));
    const int64_t total = start + contentLength;
    TotalLength(total);
    // Compared before the body is read, so a file of the wrong size costs no writes.
    if (ExpectTotalLength && *ExpectTotalLength != total)
        return Outcome::Failed(DownloadErrorCode::NetError,
                               FormatText("请求数据长度跟实际长度不相符:[{0},{1}]\n{2}",
                                      {std::to_string(*ExpectTotalLength), std::to_string(total), url}));
    for (;;) {
        std::shared_ptr<Buffer> buffer;
        int32_t readable = 0;
        std::shared_ptr<SpeedLimiter> grantedBy;
        GetLoadBuffer(true, buffer, readable, &grantedBy);
        // At least one byte is requested, because a read of zero bytes would return 0 and look
        // like the end of the body.
        size_t want = std::min<size_t>(static_cast<size_t>(std::max(readable, 1)), buffer->size());
        // With an expected size nothing past it is written: once there, one byte more is a
        // longer body.
        bool probing = false;
        if (ExpectTotalLength) {
            // With a total of 1000 and 900 bytes stored, a want of 4096 shrinks to 100. At 1000
            // stored, left is 0 and a single byte is probed: reading none confirms the end,
            // reading one makes 1001 received and fails.
            int64_t left = total - DownloadedLength();
            probing = left <= 0;
            want = probing ? 1 : static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), left));
        }
        size_t n = 0;
        try {
            n = client.Read(reinterpret_cast<char*>(buffer->data()), want);
        } catch (...) {
            // A failed read consumed nothing, so the whole grant goes back before the exception
            // travels on.
            if (grantedBy) grantedBy->ReturnQuota(this, readable);
            throw;
        }
        if (grantedBy) grantedBy->ReturnQuota(this, readable - static_cast<int32_t>(n));
        if (n < 1 || probing) {
            int64_t received = DownloadedLength() + static_cast<int64_t>(n);
            // Reading nothing is success only at the exact total; an earlier end is a cut body and
            // fails with the clear mark.
            if (n < 1 && received == total) return Outcome::Success();
            return Outcome::Failed(DownloadErrorCode::DownReadError,
                                   FormatText("文件流读取异常，长度不匹配:{0}\n{1}/{2}\nrange:{3},contentLength:{4}",
                                          {url, std::to_string(received), std::to_string(total), std::to_string(startRange),
                                           std::to_string(contentLength)}),
                                   true);
        }
        // A cancel that came during the read discards this block before it reaches the saver.
        if (State() == State::CancelDownloading) return Outcome::Canceled();
        try {
            WriteReceiveData(*buffer, 0, static_cast<int32_t>(n));
        } catch (const std::exception& e) {
            // Caught here so a disk failure keeps its own error code; left to escape, Work would
            // report it as a network error.
            return Outcome::Failed(DownloadErrorCode::WriteDiskDataException, "写入本地数据异常:" + Platform::FullTextOf(e));
        }
        // Counted after the write has succeeded, so a block that failed to reach the saver is not
        // reported as received.
        ReceiveData(static_cast<int64_t>(n));
    }
}

}  // namespace Remotepackage
