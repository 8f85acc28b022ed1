#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/tests/TransportTestSupport.h"

using namespace RemoteTest;

namespace {

using Op = std::function<void(DownloadHandler&)>;

struct Named {
    const char* name;
    Op op;
};

const std::vector<Named>& Operations() {
    static const std::vector<Named> ops = {
        {"Start", [](DownloadHandler& h) { h.Start(); }},
        {"Stop", [](DownloadHandler& h) { h.Stop(); }},
        {"Pause", [](DownloadHandler& h) { h.Pause(); }},
        {"Resume", [](DownloadHandler& h) { h.Resume(); }},
    };
    return ops;
}

const char* Where(DownloadHandler& h) {
    std::shared_ptr<DownloadHandler> found;
    if (DownloadManager::TryGetDownloadingHandler(h.Id(), found)) return "running";
    if (DownloadManager::Get(h.Id())) return "paused";
    return "off";
}

class TransportHandler : public TransportTest {};

}  // namespace

// Every state against every operation, not busy and busy. Busy cases call the operation from
// inside the event that the busy change raises while the handler is still in that state. Each
// case then ends a cancelled attempt, so that a remembered operation shows what it does.
TEST_F(TransportHandler, StateTableEveryStateAgainstEveryOperation) {
    struct Case {
        std::string state;  // how the handler gets there
        std::string op;
        bool busy;
        std::string events;  // after the setup
        State after;
        std::string where;  // the registry's list afterwards
    };
    const std::vector<Case> cases = {
        // None
        {"None", "Start", false, "OnStart", State::Downloading, "running"},
        {"None", "Stop", false, "", State::None, "off"},
        {"None", "Pause", false, "", State::None, "off"},
        {"None", "Resume", false, "", State::None, "off"},
        {"None", "Start", true, "OnStart", State::Downloading, "running"},
        {"None", "Stop", true, "OnStart,OnStop", State::Stoped, "off"},
        {"None", "Pause", true, "OnStart", State::Paused, "paused"},
        {"None", "Resume", true, "OnStart", State::Downloading, "running"},
        // Downloading (never busy: every change leaves it first)
        {"Downloading", "Start", false, "", State::Downloading, "running"},
        {"Downloading", "Stop", false, "OnStop", State::Stoped, "off"},
        {"Downloading", "Pause", false, "OnPause", State::Paused, "paused"},
        {"Downloading", "Resume", false, "", State::Downloading, "running"},
        // CancelDownloading for a stop, and for a pause
        {"CancelStop", "Start", false, "", State::Downloading, "running"},
        {"CancelStop", "Stop", false, "OnStop", State::Stoped, "off"},
        {"CancelStop", "Pause", false, "", State::Paused, "paused"},
        {"CancelStop", "Resume", false, "OnStop", State::Stoped, "off"},
        {"CancelPause", "Start", false, "", State::Downloading, "running"},
        {"CancelPause", "Stop", false, "", State::Paused, "paused"},
        {"CancelPause", "Pause", false, "", State::Paused, "paused"},
        {"CancelPause", "Resume", false, "OnResume", State::Downloading, "running"},
        {"CancelPause", "Start", true, "OnPause", State::Downloading, "running"},
        {"CancelPause", "Stop", true, "OnPause,OnStop", State::Stoped, "off"},
        {"CancelPause", "Pause", true, "OnPause", State::Paused, "paused"},
        {"CancelPause", "Resume", true, "OnPause,OnResume", State::Downloading, "running"},
        // Paused
        {"Paused", "Start", false, "OnResume", State::Downloading, "running"},
        {"Paused", "Stop", false, "OnStop", State::Stoped, "off"},
        {"Paused", "Pause", false, "", State::Paused, "paused"},
        {"Paused", "Resume", false, "OnResume", State::Downloading, "running"},
        {"Paused", "Start", true, "OnResume", State::Downloading, "running"},
        {"Paused", "Stop", true, "OnResume,OnStop", State::Stoped, "off"},
        {"Paused", "Pause", true, "OnResume", State::Downloading, "running"},
        {"Paused", "Resume", true, "OnResume", State::Downloading, "running"},
        // Stoped (a finished download)
        {"Stoped", "Start", false, "OnStart", State::Downloading, "running"},
        {"Stoped", "Stop", false, "", State::Stoped, "off"},
        {"Stoped", "Pause", false, "", State::Stoped, "off"},
        {"Stoped", "Resume", false, "", State::Stoped, "off"},
        {"Stoped", "Start", true, "OnStart", State::Downloading, "running"},
        {"Stoped", "Stop", true, "OnStart,OnStop", State::Stoped, "off"},
        {"Stoped", "Pause", true, "OnStart", State::Downloading, "running"},
        {"Stoped", "Resume", true, "OnStart", State::Downloading, "running"},
        // Completed (a retry pending)
        {"Completed", "Start", false, "OnStart", State::Downloading, "running"},
        {"Completed", "Stop", false, "", State::Completed, "running"},
        {"Completed", "Pause", false, "", State::Completed, "running"},
        {"Completed", "Resume", false, "", State::Completed, "running"},
        {"Completed", "Start", true, "OnStart", State::Downloading, "running"},
        {"Completed", "Stop", true, "OnStart,OnStop", State::Stoped, "off"},
        {"Completed", "Pause", true, "OnStart", State::Downloading, "running"},
        {"Completed", "Resume", true, "OnStart", State::Downloading, "running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state + " " + c.op + (c.busy ? " busy" : ""));
        DownloadManager::ResetStatics();
        auto [h, rec] = Make();
        h->RetryTimes = 3;
        Op op;
        for (const auto& o : Operations())
            if (c.op == o.name) op = o.op;
        // Reach the state.
        if (c.state != "None") h->Start();
        if (c.state == "CancelStop") h->Stop();
        if (c.state == "CancelPause" && !c.busy) h->Pause();
        if (c.state == "Paused") {
            h->Pause();
            h->End(Result::Canceled);
        }
        if (c.state == "Stoped") h->End(Result::Success);
        if (c.state == "Completed") h->End(Result::Failed, 10, "x");
        rec->Clear();
        // The change whose event runs the operation while busy in that state.
        if (c.busy) {
            std::string trigger = c.state == "CancelPause" ? "OnPause" : c.state == "Paused" ? "OnResume" : "OnStart";
            bool once = true;
            rec->hook = [&](const std::string& event, DownloadHandler& handler) {
                if (event != trigger || !once) return;
                once = false;
                op(handler);
            };
            if (c.state == "CancelPause") h->Pause();
            else if (c.state == "Paused") h->Resume();
            else h->Start();
            rec->hook = nullptr;
        } else {
            op(*h);
        }
        // A cancelled attempt ends, so a remembered operation is carried out.
        if (h->Now() == State::CancelDownloading) h->End(Result::Canceled);
        EXPECT_EQ(rec->Events(), c.events);
        EXPECT_EQ(ToString(h->Now()), std::string(ToString(c.after)));
        EXPECT_STREQ(Where(*h), c.where.c_str());
    }
}

// Attempts, retries and their ends: a table of what a script does and what follows.
TEST_F(TransportHandler, AttemptsRetriesAndFinalOutcomes) {
    auto [h, rec] = Make();
    h->RetryTimes = 0;
    h->Start();
    EXPECT_EQ(h->Trail(), "before,downloading:0");
    h->End(Result::Failed, 10, "boom");
    EXPECT_EQ(rec->Events(), "OnStart,OnFailed(10,boom),OnStop") << "RetryTimes 0: one attempt";
    EXPECT_TRUE(h->IsDone());
    EXPECT_FALSE(h->IsSuccessed());
    EXPECT_TRUE(h->IsError());
    EXPECT_EQ(h->ErrorCode(), 10);
    EXPECT_EQ(h->ErrorMessage().value_or("?"), "boom");
    EXPECT_EQ(DownloadManager::Get(h->Id()), nullptr);

    // Code 62 is never retried; -1 is retried and is no "error" by IsError.
    auto [w, wrec] = Make();
    w->RetryTimes = 5;
    w->Start();
    w->End(Result::Failed, 62, "disk");
    EXPECT_EQ(wrec->Events(), "OnStart,OnFailed(62,disk),OnStop");

    auto [i, irec] = Make();
    i->RetryTimes = 1;
    i->RetryDelay = 0;  // used as 0.1 s
    i->Start();
    i->End(Result::Failed, -1, "inner");
    EXPECT_EQ(i->Now(), State::Completed);
    DownloadManager::Tick(0.05f);
    EXPECT_FALSE(i->HasPending()) << "the retry waits at least 0.1 s";
    DownloadManager::Tick(0.05f);
    ASSERT_TRUE(i->HasPending()) << "retried without a new OnStart";
    EXPECT_EQ(irec->Events(), "OnStart");
    i->End(Result::Failed, -1, "inner");
    EXPECT_EQ(irec->Events(), "OnStart,OnFailed(-1,inner),OnStop");
    EXPECT_TRUE(i->IsDone());
    EXPECT_FALSE(i->IsSuccessed());
    EXPECT_FALSE(i->IsError()) << "-1 is not an error by IsError";

    // With resuming on, an attempt that writes something starts the count again.
    auto [r, rrec] = Make();
    r->InterruptRecovery(true);
    r->RetryTimes = 1;
    r->RetryDelay = 0.1f;
    r->Start();
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(r->HasPending());
        r->Receive("ab");
        r->End(Result::Failed, 10, "cut");
        EXPECT_EQ(r->Now(), State::Completed) << "still retrying after " << attempt + 1 << " broken attempts";
        DownloadManager::Tick(0.1f);
    }
    EXPECT_EQ(rrec->Events(), "OnStart");
}

