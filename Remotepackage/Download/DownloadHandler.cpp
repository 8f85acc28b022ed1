/*
 * Drives one download through its states, from Start over one or more attempts to a final outcome.
 * FreshStart registers with DownloadManager, then BeginDownload runs an attempt through the saver
 * and the downloader's OnDownloading; its callback reaches OnAttemptCompleted, which closes the
 * saver and passes the result to EndDownload on the main thread. A failed attempt that may be
 * retried waits in Completed until Tick begins the next. Requests made during a change or a cancel
 * are kept in nextOperate for a later step. The lock around state changes is recursive, since
 * receivers may call back from inside an event.
 */
#include "Remotepackage/Download/DownloadHandler.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "Platform/Net/Url.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Saver/MemorySaver.h"

namespace Remotepackage {

namespace {

constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();


// The name a downloader goes by in messages: the type registry's, else the C++ name's last part.
std::string TypeNameOf(const DownloadHandler& handler) {
    if (const auto* info = Platform::Reflect::Registry::Instance().Find(std::type_index(typeid(handler))))
        return info->name;
    const char* raw = typeid(handler).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with std::free and not
    // with delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : raw;
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

const char* ToString(DownloadHandler::DownloadState state) {
    switch (state) {
        case DownloadHandler::DownloadState::None: return "None";
        case DownloadHandler::DownloadState::Downloading: return "Downloading";
        case DownloadHandler::DownloadState::CancelDownloading: return "CancelDownloading";
        case DownloadHandler::DownloadState::Paused: return "Paused";
        case DownloadHandler::DownloadState::Stoped: return "Stoped";
        case DownloadHandler::DownloadState::Completed: return "Completed";
    }
    return "?";
}

const char* ToString(DownloadHandler::NextOperate operate) {
    switch (operate) {
        case DownloadHandler::NextOperate::None: return "None";
        case DownloadHandler::NextOperate::Start: return "Start";
        case DownloadHandler::NextOperate::Stop: return "Stop";
        case DownloadHandler::NextOperate::Pause: return "Pause";
        case DownloadHandler::NextOperate::Resume: return "Resume";
    }
    return "?";
}

// Marks a change as under way; released early where the change goes on after it.
class DownloadHandler::BusyScope {
public:
    explicit BusyScope(DownloadHandler& handler) : handler_(handler) { handler_.isStateHanding = true; }
    ~BusyScope() { Release(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    // Clears the flag once only: after an early release the destructor leaves isStateHanding
    // alone, whatever has been set since.
    void Release() {
        if (held_) handler_.isStateHanding = false;
        held_ = false;
    }

private:
    DownloadHandler& handler_;
    bool held_ = true;
};

SimpleObjectPool<DownloadHandler::Buffer>& DownloadHandler::bufferPool() {
    // Never destroyed: transfers may hand buffers back while the program's statics go.
    static auto* pool =
        new SimpleObjectPool<Buffer>(1, [] { return std::make_shared<Buffer>(static_cast<size_t>(BUFFER_LENGTH)); });
    return *pool;
}

DownloadHandler::DownloadHandler(const std::string& url, std::shared_ptr<DownloadFileSaver> fileSaver) {
    if (url.empty()) throw ArgumentNullException("url");
    url_ = url;
    // Without a saver from the caller the handler makes its own, so the steps of an attempt use
    // saver without a null test.
    saver = fileSaver ? std::move(fileSaver) : std::make_shared<MemorySaver>();
    timeForEveryCycle = 40;
    RetryTimes = 5;
    RetryDelay = 1;
    AsyncDownloadTimeout = 30;
}

DownloadHandler::~DownloadHandler() {
    // Only a handler destroyed in the middle of an attempt still holds a buffer here;
    // HandEndDownload has otherwise recycled it and cleared the pointer.
    if (buffer) bufferPool().Recycle(buffer);
}

// ---- settings

int32_t DownloadHandler::Speed() const {
    auto limiter = SpeedLimit();
    return limiter ? limiter->Speed() : kMaxInt;
}

int32_t DownloadHandler::BufferLength() const { return IsUseBuffer() ? BUFFER_LENGTH : kMaxInt; }

// The handler's own limiter wins over the manager's shared one. The lock is left before the
// manager is asked, so no foreign code runs under it.
std::shared_ptr<SpeedLimiter> DownloadHandler::SpeedLimit() const {
    {
        std::lock_guard<std::mutex> l(speedLimitLock);
        if (speedLimit) return speedLimit;
    }
    return DownloadManager::SpeedLimit();
}

void DownloadHandler::SpeedLimit(const std::shared_ptr<SpeedLimiter>& limiter) {
    std::lock_guard<std::mutex> l(speedLimitLock);
    speedLimit = limiter;
}

float DownloadHandler::Progress() const {
    int64_t total = TotalLength();
    // No length is known yet; dividing by it would give NaN or infinity.
    if (total == 0) return 0;
    return static_cast<float>(DownloadedLength()) / static_cast<float>(total);
}

void DownloadHandler::Reset() { id_ = 0; }

// Stays off for a downloader that cannot resume, whatever the caller asks. The flag is handed to
// saver->Initialize and later decides whether an unfinished attempt keeps its bytes.
void DownloadHandler::InterruptRecovery(bool value) { interruptRecovery = value && SupportInterruptRecovery(); }

void DownloadHandler::DownloadedLength(int64_t value) {
    // Sets the position outright and leaves receiveDataCache alone, so the change shows as
    // progress but is not reported as received bytes. ReceiveData is the way for bytes that really
    // arrived.
    downloadedLength = value;
    NotifyProgressChanged();
}

void DownloadHandler::WriteDebugInfo(DebugInfoCollector& collector) {
    collector.Write(FormatText("state:{0},nextOperate:{1},downloadingTimes:{2},retryDelay:{3}",
                           {ToString(state.load()), ToString(nextOperate), std::to_string(downloadingTimes.load()),
                            Platform::FormatFloat(retryDelay)}));
}

// ---- receivers

void DownloadHandler::AddReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver) {
    if (receiver) receivers.Add(receiver);
}

void DownloadHandler::TryAddReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver) {
    if (receiver && !receivers.Contains(receiver)) receivers.Add(receiver);
}

void DownloadHandler::RemoveReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver) {
    receivers.Remove(receiver);
}

bool DownloadHandler::ContainsReceiver(const std::shared_ptr<IDownloadHandlerReceiver>& receiver) const {
    return receivers.Contains(receiver);
}

std::string DownloadHandler::MaskAddresses(std::string_view text) const {
    std::string out(text);
    // The address as given and as it went on the wire.
    for (const std::string& form : {url_, Platform::Url::EscapePath(url_)}) {
        if (form.empty()) continue;
        const std::string masked = Platform::Url::Mask(form);
        if (masked == form) continue;
        // The search goes on behind the inserted text, so a masked form that still contains the
        // address cannot make the loop run for ever.
        for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + masked.size()))
            out.replace(at, form.size(), masked);
    }
    return out;
}

