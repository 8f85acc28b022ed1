#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "Platform/Time/WallClock.h"

#include "Root/sdk/tests/SdkTestSupport.h"

using namespace VornSpace;
using Channel = EngineLog::Channel;

TEST(SdkLog, LineFormatAndChannels) {
    VornTest::LogCapture cap;
    VornTest::LogSwitchGuard sw;
    Log::EnableLog(true);
    Log::i("hello");
    Log::t(std::string("trace"));
    Log::w("warn");
    Log::e("err");
    Log::f("fatal");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 5u);
    std::regex form(R"(^VornSDKLog:\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] hello\r\n$)");
    EXPECT_TRUE(std::regex_match(lines[0].text, form)) << lines[0].text;
    // The local time of the platform's wall clock.
    Platform::WallClock::SetSource([] { return int64_t(1704067200000LL + 3723000); });  // 2024-01-01 01:02:03 UTC
    Platform::WallClock::SetLocalOffsetMinutes(480);
    EXPECT_EQ(Log::FormatLine("m"), "VornSDKLog:[2024-01-01 09:02:03] m\r\n");
    Platform::WallClock::SetSource(nullptr);
    Platform::WallClock::UseSystemZone();
    const Channel expected[] = {Channel::Info, Channel::Info, Channel::Warning, Channel::Error, Channel::Error};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].channel, expected[i]) << i;
}

TEST(SdkLog, SwitchLeavesOnlyErrors) {
    VornTest::LogCapture cap;
    VornTest::LogSwitchGuard sw;
    Log::EnableLog(false);
    Log::i("info");
    Log::t("trace");
    Log::w("warn");
    Log::f("fatal");
    Log::e("error");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("] error"), std::string::npos);
}

TEST(SdkLog, NonTextMessageIsPlainInfo) {
    VornTest::LogCapture cap;
    VornTest::LogSwitchGuard sw;
    Log::EnableLog(true);
    Log::e(42);
    Log::w(2.5);
    Log::i(nullptr);
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "42");
    EXPECT_EQ(lines[0].channel, Channel::Info);
    EXPECT_EQ(lines[1].text, "2.5");
}

TEST(ThreadedSdkLog, ConcurrentWritersKeepWholeLines) {
    VornTest::LogSwitchGuard sw;
    Log::EnableLog(true);
    // A sink that writes a line in pieces would interleave without the logger's lock.
    std::string out;
    EngineLog::SetSink([&out](Channel, const std::string& text) {
        for (char c : text) {
            out.push_back(c);
            if (c == ':') std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < 200; ++n) Log::i("worker " + std::to_string(t) + " line " + std::to_string(n));
        });
    for (auto& th : threads) th.join();
    EngineLog::SetSink(nullptr);
    std::regex line(R"(VornSDKLog:\[[0-9: -]{19}\] worker \d line \d+\r\n)");
    auto begin = std::sregex_iterator(out.begin(), out.end(), line);
    size_t count = 0, covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        ++count;
        covered += it->length();
    }
    EXPECT_EQ(count, 1600u);
    EXPECT_EQ(covered, out.size());
}

TEST(SdkLog, RedactionOfBodiesAndMaps) {
    Platform::Json body = {{"uid", "7"},
                           {"token", "T0K"},
                           {"inner", {{"Sign", "abc"}, {"card_id", "110101199001011234"}, {"level", 3}}},
                           {"list", {{{"pwd", "p"}}}},
                           {"login", R"({"vorn_token":"zz","ok":1})"}};
    Platform::Json red = Log::Redact(body);
    EXPECT_EQ(red.dump(),
              R"({"uid":"7","token":"***","inner":{"Sign":"***","card_id":"***","level":3},"list":[{"pwd":"***"}],)"
              R"("login":"{\"vorn_token\":\"***\",\"ok\":1}"})");
    struct Case {
        std::string in, out;
    } cases[] = {
        {R"({"name":"张三","server":"1"})", R"({"name":"***","server":"1"})"},
        {"http://h/p?uid=1&token=abc&sign=ff", "http://h/p?uid=1&token=***&sign=***"},
        {"card_id=1234&gid=5", "card_id=***&gid=5"},
        {"plain message", "plain message"},
        {"{not json", "{not json"},
        {R"({"uid":"1","token":"abc","sign":12,"ok":tr)", R"({"uid":"1","token":"***","sign":"***","ok":tr)"},
        {R"({"name" : "a\"b", "pwd":"cut)", R"({"name" : "***", "pwd":"***")"},
    };
    for (auto& c : cases) EXPECT_EQ(Log::RedactText(c.in), c.out) << c.in;
    std::string huge = R"({"token":")" + std::string(1 << 20, 'x');  // cut off and long
    EXPECT_EQ(Log::RedactText(huge), R"({"token":"***")");
}
