/*
 * Checks what the logger writes and when it stays silent: level bits gate the operations, a
 * missing sink mutes them, and silent calls must not even turn their arguments into text. Tests
 * read the lines from a capturing sink, and LogFixture swaps in a fixed call stack so that whole
 * lines can be compared. Level and sink are global, so tests that install a sink take it out again
 * at the end. The closing tests use the default stack provider and change the settings while
 * worker threads log.
 */
#include <gtest/gtest.h>

#include "tests/support/CoreLogCapture.h"

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/Console.h"
#include "Platform/Threads/StackTrace.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace OrvaneEngineCore;

namespace {
using Capture = OrvaneTest::CoreLogCapture;
// Counts conversions through a pointer, so copies made on the way to the logger still report to
// the same counter.
struct Counted {
    int* calls;
    std::string ToString() const {
        ++*calls;
        return "x";
    }
};
}  // namespace

TEST(CoreLog, LevelBitsGateEveryOperation) {
    auto sink = std::make_shared<Capture>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::Error;
    int calls = 0;
    Log::Debug(Counted{&calls});
    Log::Info(Counted{&calls});
    Log::Warning("w");
    Log::Warning(std::runtime_error("e"), "w");
    EXPECT_TRUE(sink->Texts().empty());
    EXPECT_EQ(calls, 0);
    Log::Error("a", nullptr, 3);
    ASSERT_EQ(sink->Texts().size(), 1u);
    EXPECT_EQ(sink->Texts()[0].rfind("Error:a3\n", 0), 0u);
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
}

TEST(CoreLog, AssertIgnoresLevel) {
    Log::Level = Log::LogLevel::Off;
    EXPECT_THROW(Log::Assert(false), ApplicationException);
    EXPECT_NO_THROW(Log::Assert(true, "x"));
}

namespace {
using Platform::StackFrame;
using Platform::StackTrace;

// Installs a sink, a level and a fixed stack for one test; restores the defaults after.
struct LogFixture : testing::Test {
    std::shared_ptr<Capture> sink = std::make_shared<Capture>();
    void SetUp() override {
        Log::Init(sink);
        Log::Level = Log::LogLevel::All;
        StackTrace::SetProvider([](int) { return callerStack; });
    }
    void TearDown() override {
        StackTrace::SetProvider(nullptr);
        Log::Level = Log::LogLevel::Off;
        Log::Init(nullptr);
    }
    // Seven frames, of which two should be printed. The first two belong to the logger itself,
    // Warn and rror match the skip text, and Tick has no line information; Update and Start
    // remain, in that order, as kStackLines.
    static inline std::vector<StackFrame> callerStack = {
        {"OrvaneEngineCore.Log", "HandleMessage", "Log.cs", 40},
        {"OrvaneEngineCore.Log", "Debug", "Log.cs", 60},
        {"Game.Player", "Update", "Player.cs", 12},
        {"Game.Helper", "Warn", "Helper.cs", 5},   // a piece of the skip text
        {"Game.Helper", "rror", "Helper.cs", 6},   // so is this
        {"Game.Native", "Tick", "", 0},            // no line information
        {"Game.Loop", "Start", "Loop.cs", 7},
    };
    static constexpr const char* kStackLines =
        "at Game.Player.Update( in Player.cs:12)\n"
        "at Game.Loop.Start( in Loop.cs:7)\n";
};
}  // namespace