void DownloadHandler::LogError(const std::exception& error) const {
    Platform::Log::Exception(error, [this](std::string_view text) { return MaskAddresses(text); });
}

// Calls the receivers in turn and logs what they throw. One failing receiver therefore neither
// keeps the event from the others nor breaks off the state change that raised it.
template <typename Event>
void DownloadHandler::Notify(const Event& event) {
    for (const auto& receiver : receivers) {
        try {
            event(*receiver);
        } catch (const std::exception& e) {
            LogError(e);
        } catch (...) {
            Platform::Log::Error("a download receiver failed: " + Platform::Url::Mask(url_));
        }
    }
}

void DownloadHandler::NotifyProgressChanged() {
    Notify([this](IDownloadHandlerReceiver& r) { r.OnProgressChanged(*this); });
}

void DownloadHandler::NotifyReceiveData() {
    // Takes the sum and zeroes it in one atomic step, so bytes the transfer adds meanwhile are
    // neither lost nor counted twice but fall into the next report.
    int64_t taken = receiveDataCache.exchange(0);
    if (taken > 0) Notify([this, taken](IDownloadHandlerReceiver& r) { r.OnReceiveData(*this, static_cast<uint64_t>(taken)); });
}

// ---- the state table

void DownloadHandler::Start() {
    std::lock_guard<std::recursive_mutex> l(locker);
    switch (state.load()) {
        case DownloadState::None:
        case DownloadState::Stoped:
        case DownloadState::Completed:
            // Busy means a receiver is calling from inside an event of another change. The request
            // is only noted, so that two changes never run nested in each other.
            if (isStateHanding) Remember(NextOperate::Start);
            else FreshStart();
            break;
        case DownloadState::Downloading: break;
        // The old transfer is still winding down and owns the saver and the buffer. EndDownload
        // carries out the start once that attempt has reported back.
        case DownloadState::CancelDownloading: Remember(NextOperate::Start); break;
        case DownloadState::Paused:
            if (isStateHanding) Remember(NextOperate::Resume);
            else ResumeDownload();
            break;
    }
}

