/*
 * Steps the player frame by frame and checks in which frame routines, messages, delayed calls and
 * timers run. The fixture holds one host component and a log whose entries start with the frame
 * number, so a whole schedule is compared as one list. Frames advance only through Player::Step,
 * and work queued by other threads runs inside such a step. The player is shared between tests, so
 * each one resets it before and after.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Messages.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Platform/Time/Timers.h"

using namespace Platform;

namespace {
struct Host : Behaviour {};

// The clock is a member, so it exists before SetUp and outlives the reset in TearDown.
struct PlatformRoutines : ::testing::Test {
    TestClock clock;
    std::vector<std::string> log;
    Ref<SceneObject> obj;
    Ref<Host> host;
    void SetUp() override {
        // The reset also puts the frame count back to 0, which the frame numbers in the expected
        // logs rely on.
        Player::Reset();
        obj = SceneObject::Create("host");
        host = obj->AddComponent<Host>();
    }
    void TearDown() override { Player::Reset(); }
    // Steps frames of dt until `frames` ran, noting the frame of each entry.
    void Frames(int frames, double dt = 0.1) {
        for (int i = 0; i < frames; ++i) Player::Step(dt);
    }
    void Note(const std::string& s) { log.push_back(std::to_string(Time::frameCount()) + ":" + s); }
};

// An operation that is finished by hand, so a test picks the frame in which the wait ends.
struct Op : AsyncOperation {
    bool done = false;
    bool isDone() const override { return done; }
};
}  // namespace

TEST_F(PlatformRoutines, WaitsResumeOnTheTestClock) {
    Time::timeScale(0.5);  // scaled waits slow down, real waits do not
    bool flag = false;
    auto op = std::make_shared<Op>();
    // The captures live in the lambda object, not in the coroutine frame. The lambda must
    // therefore stay alive until the routine ends, which is why it has a name and is not called as
    // a temporary.
    auto body = [&]() -> Routine {
        Note("start");
        co_await NextFrame();
        Note("next");
        // Resumes within the same frame, so both "next" and "eof" carry the number 1.
        co_await EndOfFrame();
        Note("eof");
        co_await WaitSeconds(0.1);  // 0.05 scaled per frame: two frames
        Note("scaled");
        // Real time ignores the scale: 0.3 at 0.1 per frame is three frames, from 3 to 6.
        co_await WaitRealSeconds(0.3);
        Note("real");
        co_await WaitUntil([&] { return flag; });
        Note("until");
        co_await WaitFor(op);
        Note("op");
    };
    host->StartRoutine(body());
    EXPECT_EQ(log, (std::vector<std::string>{"0:start"}));  // runs at once up to its first wait
    Frames(1);
    Frames(1);
    Frames(1);
    Frames(3);
    flag = true;
    Frames(1);
    op->done = true;
    Frames(1);
    EXPECT_EQ(log, (std::vector<std::string>{"0:start", "1:next", "1:eof", "3:scaled", "6:real", "7:until", "8:op"}));
    // A finished routine also leaves the scheduler.
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

TEST_F(PlatformRoutines, ARoutineEndsWithItsHostAndNestedRoutinesAreAwaited) {
    int ticks = 0;
    // The loop below never returns by itself, so this destructor runs only when the suspended
    // coroutine is destroyed. It shows that locals are released as well.
    struct Guard {
        bool* released;
        ~Guard() { *released = true; }
    };
    bool released = false;
    auto loop = [&]() -> Routine {
        Guard g{&released};
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    };
    host->StartRoutine(loop());
    Frames(2);
    // One tick ran at once inside StartRoutine and one in each of the two frames.
    EXPECT_EQ(ticks, 3);
    obj->SetActive(false);  // deactivation ends it
    Frames(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(released);

    obj->SetActive(true);
    auto inner = [&]() -> Routine {
        Note("inner");
        co_await NextFrame();
        Note("inner done");
    };
    auto outer = [&]() -> Routine {
        co_await inner();
        Note("outer done");
    };
    auto h = host->StartRoutine(outer());
    Frames(3);
    EXPECT_FALSE(h.IsRunning());
    // Started in frame 3: the inner routine resumes in frame 4, the outer one sees it end in frame 5.
    EXPECT_EQ(log, (std::vector<std::string>{"3:inner", "4:inner done", "5:outer done"}));

    auto again = host->StartRoutine(loop());
    // The routine is suspended at its wait when its object goes, and the handle can still be asked
    // about it afterwards.
    DestroyNow(obj);  // destruction ends it
    Frames(1);
    EXPECT_FALSE(again.IsRunning());
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

using ThreadedPlatformMessages = PlatformRoutines;

// The alias runs this test on the same fixture under a second suite name.
TEST_F(ThreadedPlatformMessages, ReachOnlyRegisteredHandlersOnTheMainThread) {
    std::vector<std::string> got;
    host->RegisterMessage("OnAndroidResult", [&](const std::string& t) {
        got.push_back(std::string(MainThreadQueue::IsMainThread() ? "main:" : "other:") + t);
    });
    // Renamed after the handler was registered, so a message finds the object by its current name.
    obj->name = "(vornsdk_callback)";
    // A direct send runs the handler before it returns, and the result tells whether a handler was
    // found.
    EXPECT_TRUE(SendMessage(obj, "OnAndroidResult", "a"));
    EXPECT_FALSE(SendMessage(obj, "OnIOSResult", "ignored"));
    LogCapture capture;
    std::thread worker([] {
        Messages::ToObject("(vornsdk_callback)", "OnAndroidResult", "b");
        Messages::ToObject("nobody", "OnAndroidResult", "c");
    });
    // Both messages are queued once the worker has ended, so the next check proves that they wait
    // for a frame.
    worker.join();
    EXPECT_EQ(got, (std::vector<std::string>{"main:a"}));  // queued until the frame
    Frames(1);
    EXPECT_EQ(got, (std::vector<std::string>{"main:a", "main:b"}));
    // A message to an unknown object is logged and does not stop the others.
    EXPECT_TRUE(capture.Contains("nobody"));
}

TEST_F(PlatformRoutines, DelayedCallsRunOnScaledTimeAndCanBeCancelled) {
    std::vector<std::string> got;
    host->RegisterMessage("Ping", [&](const std::string&) { Note("Ping"); });
    Time::timeScale(0.5);
    host->Invoke("Ping", 0.1);  // 0.05 scaled per frame: due at frame 2
    // Two calls have the same delay and only this one is cancelled, so the id must pick out a
    // single call.
    int id = host->CallLater([&] { Note("never"); }, 0.05);
    host->CallLater([&] { Note("later"); }, 0.05);
    EXPECT_TRUE(host->IsInvoking("Ping"));
    host->CancelCallLater(id);
    Frames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"1:later", "2:Ping"}));
    host->Invoke("Ping", 0.05);
    host->CancelInvoke("Ping");
    // Left pending on purpose, so the destruction below has a call to drop.
    host->Invoke("Ping", 0.05);
    DestroyNow(host);  // a destroyed host drops its calls
    Frames(2);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(PlatformRoutines, TimerServiceOnUnscaledRealTime) {
    Time::timeScale(0);  // a paused game does not stop real-time timers
    auto once = Timers::Once(0.25, [&] { Note("once"); });
    // With steps of 0.1 this fires at 0.2, 0.4 and 0.6, in frames 2, 4 and 6. The 0.25 timer above
    // waits for the first frame past its time, frame 3.
    auto rep = Timers::Repeat(0.2, [&] { Note("rep"); });
    auto cancelled = Timers::Once(0.1, [&] { Note("cancelled"); });
    EXPECT_TRUE(Timers::Cancel(cancelled));
    // The second cancel finds no timer and returns false.
    EXPECT_FALSE(Timers::Cancel(cancelled));
    Frames(6);  // real time 0.1 .. 0.6
    EXPECT_EQ(log, (std::vector<std::string>{"2:rep", "3:once", "4:rep", "6:rep"}));
    EXPECT_FALSE(Timers::IsActive(once));
    EXPECT_TRUE(Timers::Cancel(rep));
    Frames(3);
    EXPECT_EQ(log.size(), 4u);
    // An action may add and cancel timers; a throwing one is logged.
    LogCapture capture;
    // A delay of zero still waits for the next frame. Nine frames have run, so "outer" comes in
    // frame 10, and the timer it adds waits for frame 11 instead of joining the same round.
    Timers::Once(0, [&] {
        Note("outer");
        Timers::Once(0, [&] { Note("inner"); });
    });
    Timers::Once(0, [] { throw std::runtime_error("timer failed"); });
    Frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"2:rep", "3:once", "4:rep", "6:rep", "10:outer", "11:inner"}));
    EXPECT_TRUE(capture.Contains("timer failed"));
}

TEST(ThreadedPlatformTimers, WorkersAddAndCancelWhileTheMainThreadTicks) {
    TestClock clock;
    Player::Reset();
    // Atomic, because the workers count cancels while timers fire on the thread that steps the
    // player.
    std::atomic<int> fired{0}, cancelled{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto id = Timers::Once(0.01, [&] { ++fired; });
                // Only odd timers are cancelled, and a cancel counts only if it came before the
                // timer fired.
                if (i % 2 && Timers::Cancel(id)) ++cancelled;
            }
        });
    for (int i = 0; i < 50; ++i) Player::Step(0.02);
    for (auto& w : workers) w.join();
    // Timers added after the last step above are still waiting. These steps run after the join,
    // when no new ones can come.
    for (int i = 0; i < 3; ++i) Player::Step(0.02);
    // Each timer either fired once or was cancelled before it fired.
    EXPECT_EQ(fired + cancelled, 800);
    // Four workers with 200 timers each make 800. The 100 even ones of each worker are never
    // cancelled, so at least 400 fire.
    EXPECT_GE(fired, 400);
    EXPECT_EQ(Timers::Count(), 0u);
    Player::Reset();
}
