// The UI log's level mask, its platform form, the bridge into the core log, and the hook the
// application object calls.
#include <gtest/gtest.h>

#include <stdexcept>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/ui/FrameworkHooks.h"
#include "OrvaneClient/ui/OVLoggerBridge.h"
#include "OrvaneClient/ui/UiLog.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

using OrvaneEngineCore::Log;

namespace {
// Both logs keep their logger and level in statics, so the fixture resets them before and after
// each test. Platform lines are caught by the LogCapture member for as long as the test lives.
struct UiLogging : ::testing::Test {
    Platform::TestClock clock;
    Platform::LogCapture log;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Reset();
    }
    void TearDown() override {
        // The player goes first, so whatever its reset does to the statics is overwritten by
        // Reset().
        Platform::Player::Reset();
        Reset();
    }
    // The UI log starts fully open and without a logger, while the core log starts Off. A test
    // that expects core lines must therefore set Log::Level itself.
    static void Reset() {
        UiLog::_logger = nullptr;
        UiLog::Level = UiLog::LogLevel::All;
        UiLog::UseExceptionOnError = true;
        Log::Init(nullptr);
        Log::Level = Log::LogLevel::Off;
        OrvaneClient::OVApplication::Exist = OrvaneClient::OVApplication::IsInited = false;
    }
    static void AllFour() {
        UiLog::Debug("d");
        UiLog::Info("i");
        UiLog::Warning("w");
        UiLog::Error("e");
    }
};

// Keeps only the first line of each message, so text after a line break does not matter to the
// comparison. Without a '\n', find gives npos and substr keeps the whole message.
struct Keep : OrvaneEngineCore::LoggerUtility {
    std::vector<std::string> lines;
    void Debug(const std::string& m) override { lines.push_back(m.substr(0, m.find('\n'))); }
    void Info(const std::string& m) override { lines.push_back(m.substr(0, m.find('\n'))); }
    void Warning(const std::string& m) override { lines.push_back(m.substr(0, m.find('\n'))); }
    void Error(const std::string& m) override { lines.push_back(m.substr(0, m.find('\n'))); }
};
}  // namespace

TEST_F(UiLogging, WithoutALoggerTheLinesGoToThePlatformLogByMask) {
    using L = UiLog::LogLevel;
    using T = Platform::LogType;
    struct Row {
        L level;
        std::vector<std::pair<T, std::string>> lines;
    };
    // Debug and Info share the platform type Info and differ only by prefix. The Warning level
    // also lets errors through. The strings are compared exactly, so "Waining" has to stay as the
    // log writes it.
    std::vector<Row> rows = {
        {L::All, {{T::Info, "Debug : d"}, {T::Info, "Info : i"}, {T::Warning, "Waining : w"}, {T::Error, "*** Error : e"}}},
        {L::Warning, {{T::Warning, "Waining : w"}, {T::Error, "*** Error : e"}}},
        {L::Off, {}},
    };
    for (const auto& row : rows) {
        // The capture accumulates, so lines of the previous row would otherwise count for this
        // one.
        log.Clear();
        UiLog::Level = row.level;
        AllFour();
        std::vector<std::pair<T, std::string>> got;
        for (const auto& m : log.Messages()) got.emplace_back(m.type, m.text);
        EXPECT_EQ(got, row.lines) << static_cast<uint32_t>(row.level);
    }
}

TEST_F(UiLogging, AnErrorWithItsExceptionIsThrownAgainOnlyWhenAsked) {
    auto ex = std::make_exception_ptr(std::runtime_error("boom"));
    EXPECT_THROW(UiLog::Error("load: ", ex), std::runtime_error);
    // The line is there although the call threw, so logging comes before the throw.
    EXPECT_TRUE(log.Contains("*** Error : load: boom"));
    UiLog::UseExceptionOnError = false;
    EXPECT_NO_THROW(UiLog::Error("again: ", ex));
    UiLog::UseExceptionOnError = true;
    UiLog::Level = UiLog::LogLevel::Off;
    log.Clear();
    // The mask decides first: with the level Off there is neither a line nor a throw, even with
    // UseExceptionOnError on again.
    EXPECT_NO_THROW(UiLog::Error("off: ", ex));
    EXPECT_TRUE(log.Texts().empty());
}

TEST_F(UiLogging, TheBridgeNeedsBothTheUiMaskAndTheCoreLevel) {
    auto core = std::make_shared<Keep>();
    Log::Init(core);
    UiLog::init(std::make_shared<OVLoggerBridge>(), true);
    UiLog::Level = UiLog::LogLevel::Info;  // no debug bit
    Log::Level = Log::LogLevel::Warning;   // no info bit
    AllFour();
    // The UI mask drops "d" and the core level drops "i". Opening the core level below brings back
    // only "i", because "d" never leaves the UI log.
    EXPECT_EQ(core->lines, (std::vector<std::string>{"Waining:w", "Error:e"}));
    core->lines.clear();
    Log::Level = Log::LogLevel::All;
    AllFour();
    EXPECT_EQ(core->lines, (std::vector<std::string>{"Info:i", "Waining:w", "Error:e"}));
    EXPECT_TRUE(log.Texts().empty());  // nothing on the platform log directly
}

TEST_F(UiLogging, TheApplicationObjectInstallsTheBridgeThroughTheHook) {
    // The hook must be filled before the component is added, since the application object installs
    // the logger through it.
    OrvaneClientUI::InstallFrameworkHooks();
    ASSERT_TRUE(OrvaneClient::UiFrameworkHooks::Get().InstallUiLogger);
    Platform::SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVLoggerBridge>(UiLog::_logger));
    EXPECT_FALSE(log.Contains("UiLog.init"));
}