void DownloadHandler::Stop() {
    std::lock_guard<std::recursive_mutex> l(locker);
    DownloadState now = state.load();
    // Stoped and busy is a restart under way (its OnStart): the stop is remembered, as for the
    // other starts, so a receiver can still stop it from inside its event.
    if (now == DownloadState::Stoped && !isStateHanding) return;
    if (isStateHanding) {
        Remember(NextOperate::Stop);
        return;
    }
    // A running transfer can only be asked to end, so its OnStop comes later, from
    // CarryOutNextOperate. A paused handler has no transfer to wait for and is stopped at once.
    if (now == DownloadState::Downloading) CancelFor(NextOperate::Stop);
    else if (now == DownloadState::Paused) StopWhilePaused();
}

void DownloadHandler::Pause() {
    std::lock_guard<std::recursive_mutex> l(locker);
    switch (state.load()) {
        case DownloadState::None:
        case DownloadState::CancelDownloading: Remember(NextOperate::Pause); break;
        case DownloadState::Downloading:
            if (isStateHanding) Remember(NextOperate::Pause);
            else if (nextOperate != NextOperate::Pause) CancelFor(NextOperate::Pause);
            break;
        default: break;
    }
}

void DownloadHandler::Resume() {
    std::lock_guard<std::recursive_mutex> l(locker);
    switch (state.load()) {
        case DownloadState::CancelDownloading:
            // CancelFor has already announced the pause although the transfer is still ending, so
            // OnResume goes out now to match it, and the new attempt follows when the old one has
            // ended. If the cancel serves a Stop, the call has no effect.
            if (nextOperate == NextOperate::Pause) {
                Remember(NextOperate::Resume);
                Notify([this](IDownloadHandlerReceiver& r) { r.OnResume(*this); });
            }
            break;
        case DownloadState::Paused:
            if (isStateHanding) Remember(NextOperate::Resume);
            else ResumeDownload();
            break;
        default: break;
    }
}

// Cancels the transfer without noting an operation. Unless one was pending already, EndDownload
// then goes by the result the transfer reports.
void DownloadHandler::HandleDownloadingCancel() {
    std::lock_guard<std::recursive_mutex> l(locker);
    state = DownloadState::CancelDownloading;
    OnCancelDownloading();
}

// nextOperate is cleared before OnStart and read after it, so a Stop or Pause that a receiver
// calls inside that event is carried out in place of the download.
void DownloadHandler::FreshStart() {
    BusyScope busy(*this);
    nextOperate = NextOperate::None;
    // Left set from an earlier StopAll, this would make the new attempt end in EndForceStopped
    // whatever its result.
    forceStop = false;
    id_ = DownloadManager::Start(shared_from_this());
    Notify([this](IDownloadHandlerReceiver& r) { r.OnStart(*this); });
    // The attempt may finish inside BeginUnless, when the saver already holds the whole file. With
    // the mark still set, a Start called from that OnSuccess would only be noted, and no later
    // step would read it.
    busy.Release();
    BeginUnless(NextOperate::Start);
}

// A Start noted during OnStart, or a Resume noted during OnResume, asks for what happens next
// anyway and is dropped. Another noted operation goes first and decides whether there is an
// attempt at all.
void DownloadHandler::BeginUnless(NextOperate same) {
    if (nextOperate == NextOperate::None || nextOperate == same) {
        nextOperate = NextOperate::None;
        BeginDownload();
    } else {
        CarryOutNextOperate();
    }
}

