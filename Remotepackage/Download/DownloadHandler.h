#pragma once
// The abstract transfer of one URL into one saver: the state machine of a download (start, stop,
// pause, resume, the end of each attempt, retries), its receivers, the byte counters behind
// progress and speed, and the pooled read buffer a buffered downloader fills under the quota of
// its SpeedLimiter. Concrete downloaders supply the transfer through four hooks.
//
// Threads: Start, Stop, Pause, Resume, Tick and the end of every attempt run on the main thread
// under the handler's re-entrant lock. A downloader's transfer thread calls only GetLoadBuffer,
// WriteReceiveData, ReceiveData, NotifyProgressChanged and the completion callback; progress
// events therefore arrive on that thread. Handlers are made with std::make_shared.
//
// Busy: while a change is being handled (isStateHanding) a re-entrant Start, Stop, Pause or
// Resume (the registry calling back, a receiver inside its event) only remembers its operation,
// and the change carries it out when done.
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Remotepackage/Base/SafeOperateList.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/DownloadErrorCode.h"
#include "Remotepackage/Download/IDownloadHandlerReceiver.h"
#include "Remotepackage/Download/SpeedLimiter.h"

namespace Remotepackage {

class DebugInfoCollector;
class DownloadFileSaver;

class DownloadHandler : public ISpeedRestricted, public std::enable_shared_from_this<DownloadHandler> {
public:
    enum class DownloadState {
        None = 0,
        Downloading = 1,        // an attempt is running
        CancelDownloading = 2,  // the running attempt is being cancelled
        Paused = 3,
        Stoped = 4,     // stopped, or finished with a final outcome
        Completed = 5,  // an attempt has ended and its outcome is being handled, or a retry is pending
    };
    enum class NextOperate { None = 0, Start = 1, Stop = 2, Pause = 3, Resume = 4 };
    enum class DownloadResultState { Success = 0, Failed = 1, Canceled = 2 };
    // The end of one attempt, called once by the downloader on any thread. `clearDownloadCache`
    // asks that the partial data be dropped even when resuming is on.
    using DownloadResult = std::function<void(DownloadResultState resultState, int32_t errorCode,
                                              const std::string& errorMessage, bool clearDownloadCache)>;
    using Buffer = std::vector<uint8_t>;

    static constexpr int32_t BUFFER_LENGTH = 1048576;

    // An empty URL: ArgumentNullException naming "url". No saver: a new MemorySaver.
    DownloadHandler(const std::string& url, std::shared_ptr<DownloadFileSaver> saver);
    ~DownloadHandler() override;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // ISpeedRestricted: the limiter's speed (the largest value without one); BUFFER_LENGTH for a
    // buffered downloader, else the largest value.
    int32_t Speed() const override;
    int32_t BufferLength() const override;
    // Its own limiter, else the registry's global one.
    std::shared_ptr<SpeedLimiter> SpeedLimit() const override;
    void SpeedLimit(const std::shared_ptr<SpeedLimiter>& limiter) override;
    // Whether the downloader reads into the pooled buffer under the speed quota.
    virtual bool IsUseBuffer() const { return false; }
    // downloadedLength / TotalLength; 0 while TotalLength is 0.
    virtual float Progress() const;
    // Whether the downloader can continue from a byte offset.
    virtual bool SupportInterruptRecovery() const = 0;
    // Id 0: the registry's Add takes the handler again.
    virtual void Reset();
    // Each frame, by the registry, for every handler on its running list.
    virtual void Tick(float deltaTime);
    // "state:{0},nextOperate:{1},downloadingTimes:{2},retryDelay:{3}" through the collector's Write.
    virtual void WriteDebugInfo(DebugInfoCollector& collector);

    // Set true stores SupportInterruptRecovery(): a downloader that cannot resume never resumes.
    bool InterruptRecovery() const { return interruptRecovery; }
    void InterruptRecovery(bool value);
    int64_t DownloadedLength() const { return downloadedLength.load(); }
    // Raises OnProgressChanged.
    void DownloadedLength(int64_t value);
    // ErrorCode above 0 (a failure with -1 is not an error by this test).
    bool IsError() const { return ErrorCode() > 0; }

    int32_t Id() const { return id_; }
    void Id(int32_t value) { id_ = value; }
    // Set before Start.
    const std::string& Url() const { return url_; }
    void Url(const std::string& value) { url_ = value; }
    // The whole size once the server has answered; 0 while unknown.
    int64_t TotalLength() const { return totalLength_.load(); }
    void TotalLength(int64_t value) { totalLength_ = value; }
    bool IsDone() const { return isDone_; }
    void IsDone(bool value) { isDone_ = value; }
    int32_t ErrorCode() const { return errorCode_; }
    void ErrorCode(int32_t value) { errorCode_ = value; }
    // Empty while running, none after success.
    const std::optional<std::string>& ErrorMessage() const { return errorMessage_; }
    void ErrorMessage(std::optional<std::string> value) { errorMessage_ = std::move(value); }
    bool IsSuccessed() const { return isSuccessed_; }
    void IsSuccessed(bool value) { isSuccessed_ = value; }

    void ResetRetryTimes() { downloadingTimes = 0; }

    // The state machine; results go to the receivers, never back to the caller. Main thread.
    void Start();
    void Stop();
    void Pause();
    void Resume();
    // State CancelDownloading and OnCancelDownloading, remembering no operation.
    void HandleDownloadingCancel();

    // Receivers, each call under the list's own lock; a missing receiver is ignored.
    void AddReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver);
    void TryAddReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver);
    void RemoveReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver);
    bool ContainsReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver) const;