TEST_F(TransportHandler, SavedDataAgainstTheExpectedLength) {
    // Exactly complete: nothing is fetched, and Start reports the whole outcome before it returns.
    auto saver = std::make_shared<MemorySaver>();
    auto [h, rec] = Make(std::string("http://x.test/a"), saver);
    h->InterruptRecovery(true);
    h->RetryTimes = 1;
    h->Start();
    h->Receive("abcd");
    h->End(Result::Failed, 10, "cut");  // the bytes stay: resuming is on
    ASSERT_EQ(h->Now(), State::Completed);
    // A memory saver lets its bytes go at release, so the retry starts at 0 again.
    DownloadManager::Tick(1.0f);
    EXPECT_EQ(h->Trail(), "before,downloading:0,after,before,downloading:0");
    h->End(Result::Canceled);

    // A saver that holds what it had: a disk-like saver through a test double.
    struct Holding : DownloadFileSaver {
        int64_t saved = 0;
        std::string calls;
        void Initialize(bool readCache, int64_t& length) override {
            calls += readCache ? "init(cache)," : "init,";
            length = readCache ? saved : 0;
        }
        void Release() override { calls += "release,"; }
        void DownloadCompleted(bool ok) override {
            calls += ok ? "completed(true)," : "completed(false),";
            if (!ok) saved = 0;
        }
        void SetCacheLength(int64_t) override {}
        void Write(const std::vector<uint8_t>&, int32_t, int32_t length) override { saved += length; }
    };
    struct Case {
        int64_t saved;
        std::string events, calls, trail;
    };
    for (const auto& c : std::vector<Case>{
             {100, "OnStart,OnSuccess,OnStop", "init(cache),completed(true),release,", "before,after"},
             {150, "OnStart", "init(cache),completed(false),release,", "before,after"},
         }) {
        SCOPED_TRACE(c.saved);
        auto holding = std::make_shared<Holding>();
        holding->saved = c.saved;
        auto [d, drec] = Make(std::string("http://x.test/b"), holding);
        d->InterruptRecovery(true);
        d->ExpectTotalLength = 100;
        d->RetryDelay = 0.1f;
        d->Start();
        EXPECT_EQ(drec->Events(), c.events);
        EXPECT_EQ(holding->calls, c.calls);
        EXPECT_EQ(d->Trail(), c.trail);
        if (c.saved > 100) {
            // 110: the saved bytes were dropped, so the retry starts at byte 0.
            EXPECT_EQ(d->Now(), State::Completed);
            DownloadManager::Tick(0.1f);
            EXPECT_EQ(d->Trail(), "before,after,before,downloading:0");
            d->RetryTimes = 0;
            d->End(Result::Failed, 10, "x");
        }
    }
    auto holding = std::make_shared<Holding>();
    holding->saved = 150;
    auto [e, erec] = Make(std::string("http://x.test/c"), holding);
    e->InterruptRecovery(true);
    e->ExpectTotalLength = 100;
    e->RetryTimes = 0;
    e->Start();
    EXPECT_EQ(erec->Events(), "OnStart,OnFailed(110,本地数据长度超过了最大长度了:150>100),OnStop");
}