void DownloadHandler::CancelFor(NextOperate operate) {
    BusyScope busy(*this);
    // State and operation are in place before the downloader is told to cancel, so a transfer that
    // reports back at once already finds the reason for its end. NowLoadLeng watches the same
    // state to leave its wait.
    state = DownloadState::CancelDownloading;
    Remember(operate);
    OnCancelDownloading();
    if (operate == NextOperate::Pause) Notify([this](IDownloadHandlerReceiver& r) { r.OnPause(*this); });
}

void DownloadHandler::StopWhilePaused() {
    BusyScope busy(*this);
    // The next start has its full number of tries again.
    downloadingTimes = 0;
    state = DownloadState::Stoped;
    DownloadManager::Stop(id_);
    Notify([this](IDownloadHandlerReceiver& r) { r.OnStop(*this); });
}

// Follows the same order as FreshStart but keeps id_, since the manager is asked to resume the
// entry it already knows.
void DownloadHandler::ResumeDownload() {
    BusyScope busy(*this);
    nextOperate = NextOperate::None;
    DownloadManager::Resume(id_);
    Notify([this](IDownloadHandlerReceiver& r) { r.OnResume(*this); });
    busy.Release();
    BeginUnless(NextOperate::Resume);
}

void DownloadHandler::CarryOutNextOperate() {
    NextOperate operate = nextOperate;
    // Cleared before it is acted on: a request made by a receiver during OnStop below would
    // otherwise be wiped out afterwards.
    nextOperate = NextOperate::None;
    switch (operate) {
        case NextOperate::Start: BeginDownload(); break;
        case NextOperate::Stop:
            state = DownloadState::Stoped;
            DownloadManager::Stop(id_);
            downloadingTimes = 0;
            Notify([this](IDownloadHandlerReceiver& r) { r.OnStop(*this); });
            break;
        case NextOperate::Pause:
            // No event is sent here; for a pause of a running transfer CancelFor sent OnPause when
            // the cancel began.
            state = DownloadState::Paused;
            DownloadManager::Pause(id_);
            break;
        case NextOperate::Resume:
            DownloadManager::Resume(id_);
            BeginDownload();
            break;
        case NextOperate::None: break;
    }
}

void DownloadHandler::Tick(float deltaTime) {
    std::lock_guard<std::recursive_mutex> l(locker);
    DownloadState now = state.load();
    if (now == DownloadState::Downloading) {
        // The bytes gathered since the last tick go out as one OnReceiveData, however many reads
        // they came from.
        NotifyReceiveData();
    } else if (now == DownloadState::Completed && retryDelay > 0) {
        // Completed with a positive delay is a failed attempt waiting for its retry. With a delay
        // of 1 and ticks of 0.4 the rest goes 0.6, 0.2, -0.2, and the third tick begins the
        // attempt.
        retryDelay -= deltaTime;
        if (retryDelay <= 0) {
            // Zeroed before the attempt and not after it: an attempt that fails at once sets a new
            // delay, which must survive this call.
            retryDelay = 0;
            BeginDownload();
        }
    }
}

// ---- attempts

