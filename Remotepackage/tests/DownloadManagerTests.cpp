#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Remotepackage/tests/TransportTestSupport.h"

using namespace RemoteTest;

namespace {

class TransportRegistry : public TransportTest {
protected:
    Platform::TestClock clock_;
};

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST_F(TransportRegistry, WaitingRunningAndPausedLists) {
    std::vector<std::shared_ptr<ScriptedDownloader>> handlers;
    for (int i = 0; i < 20; ++i) {
        handlers.push_back(Make().first);
        EXPECT_EQ(DownloadManager::Add(handlers.back()), i + 1);
    }
    EXPECT_FALSE(handlers[0]->HasPending()) << "Add starts nothing";
    for (int tick = 1; tick <= 15; ++tick) {
        DownloadManager::Tick(0);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(handlers[i]->HasPending(), i < tick) << "tick " << tick << " handler " << i;
    }
    DownloadManager::Tick(0);
    EXPECT_FALSE(handlers[15]->HasPending()) << "15 run: the sixteenth waits";

    // A direct Start of a waiting handler runs it at once, whatever the count.
    handlers[19]->Start();
    EXPECT_TRUE(handlers[19]->HasPending());
    std::shared_ptr<DownloadHandler> found;
    EXPECT_TRUE(DownloadManager::TryGetDownloadingHandler(20, found));
    EXPECT_EQ(found, handlers[19]);

    // Remove of a waiting handler; unknown ids are ignored everywhere.
    DownloadManager::Remove(18);
    EXPECT_EQ(DownloadManager::Get(18), nullptr);
    EXPECT_EQ(DownloadManager::Get(999), nullptr);
    for (auto op : {DownloadManager::Stop, DownloadManager::Pause, DownloadManager::Resume, DownloadManager::Remove}) op(999);

    // Sixteen run; one ending frees a place, and the next tick starts the sixteenth.
    handlers[0]->End(Result::Success);
    DownloadManager::Tick(0);
    EXPECT_FALSE(handlers[15]->HasPending()) << "still 15 running after the end";
    handlers[1]->End(Result::Success);
    DownloadManager::Tick(0);
    EXPECT_TRUE(handlers[15]->HasPending());
    EXPECT_FALSE(handlers[16]->HasPending()) << "one per tick";

    // Pause moves to the paused list, Resume to the end of the running list, Stop takes it off.
    DownloadManager::Pause(3);
    EXPECT_EQ(handlers[2]->Now(), State::CancelDownloading);
    EXPECT_FALSE(DownloadManager::TryGetDownloadingHandler(3, found));
    EXPECT_EQ(DownloadManager::Get(3), handlers[2]);
    handlers[2]->End(Result::Canceled);
    EXPECT_EQ(handlers[2]->Now(), State::Paused);
    DownloadManager::Resume(3);
    EXPECT_EQ(handlers[2]->Now(), State::Downloading);
    EXPECT_TRUE(DownloadManager::TryGetDownloadingHandler(3, found));
    DownloadManager::Stop(3);
    handlers[2]->End(Result::Canceled);
    EXPECT_EQ(handlers[2]->Now(), State::Stoped);
    EXPECT_EQ(DownloadManager::Get(3), nullptr);
}

TEST_F(TransportRegistry, MisuseFailsAtOnce) {
    EXPECT_EQ(ErrorOf([] { DownloadManager::Add(nullptr); }), "Value cannot be null. (Parameter 'handler')");
    EXPECT_EQ(ErrorOf([] { DownloadManager::Start(nullptr); }), "Value cannot be null. (Parameter 'handler')");
    auto [a, ra] = Make();
    DownloadManager::Add(a);
    EXPECT_EQ(ErrorOf([&] { DownloadManager::Add(a); }), "DownloadHandler.Id是:1,可能已经在下载中了");
    auto [b, rb] = Make();
    b->Id(1);
    EXPECT_EQ(ErrorOf([&] { DownloadManager::Start(b); }), "相同Id的任务已经存在");
    a->Start();
    EXPECT_EQ(ErrorOf([&] { DownloadManager::Start(b); }), "相同Id的任务已经存在");
    // Ids are never handed out twice; Reset lets Add take a handler again.
    a->End(Result::Success);
    a->Reset();
    EXPECT_EQ(DownloadManager::Add(a), 2);
}

TEST_F(TransportRegistry, MainThreadQueueAndSpeedWindow) {
    std::vector<std::string> ran;
    DownloadManager::MainThreadInvoke([&] { ran.push_back("main"); });
    EXPECT_EQ(ran, std::vector<std::string>{"main"}) << "on the main thread: before the call returns";
    std::thread([&] { DownloadManager::MainThreadInvoke([&] { ran.push_back("worker"); }); }).join();
    DownloadManager::MainThreadDelayInvoke([&] {
        ran.push_back("delayed");
        DownloadManager::MainThreadDelayInvoke([&] { ran.push_back("queued by an action"); });
        throw std::runtime_error("an action that fails");
    });
    EXPECT_EQ(ran.size(), 1u);
    Platform::LogCapture log;
    DownloadManager::Tick(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"main", "worker", "delayed", "queued by an action"}));
    EXPECT_TRUE(log.Contains("an action that fails"));

    // The window counts frame time, also at a time scale of 0, and reports the bytes of each.
    std::vector<int64_t> windows;
    DownloadManager::OnSpeedChanged = [&](int64_t bytes) { windows.push_back(bytes); };
    Platform::Time::timeScale(0);
    DownloadManager::OnReceiveData(300);
    for (int i = 0; i < 3; ++i) Platform::Player::Step(0.4);
    EXPECT_EQ(windows, std::vector<int64_t>{300}) << "one window after 1.2 s";
    std::thread([] { DownloadManager::OnReceiveData(50); }).join();
    for (int i = 0; i < 3; ++i) Platform::Player::Step(0.4);
    EXPECT_EQ(windows, (std::vector<int64_t>{300, 50}));
    Platform::Time::timeScale(1);
}