// The edge cases of pausing and stopping around a running transfer.
TEST_F(TransportHandler, PauseResumeAndStopAroundARunningTransfer) {
    auto [h, rec] = Make();
    h->InterruptRecovery(true);
    h->Start();
    h->Receive("12345");
    h->Pause();
    EXPECT_EQ(rec->Events(), "OnStart,OnPause") << "OnPause at once, before the transfer stopped";
    h->Resume();
    EXPECT_EQ(rec->Events(), "OnStart,OnPause,OnResume");
    h->ClearTrail();
    h->End(Result::Canceled, 0, {}, false, /*onThread=*/true);
    EXPECT_EQ(h->Now(), State::CancelDownloading) << "the end waits for the registry's tick";
    DownloadManager::Tick(0);
    EXPECT_EQ(h->Trail(), "after,before,downloading:0") << "a new attempt, no OnStart";
    EXPECT_EQ(rec->Events(), "OnStart,OnPause,OnResume");
    EXPECT_EQ(rec->received, 5u) << "the attempt's bytes are reported once as it ends";

    // Pause then Stop before the transfer stopped: the stop is ignored, the handler ends paused.
    h->Pause();
    h->Stop();
    h->End(Result::Canceled);
    EXPECT_EQ(h->Now(), State::Paused);
    EXPECT_NE(DownloadManager::Get(h->Id()), nullptr);
    // Stop on a paused handler: OnStop at once, off the registry; a later Start is fresh.
    rec->Clear();
    h->Stop();
    EXPECT_EQ(rec->Events(), "OnStop");
    EXPECT_EQ(DownloadManager::Get(h->Id()), nullptr);
    h->Start();
    EXPECT_EQ(rec->Events(), "OnStop,OnStart");

    // Stop then Start before the transfer stopped: straight into a new attempt, no events.
    rec->Clear();
    h->Stop();
    h->Start();
    h->ClearTrail();
    h->End(Result::Canceled);
    EXPECT_EQ(rec->Events(), "");
    EXPECT_EQ(h->Trail(), "after,before,downloading:0");
    EXPECT_EQ(h->Now(), State::Downloading);

    // A Pause before the first Start is forgotten by Start.
    auto [f, frec] = Make();
    f->Pause();
    f->Start();
    EXPECT_EQ(f->Now(), State::Downloading);
}

