/*
 * Pins down how the SDK logger writes and masks. One group of tests puts a LogCapture in place,
 * logs through the short level methods and reads back text and channel. The other feeds JSON to
 * Redact and loose text to RedactText, and expects secrets replaced by "***" with the rest left
 * readable; IsSensitiveKey answers for a single key. The log switch, the sink, the wall clock and
 * the configured key suffixes are shared by the whole process, so a test that changes one must not
 * leave it changed for the next.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "Platform/Time/WallClock.h"

#include "Root/sdk/Config/VornConfig.h"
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
    // An ASSERT, because the lines are indexed from 0 to 4 below and a shorter list would be read
    // past its end.
    ASSERT_EQ(lines.size(), 5u);
    // The stamp comes from the running clock here, so only its shape is checked. The prefix, the
    // brackets and the closing CR LF are exact, since regex_match has to cover the whole line.
    std::regex form(R"(^VornSDKLog:\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] hello\r\n$)");
    EXPECT_TRUE(std::regex_match(lines[0].text, form)) << lines[0].text;
    // The local time of the platform's wall clock.
    Platform::WallClock::SetSource([] { return int64_t(1704067200000LL + 3723000); });  // 2024-01-01 01:02:03 UTC
    // The source gives milliseconds: 3723000 is 1 h 2 min 3 s after midnight UTC. The offset of
    // 480 minutes adds eight hours, which turns 01:02:03 into 09:02:03.
    Platform::WallClock::SetLocalOffsetMinutes(480);
    EXPECT_EQ(Log::FormatLine("m"), "VornSDKLog:[2024-01-01 09:02:03] m\r\n");
    // Source and offset outlive the test, so both go back here; otherwise later tests would stamp
    // their lines with the fixed date.
    Platform::WallClock::SetSource(nullptr);
    Platform::WallClock::UseSystemZone();
    // In call order i, t, w, e, f: trace shares the Info channel and fatal shares Error, so the
    // channel alone does not tell those levels apart.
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
    // Fatal goes to the Error channel when logging is on, yet it obeys the switch like the lower
    // levels. Only e gets through.
    Log::f("fatal");
    Log::e("error");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The bracket before the word closes the time stamp, so the surviving line is also shown to be
    // formatted.
    EXPECT_NE(lines[0].text.find("] error"), std::string::npos);
}

TEST(SdkLog, NonTextMessageIsPlainInfo) {
    VornTest::LogCapture cap;
    VornTest::LogSwitchGuard sw;
    Log::EnableLog(true);
    // A value that is not text skips the line format: no prefix, no stamp, no line end. It also
    // lands on Info whichever level was called, here Error and Warning.
    Log::e(42);
    Log::w(2.5);
    Log::i(nullptr);
    auto lines = cap.Lines();
    // Three calls, two lines: nullptr writes nothing at all.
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
    // The sink appends to a plain string with no lock of its own. The prefix and the time hold
    // three colons, so each line offers at least three points where another thread may cut in.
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
    // The sink refers to the local string, so every writer must have ended before the sink is
    // taken out and the string is read.
    for (auto& th : threads) th.join();
    EngineLog::SetSink(nullptr);
    std::regex line(R"(VornSDKLog:\[[0-9: -]{19}\] worker \d line \d+\r\n)");
    auto begin = std::sregex_iterator(out.begin(), out.end(), line);
    size_t count = 0, covered = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        ++count;
        covered += it->length();
    }
    // Eight threads with 200 lines each give 1600. The iterator skips text that does not match, so
    // the count alone would miss stray fragments; the matched lengths must also add up to the
    // whole output.
    EXPECT_EQ(count, 1600u);
    EXPECT_EQ(covered, out.size());
}

TEST(SdkLog, RedactionOfBodiesAndMaps) {
    Platform::Json body = {{"uid", "7"},
                           {"token", "T0K"},
                           {"inner", {{"Sign", "abc"}, {"card_id", "110101199001011234"}, {"level", 3}}},
                           {"list", {{{"pwd", "p"}}}},
                           {"login", R"({"vorn_token":"zz","ok":1})"}};
    // The walk goes through nested objects and arrays and ignores case in keys, as "Sign" shows. A
    // string that itself holds JSON, as under "login", is masked inside and stays a string. The
    // exact dump also pins the order of the members.
    Platform::Json red = Log::Redact(body);
    EXPECT_EQ(red.dump(),
              R"({"uid":"7","token":"***","inner":{"Sign":"***","card_id":"***","level":3},"list":[{"pwd":"***"}],)"
              R"("login":"{\"vorn_token\":\"***\",\"ok\":1}"})");
    // Text need not be valid JSON to be masked. A value cut off before its closing quote gets one
    // after the mask, a number such as 12 becomes the quoted mask, and the escaped quote in a\"b
    // does not end its value early. What has no sensitive key comes back unchanged.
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
    // 1 << 20 is 1048576 characters with no closing quote. The mask has a fixed size, so neither
    // the value nor its length shows in the result.
    std::string huge = R"({"token":")" + std::string(1 << 20, 'x');  // cut off and long
    EXPECT_EQ(Log::RedactText(huge), R"({"token":"***")");
}

// An outside value nested past any sane depth must not exhaust the stack; below the cap the
// walk stops and the rest goes whole.
TEST(SdkLog, RedactionStopsAtItsDepthCap) {
    std::string text = std::string(100000, '[') + R"({"token":"T0K"})" + std::string(100000, ']');
    Platform::Json deep = Platform::Json::parse(text);
    Platform::Json red = Log::Redact(deep);
    const Platform::Json* at = &red;
    // The root is already level 1, so the loop makes one step fewer than the cap: 63 steps for a
    // cap of 64. It ends on the innermost array that was kept, whose only element is the mask.
    for (int level = 1; level < Log::kMaxRedactDepth; ++level) {
        ASSERT_TRUE(at->is_array() && at->size() == 1) << level;
        at = &(*at)[0];
    }
    EXPECT_EQ(*at, Platform::Json::array({"***"}));
    // 64 opening and 64 closing brackets make 128, and the mask with its two quotes adds 5, so 133
    // characters.
    EXPECT_EQ(red.dump().size(), 2 * Log::kMaxRedactDepth + 5);  // 64 levels of brackets around "***"

    // Ten levels stay under the cap, so the walk reaches the object and masks only the token; "n"
    // survives.
    Platform::Json shallow = Platform::Json::parse(std::string(10, '[') + R"({"token":"T0K","n":1})" + std::string(10, ']'));
    EXPECT_EQ(Log::Redact(shallow).dump(), std::string(10, '[') + R"({"token":"***","n":1})" + std::string(10, ']'));
}

TEST(SdkLog, RedactionFindsKeysInEveryForm) {
    // The planted secrets are S1 to S4. Blanks, line breaks and quote style around a masked value
    // must survive, because the text is edited in place and not written anew. A header loses the
    // rest of its line, a list under a sensitive key becomes one mask, and null stays since it
    // hides nothing. "tokenizer" and "designed" only contain a sensitive word and do not end in
    // one, so they stay readable.
    struct Case {
        const char* form;
        std::string in, out;
    } cases[] = {
        {"suffixes, any case", R"({"refresh_token":"S1","accessToken":"S2","userToken":"S3","uid":"1"})",
         R"({"refresh_token":"***","accessToken":"***","userToken":"***","uid":"1"})"},
        {"secrets", R"({"session_key":"S1","secret":"S2","app_secret":"S3","session":"S4"})",
         R"({"session_key":"***","secret":"***","app_secret":"***","session":"***"})"},
        {"signatures", R"({"signature":"S1","pay_sign":"S2","sign":7})", R"({"signature":"***","pay_sign":"***","sign":"***"})"},
        {"headers as members", R"({"Authorization":"Bearer S1","ticket":"S2","cookie":"S3"})",
         R"({"Authorization":"***","ticket":"***","cookie":"***"})"},
        {"text before the JSON", R"(data: {"token":"S1"})", R"(data: {"token":"***"})"},
        {"a query inside a JSON string", R"({"url":"http://h/p?uid=1&token=S1&x=2"})",
         R"({"url":"http://h/p?uid=1&token=***&x=2"})"},
        {"nested JSON after a blank", R"({"login":" {"token":"S1","ok":1}"})", R"({"login":" {"token":"***","ok":1}"})"},
        {"escaped JSON on its own", R"({"ticket":"S1"})", R"({"ticket":"***"})"},
        {"header lines", "POST /login\r\nAuthorization: Bearer S1\r\nCookie: sid=S2; a=b\r\nx-v-token:S3\r\n",
         "POST /login\r\nAuthorization: ***\r\nCookie: ***\r\nx-v-token:***\r\n"},
        {"a form over lines", "uid=1&\npassword=S1\nname = S2", "uid=1&\npassword=***\nname = ***"},
        {"JSON over lines", "{\n  \"token\":\n    \"S1\",\n  \"uid\": 2\n}", "{\n  \"token\":\n    \"***\",\n  \"uid\": 2\n}"},
        {"[key, value] pairs", R"([["token","S1"],["uid","1"],[ "pwd" , "S2" ]])", R"([["token","***"],["uid","1"],[ "pwd" , "***" ]])"},
        {"JSON escapes in a key", R"({"access_token":"S1"})", R"({"access_token":"***"})"},
        {"percent escapes in a key", "access%5Ftoken=S1&uid=1", "access%5Ftoken=***&uid=1"},
        {"a token list cut off", R"({"tokens":["S1","S2")", R"({"tokens":"***")"},
        {"a token list", R"({"token":["S1","S2"],"uid":1})", R"({"token":"***","uid":1})"},
        {"single quotes", "{'token': 'S1', 'uid': 1}", "{'token': '***', 'uid': 1}"},
        {"null stays null", R"({"token":null})", R"({"token":null})"},
        {"other keys and texts stay", R"(sign in failed: {"tokenizer":"a","designed":"b"} a=b)",
         R"(sign in failed: {"tokenizer":"a","designed":"b"} a=b)"},
    };
    for (const auto& c : cases) {
        std::string out = Log::RedactText(c.in);
        EXPECT_EQ(out, c.out) << c.form;
        // Checked apart from the exact text, so that a wrong expectation in the table cannot hide
        // a leak.
        EXPECT_EQ(out.find("S1"), std::string::npos) << c.form;
    }

    using Json = Platform::Json;
    // An array of two whose first element is a sensitive key counts as a key with its value, so
    // "Bearer S1" goes while the Accept pair stays. Strings under harmless keys still pass through
    // the text rules, which is how the query in "u" loses its token.
    Json pairs = {{"headers", Json::array({Json::array({"Authorization", "Bearer S1"}), Json::array({"Accept", "*/*"})})},
                  {"u", "http://h?token=S2"}};
    EXPECT_EQ(Log::Redact(pairs).dump(), R"({"headers":[["Authorization","***"],["Accept","*/*"]],"u":"http://h?token=***"})");
}

TEST(SdkLog, SensitiveKeysAreASetting) {
    // The destructor restores the configuration on every way out of the test, also when a parse
    // throws.
    struct Reset {
        ~Reset() { VornConfig::ResetForTests(); }
    } reset;
    EXPECT_FALSE(Log::IsSensitiveKey("client_nonce"));
    VornTest::LogCapture cap;
    // The suffix is given as "Nonce" and still matches "client_nonce", so configured suffixes
    // ignore case like the built-in ones.
    VornConfig::Apply(Platform::Json::parse(R"({"sensitive_key_suffixes":["Nonce"]})"));
    EXPECT_TRUE(Log::IsSensitiveKey("client_nonce"));
    EXPECT_TRUE(Log::IsSensitiveKey("auth_token"));  // the built-in suffixes stay
    EXPECT_EQ(Log::RedactText("nonce=S1"), "nonce=***");
    // A bare string where a list belongs is expected to show up in the log under the name of the
    // setting.
    VornConfig::Apply(Platform::Json::parse(R"({"sensitive_key_suffixes":"token"})"));
    EXPECT_TRUE(cap.Contains("sensitive_key_suffixes"));
    VornConfig::ResetForTests();
    EXPECT_FALSE(Log::IsSensitiveKey("client_nonce"));
    // Equal sizes show that the added suffix went away and did not end up in the defaults.
    EXPECT_EQ(Log::SensitiveKeySuffixes().size(), Log::DefaultSensitiveKeySuffixes().size());
}

TEST(SdkLog, DefaultSensitiveKeysCoverPersonalDataAndKeys) {
    // Each key is tried in the spellings that occur: underscore, hyphen, camel case, capitals. The
    // false rows are near misses: "keyboard" merely starts with "key", and "device_id" shares only
    // its "_id" with "card_id".
    struct Row {
        const char* key;
        bool sensitive;
    } rows[] = {
        // Phone numbers under their other names.
        {"phone", true}, {"phone_number", true}, {"phoneNumber", true}, {"phone_no", true}, {"PhoneNum", true},
        {"mobile", true}, {"user_mobile", true}, {"mobileNo", true}, {"mobile_number", true}, {"cellphone", true},
        {"telephone", true}, {"tel", true}, {"tel_no", true}, {"msisdn", true},
        // National ID numbers under their other spellings.
        {"id_card", true}, {"idcard", true}, {"IDCard", true}, {"card_id", true}, {"id_card_no", true},
        {"idCardNumber", true}, {"id_number", true}, {"id_no", true}, {"idNum", true}, {"identity", true},
        {"identity_card", true}, {"identityNo", true}, {"identity_number", true}, {"national_id", true},
        {"citizen-id", true}, {"cert_no", true}, {"certNumber", true}, {"ssn", true}, {"passport_no", true},
        // Keys of every kind.
        {"key", true}, {"api_key", true}, {"apiKey", true}, {"privateKey", true}, {"access_key", true},
        {"secretKey", true}, {"keys", true}, {"sign_key", true},
        // What stays readable.
        {"uid", false}, {"server_id", false}, {"level", false}, {"keyboard", false}, {"status", false},
        {"msg", false}, {"version", false}, {"device_id", false}, {"game_server_id", false}, {"count", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Log::IsSensitiveKey(row.key), row.sensitive) << row.key;
        // The same key goes through the text path as well, so the key test and the masking cannot
        // drift apart. The value must be gone exactly when the key is sensitive; over-masking
        // fails the row too.
        const std::string out = Log::RedactText(std::string("{\"") + row.key + "\":\"V4LUE\"}");
        EXPECT_EQ(out.find("V4LUE") == std::string::npos, row.sensitive) << row.key << ": " << out;
    }
}

TEST(SdkLog, FreeTextLosesBearerTokensAndParserEchoes) {
    // With a header or form key in front, the scheme word is masked together with the token.
    // Without one, "Bearer" stays and only the token after it goes. The token ends at the first
    // character that cannot belong to it, so " (401)", "&x=1" and ", again" remain.
    struct Case {
        const char* form;
        std::string in, out;
    } cases[] = {
        {"a header within a line", "request failed, Authorization: Bearer S1.x-y~z+/== (401)",
         "request failed, Authorization: *** (401)"},
        {"a header with no blank", "sent Authorization:Bearer S1", "sent Authorization:***"},
        {"a form pair", "authorization=Bearer S1&x=1", "authorization=***&x=1"},
        {"another auth word", "retry: proxy-authorization: Basic S1==, again", "retry: proxy-authorization: ***, again"},
        {"the scheme alone", "auth header was Bearer S1 and failed", "auth header was Bearer *** and failed"},
        {"any case", "BEARER   S1", "BEARER   ***"},
        {"a JSON member", R"({"Authorization":"Bearer S1"})", R"({"Authorization":"***"})"},
        {"a line of its own", "Authorization: Bearer S1", "Authorization: ***"},
        {"the word without a token", "the bearer.", "the bearer."},
    };
    for (const auto& c : cases) {
        std::string out = Log::RedactText(c.in);
        EXPECT_EQ(out, c.out) << c.form;
        EXPECT_EQ(out.find("S1"), std::string::npos) << c.form;
    }

    // The parser's own texts over outside bytes, with no key before what they quote.
    for (const std::string& input : {std::string(R"({"mobile_bak":"13800138000)"), std::string(R"(["S1' x 'y)"),
                                    std::string(R"({"a":13800138000x})"), std::string("{\"ok\":1,\"b\":\"S1\n")}) {
        std::string what;
        try {
            Platform::Json parsed = Platform::Json::parse(input);
            // Every input is meant to be rejected. Should one parse after all, this text lacks the
            // "last read" part and the ASSERT below stops the test.
            what = "parsed: " + parsed.dump();
        } catch (const Platform::Json::parse_error& e) {
            what = e.what();
        }
        ASSERT_NE(what.find("last read: '"), std::string::npos) << input;
        // The parser's message is tried bare, inside a longer text with a following line, and
        // before another quoted word. The second input holds apostrophes itself, so the quoted
        // bytes may contain the very character that closes them.
        for (const std::string& text : {what, "parse failed: " + what + "\nat frame 1", what + "; then 'quoted'"}) {
            const std::string out = Log::RedactText(text);
            EXPECT_EQ(out.find("13800138000"), std::string::npos) << out;
            EXPECT_EQ(out.find("S1"), std::string::npos) << out;
            // Only the quoted bytes are masked; the rest of the message stays, so the log still
            // tells what went wrong.
            EXPECT_NE(out.find("last read: '***'"), std::string::npos) << out;
            EXPECT_NE(out.find("parse error"), std::string::npos) << out;
        }
    }
    EXPECT_EQ(Log::WithoutParserEcho("syntax error; last read: 'abc'; expected value; last read: 'd'"),
              "syntax error; last read: '***'; expected value; last read: '***'");
    // With no closing apostrophe everything to the end is masked, and none is added.
    EXPECT_EQ(Log::WithoutParserEcho("cut: last read: 'abc"), "cut: last read: '***");
}
