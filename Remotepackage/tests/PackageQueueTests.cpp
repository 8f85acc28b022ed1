#include <gtest/gtest.h>

#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/tests/PackageTestSupport.h"

using namespace PackageTest;

namespace {

class PackageQueues : public PackageQueueTest {
protected:
    static std::string Paths(const std::vector<DownloadQueue::Handler>& handlers) {
        std::string out;
        for (const auto& h : handlers) out += (out.empty() ? "" : ",") + h->Package()->Path;
        return out;
    }
    std::shared_ptr<PackageDownloadHandlerProxy> Start(const std::shared_ptr<PackageInfo>& p,
                                                       const std::shared_ptr<DownloadQueue>& queue = nullptr,
                                                       const std::shared_ptr<Events>& events = nullptr) {
        auto r = Request(p, events);
        r->ExpectQueue(queue);
        r->Start();
        return r;
    }
};

// Three at once in arrival order; the fourth starts when one completes.
TEST_F(PackageQueues, ParallelCountAndArrivalOrder) {
    auto& m = Manager();
    auto normal = m.Policy->NormalQueue;
    auto e1 = std::make_shared<Events>();
    auto r1 = Start(Served("p1.ab", 1500), nullptr, e1);
    std::vector<std::shared_ptr<PackageDownloadHandlerProxy>> rest;
    for (int i = 2; i <= 5; ++i) rest.push_back(Start(Served("p" + std::to_string(i) + ".ab", 2000, true, i)));
    EXPECT_EQ(r1->ExpectQueue(), normal);  // a request without a queue gets the normal one
    EXPECT_EQ(Paths(normal->Started()), "p1.ab,p2.ab,p3.ab");
    EXPECT_EQ(Paths(normal->Waiting()), "p4.ab,p5.ab");
    EXPECT_EQ(States(m), "Idle,Downloading,Paused");
    ASSERT_TRUE(Pump([&] { return e1->Text().find("OnStop") != std::string::npos; }));
    host.Frame();
    EXPECT_EQ(e1->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(Paths(normal->Started()), "p2.ab,p3.ab,p4.ab");
    EXPECT_EQ(Paths(normal->Waiting()), "p5.ab");
    EXPECT_EQ(m.RegisteredHandlerCount(), 4);
}

// A load request takes over a package the silent queue fetches and pauses the lower queues; when
// it stops, the package returns to the silent queue and the queues run again.
TEST_F(PackageQueues, LoadRequestMovesAHandlerUpAndBack) {
    auto& m = Manager();
    auto p = Served("s.ab", 2000, true);
    auto silent = Start(p, m.Policy->SilentQueue);
    auto h = m.GeOrCreateDownloadHandler(p, false);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->currentDownloadQueue, m.Policy->SilentQueue.get());
    EXPECT_EQ(States(m), "Idle,Idle,Downloading");
    auto transfer = h->Transfer();

    auto load = Start(p, m.Policy->LoadQueue);
    EXPECT_EQ(h->currentDownloadQueue, m.Policy->LoadQueue.get());
    EXPECT_TRUE(h->IsPuased);
    EXPECT_EQ(h->Transfer(), transfer);  // the same transfer, resumed by the load queue's start
    EXPECT_EQ(Paths(m.Policy->LoadQueue->Started()), "s.ab");
    EXPECT_TRUE(m.Policy->SilentQueue->Started().empty());
    EXPECT_EQ(States(m), "Downloading,Paused,Paused");

    load->Stop();
    EXPECT_EQ(h->currentDownloadQueue, m.Policy->SilentQueue.get());
    EXPECT_EQ(States(m), "Idle,Idle,Downloading");
    EXPECT_EQ(h->ProxyCount(), 1);
}

// Only the most active requests choose: a paused load request leaves the package where the
// downloading normal request has it.
TEST_F(PackageQueues, PausedRequestsDoNotChooseTheQueue) {
    auto& m = Manager();
    auto p = Served("n.ab", 2000, true);
    auto normal = Start(p);
    auto load = Start(p, m.Policy->LoadQueue);
    load->Pause();
    auto h = m.GeOrCreateDownloadHandler(p, false);
    EXPECT_EQ(h->currentDownloadQueue, m.Policy->NormalQueue.get());
    EXPECT_EQ(States(m), "Idle,Downloading,Paused");
    // Both paused: the package leaves its queue; one resumes: it waits and starts again.
    normal->Pause();
    EXPECT_EQ(h->currentDownloadQueue, nullptr);
    EXPECT_EQ(States(m), "Idle,Idle,Idle");
    load->Resume();
    EXPECT_EQ(h->currentDownloadQueue, m.Policy->LoadQueue.get());
    EXPECT_EQ(States(m), "Downloading,Paused,Paused");
    // The last request stopped: the handler stays registered with its stopped transfer.
    normal->Stop();
    load->Stop();
    EXPECT_EQ(m.GeOrCreateDownloadHandler(p, false), h);
    EXPECT_EQ(h->currentDownloadQueue, nullptr);
    EXPECT_EQ(States(m), "Idle,Idle,Idle");
}

// A load queue with nothing started never keeps the lower queues paused: after a completion inside
// the dispatch, after its handler was paused away, and after StopAll.
TEST_F(PackageQueues, StaleLoadQueueStatesAreRecomputed) {
    auto& m = Manager();
    auto load = m.Policy->LoadQueue;
    auto background = Start(Served("bg.ab", 2000, true));
    EXPECT_EQ(States(m), "Idle,Downloading,Paused");

    host.downloaded.insert("disk.ab");
    auto e = std::make_shared<Events>();
    Start(Package("disk.ab", 10, 7), load, e);
    EXPECT_EQ(e->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(States(m), "Idle,Downloading,Paused");

    auto paused = Start(Served("lp.ab", 2000, true, 8), load);
    EXPECT_EQ(States(m), "Downloading,Paused,Paused");
    paused->Pause();
    EXPECT_EQ(States(m), "Idle,Downloading,Paused");

    paused->Resume();
    EXPECT_EQ(States(m), "Downloading,Paused,Paused");
    m.StopAll();
    EXPECT_EQ(States(m), "Idle,Idle,Idle");
    EXPECT_EQ(m.RegisteredHandlerCount(), 0);
}

// A receiver stops one of two requests inside the completion of a package on disk: the stopped
// one is skipped, the other hears the whole completion and the handler leaves its queue.
TEST_F(PackageQueues, RequestStoppedInsideTheSimulatedCompletion) {
    auto& m = Manager();
    auto normal = m.Policy->NormalQueue;
    host.downloaded.insert("k.ab");
    auto p = Package("k.ab", 10);
    normal->ParallelCount = 0;  // both requests join before the handler starts
    auto e1 = std::make_shared<Events>(), e2 = std::make_shared<Events>();
    auto r1 = Start(p, nullptr, e1);
    auto r2 = Start(p, nullptr, e2);
    e1->hook = [&](const std::string& event) {
        if (event == "OnStart") r2->Stop();
    };
    normal->ParallelCount = 3;
    host.Frame();
    EXPECT_EQ(e1->Text(), "OnStart,OnSuccess,OnStop");
    EXPECT_EQ(e2->Text(), "");
    EXPECT_TRUE(normal->Started().empty());
    EXPECT_EQ(States(m), "Idle,Idle,Idle");
    EXPECT_EQ(m.RegisteredHandlerCount(), 0);
    host.Frame();
    EXPECT_EQ(m.PooledHandlerCount(), 5u);
}

class NothingPauses : public DownloadPolicy {
public:
    void OnQueueStateChanged(DownloadQueue&) override {}
};

// A paused queue starts nothing, on a tick or a new request; Resume makes it Idle and dispatches.
// The manager's operations on queues, speed and handlers.
TEST_F(PackageQueues, PausedQueueAndManagerOperations) {
    auto& m = Manager(std::make_shared<NothingPauses>());
    auto silent = m.Policy->SilentQueue;
    EXPECT_EQ(silent->ParallelCount, 5u);
    silent->Pause();
    auto p = Served("q.ab", 2000, true);
    Start(p, silent);
    host.Frame();
    EXPECT_EQ(Paths(silent->Waiting()), "q.ab");
    EXPECT_TRUE(silent->Started().empty());
    std::vector<QState> seen;
    silent->OnStateChanged.push_back([&](QState s) { seen.push_back(s); });
    silent->OnStateChanged.push_back([](QState) { throw std::runtime_error("subscriber fails"); });
    silent->Resume();
    EXPECT_EQ(Paths(silent->Started()), "q.ab");
    EXPECT_EQ(seen, (std::vector<QState>{QState::Idle, QState::Downloading}));
    silent->OnStateChanged.clear();

    EXPECT_FALSE(m.DeleteDownloadQueue(99));
    auto extra = m.CreateDownloadQueue();
    EXPECT_EQ(m.GetDownloadQueue(extra->ID()), extra);
    EXPECT_TRUE(m.DeleteDownloadQueue(extra->ID()));
    EXPECT_EQ(m.GetDownloadQueue(extra->ID()), nullptr);
    for (int32_t off : {0, -5}) {
        m.Speed(1000);
        silent->Speed(500);
        EXPECT_EQ(m.Speed(), 1000);
        m.Speed(off);
        silent->Speed(off);
        EXPECT_EQ(m.Speed(), SpeedLimiter::Unlimited);
        EXPECT_EQ(silent->Speed(), SpeedLimiter::Unlimited);
    }
    EXPECT_EQ(m.GeOrCreateDownloadHandler(nullptr, false), nullptr);
    try {
        m.GeOrCreateDownloadHandler(nullptr, true);
        FAIL() << "no error";
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "通过不存在的 PackageInfo 获取下载信息");
    }
    // Requests for a package without a handler change nothing.
    auto none = Request(Package("none.ab"));
    m.PauseRequest(none);
    m.ResumeRequest(none);
    m.ChangeResquest(none);
    m.StopRequest(none);
    EXPECT_EQ(m.RegisteredHandlerCount(), 1);
}

// The report of one running load download, line by line; an unlimited limiter shows 2147483647.
TEST_F(PackageQueues, DebugReport) {
    auto& m = Manager();
    auto p = Served("dir/load.ab", 2000, true);
    auto r = Request(p);
    r->isLoadRequest = true;
    r->ExpectQueue(m.Policy->LoadQueue);
    r->Start();
    auto h = m.GeOrCreateDownloadHandler(p, false);
    DebugInfoCollector transferLine;
    h->Transfer()->WriteDebugInfo(transferLine);
    DebugInfoCollector c;
    m.WriteDebugInfo(c);
    EXPECT_EQ(c.ToString(),
              "\nQueueManager:speed:2147483647,QueueCount:3"
              "\n  DefaultDownloadPolicy"
              "\n  0"
              "\n    DownloadQueue:state:Downloading,parallel:3,speed:2147483647,total:0,downloading:1"
              "\n      dir/load.ab"
              "\n        IsPuased:False,isStopping:False,proxys:1,hasLoadRequest:True"
              "\n        " +
                  transferLine.ToString().substr(1) +
                  "\n  1"
                  "\n    DownloadQueue:state:Paused,parallel:3,speed:2147483647,total:0,downloading:0"
                  "\n  2"
                  "\n    DownloadQueue:state:Paused,parallel:3,speed:2147483647,total:0,downloading:0");
    EXPECT_EQ(transferLine.ToString().rfind("\nstate:", 0), 0u);
}

}  // namespace