// Hooks and savers that throw end the attempt with -1 and their texts; the error is logged.
TEST_F(TransportHandler, FailingHooksAndSavers) {
    struct Throwing : DownloadFileSaver {
        bool initialize = false, completed = false;
        void Initialize(bool, int64_t& length) override {
            length = 0;
            if (initialize) throw std::runtime_error("init failed");
        }
        void Release() override {}
        void DownloadCompleted(bool) override {
            if (completed) throw std::runtime_error("rename failed");
        }
        void SetCacheLength(int64_t) override {}
        void Write(const std::vector<uint8_t>&, int32_t, int32_t) override {}
    };
    struct Case {
        std::string name;
        std::function<void(ScriptedDownloader&, Throwing&)> arm;
        bool needsEnd;
        std::string events;
    };
    std::vector<Case> cases = {
        // Before step 4 the attempt has not counted, so even RetryTimes 0 retries it.
        {"before", [](ScriptedDownloader& h, Throwing&) { h.beforeDownloading = [] { throw std::runtime_error("b"); }; },
         false, "OnStart"},
        {"initialize", [](ScriptedDownloader&, Throwing& s) { s.initialize = true; }, false,
         "OnStart,OnFailed(-1,OnDownloading异常),OnStop"},
        {"after", [](ScriptedDownloader& h, Throwing&) { h.afterDownloading = [] { throw std::runtime_error("a"); }; },
         true, "OnStart,OnFailed(-1,OnAfterDownloading异常),OnStop"},
        {"saver at the end", [](ScriptedDownloader&, Throwing& s) { s.completed = true; }, true,
         "OnStart,OnFailed(-1,saver release exception),OnStop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::LogCapture log;
        auto saver = std::make_shared<Throwing>();
        auto [h, rec] = Make(std::string("http://x.test/a"), saver);
        h->RetryTimes = 0;
        c.arm(*h, *saver);
        h->Start();
        if (c.needsEnd) h->End(Result::Success, 0, {}, false, /*onThread=*/true);
        DownloadManager::Tick(0);
        EXPECT_EQ(rec->Events(), c.events);
        EXPECT_EQ(log.Count(Platform::LogType::Exception), 1u);
        EXPECT_EQ(h->Now(), c.name == "before" ? State::Completed : State::Stoped);
    }
}

// Receivers: snapshot walks, a throwing receiver logged and passed over, Stop from inside OnStart,
// the progress and received-data counters, the buffer and debug line.
TEST_F(TransportHandler, ReceiversCountersBufferAndDebugLine) {
    Platform::LogCapture log;
    auto [h, rec] = Make();
    struct Thrower : Recorder {
        void OnStart(DownloadHandler&) override { throw std::runtime_error("receiver broke at http://x.test/a?token=s3cr3t"); }
    };
    auto thrower = std::make_shared<Thrower>();
    auto stopper = std::make_shared<Recorder>();
    stopper->hook = [](const std::string& e, DownloadHandler& handler) {
        if (e == "OnStart") handler.Stop();
    };
    h->Url("http://x.test/a?token=s3cr3t");
    h->AddReceiver(nullptr);
    h->AddReceiver(thrower);
    h->AddReceiver(stopper);
    h->TryAddReceiver(stopper);
    EXPECT_TRUE(h->ContainsReceiver(stopper));
    h->Start();
    EXPECT_EQ(rec->Events(), "OnStart,OnStop") << "the stop runs after the start's notification, no attempt";
    EXPECT_EQ(stopper->Events(), "OnStart,OnStop") << "added once";
    EXPECT_EQ(h->Trail(), "");
    EXPECT_TRUE(log.Contains("receiver broke"));
    EXPECT_FALSE(log.Contains("s3cr3t")) << "addresses in log lines are masked";
    h->RemoveReceiver(thrower);
    h->RemoveReceiver(stopper);

    // Progress is 0 before the server has answered; then the counters.
    h->Start();
    rec->progress = 0;
    h->Receive("abc");
    EXPECT_EQ(h->Progress(), 0.f);
    h->TotalLength(12);
    EXPECT_EQ(rec->progress.load(), 1);
    EXPECT_FLOAT_EQ(h->Progress(), 0.25f);
    DownloadManager::Tick(0);
    DownloadManager::Tick(0);
    EXPECT_EQ(rec->receivedNotices, std::vector<uint64_t>{3}) << "once per frame, never 0";

    // A downloader without a buffer may not ask for one.
    std::shared_ptr<DownloadHandler::Buffer> buffer;
    int32_t length = 0;
    try {
        h->GetLoadBuffer(true, buffer, length);
        ADD_FAILURE() << "no error";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "当前下载器 ScriptedDownloader 的[IsUseBuffer]标记为不使用缓冲区的false，但是还在获取缓冲区相关信息");
    }
    DebugInfoCollector debug;
    h->WriteDebugInfo(debug);
    EXPECT_EQ(debug.ToString(), "\nstate:Downloading,nextOperate:None,downloadingTimes:1,retryDelay:0");
    h->End(Result::Canceled);

    EXPECT_THROW(ScriptedDownloader(""), ArgumentNullException);
}

// A buffered downloader holds a 1 MiB pooled buffer for each attempt, and waits for its quota.
TEST_F(TransportHandler, BufferedQuotaFromTheLimiter) {
    auto [h, rec] = Make();
    h->buffered = true;
    auto limiter = std::make_shared<SpeedLimiter>();
    limiter->Speed(500);
    h->SpeedLimit(limiter);
    h->Start();
    std::shared_ptr<DownloadHandler::Buffer> buffer;
    int32_t length = 0;
    // The first ask of a cycle that is not fresh gets nothing; the handler asks again 40 ms later.
    ASSERT_TRUE(h->GetLoadBuffer(true, buffer, length));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->size(), static_cast<size_t>(DownloadHandler::BUFFER_LENGTH));
    EXPECT_EQ(length, 500);
    EXPECT_EQ(h->BufferLength(), DownloadHandler::BUFFER_LENGTH);
    EXPECT_EQ(h->Speed(), 500);
    // Spent and cancelled: one byte, so the downloader reads once more and sees the cancel.
    h->Stop();
    ASSERT_TRUE(h->GetLoadBuffer(true, buffer, length));
    EXPECT_EQ(length, 1);
    h->End(Result::Canceled);
}
