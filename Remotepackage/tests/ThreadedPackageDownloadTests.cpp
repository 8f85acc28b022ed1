#include <gtest/gtest.h>

#include "apps/devserver/Nginx.h"
#include "Remotepackage/tests/PackageTestSupport.h"
#include "tests/support/Peers.h"

using namespace PackageTest;

namespace {

class PausesNothing : public DownloadPolicy {
public:
    void OnQueueStateChanged(DownloadQueue&) override {}
};

class ThreadedPackageDownloads : public PackageQueueTest {};

// Three queues of six transfers each from nginx, every one waiting for quota on a pool thread,
// while a small package's check still gets a pool thread and completes.
TEST_F(ThreadedPackageDownloads, QueuesUnderQuotaWhileAChecksRuns) {
    ORVANE_REQUIRE_PROGRAM(program, "nginx");
    constexpr int32_t kSize = 60000;
    std::vector<std::shared_ptr<PackageInfo>> packages;
    for (int i = 0; i < 18; ++i) packages.push_back(Served("p" + std::to_string(i) + ".ab", kSize, false, i));
    auto small = Served("small.ab", 500, false, 100);
    DevServer::Nginx nginx(program, (dir / "content").string());
    ASSERT_TRUE(nginx.Start());
    host.baseUrl = nginx.BaseUrl();
    std::atomic<int> smallChecks{0}, waitingAtCheck{-1};
    std::vector<std::shared_ptr<Events>> events;
    auto done = [](const std::shared_ptr<Events>& e) { return e->Text().find("OnStop") != std::string::npos; };
    host.check = [&](const PackageInfo& p, int32_t& code, std::string&) {
        if (p.Path == "small.ab") {
            ++smallChecks;
            waitingAtCheck = static_cast<int>(std::count_if(events.begin(), events.end(), [&](auto& e) { return !done(e); }));
        }
        code = fs::file_size(dir / "cache" / p.Path) == static_cast<uintmax_t>(p.Size) ? 0 : 90;
        return code == 0;
    };
    auto& m = Manager(std::make_shared<PausesNothing>());
    m.Speed(180000);  // the 18 transfers need about 6 s of quota
    const std::vector<std::shared_ptr<DownloadQueue>> queues = {m.Policy->LoadQueue, m.Policy->NormalQueue,
                                                                m.Policy->SilentQueue};
    for (const auto& q : queues) q->ParallelCount = 7;
    // The small package first, so its one read is granted before the others take the windows.
    auto smallEvents = std::make_shared<Events>();
    auto smallRequest = Request(small, smallEvents);
    smallRequest->ExpectQueue(m.Policy->LoadQueue);
    smallRequest->Start();
    std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> requests;
    for (size_t i = 0; i < packages.size(); ++i) {
        events.push_back(std::make_shared<Events>());
        requests.push_back(Request(packages[i], events.back()));
        requests.back()->ExpectQueue(queues[i % 3]);
        requests.back()->Start();
    }
    for (const auto& q : queues) EXPECT_EQ(q->Started().size(), q == m.Policy->LoadQueue ? 7u : 6u);
    auto pumpReal = [&](const std::function<bool()>& until) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!until()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            host.Frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    ASSERT_TRUE(pumpReal([&] { return done(smallEvents); }));
    EXPECT_EQ(smallChecks.load(), 1);
    EXPECT_EQ(smallEvents->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_GT(waitingAtCheck.load(), 0);  // the check ran while transfers waited for quota

    ASSERT_TRUE(pumpReal([&] { return std::all_of(events.begin(), events.end(), done); }));
    for (size_t i = 0; i < events.size(); ++i) {
        std::string text = events[i]->Text();
        EXPECT_EQ(text.substr(text.size() - std::string("OnSuccess,OnStop").size()), "OnSuccess,OnStop") << i;
        EXPECT_EQ(fs::file_size(dir / "cache" / packages[i]->Path), static_cast<uintmax_t>(kSize));
    }
    EXPECT_EQ(host.successes, 19);
    host.Frame();
    EXPECT_EQ(m.RegisteredHandlerCount(), 0);
    EXPECT_GE(m.PooledHandlerCount(), 19u);
}

}  // namespace