TEST_F(LogFixture, LevelBitTableAgainstTheSixOperations) {
    const std::runtime_error error("e");
    const std::function<void()> ops[6] = {
        [] { Log::Debug("d"); },
        [] { Log::Info("i"); },
        [] { Log::Warning("w"); },
        [&] { Log::Warning(error, "w"); },
        [] { Log::Error("e"); },
        [&] { Log::Error(error, "e"); },
    };
    // The bits are 1 for Debug, 2 for Info, 4 for Warning and 8 for Error, and a named level
    // includes the more severe ones: Warning is 8 + 4 = 12. The last rows show that each bit acts
    // alone: level 2 writes Info and not Error.
    struct Row {
        uint32_t level;
        const char* written;  // one letter per operation: Debug, Info, Warning, Warning(error), Error, Error(error)
    } rows[] = {
        {0, "------"},           // Off
        {8, "----xx"},           // Error
        {12, "--xxxx"},          // Warning
        {14, "-xxxxx"},          // Info
        {15, "xxxxxx"},          // Debug
        {0x0FFFFFFF, "xxxxxx"},  // All
        {2, "-x----"},           // Info bit alone
        {1, "x-----"},           // Debug bit alone
        {4, "--xx--"},           // Warning bit alone
    };
    for (const Row& r : rows) {
        Log::Level = static_cast<Log::LogLevel>(r.level);
        std::string written;
        for (auto& op : ops) {
            size_t before = sink->Texts().size();
            op();
            written += sink->Texts().size() > before ? 'x' : '-';
        }
        EXPECT_EQ(written, r.written) << "level " << r.level;
    }
    // Debug (15) and Info (14) differ in bit 1 alone, and the answer flips with it: the Info level
    // by itself isn't enough.
    Log::Level = Log::LogLevel::Debug;
    EXPECT_TRUE(Log::ShowInfoLog());
    Log::Level = Log::LogLevel::Info;
    EXPECT_FALSE(Log::ShowInfoLog());
}

TEST_F(LogFixture, SilentCallsBuildNoText) {
    // The counter stays 0 through four calls, two muted by the level and two by the missing sink,
    // so both checks come before text is built. The last call shows that the counter does move.
    int calls = 0;
    Log::Level = Log::LogLevel::Off;
    Log::Debug(Counted{&calls}, 1, "x");
    Log::Error(Counted{&calls});
    Log::Level = Log::LogLevel::All;
    Log::Init(nullptr);  // no sink: silent at every level
    Log::Info(Counted{&calls});
    Log::Error(Counted{&calls});
    EXPECT_EQ(calls, 0);
    Log::Init(sink);
    Log::Info(Counted{&calls});
    EXPECT_EQ(calls, 1);
}

TEST_F(LogFixture, ExactValueFormLines) {
    // Values are joined without separators: 1.5, true and "!" give 1.5True!, and nullptr adds
    // nothing, so "a", nullptr, 3 reads a3.
    struct Case {
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {[] { Log::Debug(); }, std::string("Debug:\n") + kStackLines},
        {[] { Log::Info("a", nullptr, 3); }, std::string("Info:a3\n") + kStackLines},
        {[] { Log::Warning("disk ", "full"); }, std::string("Waining:disk full\n") + kStackLines},
        {[] { Log::Error(1.5, true, std::string("!")); }, std::string("Error:1.5True!\n") + kStackLines},
    };
    for (auto& c : cases) {
        sink->Clear();
        c.call();
        ASSERT_EQ(sink->Texts().size(), 1u);
        EXPECT_EQ(sink->Texts()[0], c.expected);
    }
    // Without line information there are no stack lines at all.
    StackTrace::SetProvider([](int) { return std::vector<StackFrame>{{"A", "B", "", 0}}; });
    sink->Clear();
    Log::Info("x");
    EXPECT_EQ(sink->Texts().at(0), "Info:x\n");
}

TEST_F(LogFixture, ErrorFormPrintsTheRaisingStackNotTheCallers) {
    // The order matters: the error takes its stack when it is constructed, so the Loader frame
    // must be in place before that and the caller's stack comes back after. Had the logger asked
    // the provider while writing, Player.Update would appear instead.
    StackTrace::SetProvider([](int) { return std::vector<StackFrame>{{"Game.Loader", "Load", "Loader.cs", 30}}; });
    ArgumentException error("bad row");
    StackTrace::SetProvider([](int) { return callerStack; });
    Log::Warning(error, "x");
    Log::Error(error, "a", "b");
    // A standard exception carries no stack, so an empty line stands where the frames would be.
    Log::Error(std::runtime_error("plain"));
    ASSERT_EQ(sink->Texts().size(), 3u);
    EXPECT_EQ(sink->Texts()[0], "Waining:x\nbad row\nat Game.Loader.Load( in Loader.cs:30)\n");
    EXPECT_EQ(sink->Texts()[1], "Error:ab\nbad row\nat Game.Loader.Load( in Loader.cs:30)\n");
    EXPECT_EQ(sink->Texts()[2], "Error:\nplain\n\n");
}