void DownloadHandler::BeginDownload() {
    isDone_ = false;
    state = DownloadState::Downloading;
    errorCode_ = 0;
    errorMessage_ = std::string();
    receiveDataCache = 0;
    // From here on the attempt holds a place at the limiter and perhaps a buffer. Every way out
    // has to pass through HandEndDownload to give both back.
    SpeedLimit()->AddSpeedRestricted(shared_from_this());
    if (IsUseBuffer() && !buffer) buffer = bufferPool().Spwan();
    try {
        OnBeforeDownloading();
    } catch (const std::exception& e) {
        LogError(e);
        HandEndDownload();
        // Set before DownloadFailed, which leaves the state as it is when it plans a retry, while
        // Tick counts the delay down in Completed only.
        state = DownloadState::Completed;
        DownloadFailed(DownloadErrorCode::InnerError, "OnBeforeDownloading异常");
        return;
    }
    retryDelay = 0;
    downloadingTimes += 1;
    // Remembers the number of this try, because WriteReceiveData zeroes downloadingTimes when
    // resuming is on. If the third try writes bytes that are dropped later, OnAttemptCompleted
    // takes max(0, 3) and the count is 3 again.
    attemptTimes = downloadingTimes.load();
    try {
        int64_t startRange = 0;
        saver->Initialize(interruptRecovery, startRange);
        // Data kept from earlier is measured against the expected size before anything is
        // requested. With 1000 expected, 1200 saved bytes are discarded and the attempt fails,
        // 1000 succeed without a transfer, and 400 make the downloader begin at 400.
        if (startRange > 0 && ExpectTotalLength) {
            const int64_t expected = *ExpectTotalLength;
            if (startRange > expected) {
                saver->DownloadCompleted(false);
                HandEndDownload();
                saver->Release();
                OnAfterDownloading();
                state = DownloadState::Completed;
                DownloadFailed(DownloadErrorCode::LocalDataException,
                               FormatText("本地数据长度超过了最大长度了:{0}>{1}", {std::to_string(startRange), std::to_string(expected)}));
                return;
            }
            if (startRange == expected) {
                saver->DownloadCompleted(true);
                HandEndDownload();
                saver->Release();
                OnAfterDownloading();
                state = DownloadState::Completed;
                DownloadSuccess();
                return;
            }
        }
        // The callback keeps the handler alive until the attempt has ended.
        auto self = shared_from_this();
        OnDownloading(startRange, [self](DownloadResultState result, int32_t code, const std::string& text, bool clear) {
            self->OnAttemptCompleted(result, code, text, clear);
        });
    } catch (const std::exception& e) {
        HandEndDownload();
        // A saver that fails again here must not hide the first error.
        try {
            saver->DownloadCompleted(false);
        } catch (const std::exception& again) {
            LogError(again);
        }
        try {
            saver->Release();
        } catch (const std::exception& again) {
            LogError(again);
        }
        LogError(e);
        state = DownloadState::Completed;
        DownloadFailed(DownloadErrorCode::InnerError, "OnDownloading异常");
    }
}

// Gives back what BeginDownload took. Clearing the pointer keeps the destructor from recycling the
// same buffer a second time and lets the next attempt draw a new one.
void DownloadHandler::HandEndDownload() {
    SpeedLimit()->RemveSpeedRestricted(this);
    if (buffer) {
        bufferPool().Recycle(buffer);
        buffer.reset();
    }
}

// Ends the attempt on whatever thread the downloader reports from. Only the saver, the limiter
// place and the buffer are settled here; state and outcome events are left to the step queued for
// the main thread.
void DownloadHandler::OnAttemptCompleted(DownloadResultState resultState, int32_t errorCode,
                                         const std::string& errorMessage, bool clearDownloadCache) {
    auto self = shared_from_this();
    if (forceStop) {
        // Stopped by StopAll: the partial bytes stay when resuming is on, the limiter place and
        // the buffer are given back, and the state settles on the main thread without an event.
        try {
            if (!interruptRecovery) saver->DownloadCompleted(false);
            saver->Release();
        } catch (const std::exception& e) {
            LogError(e);
        }
        try {
            HandEndDownload();
        } catch (const std::exception& e) {
            LogError(e);
        }
        DownloadManager::MainThreadInvoke([self] { self->EndForceStopped(); });
        return;
    }
    try {
        HandEndDownload();
        // An unsuccessful attempt with resuming on and no request to clear takes neither branch:
        // the saver is just released, and its partial bytes remain for the next Initialize.
        if (resultState == DownloadResultState::Success) {
            saver->DownloadCompleted(true);
        } else if (clearDownloadCache || !interruptRecovery) {
            saver->DownloadCompleted(false);
            // Bytes that are dropped were no progress: the attempt counts after all, so a server
            // that always ends at the wrong length fails in the end rather than being fetched
            // again for ever.
            downloadingTimes = std::max(downloadingTimes.load(), attemptTimes.load());
        }
        saver->Release();
    } catch (...) {
        // Holds the exception beyond this catch block, so that it can be rethrown and logged on
        // the main thread.
        std::exception_ptr error = std::current_exception();
        // The side file must not stay open after a failed end.
        try {
            saver->Release();
        } catch (...) {
        }
        DownloadManager::MainThreadInvoke([self, error] {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                self->LogError(e);
            } catch (...) {
            }
            std::lock_guard<std::recursive_mutex> l(self->locker);
            try {
                self->OnAfterDownloading();
            } catch (const std::exception& e) {
                self->LogError(e);
            }
            self->state = DownloadState::Completed;
            // A saver that could not be finished turns even a successful transfer into a failure,
            // as nothing shows that the data was stored.
            self->DownloadFailed(DownloadErrorCode::InnerError, "saver release exception");
        });
        return;
    }
    // The values are captured as copies, because the step may run after this call has returned and
    // its reference arguments are gone.
    DownloadManager::MainThreadInvoke(
        [self, resultState, errorCode, errorMessage] { self->EndDownload(resultState, errorCode, errorMessage); });
}

