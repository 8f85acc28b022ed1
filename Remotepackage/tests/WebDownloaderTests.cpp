/*
 * Runs the web downloaders against a local HTTP server and checks what their receivers, the
 * server's log and the disk show afterwards. The fixture starts the server once per suite; a test
 * sets a fault on a path, wraps a downloader in Observed, starts it and pumps frames until the
 * wanted event or state appears. Observed sits between the downloader and the handler's completion
 * callback, while LatchedSaver holds or slows disk writes, so the tests can see whether an attempt
 * reported before its last write ended. Faults, savers and limits are set before Start, because
 * the transfer may use them from then on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "Platform/IO/Bundle.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Download/BufferedWebDownloader.h"
#include "Remotepackage/Download/BundleWebDownloader.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Download/StreamingWebDownloader.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "Remotepackage/tests/TransportTestSupport.h"
#include "apps/devserver/DevServer.h"
#include "tests/support/Programs.h"

using namespace RemoteTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The cut points and transfer rates below are chosen against this size: a cut at 100000 or 150000
// falls inside the body, and 100000 bytes per second takes about three seconds.
constexpr size_t kFileSize = 300000;

// A downloader that also keeps every report of its attempts, in order.
template <typename Base>
class Observed : public Base {
public:
    using Base::Base;
    // Base is a template parameter, so its members need this->. A bare State() would find the type
    // alias from RemoteTest and yield a zero enum value instead of the handler's state.
    DownloadHandler::DownloadState Now() const { return this->State(); }
    int Attempts() const { return attempts.load(); }
    // Returns a copy taken under the lock, because a report can arrive on a writer thread while
    // the test reads.
    std::vector<Result> Reports() const {
        std::lock_guard<std::mutex> l(lock);
        return reports;
    }
    // Set when an attempt reported while the saver was in a write.
    std::function<bool()> writing;
    std::atomic<bool> reportedMidWrite{false};
    std::atomic<int> attempts{0};

protected:
    // Counts the attempt, then passes the base a callback that records the result before handing
    // it on. The callback captures a bare this, so the handler must stay alive until the attempt
    // has reported.
    void OnDownloading(int64_t startRange, DownloadHandler::DownloadResult onCompleted) override {
        ++attempts;
        Base::OnDownloading(startRange, [this, onCompleted](Result r, int32_t code, const std::string& text, bool clear) {
            {
                // The lock ends before onCompleted runs, so whatever the report sets off can call
                // Reports() without deadlocking on this non-recursive mutex.
                std::lock_guard<std::mutex> l(lock);
                reports.push_back(r);
            }
            // Asked on the reporting thread before the report goes on, so it catches a write still
            // under way at that very moment. Tests without a LatchedSaver leave the function
            // empty.
            if (writing && writing()) reportedMidWrite = true;
            onCompleted(r, code, text, clear);
        });
    }

private:
    mutable std::mutex lock;
    std::vector<Result> reports;
};

// A disk saver whose writes wait while the latch is closed, and that says whether one is under way.
class LatchedSaver : public DiskFileSaver {
public:
    using DiskFileSaver::DiskFileSaver;
    void Close() {
        std::lock_guard<std::mutex> l(lock);
        open = false;
    }
    // Lets a held write go on. The notice comes after the lock is released, so the woken thread
    // can take the mutex at once.
    void Open() {
        {
            std::lock_guard<std::mutex> l(lock);
            open = true;
        }
        changed.notify_all();
    }
    bool Waiting() const { return waiting.load(); }
    bool Writing() const { return writing.load(); }
    // A write held at the latch already counts as under way: writing is set before the wait and
    // cleared only after the base has written the chunk.
    void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) override {
        writing = true;
        {
            std::unique_lock<std::mutex> l(lock);
            // Set under the same lock as open, so Waiting() turns true only for a write that is
            // about to block.
            waiting = !open;
            // The predicate covers spurious wake-ups and an Open that came before the wait.
            changed.wait(l, [this] { return open; });
            waiting = false;
        }
        // Sleeps after the latch but with writing still true, which widens the window in which a
        // report that came too early would be noticed.
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
        DiskFileSaver::Write(buffer, position, length);
        writing = false;
    }
    // A plain field read by the writing thread, so it has to be set before Start.
    std::chrono::milliseconds pause{0};

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    std::atomic<bool> waiting{false}, writing{false};
};

// The Range header of every request for `path`, "-" for none.
std::vector<std::string> RangesOf(const DevServer::Server& server, const std::string& path) {
    // One entry per logged request, in the log's order, so the length of the result also tells how
    // many requests were made.
    std::vector<std::string> out;
    for (const auto& r : server.RequestsFor(path))
        out.push_back(r["headers"].contains("Range") ? r["headers"]["Range"].get<std::string>() : "-");
    return out;
}

// One server for the suite: the web requests keep their connections alive, and a server waits
// for those to time out when it stops.
class WebDownloaders : public TransportTest {
protected:
    // Runs once per suite, and again for ThreadedStreamingWriter, which inherits it. It therefore
    // builds the directory, the content and the server anew, after the earlier suite has removed
    // them.
    static void SetUpTestSuite() {
        root_ = OrvaneTest::ScratchDir("web_downloaders");
        fs::create_directories(root_ / "content");
        file_ = OrvaneTest::RandomBytes(kFileSize, 11);
        OrvaneTest::WriteFile(root_ / "content" / "f.bin", file_);
        dev_ = std::make_unique<DevServer::Server>(DevServer::Options{(root_ / "content").string()});
        dev_->Start();
    }
    static void TearDownTestSuite() {
        // The server goes first, so it is no longer serving the directory when that is removed.
        dev_.reset();
        fs::remove_all(root_);
    }
    void SetUp() override {
        TransportTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // without a port.
        ASSERT_GT(dev_->Port(), 0);
        // The server outlives the single test, so requests and faults of the test before would
        // otherwise show up in this one.
        dev_->ClearLog();
        dev_->ClearFaults();
        dir_ = root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir_);
    }
    // The order matters: stop the handlers, let the open requests run out while frames still turn,
    // and only then reset the registry and the frame loop. The result of the wait is ignored, so
    // teardown goes on after 30 seconds in any case.
    void TearDown() override {
        DownloadManager::StopAll();
        PumpFrames([] { return Platform::WebRequest::InFlight() == 0; }, 30s);
        Platform::Player::Step(0.05);
        TransportTest::TearDown();
        fs::remove_all(dir_);
    }

    std::string Url(const std::string& path = "/f.bin") const { return dev_->BaseUrl() + path; }
    fs::path Target() const { return dir_ / "out.bin"; }
    // Existence is checked first, so a missing file is simply not whole and is not read.
    bool Whole(const fs::path& p) const { return fs::exists(p) && OrvaneTest::ReadFile(p) == file_; }

    template <typename T>
    std::pair<std::shared_ptr<Observed<T>>, std::shared_ptr<Recorder>> MakeWeb(std::shared_ptr<DownloadFileSaver> saver,
                                                                               int retries = 0) {
        // Observed<T> is no ScriptedDownloader, so Make does not list it for dropping; the
        // fixture's TearDown ends it through StopAll.
        auto [h, r] = Make<Observed<T>>(Url(), std::move(saver));
        // With the default of 0 the first failure is final. Tests that expect a second request
        // after a failure pass a count.
        h->RetryTimes = retries;
        h->RetryDelay = 0.1f;
        return {h, r};
    }
    // The common end mark, for failures as well as successes. A paused handler has not sent
    // OnStop, so tests that pause wait on the state instead.
    static bool Stopped(const Recorder& r) { return r.Events().find("OnStop") != std::string::npos; }

    fs::path dir_;
    inline static fs::path root_;
    inline static std::vector<uint8_t> file_;
    inline static std::unique_ptr<DevServer::Server> dev_;
};

// The same fixture under a second suite name, so a gtest filter can pick or leave out the race
// test by itself.
class ThreadedStreamingWriter : public WebDownloaders {};

// ---- buffered

TEST_F(WebDownloaders, BufferedIntoADiskSaver) {
    const auto size = static_cast<int64_t>(kFileSize);
    // A row with code 0 expects success and a whole file; any other code expects OnFailed with
    // that code and a message starting with text.
    struct Row {
        std::string name;
        DevServer::Fault fault{};
        std::optional<int64_t> expect{};
        int retries = 0;
        std::string path = "/f.bin";
        int code = 0;
        std::string text{};  // the start of the failure text
        std::vector<std::string> ranges = {"-"};
        int64_t downloaded = static_cast<int64_t>(kFileSize);  // -1: not checked
    };
    // In the cut row 100000 bytes arrive, then the retry fetches all 300000 again, so the count is
    // 400000 although the file holds 300000. The length rows miss by one byte each way: 300001
    // expected is reported as [300001,300000], and 299999 makes the body exceed the cap.
    const std::vector<Row> rows = {
        {.name = "whole file"},
        {.name = "expected size met", .expect = size},
        {.name = "cut, retried from byte 0, every attempt counted", .fault = {.cutAfter = 100000, .times = 1}, .retries = 1,
         .ranges = {"-", "-"}, .downloaded = size + 100000},
        {.name = "wrong length", .expect = size + 1, .code = 10,
         .text = "请求数据长度跟实际长度不相符:[" + std::to_string(size + 1) + "," + std::to_string(size) + "]\nhttp://"},
        {.name = "body past the cap", .expect = size - 1, .code = 10, .text = "Response body longer than", .downloaded = -1},
        {.name = "500", .fault = {.status = 500}, .code = 10, .text = "HTTP/1.1 500", .downloaded = -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dev_->ClearLog();
        dev_->ClearFaults();
        if (row.fault.cutAfter >= 0 || row.fault.status) dev_->SetFault(row.path, row.fault);
        // Without this, the whole file of an earlier row could pass for this row's result or break
        // the check that a failure leaves none.
        fs::remove(Target());
        auto [h, r] = MakeWeb<BufferedWebDownloader>(std::make_shared<DiskFileSaver>(Target().string()), row.retries);
        h->ExpectTotalLength = row.expect;
        h->Start();
        ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
        if (row.code == 0) {
            EXPECT_EQ(r->Events(), "OnStart,OnSuccess,OnStop");
            EXPECT_TRUE(Whole(Target()));
            // Progress follows the request of the attempt, not the count of all of them.
            EXPECT_EQ(h->Progress(), 1.f);
        } else {
            EXPECT_EQ(r->Events().rfind("OnStart,OnFailed(" + std::to_string(row.code) + "," + row.text, 0), 0u) << r->Events();
            EXPECT_FALSE(fs::exists(Target()));
        }
        if (row.downloaded >= 0) { EXPECT_EQ(h->DownloadedLength(), row.downloaded); }
        EXPECT_EQ(RangesOf(*dev_, row.path), row.ranges);
    }
}

// The completion of a request that a Stop, a Pause or a newer attempt has overtaken reports
// Canceled, and the handler goes on as the operation asks.
TEST_F(WebDownloaders, OvertakenCompletionReportsCanceled) {
    enum class Step { Stop, Pause, PauseResume };
    struct Row {
        std::string name;
        Step step;
        std::string events;
        std::vector<Result> reports;
    };
    const std::vector<Row> rows = {
        {"stop", Step::Stop, "OnStart,OnStop", {Result::Canceled}},
        {"pause", Step::Pause, "OnStart,OnPause", {Result::Canceled}},
        {"newer attempt", Step::PauseResume, "OnStart,OnPause,OnResume,OnSuccess,OnStop", {Result::Canceled, Result::Success}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dev_->ClearFaults();
        // At this rate the body takes about three seconds, which leaves time to interrupt it. The
        // fault holds for one request, so the resumed attempt runs at full speed.
        dev_->SetFault("/f.bin", {.bytesPerSecond = 100000, .times = 1});
        fs::remove(Target());
        auto [h, r] = MakeWeb<BufferedWebDownloader>(std::make_shared<DiskFileSaver>(Target().string()));
        h->Start();
        // Waits for the first bytes, so the operation meets a transfer that is really running.
        ASSERT_TRUE(PumpFrames([&] { return h->DownloadedLength() > 0; }));
        if (row.step == Step::Stop) h->Stop();
        else h->Pause();
        // No frame is stepped between Pause and Resume, so the new attempt is asked for while the
        // first one's completion is still due.
        if (row.step == Step::PauseResume) h->Resume();
        // The number of reports alone is not enough: the handler must also have left its running
        // and cancelling states before the events are compared.
        ASSERT_TRUE(PumpFrames([&] { return h->Reports().size() == row.reports.size() && h->Now() != State::CancelDownloading &&
                                            h->Now() != State::Downloading; }));
        PumpFrames([] { return false; }, 0s);
        EXPECT_EQ(h->Reports(), row.reports);
        EXPECT_EQ(r->Events(), row.events);
        EXPECT_EQ(Whole(Target()), row.step == Step::PauseResume);
        // Comes after the checks because stopping adds an event, and ends the paused handler
        // before the next row.
        if (row.step == Step::Pause) h->Stop();
    }
}

// ---- bundle

TEST_F(WebDownloaders, BundleLoadedInMemoryNothingWritten) {
    // A bundle as the packer writes it.
    fs::create_directories(dir_ / "src");
    OrvaneTest::WriteFile(dir_ / "src" / "note.txt", std::vector<uint8_t>{'h', 'i'});
    // The name checked further down is the asset's "path" in this layout, not its "source" on
    // disk.
    Platform::Files::WriteAllText(dir_ / "layout.json", R"({"root":"src","bundles":[{"name":"notes","assets":[{"source":"note.txt","path":"assets/notes/note.txt"}]}]})");
    // Starts at -1, so a status that is not filled in fails the check for 0.
    int status = -1;
    // The bundle is written into the server's content directory, which makes it available as
    // /notes.ovb.
    OrvaneTest::Run((fs::path(ORVANE_BINARY_DIR) / "bin" / "bundlepack").string() + " '" + (dir_ / "layout.json").string() + "' '" +
                        (root_ / "content").string() + "' 2>&1",
                    &status);
    ASSERT_EQ(status, 0);
    auto saver = std::make_shared<MemorySaver>();
    auto [h, r] = Make<BundleWebDownloader>(Url("/notes.ovb"), saver);
    h->RetryTimes = 0;
    h->Start();
    ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
    EXPECT_EQ(r->Events(), "OnStart,OnSuccess,OnStop");
    // The saver stays empty even after a success; the bundle is reached through DownloadedDatas().
    EXPECT_TRUE(saver->Bytes().empty());
    auto bundle = h->DownloadedDatas();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"assets/notes/note.txt"});

    // Bytes that are no bundle: none, and one error line.
    Platform::LogCapture log;
    auto [other, r2] = Make<BundleWebDownloader>(Url("/f.bin"), std::make_shared<MemorySaver>());
    other->Start();
    ASSERT_TRUE(PumpFrames([&] { return Stopped(*r2); }));
    EXPECT_EQ(other->DownloadedDatas(), nullptr);
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("Bundle: ")) << ::testing::PrintToString(log.Texts());
}

// ---- streaming

TEST_F(WebDownloaders, StreamingResumesWithARangeAndCountsFromIt) {
    // The seed is the true beginning of the file, so the remaining 295904 bytes complete it. Other
    // bytes would give the right length but the wrong content.
    OrvaneTest::WriteFile(Target().string() + ".cache", std::vector<uint8_t>(file_.begin(), file_.begin() + 4096));
    auto [h, r] = MakeWeb<StreamingWebDownloader>(std::make_shared<DiskFileSaver>(Target().string()));
    h->InterruptRecovery(true);
    std::atomic<int64_t> first{-1};
    std::atomic<bool> moved{false};
    std::atomic<int> progressOffMain{0}, progressOnMain{0};
    std::atomic<int> otherOffMain{0};
    r->hook = [&](const std::string&, DownloadHandler&) {
        if (!Platform::MainThreadQueue::IsMainThread()) ++otherOffMain;
    };
    // Recorder only counts progress, so this receiver replaces both data callbacks to note the
    // thread and the handler's figures on each call.
    struct Watch : Recorder {
        std::function<void(DownloadHandler&)> progress;
        std::function<void()> other;
        void OnProgressChanged(DownloadHandler& d) override { progress(d); }
        void OnReceiveData(DownloadHandler&, uint64_t) override { other(); }
    };
    auto watch = std::make_shared<Watch>();
    watch->progress = [&](DownloadHandler& d) {
        // Must be a fresh -1 on each call: a failed exchange overwrites it with the stored value,
        // and only the first call finds -1 in first.
        int64_t none = -1;
        first.compare_exchange_strong(none, d.DownloadedLength());
        if (d.Progress() != 0.f) moved = true;
        ++(Platform::MainThreadQueue::IsMainThread() ? progressOnMain : progressOffMain);
    };
    watch->other = [&] {
        if (!Platform::MainThreadQueue::IsMainThread()) ++otherOffMain;
    };
    h->AddReceiver(watch);
    h->Start();
    ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
    EXPECT_EQ(r->Events(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(RangesOf(*dev_, "/f.bin"), std::vector<std::string>{"bytes=4096-"});
    EXPECT_EQ(first.load(), 4096);
    EXPECT_EQ(h->DownloadedLength(), static_cast<int64_t>(kFileSize));
    // Only the byte count moves for a streaming download; Progress() reads 0 at each notice and
    // after the end.
    EXPECT_FALSE(moved.load());
    EXPECT_EQ(h->Progress(), 0.f);
    EXPECT_TRUE(Whole(Target()));
    // The start's count on the main thread; every chunk's on the writer thread; all other events
    // on the main thread.
    EXPECT_EQ(progressOnMain.load(), 1);
    EXPECT_GT(progressOffMain.load(), 0);
    EXPECT_EQ(otherOffMain.load(), 0);
}

// The request ends (well, paused, or cut) while the writer is held inside a chunk: the report
// waits for the last chunk, and the file ends byte-identical.
TEST_F(WebDownloaders, StreamingEndWaitsForTheWriter) {
    enum class End { Success, Pause, Cut };
    struct Row {
        std::string name;
        End end;
        DevServer::Fault fault{};
        // "R" stands for a range that cannot be foretold, since it depends on how much was stored
        // when the pause took effect. That row checks only the number of requests and the "bytes="
        // prefix.
        std::vector<std::string> ranges;
    };
    // The cut row proves that the held chunks are stored before the retry picks its start: with
    // 150000 bytes sent, the second request must ask for bytes=150000-.
    const std::vector<Row> rows = {
        {"success", End::Success, {}, {"-"}},
        {"pause while chunks wait", End::Pause, {.bytesPerSecond = 200000, .times = 1}, {"-", "R"}},
        {"cut while chunks wait", End::Cut, {.cutAfter = 150000, .times = 1}, {"-", "bytes=150000-"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dev_->ClearLog();
        dev_->ClearFaults();
        if (row.end != End::Success) dev_->SetFault("/f.bin", row.fault);
        fs::remove(Target());
        auto saver = std::make_shared<LatchedSaver>(Target().string());
        auto [h, r] = MakeWeb<StreamingWebDownloader>(saver, 1);
        h->InterruptRecovery(true);
        h->writing = [saver] { return saver->Writing(); };
        // Closed before Start, so the first chunk is already caught in the saver.
        saver->Close();
        h->Start();
        ASSERT_TRUE(PumpFrames([&] { return saver->Waiting(); }));
        if (row.end == End::Pause) {
            h->Pause();
        } else {
            // The network side is finished here while the writer is still held, which is the
            // moment the test is about.
            ASSERT_TRUE(PumpFrames([] { return Platform::WebRequest::InFlight() == 0; }));
        }
        // Twenty frames of 0.05 s make one second of frame time, well past the 0.1 s retry delay,
        // so an early report or retry would have shown.
        for (int i = 0; i < 20; ++i) Platform::Player::Step(0.05);
        EXPECT_TRUE(h->Reports().empty());
        EXPECT_EQ(r->Events().find("OnSuccess"), std::string::npos);
        saver->Open();
        if (row.end == End::Pause) {
            // Resuming only from Paused means the cancelled attempt has reported, and its last
            // chunk is written, before the next range is chosen.
            ASSERT_TRUE(PumpFrames([&] { return h->Now() == State::Paused; }));
            EXPECT_EQ(h->Reports(), std::vector<Result>{Result::Canceled});
            h->Resume();
        }
        ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
        EXPECT_FALSE(h->reportedMidWrite.load());
        EXPECT_EQ(r->Events(), row.end == End::Pause ? "OnStart,OnPause,OnResume,OnSuccess,OnStop" : "OnStart,OnSuccess,OnStop");
        EXPECT_TRUE(Whole(Target()));
        auto ranges = RangesOf(*dev_, "/f.bin");
        // Fatal on a mismatch, because ranges[1] is read next.
        ASSERT_EQ(ranges.size(), row.ranges.size());
        if (row.end == End::Pause) {
            EXPECT_EQ(ranges[1].rfind("bytes=", 0), 0u);
        }
        else EXPECT_EQ(ranges, row.ranges);
    }
}

// A failed write ends the download at once: there is one report and one request although three
// retries are allowed, and the transfer still running is given up.
TEST_F(WebDownloaders, StreamingWriteFailureReportsOnceAndCancels) {
    dev_->SetFault("/f.bin", {.bytesPerSecond = 100000});
    auto [h, r] = MakeWeb<StreamingWebDownloader>(std::make_shared<DiskFileSaver>(Target().string()), 3);
    std::atomic<int> offMain{0};
    r->hook = [&](const std::string&, DownloadHandler&) {
        if (!Platform::MainThreadQueue::IsMainThread()) ++offMain;
    };
    // The injector is global to the process; the fixture resets it before and after each test, so
    // the fault does not leak into others.
    Platform::FaultInjector::FailWritesAfter(20000);
    h->Start();
    ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
    ASSERT_TRUE(PumpFrames([] { return Platform::WebRequest::InFlight() == 0; }));
    // Half a second of frame time, more than the retry delay, gives a second failure or a retry
    // the chance to appear before the checks.
    for (int i = 0; i < 10; ++i) Platform::Player::Step(0.05);
    EXPECT_EQ(r->Events().rfind("OnStart,OnFailed(62,写入本地数据异常:", 0), 0u) << r->Events();
    // Searches again from one past the first hit, so finding nothing means exactly one OnFailed.
    EXPECT_EQ(r->Events().find("OnFailed", r->Events().find("OnFailed") + 1), std::string::npos);
    EXPECT_EQ(h->Reports(), std::vector<Result>{Result::Failed});
    EXPECT_EQ(RangesOf(*dev_, "/f.bin").size(), 1u);
    EXPECT_FALSE(fs::exists(Target()));
    // Reported from the writer thread, the failure still reaches the receivers on the main thread.
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(WebDownloaders, StreamingTimeOutAndDataAccessor) {
    // Below 1 s is 1 s, not none: a stall of 2.5 s before the answer times the first request out.
    dev_->SetFault("/f.bin", {.stallBeforeHeadersMs = 2500, .times = 1});
    auto [h, r] = MakeWeb<StreamingWebDownloader>(std::make_shared<DiskFileSaver>(Target().string()), 1);
    h->AsyncDownloadTimeout = 0.5f;
    h->Start();
    ASSERT_TRUE(PumpFrames([&] { return Stopped(*r); }));
    EXPECT_EQ(r->Events(), "OnStart,OnSuccess,OnStop");
    // Two requests show that the first timed out. Had 0.5 been cut to 0, meaning no limit, the
    // stalled answer would have arrived after 2.5 s and only one request would be logged.
    EXPECT_EQ(RangesOf(*dev_, "/f.bin"), (std::vector<std::string>{"-", "-"}));
    EXPECT_TRUE(Whole(Target()));

    const float inf = std::numeric_limits<float>::infinity();
    // Fractions of a second are dropped, so 30.7 gives 30000. Zero, negative, infinite and NaN
    // values all give 0; the last two cannot be converted to an integer in C++ with a defined
    // result, so they need a case of their own.
    for (auto [seconds, ms] : std::vector<std::pair<float, int64_t>>{
             {0.5f, 1000}, {30.7f, 30000}, {0.f, 0}, {-1.f, 0}, {inf, 0}, {std::nanf(""), 0}})
        EXPECT_EQ(HttpFileDownloader::TimeoutMilliseconds(seconds), ms) << seconds;

    StreamingWebDownloader::AssetDownloadHandler handler([](const uint8_t*, size_t) { return true; });
    // Caught by hand because the exact message is compared as well as the type.
    try {
        handler.data();
        ADD_FAILURE() << "data() answered";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(),
                     "请勿直接获取 StreamingWebDownloader 下载的data，若需要使用下载的AssetBundle，请参考PackageManager.LoadAssetBundle接口");
    }
}

// Three streaming downloads at once, round after round, each ending well, paused and resumed,
// or cut and retried while the writer is slowed: every attempt reports once, never inside a
// write, and every file is whole.
TEST_F(ThreadedStreamingWriter, RacesOfTheEnd) {
    // Six rounds run each write pause of 0, 1 and 2 ms twice.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        dev_->ClearFaults();
        dev_->ClearLog();
        std::vector<std::shared_ptr<Observed<StreamingWebDownloader>>> hs;
        std::vector<std::shared_ptr<Recorder>> rs;
        std::vector<std::shared_ptr<LatchedSaver>> savers;
        for (int i = 0; i < 3; ++i) {
            const std::string name = "s" + std::to_string(i) + ".bin";
            if (round == 0) OrvaneTest::WriteFile(root_ / "content" / name, file_);
            // The cut moves from 100000 in round 0 to 139595 in round 5, so it falls at different
            // places relative to the chunks.
            if (i == 2) dev_->SetFault("/" + name, {.cutAfter = 100000 + 7919 * round, .times = 1});
            const fs::path target = dir_ / ("out" + std::to_string(i));
            fs::remove(target);
            auto saver = std::make_shared<LatchedSaver>(target.string());
            saver->pause = std::chrono::milliseconds(round % 3);
            auto [h, r] = Make<Observed<StreamingWebDownloader>>(dev_->BaseUrl() + "/" + name, saver);
            h->RetryTimes = 2;
            h->RetryDelay = 0.1f;
            // Ids differ within a round and are used again in the next, by new handlers.
            h->Id(1000 + i);
            h->InterruptRecovery(true);
            h->writing = [saver] { return saver->Writing(); };
            hs.push_back(h);
            rs.push_back(r);
            savers.push_back(saver);
            h->Start();
        }
        bool paused = false;
        // The condition runs before each frame and also drives the test: it pauses the second
        // download once its count is above 0, and resumes it when the state has reached Paused.
        ASSERT_TRUE(PumpFrames([&] {
            if (!paused && hs[1]->DownloadedLength() > 0) {
                hs[1]->Pause();
                paused = true;
            }
            if (paused && hs[1]->Now() == State::Paused) hs[1]->Resume();
            for (auto& r : rs)
                if (!Stopped(*r)) return false;
            return true;
        })) << rs[0]->Events() << " | " << rs[1]->Events() << " | " << rs[2]->Events() << " | " << ToString(hs[2]->Now()) << " "
          << hs[2]->Reports().size() << " " << hs[2]->Attempts() << " " << ::testing::PrintToString(RangesOf(*dev_, "/s2.bin"));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(hs[i]->reportedMidWrite.load());
            // Only the end of the text is matched, because the paused download has further events
            // before it.
            EXPECT_NE(rs[i]->Events().find("OnSuccess,OnStop"), std::string::npos) << rs[i]->Events();
            EXPECT_TRUE(Whole(dir_ / ("out" + std::to_string(i))));
            const auto reports = hs[i]->Reports();
            // One report per attempt, whichever way it ended: fewer would mean a lost completion,
            // more a doubled one.
            EXPECT_EQ(static_cast<int>(reports.size()), hs[i]->Attempts())
                << rs[i]->Events() << " " << ::testing::PrintToString(RangesOf(*dev_, "/s" + std::to_string(i) + ".bin"));
        }
    }
}

}  // namespace
