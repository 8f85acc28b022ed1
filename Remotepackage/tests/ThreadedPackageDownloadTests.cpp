#include <gtest/gtest.h>

#include "apps/devserver/Nginx.h"
#include "Remotepackage/tests/PackageTestSupport.h"
#include "tests/support/Peers.h"

using namespace PackageTest;
using namespace std::chrono_literals;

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

// nginx stopped and brought back on its port under three package transfers, one in each queue
// under the queues' shared limit, ten times, down for another while each time: every package
// ends whole (its size, the served bytes) or with its failure reported, and none goes longer
// than its time-outs allow without a byte.
TEST_F(ThreadedPackageDownloads, NginxStoppedAndRestartedUnderThreeLimitedTransfers) {
    ORVANE_REQUIRE_PROGRAM(program, "nginx");
    constexpr int32_t kSize = 3 << 20;
    DevServer::Nginx nginx(program, (dir / "content").string());
    nginx.LimitRate(1500000);  // so that the bodies are still on the server when it goes
    ASSERT_TRUE(nginx.Start());
    host.baseUrl = nginx.BaseUrl();
    host.AsyncDownloadTimeout = 1;  // read and answer 1 s, quota 3 s
    host.check = [&](const PackageInfo& p, int32_t& code, std::string&) {
        code = OrvaneTest::ReadFile(dir / "cache" / p.Path) == OrvaneTest::ReadFile(dir / "content" / p.Path) ? 0 : 90;
        return code == 0;
    };
    auto& m = Manager(std::make_shared<PausesNothing>());
    m.Speed(6000000);  // 2 MB/s for each queue's transfer: each is mid-way when the server goes
    const std::vector<std::shared_ptr<DownloadQueue>> queues = {m.Policy->LoadQueue, m.Policy->NormalQueue,
                                                                m.Policy->SilentQueue};
    auto frame = [&] {
        host.Frame(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    constexpr auto kSilence = std::chrono::milliseconds(3000 + 1500);  // the quota bound, and slack
    int succeeded = 0, failed = 0;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::vector<std::shared_ptr<Events>> events;
        std::vector<std::shared_ptr<PackageInfo>> packages;
        std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> requests;
        for (int i = 0; i < 3; ++i) {
            packages.push_back(Served("r" + std::to_string(run) + "_" + std::to_string(i) + ".ab", kSize, false, 10 * run + i + 1));
            events.push_back(std::make_shared<Events>());
            requests.push_back(Request(packages.back(), events.back()));
            requests.back()->ExpectQueue(queues[static_cast<size_t>(i)]);
            requests.back()->Start();
        }
        auto ended = [&](int i) { return events[static_cast<size_t>(i)]->Text().find("OnStop") != std::string::npos; };
        auto until = std::chrono::steady_clock::now() + 20s;
        while (!std::all_of(events.begin(), events.end(), [](auto& e) { return e->received > 300000; })) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the transfers did not get going";
            frame();
        }
        nginx.Kill();
        // Down for 0.1 s to 1.3 s, back within the retries (3, 1 s apart); twice for 4.5 s, past them.
        const auto down = run % 5 == 4 ? std::chrono::milliseconds(4500) : std::chrono::milliseconds(100 + 400 * (run % 4));
        const auto upAt = std::chrono::steady_clock::now() + down;
        while (std::chrono::steady_clock::now() < upAt) frame();
        ASSERT_TRUE(nginx.StartAgain()) << "nginx did not come back on its port";

        std::vector<uint64_t> seen(3, 0);
        std::vector<std::chrono::steady_clock::time_point> since(3, std::chrono::steady_clock::now());
        std::string silent;
        until = std::chrono::steady_clock::now() + 40s;
        while (!(ended(0) && ended(1) && ended(2))) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "a package never ended: " << events[0]->Text() << " | "
                                                               << events[1]->Text() << " | " << events[2]->Text();
            frame();
            const auto now = std::chrono::steady_clock::now();
            for (int i = 0; i < 3; ++i) {
                if (ended(i)) continue;
                if (events[i]->received != seen[i]) {
                    seen[i] = events[i]->received;
                    since[i] = now;
                } else if (now - since[i] > kSilence && silent.empty()) {
                    silent = "package " + std::to_string(i) + " silent after " + std::to_string(seen[i]) + " bytes";
                }
            }
        }
        EXPECT_EQ(silent, "");
        for (int i = 0; i < 3; ++i) {
            const std::string text = events[i]->Text();
            if (text.find("OnSuccess") != std::string::npos) {
                ++succeeded;
                EXPECT_EQ(OrvaneTest::ReadFile(dir / "cache" / packages[i]->Path), OrvaneTest::ReadFile(dir / "content" / packages[i]->Path));
            } else {
                ++failed;
                EXPECT_NE(text.find("OnFailed("), std::string::npos) << text;
            }
        }
    }
    EXPECT_GT(succeeded, 0);
    EXPECT_GT(failed, 0) << "a server down past the retries is a reported failure";
    RecordProperty("succeeded", succeeded);
    RecordProperty("failed", failed);
}

}  // namespace