void DownloadHandler::EndDownload(DownloadResultState resultState, int32_t errorCode, const std::string& errorMessage) {
    // StopAll came after the transfer had reported but before this step ran.
    if (forceStop) {
        EndForceStopped();
        return;
    }
    // Reports the bytes that came after the last tick. Once the state leaves Downloading, Tick no
    // longer does so, and the next BeginDownload zeroes the sum.
    NotifyReceiveData();
    std::lock_guard<std::recursive_mutex> l(locker);
    state = DownloadState::Completed;
    try {
        OnAfterDownloading();
    } catch (const std::exception& e) {
        LogError(e);
        DownloadFailed(DownloadErrorCode::InnerError, "OnAfterDownloading异常");
        return;
    }
    // A noted operation outranks the result: if the transfer succeeds just as Stop is called,
    // receivers hear OnStop but no OnSuccess.
    if (nextOperate != NextOperate::None) {
        CarryOutNextOperate();
        return;
    }
    if (resultState == DownloadResultState::Failed) DownloadFailed(errorCode, errorMessage);
    else if (resultState == DownloadResultState::Success) DownloadSuccess();
}

void DownloadHandler::EndForceStopped() {
    std::lock_guard<std::recursive_mutex> l(locker);
    try {
        OnAfterDownloading();
    } catch (const std::exception& e) {
        LogError(e);
    }
    NextOperate remembered = nextOperate;
    nextOperate = NextOperate::None;
    downloadingTimes = 0;
    // Has to come before the Start below, which in CancelDownloading would merely be noted again.
    // A noted Stop, Pause or Resume is dropped.
    state = DownloadState::Stoped;
    // A Start that came while the cancel ran is a fresh start now: the registry lists it again.
    if (remembered == NextOperate::Start) Start();
}

void DownloadHandler::DownloadFailed(int32_t errorCode, const std::string& errorMessage) {
    // With RetryTimes at 5, failed tries 1 to 5 are followed by another and the sixth is final.
    // When resuming is on, each write restarts the count, so only tries without progress add up.
    if (errorCode != DownloadErrorCode::WriteDiskDataException && downloadingTimes <= RetryTimes) {
        // The floor matters because Tick acts only on a delay above zero; with RetryDelay at 0 the
        // handler would otherwise wait in Completed without end.
        retryDelay = std::max(RetryDelay, 0.1f);
        return;
    }
    EndWith(false, errorCode, errorMessage);
    Notify([this, errorCode, &errorMessage](IDownloadHandlerReceiver& r) { r.OnFailed(*this, errorCode, errorMessage); });
    Notify([this](IDownloadHandlerReceiver& r) { r.OnStop(*this); });
}

void DownloadHandler::DownloadSuccess() {
    EndWith(true, 0, std::nullopt);
    Notify([this](IDownloadHandlerReceiver& r) { r.OnSuccess(*this); });
    Notify([this](IDownloadHandlerReceiver& r) { r.OnStop(*this); });
}

// The final outcome: recorded, the handler stopped and off the registry, before any receiver hears of it.
void DownloadHandler::EndWith(bool success, int32_t errorCode, std::optional<std::string> errorMessage) {
    errorMessage_ = std::move(errorMessage);
    errorCode_ = errorCode;
    isSuccessed_ = success;
    isDone_ = true;
    downloadingTimes = 0;
    std::lock_guard<std::recursive_mutex> l(locker);
    state = DownloadState::Stoped;
    DownloadManager::Stop(id_);
}