// StopAll: a running download reports nothing and runs again on a later Start; a paused one
// stops at once with OnStop. Destroying the registry's scene object does the same.
TEST_F(TransportRegistry, StopAllAndTheHiddenSceneObject) {
    auto objects = Platform::SceneObject::FindAllByName("DownloadManager");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->hideFlags, Platform::HideFlags::HideInHierarchy);
    EXPECT_TRUE(objects[0]->GetComponent<DownloadManager::Updater>());
    EXPECT_EQ(objects[0]->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());

    for (bool byDestroy : {false, true}) {
        SCOPED_TRACE(byDestroy ? "scene object destroyed" : "StopAll");
        if (byDestroy) DownloadManager::ResetStatics();
        auto [run, rr] = Make();
        auto [paused, rp] = Make();
        run->InterruptRecovery(true);
        run->Start();
        paused->Start();
        paused->Pause();
        paused->End(Result::Canceled);
        rr->Clear();
        rp->Clear();
        if (byDestroy) Platform::DestroyNow(Platform::SceneObject::FindAllByName("DownloadManager").front());
        else DownloadManager::StopAll();
        EXPECT_EQ(rp->Events(), "OnStop");
        EXPECT_EQ(run->Now(), State::CancelDownloading);
        EXPECT_EQ(run->Trail(), "before,downloading:0,cancel");
        // A Start while the forced cancel runs comes to pass once it has ended.
        run->Start();
        run->End(Result::Canceled, 0, {}, false, /*onThread=*/true);
        EXPECT_EQ(DownloadManager::Get(run->Id()), nullptr);
        DownloadManager::MainThreadDelayInvoke([] {});
        DownloadManager::Tick(0);
        EXPECT_EQ(rr->Events(), "OnStart") << "the stop reported nothing; the later Start is a fresh one";
        EXPECT_EQ(run->Now(), State::Downloading);
        std::shared_ptr<DownloadHandler> found;
        EXPECT_TRUE(DownloadManager::TryGetDownloadingHandler(run->Id(), found));
        run->End(Result::Success);
        EXPECT_EQ(rr->Events(), "OnStart,OnSuccess,OnStop");

        // Force-stopped without a later Start: Stoped and off the limiter, without an event; a
        // later Start runs it.
        auto [again, ra] = Make();
        auto [other, ro] = Make();
        for (auto& h : {again, other}) {
            h->buffered = true;
            h->Start();
        }
        DownloadManager::StopAll();
        for (auto& h : {again, other}) h->End(Result::Canceled, 0, {}, false, /*onThread=*/true);
        DownloadManager::Tick(0);
        EXPECT_EQ(again->Now(), State::Stoped);
        EXPECT_EQ(ra->Events(), "OnStart");
        auto limiter = DownloadManager::SpeedLimit();
        limiter->Speed(1000);
        EXPECT_EQ(limiter->StandardQuotaPerSecond(), 1000) << "both left the limiter";
        limiter->Speed(0);
        again->Start();
        EXPECT_EQ(ra->Events(), "OnStart,OnStart");
        again->End(Result::Success);
    }
}
