#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Download/BufferedWebDownloader.h"
#include "Remotepackage/Download/BundleWebDownloader.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "Remotepackage/Saver/EmptySaver.h"
#include "Remotepackage/tests/PackageTestSupport.h"

using namespace PackageTest;

namespace {

// The saver a transfer was built with (a protected member, reached through a derived name).
struct SaverOf : DownloadHandler {
    static std::shared_ptr<DownloadFileSaver> Get(const DownloadHandler& h) { return (h.*(&SaverOf::Saver))(); }
};

class PackageHandlers : public PackageQueueTest {
protected:
    std::shared_ptr<PackageDownloadHandler> Handler(const std::shared_ptr<PackageInfo>& p) {
        auto h = std::make_shared<PackageDownloadHandler>(&host);
        h->Package(p);
        return h;
    }
    void TearDown() override {
        Platform::Application::platform(Platform::RuntimePlatform::LinuxPlayer);
        PackageQueueTest::TearDown();
    }
};

// Browser build or web requests pick the web downloaders; the saver follows SaveToLocalDisk; the
// settings, the package and a limiter set before the first start reach the transfer.
TEST_F(PackageHandlers, TransferChoice) {
    struct Row {
        bool webGL, www, save;
        const char* transfer;
        bool diskSaver;
    };
    const std::vector<Row> rows = {
        {false, false, true, "Http", true},      {false, false, false, "Http", false},
        {false, true, true, "Buffered", true},   {false, true, false, "Bundle", false},
        {true, false, true, "Buffered", true},   {true, false, false, "Bundle", false},
    };
    auto limiter = std::make_shared<SpeedLimiter>();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.transfer) + (row.webGL ? " webgl" : "") + (row.www ? " www" : "") +
                     (row.save ? " save" : ""));
        Platform::Application::platform(row.webGL ? Platform::RuntimePlatform::WebGLPlayer
                                                  : Platform::RuntimePlatform::LinuxPlayer);
        PackageDownloadHandler::ResetIsWebGL();
        host.UseWWWRequest = row.www;
        host.SaveToLocalDisk = row.save;
        host.InterruptRecovery = true;
        host.RetryTimes = 7;
        host.AsyncDownloadTimeout = 12;
        auto p = Package("x.ab", 4321);
        auto h = Handler(p);
        h->SpeedLimit(limiter);
        h->Pause();  // before the first start: only the mark
        EXPECT_TRUE(h->IsPuased);
        EXPECT_EQ(h->Transfer(), nullptr);
        h->Start();
        auto t = h->Transfer();
        ASSERT_NE(t, nullptr);
        std::string kind = dynamic_cast<BundleWebDownloader*>(t.get())     ? "Bundle"
                           : dynamic_cast<BufferedWebDownloader*>(t.get()) ? "Buffered"
                           : dynamic_cast<HttpFileDownloader*>(t.get())    ? "Http"
                                                                           : "?";
        EXPECT_EQ(kind, row.transfer);
        auto saver = SaverOf::Get(*t);
        EXPECT_EQ(dynamic_cast<DiskFileSaver*>(saver.get()) != nullptr, row.diskSaver);
        EXPECT_EQ(dynamic_cast<EmptySaver*>(saver.get()) != nullptr, !row.diskSaver);
        EXPECT_EQ(t->Url(), host.baseUrl + "/x.ab");
        EXPECT_EQ(std::any_cast<std::shared_ptr<PackageInfo>>(t->UserData), p);
        EXPECT_EQ(t->InterruptRecovery(), t->SupportInterruptRecovery());
        EXPECT_EQ(t->ExpectTotalLength, 4321);
        EXPECT_EQ(t->RetryTimes, 7);
        EXPECT_EQ(t->AsyncDownloadTimeout, 12.0f);
        EXPECT_EQ(t->SpeedLimit(), limiter);
        h->Stop();
    }
}