// ---- for the downloaders

namespace {
// The floor of three limiter windows that NowLoadLeng puts under its time-out, in milliseconds.
constexpr int64_t kQuotaWaitFloorMs = 3000;
}  // namespace

// Tells how many bytes the next read may take, and blocks until the handler's own limiter grants
// some. The manager's shared limiter is not asked here, so without an own one a full buffer is
// granted at once. grantedBy names the limiter the quota was drawn from and stays empty where none
// was drawn, as on a cancel.
int32_t DownloadHandler::NowLoadLeng(std::shared_ptr<SpeedLimiter>* grantedBy) {
    if (grantedBy) grantedBy->reset();
    if (!IsUseBuffer()) return kMaxInt;
    std::shared_ptr<SpeedLimiter> limiter;
    {
        std::lock_guard<std::mutex> l(speedLimitLock);
        limiter = speedLimit;
    }
    if (!limiter) return BUFFER_LENGTH;
    // A limiter whose windows stop ending (no frame ticks it, or it left the ticked tree) would
    // hold the thread here for ever, out of sight of the read time-out: the wait has the same one,
    // but never less than three windows, the longest a member of a ticked limiter waits its turn.
    const int64_t timeoutMs = HttpFileDownloader::TimeoutMilliseconds(AsyncDownloadTimeout);
    // A time-out of 1000 ms is raised to 3000, one of 30000 stays, and zero or less means waiting
    // without a limit.
    const int64_t limitMs = timeoutMs > 0 ? std::max<int64_t>(timeoutMs, kQuotaWaitFloorMs) : 0;
    const auto since = std::chrono::steady_clock::now();
    for (;;) {
        int32_t grant = limiter->GetQuota(this, kMaxInt);
        if (grant != 0) {
            if (grantedBy) *grantedBy = limiter;
            return grant;
        }
        // One more read, so the downloader notices the cancel.
        if (state.load() == DownloadState::CancelDownloading) return 1;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
        if (limitMs > 0 && waited >= limitMs) {
            const std::string why = "no speed quota from its limiter (" + std::to_string(limiter->Speed()) + " B/s) for " +
                                    std::to_string(waited) + " ms";
            Platform::Log::Warning("download " + Platform::Url::Mask(url_) + ": " + why + "; the attempt gives up");
            throw TimeoutException(why);
        }
        // The pause between two requests is also about the longest time a cancel goes unnoticed,
        // 40 ms with the constructor's value.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeForEveryCycle));
    }
}

// Lends out the buffer of the current attempt. A reader may be held in NowLoadLeng until it has
// quota; other callers get length 0 and do not wait.
bool DownloadHandler::GetLoadBuffer(bool isRead, std::shared_ptr<Buffer>& outBuffer, int32_t& length,
                                    std::shared_ptr<SpeedLimiter>* grantedBy) {
    if (!IsUseBuffer())
        throw InvalidOperationException("当前下载器 " + TypeNameOf(*this) +
                                        " 的[IsUseBuffer]标记为不使用缓冲区的false，但是还在获取缓冲区相关信息");
    outBuffer = buffer;
    length = isRead ? NowLoadLeng(grantedBy) : 0;
    return true;
}

void DownloadHandler::WriteReceiveData(const Buffer& data, int32_t position, int32_t length) {
    saver->Write(data, position, length);
    // Bytes kept for resuming are progress, so the tries start counting again. This follows the
    // write, so one that throws leaves the count as it was.
    if (interruptRecovery) downloadingTimes = 0;
}

// Feeds three sums: the handler's position, the amount Tick will report, and the manager's total.
// OnProgressChanged is raised right here on the calling thread, while OnReceiveData waits for the
// next tick.
void DownloadHandler::ReceiveData(int64_t length) {
    downloadedLength += length;
    NotifyProgressChanged();
    receiveDataCache += length;
    DownloadManager::OnReceiveData(length);
}

}  // namespace Remotepackage
