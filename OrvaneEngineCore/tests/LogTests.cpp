#include <gtest/gtest.h>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"

using namespace OrvaneEngineCore;

namespace {
struct Capture : LoggerUtility {
    std::vector<std::string> lines;
    void Debug(const std::string& m) override { lines.push_back(m); }
    void Info(const std::string& m) override { lines.push_back(m); }
    void Warning(const std::string& m) override { lines.push_back(m); }
    void Error(const std::string& m) override { lines.push_back(m); }
};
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
    EXPECT_TRUE(sink->lines.empty());
    EXPECT_EQ(calls, 0);
    Log::Error("a", nullptr, 3);
    ASSERT_EQ(sink->lines.size(), 1u);
    EXPECT_EQ(sink->lines[0].rfind("Error:a3\n", 0), 0u);
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
}

TEST(CoreLog, AssertIgnoresLevel) {
    Log::Level = Log::LogLevel::Off;
    EXPECT_THROW(Log::Assert(false), ApplicationException);
    EXPECT_NO_THROW(Log::Assert(true, "x"));
}