// A package already on disk: a downloading request hears start, a paused one resume, both then
// success and stop; no transfer, no check, no flags written.
TEST_F(PackageHandlers, AlreadyOnDiskCompletesAtOnce) {
    auto p = Package("a.ab", 500);
    host.downloaded.insert("a.ab");
    auto h = Handler(p);
    auto e1 = std::make_shared<Events>(), e2 = std::make_shared<Events>();
    auto r1 = Request(p, e1), r2 = Request(p, e2);
    r1->Start();
    r2->Start();
    r2->Pause();
    h->AddProxy(r1);
    h->AddProxy(r2);
    h->AddProxy(r1);
    EXPECT_EQ(h->ProxyCount(), 2);
    EXPECT_EQ(h->ExpectState(), DownloadState::Downloading);
    h->Start();
    EXPECT_EQ(e1->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(e2->Text(), "OnResume,OnSuccess,OnStop");
    EXPECT_EQ(h->Transfer(), nullptr);
    EXPECT_EQ(h->DownloadedLength(), 500);
    EXPECT_EQ(host.checks, 0);
    EXPECT_EQ(host.successes, 0);
    DebugInfoCollector c;
    h->WriteDebugInfo(c);
    EXPECT_EQ(c.ToString(), "\nnull");
}

// A check that keeps failing fetches again with fresh transfers: four checks, then the check's code.
TEST_F(PackageHandlers, FailingCheckFetchesAgainThenFails) {
    auto p = Served("c.ab", 3000);
    host.check = [](const PackageInfo&, int32_t& code, std::string& text) {
        code = 90;
        text = "crc validate failed";
        return false;
    };
    auto& m = Manager();
    auto e = std::make_shared<Events>();
    auto r = Request(p, e);
    r->Start();
    ASSERT_TRUE(Pump([&] { return e->Text().find("OnStop") != std::string::npos; }));
    EXPECT_EQ(host.checks, 4);
    EXPECT_EQ(dev->RequestsFor("/c.ab").size(), 4u);
    std::string text = e->Text();
    EXPECT_EQ(text.substr(text.rfind("OnFailed")), "OnFailed(90,crc validate failed),OnStop");
    EXPECT_EQ(host.successes, 0);
    host.Frame();
    EXPECT_EQ(m.RegisteredHandlerCount(), 0);
    EXPECT_EQ(States(m), "Idle,Idle,Idle");
}

// Without a check the end still goes through the host's queue, also on the main thread; a request
// added meanwhile hears the end.
TEST_F(PackageHandlers, EndArrivesThroughTheHostQueue) {
    host.CRCValidate = false;
    auto p = Served("d.ab", 2500);
    auto h = Handler(p);
    auto e = std::make_shared<Events>(), late = std::make_shared<Events>();
    auto r = Request(p, e);
    r->Start();
    h->AddProxy(r);
    h->Start();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (host.Pending() == 0 && std::chrono::steady_clock::now() < until) {
        Platform::Player::Step(0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(host.Pending(), 1u);
    EXPECT_EQ(e->Text(), "OnStart");
    EXPECT_TRUE(h->isStopping);
    h->Stop();  // ignored while the end is on its way
    auto r2 = Request(p, late);
    r2->Start();
    h->AddProxy(r2);
    host.Drain();
    EXPECT_EQ(e->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(late->Text(), "OnSuccess,OnStop");
    EXPECT_FALSE(h->isStopping);
    EXPECT_EQ(host.successes, 1);
    EXPECT_EQ(h->DownloadedLength(), 2500);
    EXPECT_GT(e->received.load(), 0u);
    EXPECT_EQ(host.downloadedLengthCache.load(), 2500);
    EXPECT_TRUE(fs::exists(dir / "cache" / "d.ab"));
}

// A failed transfer reaches the requests with the transfer's code; recycling clears the handler.
TEST_F(PackageHandlers, FailedTransferAndRecycling) {
    host.RetryTimes = 0;
    auto p = Package("missing.ab", 100);
    auto h = Handler(p);
    auto e = std::make_shared<Events>();
    auto r = Request(p, e);
    r->Start();
    h->AddProxy(r);
    h->Start();
    ASSERT_TRUE(Pump([&] { return e->Text().find("OnStop") != std::string::npos; }));
    EXPECT_NE(e->Text().find("OnFailed(10,"), std::string::npos) << e->Text();
    EXPECT_EQ(host.checks, 0);
    h->OnRecycled();
    EXPECT_EQ(h->Transfer(), nullptr);
    EXPECT_EQ(h->Package(), nullptr);
    EXPECT_EQ(h->Id(), 0);
    EXPECT_EQ(h->Url(), "");
    EXPECT_EQ(h->ProxyCount(), 0);
    EXPECT_EQ(h->ExpectState(), DownloadState::Stoped);
}

}  // namespace
