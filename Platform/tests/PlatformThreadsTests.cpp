#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

using namespace Platform;

TEST(PlatformLog, SinkHooksSwitchAndFilter) {
    Log::Reset();
    LogCapture capture;
    std::vector<std::string> hooked;
    int id = Log::AddHook([&](const LogMessage& m) { hooked.push_back(std::string(LogTypeName(m.type)) + ":" + m.text); });
    Log::Info("a");
    Log::Warning("b");
    Log::Error("c");
    Log::Assert(true, "never");
    Log::Assert(false, "d");
    Log::Exception(std::runtime_error("e"));
    Log::SetFilter(LogType::Warning);
    Log::Info("filtered");
    Log::Warning("f");
    Log::SetEnabled(false);
    Log::Error("off");
    Log::SetEnabled(true);
    Log::RemoveHook(id);
    Log::Info("after");  // filter is still Warning
    Log::Error("g");
    EXPECT_EQ(capture.Texts(), (std::vector<std::string>{"a", "b", "c", "d", "std::runtime_error: e", "f", "g"}));
    EXPECT_EQ(hooked, (std::vector<std::string>{"Info:a", "Warning:b", "Error:c", "Assert:d",
                                                "Exception:std::runtime_error: e", "Warning:f"}));
    Log::Reset();
}

TEST(PlatformLog, ConsoleSinkWritesTextAndErrorStacks) {
    Log::Reset();
    ConsoleCapture console;
    Log::Write(LogType::Info, "hello", "at A.B( in f:1)\n");
    Log::Write(LogType::Error, "bad", "at A.B( in f:1)\n");
    EXPECT_EQ(console.Text(), "hello\nbad\nat A.B( in f:1)\n");
}

TEST(ThreadedPlatformLog, HooksRunOnTheMainThreadInOrder) {
    Log::Reset();
    LogCapture capture;
    std::vector<std::string> hooked;
    std::atomic<int> offMain{0};
    Log::AddHook([&](const LogMessage& m) {
        if (!MainThreadQueue::IsMainThread()) ++offMain;
        hooked.push_back(m.text);
    });
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) Log::Info("w" + std::to_string(i));
    });
    worker.join();
    EXPECT_EQ(capture.Messages().size(), 50u);  // the sink wrote at once
    EXPECT_TRUE(hooked.empty());                // hooks wait for the main thread
    Log::DeliverPending();
    ASSERT_EQ(hooked.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(hooked[i], "w" + std::to_string(i));
    EXPECT_EQ(offMain, 0);
    Log::Reset();
}

TEST(ThreadedMainThreadQueue, ManyProducersDrainInPostingOrderPerThread) {
    MainThreadQueue::Clear();
    constexpr int kThreads = 4, kItems = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> wrongThread{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
        producers.emplace_back([&, t] {
            EXPECT_FALSE(MainThreadQueue::IsMainThread());
            for (int i = 0; i < kItems; ++i)
                MainThreadQueue::Post([&, t, i] {
                    if (!MainThreadQueue::IsMainThread()) ++wrongThread;
                    seen[t].push_back(i);
                });
        });
    size_t ran = 0;
    while (ran < size_t(kThreads * kItems)) {
        ran += MainThreadQueue::Drain();
        std::this_thread::yield();
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(wrongThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kItems));
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(seen[t][i], i);
    }
}

TEST(PlatformMainThreadQueue, ItemsPostedDuringADrainWaitAndErrorsAreLogged) {
    MainThreadQueue::Clear();
    Log::Reset();
    LogCapture capture;
    std::vector<int> order;
    MainThreadQueue::Post([&] {
        order.push_back(1);
        MainThreadQueue::Post([&] { order.push_back(3); });
    });
    MainThreadQueue::Post([] { throw std::runtime_error("boom"); });
    MainThreadQueue::Post([&] { order.push_back(2); });
    EXPECT_EQ(MainThreadQueue::Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(MainThreadQueue::Drain(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(capture.Contains("boom"));
}
