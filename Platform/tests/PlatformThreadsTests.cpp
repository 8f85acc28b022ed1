/*
 * Checks the log and the main thread queue, both of which keep static state, so tests reset or
 * clear it before they begin. A message goes to the sink at once, on whichever thread wrote it,
 * while hooks wait for the main thread. The queue follows the same idea: threads post work, and
 * Drain runs it on the main thread. Captures stand in for the sink or the console, so the output
 * can be compared as text.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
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
    // An assertion that holds writes nothing, so "never" appears in neither list.
    Log::Assert(true, "never");
    Log::Assert(false, "d");
    Log::Exception(std::runtime_error("e"));
    Log::SetFilter(LogType::Warning);
    Log::Info("filtered");
    Log::Warning("f");
    Log::SetEnabled(false);
    Log::Error("off");
    Log::SetEnabled(true);
    // The hook leaves before "g" is written, so its list ends at "f" while the capture goes on.
    Log::RemoveHook(id);
    Log::Info("after");  // filter is still Warning
    Log::Error("g");
    // "filtered" and "after" fall below the Warning filter, and "off" came while logging was
    // disabled. An exception's text starts with the name of its type.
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

// The loggers append their caller's stack to info texts: the console keeps one line of the
// message; warnings, errors, asserts and exceptions keep their stack below.
TEST(PlatformLog, ConsoleFormIsOneLinePerMessageWithStacksOnlyUnderTrouble) {
    const std::string frames = "at Game.Start( in Game.cpp:12)\nat Frame.Run( in Frame.cpp:40)\n";
    // A stack may arrive at the end of the text or in its own field, and both forms must give the
    // same result. Line breaks inside an info message become spaces, so "Info:a\nb" prints as
    // "Info:a b", and a stack without a final line break gets one.
    struct Case {
        LogType type;
        std::string text, stack, plain;
    } cases[] = {
        {LogType::Info, "Debug:loaded\n" + frames, "", "Debug:loaded\n"},
        {LogType::Info, "Info:a\nb\n\n" + frames, "", "Info:a b\n"},
        {LogType::Info, "plain", frames, "plain\n"},
        {LogType::Warning, "Waining:slow\n" + frames, "", "Waining:slow\n" + frames},
        {LogType::Error, "Error:bad\n", frames, "Error:bad\n" + frames},
        {LogType::Assert, "broken", frames, "broken\n" + frames},
        {LogType::Exception, "std::runtime_error: x", "at A.B( in f:1)", "std::runtime_error: x\nat A.B( in f:1)\n"},
    };
    for (const auto& c : cases) {
        LogMessage m{c.type, c.text, c.stack};
        EXPECT_EQ(Log::ConsoleText(m, false), c.plain) << c.text;
    }
}

TEST(PlatformLog, ColourTagsBecomeAnsiColoursOnATerminalAndGoOtherwise) {
    // Pairs of hex digits become decimal numbers: 5F, A1 and E3 give 95, 161 and 227. In the short
    // form a digit is doubled, so F00 is 255, 0, 0, and the last pair of an eight-digit colour is
    // ignored. Closing an inner tag resets the colour and then sets the outer one again, and a tag
    // left open is reset at the end of the text.
    struct Case {
        std::string text, plain, terminal;
    } cases[] = {
        {"<color=#5FA1E3>SDK</color> ready", "SDK ready", "\x1b[38;2;95;161;227mSDK\x1b[0m ready"},
        {"<color=red>a<color=#00FF0080>b</color>c</color>", "abc",
         "\x1b[38;2;255;0;0ma\x1b[38;2;0;255;0mb\x1b[0m\x1b[38;2;255;0;0mc\x1b[0m"},
        {"<color=#F00>x</color>", "x", "\x1b[38;2;255;0;0mx\x1b[0m"},
        {"<color=#5FA1E3>unclosed", "unclosed", "\x1b[38;2;95;161;227munclosed\x1b[0m"},
        {"<color=nonsense>x</color>y", "xy", "\x1b[0mx\x1b[0my"},
        {"a < b, <color without end", "a < b, <color without end", "a < b, <color without end"},
        {"stray </color> tag", "stray  tag", "stray  tag"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Log::RenderColourTags(c.text, false), c.plain) << c.text;
        EXPECT_EQ(Log::RenderColourTags(c.text, true), c.terminal) << c.text;
    }
    // A colour open at a line break is ended there and taken up on the next line.
    EXPECT_EQ(Log::RenderColourTags("<color=red>a\nb</color>", true),
              "\x1b[38;2;255;0;0ma\x1b[0m\n\x1b[38;2;255;0;0mb\x1b[0m");
    // The console of a test is no terminal: tags go; the hooks keep the rich text.
    Log::Reset();
    ConsoleCapture console;
    std::vector<std::string> hooked;
    int id = Log::AddHook([&](const LogMessage& m) { hooked.push_back(m.text); });
    // Hooks wait for the main thread, so this thread has to be marked as such for the hook to have
    // run by the time its list is checked.
    MainThreadQueue::SetMainThread();
    Log::Info("<color=#5FA1E3>Debug:</color>go\nat A.B( in f:1)\n");
    Log::RemoveHook(id);
    EXPECT_EQ(console.Text(), "Debug:go\n");
    ASSERT_EQ(hooked.size(), 1u);
    EXPECT_EQ(hooked[0], "<color=#5FA1E3>Debug:</color>go\nat A.B( in f:1)\n");
}

TEST(PlatformLog, TheLogFileGetsEveryMessageWhole) {
    Log::Reset();
    // The process id in the name keeps test processes running at the same time from writing to one
    // file.
    const std::string path = (std::filesystem::temp_directory_path() / ("orvane_log_" + std::to_string(::getpid()) + ".log")).string();
    ASSERT_TRUE(Log::SetLogFile(path));
    {
        LogCapture quiet;  // the sink is replaced; the file still gets the messages
        Log::Write(LogType::Info, "<color=red>one</color>\nat A.B( in f:1)\n", "");
        Log::Write(LogType::Error, "two", "at C.D( in g:2)\n");
    }
    ASSERT_TRUE(Log::SetLogFile(""));
    Log::Info("after closing");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file keeps the colour tags and the stack of the info message. An info gets no label,
    // while the error has one in front and its stack below.
    EXPECT_EQ(text, "<color=red>one</color>\nat A.B( in f:1)\n[Error] two\nat C.D( in g:2)\n");
    std::filesystem::remove(path);
    EXPECT_FALSE(Log::SetLogFile("/nonexistent-dir/x/player.log"));
}

TEST(ThreadedPlatformLog, HooksRunOnTheMainThreadInOrder) {
    Log::Reset();
    LogCapture capture;
    std::vector<std::string> hooked;
    // Atomic because the very case it counts is a hook running on another thread.
    std::atomic<int> offMain{0};
    // The hook refers to locals of this test, so it must not be called once they are gone.
    Log::AddHook([&](const LogMessage& m) {
        if (!MainThreadQueue::IsMainThread()) ++offMain;
        hooked.push_back(m.text);
    });
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) Log::Info("w" + std::to_string(i));
    });
    // After the join no other thread writes messages, so the lists can be read without a lock.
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
    // One list per producer and no lock, since the items that fill them run inside Drain on this
    // thread. Order is promised only within a producer, not between them.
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
    // Draining starts while the producers are still posting, so the count adds up over several
    // calls until it reaches 4 * 500 = 2000.
    size_t ran = 0;
    while (ran < size_t(kThreads * kItems)) {
        ran += MainThreadQueue::Drain();
        std::this_thread::yield();
    }
    for (auto& p : producers) p.join();
    EXPECT_EQ(wrongThread, 0);
    for (int t = 0; t < kThreads; ++t) {
        // Stops the test on a wrong size, so the loop below cannot index past the end.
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
    // Counts the first item, the one that throws and the one after it. The item posted from inside
    // the first is left for the next Drain, which returns 1.
    EXPECT_EQ(MainThreadQueue::Drain(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(MainThreadQueue::Drain(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(capture.Contains("boom"));
}