protected:
    friend class DownloadManager;

    // At the start of every attempt, after the handler has joined its limiter and taken its buffer.
    virtual void OnBeforeDownloading() = 0;
    // Begins the transfer at byte `startRange` and returns; `onCompleted` is called once, on any
    // thread, when the attempt ends; after the state has become CancelDownloading the attempt
    // ends with Canceled.
    virtual void OnDownloading(int64_t startRange, DownloadResult onCompleted) = 0;
    // Once at the end of every attempt.
    virtual void OnAfterDownloading() = 0;
    // A running attempt is to be cancelled; the state is already CancelDownloading.
    virtual void OnCancelDownloading() = 0;

    DownloadState State() const { return state.load(); }

    // The held buffer and, with `isRead`, how many bytes may be read now (NowLoadLeng), else 0.
    // This waits for quota, 40 ms at a time, at most the transfer time-out (AsyncDownloadTimeout
    // by the HTTP downloader's rule, at least 3 s: three of the limiter's windows; none when the
    // time-out is none), then throws TimeoutException. `grantedBy`, when given, is set to the limiter whose
    // grant the length is (none when it is not one), for giving back what a read leaves unused.
    // A downloader that uses no buffer: InvalidOperationException.
    bool GetLoadBuffer(bool isRead, std::shared_ptr<Buffer>& buffer, int32_t& length,
                       std::shared_ptr<SpeedLimiter>* grantedBy = nullptr);
    // Hands received bytes to the saver; with resuming on, the retry count starts again.
    void WriteReceiveData(const Buffer& buffer, int32_t position, int32_t length);
    // Counts received bytes: progress event, the per-frame count, the registry's count.
    void ReceiveData(int64_t length);
    void NotifyProgressChanged();

    // The saver and the address for the downloaders' own log lines: the address masked wherever
    // a text quotes it.
    const std::shared_ptr<DownloadFileSaver>& Saver() const { return saver; }
    std::string MaskAddresses(std::string_view text) const;
    // To the error channel with its stack text, addresses masked.
    void LogError(const std::exception& error) const;

private:
    class BusyScope;

    // The quota of a buffered downloader (see GetLoadBuffer).
    int32_t NowLoadLeng(std::shared_ptr<SpeedLimiter>* grantedBy);
    // Steps of the state table.
    void FreshStart();
    void CancelFor(NextOperate operate);
    void StopWhilePaused();
    void ResumeDownload();
    void CarryOutNextOperate();
    // The end of a start or resume: an attempt, unless another operation was remembered meanwhile.
    void BeginUnless(NextOperate same);
    void Remember(NextOperate operate) { nextOperate = operate; }
    // An attempt and its ends.
    void BeginDownload();
    void HandEndDownload();
    void OnAttemptCompleted(DownloadResultState resultState, int32_t errorCode, const std::string& errorMessage,
                            bool clearDownloadCache);
    void EndDownload(DownloadResultState resultState, int32_t errorCode, const std::string& errorMessage);
    void EndForceStopped();
    void DownloadFailed(int32_t errorCode, const std::string& errorMessage);
    void DownloadSuccess();
    void EndWith(bool success, int32_t errorCode, std::optional<std::string> errorMessage);
    void NotifyReceiveData();
    // Every receiver in order, over a snapshot; a receiver's error is logged and the walk goes on.
    template <typename Event>
    void Notify(const Event& event);

    // Fields in their declaration order; the public ones are set before Start.
    std::atomic<DownloadState> state{DownloadState::None};
    NextOperate nextOperate = NextOperate::None;
    bool isStateHanding = false;
    mutable std::recursive_mutex locker;
    SafeOperateList<std::shared_ptr<IDownloadHandlerReceiver>> receivers;
    std::atomic<int64_t> downloadedLength{0};
    float retryDelay = 0;
    std::atomic<int32_t> downloadingTimes{0};
    bool interruptRecovery = false;
    std::atomic<int64_t> receiveDataCache{0};
    std::shared_ptr<DownloadFileSaver> saver;
    // Set by the registry's StopAll, read by the completion callback on the transfer thread;
    // cleared by the next fresh start.
    std::atomic<bool> forceStop{false};
    // Read buffers of BUFFER_LENGTH, shared by all handlers; one made up front.
    static SimpleObjectPool<Buffer>& bufferPool();
    std::shared_ptr<Buffer> buffer;
    int32_t timeForEveryCycle = 40;
    // downloadingTimes as the current attempt began, before its chunks reset it.
    std::atomic<int32_t> attemptTimes{0};

public:
    // Retries allowed.
    int32_t RetryTimes = 5;
    // Seconds before a retry; never less than 0.1 in use.
    float RetryDelay = 1;
    // Transfer time-out in seconds; positive infinity means none.
    float AsyncDownloadTimeout = 30;

private:
    int32_t id_ = 0;
    std::string url_;
    std::atomic<int64_t> totalLength_{0};

public:
    // Size the caller expects; unset: no check.
    std::optional<int64_t> ExpectTotalLength;
    // The caller's tag.
    std::any UserData;

private:
    bool isDone_ = false;
    int32_t errorCode_ = 0;
    std::optional<std::string> errorMessage_;
    bool isSuccessed_ = false;
    // Read on transfer threads while the main thread may set it.
    mutable std::mutex speedLimitLock;
    std::shared_ptr<SpeedLimiter> speedLimit;
};

const char* ToString(DownloadHandler::DownloadState state);
const char* ToString(DownloadHandler::NextOperate operate);

}  // namespace Remotepackage
