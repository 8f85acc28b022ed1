/*
 * Pins the exact text and routing of log lines, from the level test through the sinks to the
 * platform log. The logger keeps its sink, level and flags in statics, so the fixture puts them
 * back before each test and stops the clock, which makes time and frame number predictable. Tests
 * of the plain text install a Capture and compare its recorded lines, while tests of the default
 * sink read the platform log.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/StackTrace.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/WallClock.h"
#include "TovrinLog/Log.h"
#include "TovrinLog/RichTextLogger.h"
#include "TovrinLog/UpdateDriver.h"

using Tovrin::Log::ILogger;
using Tovrin::Log::Log;
using Tovrin::Log::RichTextLogger;
using Tovrin::Log::UpdateDriver;
using Platform::StackFrame;
using Platform::StackTrace;

namespace {

// The letter before the bar records which sink method was called, apart from the level prefix that
// is already in the text.
struct Capture : ILogger {
    std::vector<std::string> lines;
    void Debug(const std::string& m) override { lines.push_back("D|" + m); }
    void Info(const std::string& m) override { lines.push_back("I|" + m); }
    void Warning(const std::string& m) override { lines.push_back("W|" + m); }
    void Error(const std::string& m) override { lines.push_back("E|" + m); }
};
// Adds nothing but a type of its own, which is what Init looks at when it decides whether to
// replace a sink.
struct OtherCapture : Capture {};

struct Traced : std::runtime_error, Platform::TracedError {
    explicit Traced(const std::string& m) : std::runtime_error(m) {}
};

// Fresh logger state, a stopped clock and an empty scene for every test.
struct TovrinLog : testing::Test {
    std::unique_ptr<Platform::TestClock> clock;
    void SetUp() override {
        Platform::Player::Reset();
        clock = std::make_unique<Platform::TestClock>(1704067200000LL + 3723456);  // 01:02:03.456 UTC
        // Eight hours on top of 01:02:03.456 give the 09:02:03 456 that the expected lines show,
        // whatever zone the machine is in.
        Platform::WallClock::SetLocalOffsetMinutes(8 * 60);
        // Without this, Init would keep a Capture left by an earlier test, and the one Install
        // returns would stay empty.
        Log::Init(nullptr);
        Log::LEVEL = Log::LogLevel::All;
        Log::IS_TRACE = false;
        Log::IS_ASSERT_EXCEPTION = false;
        StackTrace::SetProvider([](int) {
            return std::vector<StackFrame>{{"Tovrin.Log.Log", "HandleMessage", "Log.cs", 10},
                                           {"Game.Hud", "Refresh", "Hud.cs", 21},
                                           {"", "FreeHelper", "helper.cpp", 4},
                                           {"Game.Hud", "Warn", "Hud.cs", 30},
                                           {"Game.Native", "Tick", "", 0}};
        });
    }
    void TearDown() override {
        StackTrace::SetProvider(nullptr);
        Log::Init(nullptr);
        Platform::WallClock::UseSystemZone();
        clock.reset();
        Platform::Player::Reset();
    }
    std::shared_ptr<Capture> Install() {
        auto sink = std::make_shared<Capture>();
        Log::Init(sink);
        return sink;
    }
};

}  // namespace

TEST_F(TovrinLog, FirstLineInstallsTheDefaultSinkAndTheDriver) {
    Platform::LogCapture platform;
    // With no sink installed, this call creates the RichTextLogger, and formatting the line asks
    // for the frame number, which creates the driver. No frame has run yet, hence the 0 in the
    // text.
    Log::Debug("hello");
    EXPECT_NE(dynamic_cast<RichTextLogger*>(Log::LOGGER().get()), nullptr);
    EXPECT_TRUE(Platform::SceneObject::Find("UpdateDriver"));
    EXPECT_EQ(Tovrin::Log::Utility::MainThreadId(), static_cast<int>(syscall(SYS_gettid)));
    ASSERT_EQ(platform.Messages().size(), 1u);
    EXPECT_EQ(platform.Messages()[0].type, Platform::LogType::Info);
    EXPECT_EQ(platform.Messages()[0].text, "[09:02:03 456] [0] <color=#949494>Debug:hello</color>");
}

TEST_F(TovrinLog, LevelBitsAgainstTheSevenOperations) {
    auto sink = Install();
    const std::runtime_error error("e");
    // The order matters: the position of each operation is its column in the strings below.
    const std::function<void()> ops[7] = {
        [] { Log::Debug("d"); },          [] { Log::Info("i"); },     [] { Log::Warning("w"); },
        [&] { Log::Warning(error, "w"); }, [] { Log::Error("e"); },    [&] { Log::Error(error, "e"); },
        [&] { Log::Error("e", error); },
    };
    // The levels are sums of bits. Info is 14 = 2 + 4 + 8, so only the first column is lost;
    // Warning is 12 = 4 + 8 and loses two; Error is 8 and leaves the last three.
    struct Row {
        Log::LogLevel level;
        const char* written;
    } rows[] = {
        {Log::LogLevel::All, "xxxxxxx"},   {Log::LogLevel::Debug, "xxxxxxx"}, {Log::LogLevel::Info, "-xxxxxx"},
        {Log::LogLevel::Warning, "--xxxxx"}, {Log::LogLevel::Error, "----xxx"}, {Log::LogLevel::Off, "-------"},
    };
    for (const Row& r : rows) {
        Log::LEVEL = r.level;
        std::string written;
        for (auto& op : ops) {
            size_t before = sink->lines.size();
            op();
            written += sink->lines.size() > before ? 'x' : '-';
        }
        EXPECT_EQ(written, r.written) << static_cast<uint32_t>(r.level);
    }
    Log::LEVEL = Log::LogLevel::Warning;
    EXPECT_FALSE(Log::IsInfo());
    EXPECT_TRUE(Log::IsWarning());
    // The form with an argument needs the bit in both the argument and LEVEL. Here 8 is in both,
    // while the next check fails because 8 lacks the warning bit 4.
    EXPECT_TRUE(Log::IsError(Log::LogLevel::Error));
    EXPECT_FALSE(Log::IsWarning(Log::LogLevel::Error));
    Log::LEVEL = Log::LogLevel::All;
    EXPECT_FALSE(Log::IsInfo(Log::LogLevel::Off));
}

TEST_F(TovrinLog, ExactLines) {
    auto sink = Install();
    // A null value becomes empty text but keeps its comma, so three values still give two commas.
    Log::Debug("a", nullptr, 1);
    Log::Info();
    Log::Warning(nullptr, nullptr);
    // The flag is read at each call, so the three lines above carry no stack and the next one
    // does.
    Log::IS_TRACE = true;
    Log::Info("t", 2);
    ASSERT_EQ(sink->lines.size(), 4u);
    EXPECT_EQ(sink->lines[0], "D|Debug:a,,1");
    EXPECT_EQ(sink->lines[1], "I|Info:");
    EXPECT_EQ(sink->lines[2], "W|Waining:,");
    // Line 0 and names inside the skip text are left out; a free function has no "at" part.
    EXPECT_EQ(sink->lines[3], "I|Info:t,2\nat Game.Hud.Refresh( in Hud.cs:21)\n( in helper.cpp:4)\n");
}

TEST_F(TovrinLog, ErrorFormFollowsInnerErrors) {
    // One fixed frame gives every error in the chain the same trace, which keeps the expected text
    // short.
    StackTrace::SetProvider([](int) { return std::vector<StackFrame>{{"Game.Io", "Read", "Io.cs", 7}}; });
    std::exception_ptr caught;
    // Built from the inside out, since throw_with_nested wraps the error being handled at that
    // moment: load holds file, and file holds disk.
    try {
        try {
            try {
                throw Traced("disk");
            } catch (...) {
                std::throw_with_nested(Traced("file"));
            }
        } catch (...) {
            std::throw_with_nested(Traced("load"));
        }
    } catch (...) {
        caught = std::current_exception();
    }
    auto sink = Install();
    Log::IS_TRACE = true;  // the error form adds no caller stack whatever IS_TRACE says
    try {
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        Log::Error(e, "x", "y");
        // The form with the value first gives the same layout: the value, a line break, then the
        // outermost message.
        Log::Error("v", e);
    }
    const std::string trace = "at Game.Io.Read( in Io.cs:7)";
    const std::string expected = "x,y\nload\n" + trace + "\n" +
                                 "\n--- be caused by inner exception ---\nfile\n" + trace +
                                 "\n--- End of inner exception stack trace ---\n" +
                                 "\n--- be caused by inner exception ---\ndisk\n" + trace +
                                 "\n--- End of inner exception stack trace ---\n";
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_EQ(sink->lines[0], "E|Error:" + expected);
    EXPECT_EQ(sink->lines[1].substr(0, 14), "E|Error:v\nload");
}

TEST_F(TovrinLog, RichTextWithFixedClockAndFrame) {
    // Makes the driver before the first step; otherwise those three frames would go uncounted.
    UpdateDriver::Instance();
    for (int i = 0; i < 3; ++i) Platform::Player::Step(0.5);  // the test clock moves 1.5 s
    int hooked = 0;
    UpdateDriver::Instance()->update = [&] { ++hooked; };
    // The fourth step brings the clock to 1.75 s past the start, so 03.456 becomes 05.206. The
    // hook was set after three steps and so runs once.
    Platform::Player::Step(0.25);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(UpdateDriver::Instance()->frameCount.load(), 4);
    EXPECT_EQ(RichTextLogger::GetColorLog("one line", 1), "[09:02:05 206] [4] <color=#5FA1E3>one line</color>");
    EXPECT_EQ(RichTextLogger::GetColorLog("head\nat A.B( in f:1)\n", 3),
              "[09:02:05 206] [4] <color=#E53D3D>head</color>\nat A.B( in f:1)\n");

    Platform::LogCapture platform;
    Log::Init(std::make_shared<RichTextLogger>());
    Log::Warning("w");
    Log::Error("e");
    ASSERT_EQ(platform.Messages().size(), 2u);
    EXPECT_EQ(platform.Messages()[0].type, Platform::LogType::Warning);
    EXPECT_EQ(platform.Messages()[0].text, "[09:02:05 206] [4] <color=#D8C10B>Waining:w</color>");
    EXPECT_EQ(platform.Messages()[1].type, Platform::LogType::Error);
}

TEST_F(TovrinLog, InitKeepsAnInstalledSinkOfTheSameClass) {
    auto first = Install();
    // The new sink is dropped because its class equals that of the installed one.
    Log::Init(std::make_shared<Capture>());
    EXPECT_EQ(Log::LOGGER(), first);
    auto other = std::make_shared<OtherCapture>();
    Log::Init(other);
    EXPECT_EQ(Log::LOGGER(), other);
    // Does nothing while any sink is installed, so the default cannot push out a chosen one.
    Log::InitConsoleLogger();
    EXPECT_EQ(Log::LOGGER(), other);
    Log::Init(nullptr);
    EXPECT_EQ(Log::LOGGER(), nullptr);
    Platform::LogCapture platform;
    // Clearing does not silence the logger: the next line that passes the level test installs the
    // default again.
    Log::Info("again");
    EXPECT_NE(dynamic_cast<RichTextLogger*>(Log::LOGGER().get()), nullptr);
}

TEST_F(TovrinLog, Assert) {
    auto sink = Install();
    // 7 = 1 + 2 + 4. A failed Assert is written through Error, so without bit 8 it leaves no line.
    Log::LEVEL = static_cast<Log::LogLevel>(7);  // every bit but the error bit
    Log::Assert(false, "quiet");
    EXPECT_TRUE(sink->lines.empty());
    Log::LEVEL = Log::LogLevel::All;
    Log::Assert(false, "loud");
    Log::Assert(true, "never");
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0], "E|Error:loud");
    Log::IS_ASSERT_EXCEPTION = true;
    try {
        // With no info given, the default null turns into empty text, and the exception is thrown
        // in place of an error line.
        Log::Assert(false);
        FAIL();
    } catch (const Tovrin::Log::ApplicationException& e) {
        EXPECT_STREQ(e.what(), "");
    }
}