TEST(CoreLog, AssertRaisesTheInfoText) {
    Log::Level = Log::LogLevel::Off;
    try {
        // FAIL returns from the test and throws nothing, so a missing exception can't be mistaken
        // for the expected one.
        Log::Assert(false, 42);
        FAIL();
    } catch (const ApplicationException& e) {
        EXPECT_STREQ(e.what(), "42");
    }
    try {
        Log::Assert(false);
        FAIL();
    } catch (const ApplicationException& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(CoreLog, ConsoleLoggerWritesTheTextAndALineBreak) {
    ConsoleLogger console;
    Platform::ConsoleCapture out;
    // The logger adds its own line break even to text that already ends with one, which gives two
    // after Debug:a.
    console.Debug("Debug:a\n");
    console.Error("Error:b");
    EXPECT_EQ(out.Text(), "Debug:a\n\nError:b\n");
}

namespace CoreLogProbe {
// Kept out of line so that the stack has a frame of this name; the next test looks for it as
// CoreLogProbe.EmitFromHere.
[[gnu::noinline]] void EmitFromHere() {
    Log::Info("probe");
    asm volatile("" ::: "memory");  // no tail call: the frame must stay on the stack
}
}  // namespace CoreLogProbe

// The default stack provider through the logger: the caller shows with its file and line.
TEST(CoreLog, DefaultStackLinesNameTheCaller) {
    auto sink = std::make_shared<Capture>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::Info;
    CoreLogProbe::EmitFromHere();
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
    ASSERT_EQ(sink->Texts().size(), 1u);
    // The caller has to be the first stack line, which means the logger's own frames were left
    // out.
    EXPECT_EQ(sink->Texts()[0].rfind("Info:probe\nat CoreLogProbe.EmitFromHere( in ", 0), 0u) << sink->Texts()[0];
    EXPECT_NE(sink->Texts()[0].find("LogTests.cpp:"), std::string::npos);
    EXPECT_EQ(sink->Texts()[0].find("HandleMessage"), std::string::npos);
}

// Worker threads log (and symbolise their stacks) while the main thread changes level and sink.
TEST(ThreadedCoreLog, WorkersLogWhileLevelAndSinkChange) {
    struct Counting : LoggerUtility {
        // Atomic because several workers may call the sink at the same time.
        std::atomic<int> lines{0};
        void Debug(const std::string&) override { ++lines; }
        void Info(const std::string&) override { ++lines; }
        void Warning(const std::string&) override { ++lines; }
        void Error(const std::string&) override { ++lines; }
    };
    auto sink = std::make_shared<Counting>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::All;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 200; ++i) {
                Log::Info("worker ", w, " line ", i);
                Log::Error(ArgumentException("bad"), "w");
            }
            done.fetch_add(1);
        });
    // Runs until all four workers are done. Even rounds set Error, and rounds divisible by 3 take
    // the sink away, so six rounds in a row hold all four combinations of level and sink.
    for (int i = 0; done.load() < 4; ++i) {
        Log::Level = i % 2 ? Log::LogLevel::All : Log::LogLevel::Error;
        Log::Init(i % 3 ? std::shared_ptr<LoggerUtility>(sink) : nullptr);
    }
    for (auto& t : workers) t.join();
    // The loop may have stopped with no sink or at Error, so both are set again. How many lines
    // the workers got through depends on timing; with all of them joined, the one line logged next
    // can be counted exactly.
    Log::Init(sink);
    Log::Level = Log::LogLevel::All;
    const int before = sink->lines.load();
    std::thread([] { Log::Info("after"); }).join();
    EXPECT_EQ(sink->lines.load(), before + 1);
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
}
