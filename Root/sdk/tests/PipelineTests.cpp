/*
 * Sends results through the SDK's handler and checks what interceptors make of them, what
 * listeners get and when. OnResult runs the matching interceptors at once, but the listener calls
 * they ask for wait until the next frame, so the tests step world.Frame() before they look. Event
 * listeners are separate: they see the code that entered, even if nothing is delivered. The
 * handler is one shared instance, so a test starts with a new SdkWorld. The last test enters
 * through the native bridge, which checks a JSON answer before handing it to the same path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Platform/Scene/Messages.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"

using namespace VornSpace;
using VornTest::Received;
using R = VornListenerHandler::InterceptResult;
using Fn = VornListenerHandler::InterceptFn;

namespace {

// Keeps what entered a pass, before any rewrite: when interceptors turn 500 into 501, this holds
// 500.
struct EventProbe : VornListenerHandler::IEvent {
    std::vector<std::pair<int, std::string>> seen;
    void OnEvent(int code, const std::string& data) override { seen.emplace_back(code, data); }
};

// Interceptors are told apart by target and method; tests use distinct tags.
int tags[16];
// Only the address of tags[tag] matters, not its value. Using a tag again names the same
// interceptor, and an empty code list matches all codes.
void Add(int tag, Fn fn, std::vector<int> codes) {
    VornListenerHandler::Instance().SetInterceptor({&tags[tag], "Intercept", std::move(fn)}, std::move(codes));
}

// Sets the current texts through a loaded table with one key.
void LoadTexts(VornTest::PlatformScope& scope) {
    // The table and the language must be in place before GetInstance(), which is called here only
    // to load them.
    scope.Resource(VornLocalizationManager::ResourcePath(), R"({"INIT_FAIL":{"default":"初始化失败","en":"Init failed"}})");
    Platform::Settings::SetString(VornLocalizationManager::CACHE_LANGUAGE, "en");
    VornLocalizationManager::GetInstance();
}

}  // namespace

// Each row installs its interceptors, sends one result and compares listener calls and event
// codes. An interceptor answers {deliver, code, data}, and the next one receives the code and data
// left by the one before.
TEST(SdkPipeline, PassSemantics) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int code;
        std::string data;
        bool dontIntercept;
        std::vector<Received> expected;
        std::vector<int> eventCodes;  // what an all-codes event listener saw
    };
    // Outside the rows because the third row's interceptor writes to it and it is checked after
    // the loop.
    std::vector<int> seenByB;
    Case cases[] = {
        {"final values are read when the call runs",
         [] {
             Add(0, [](int c, const std::string& d) -> R { return {true, c, "a"}; }, {101});
             // Does not deliver, but its 102 and "b" still replace what the first one left, so the
             // call already asked for carries them.
             Add(1, [](int, const std::string&) -> R { return {false, 102, "b"}; }, {101});
         },
         101, "x", false, {{102, "b", true}}, {101}},
        {"two delivering interceptors: two calls with the final values",
         [] {
             // Asks for a call with "first", yet both calls show 501 and "second": a call takes
             // the values as they stand when the pass has ended.
             Add(0, [](int c, const std::string&) -> R { return {true, c, "first"}; }, {});
             Add(1, [](int c, const std::string&) -> R { return {true, c + 1, "second"}; }, {});
         },
         500, "x", false, {{501, "second", true}, {501, "second", true}}, {500}},
        {"lists match the entering code",
         [&seenByB] {
             // Turns 103 into 101. The next interceptor still runs, since its list names the
             // entering 103, and it sees 101; the one listed for 101 does not run.
             Add(0, [](int, const std::string& d) -> R { return {false, 101, d}; }, {103});
             Add(1, [&seenByB](int c, const std::string& d) -> R { seenByB.push_back(c); return {true, c, d}; }, {103});
             Add(2, [](int c, const std::string& d) -> R { return {true, 999, d}; }, {101});
         },
         103, "j", false, {{101, "j", true}}, {103}},
        {"a nested pass runs to its end first and its calls come first",
         [] {
             // As the core does: 101 becomes a nested 103 pass, delivered as 101; the outer pass
             // then delivers its own rewrite.
             Add(0, [](int c, const std::string& d) -> R {
                 // The nested pass enters with 103 and takes the other return, so it does not
                 // start a further one. The interceptor listed for 101 alone is not part of it.
                 if (c == 101) {
                     VornListenerHandler::Instance().OnResult(103, "nested");
                     return {false, c, d};
                 }
                 return {true, 101, d};
             }, {101, 103});
             Add(1, [](int c, const std::string& d) -> R { return {true, 1112, ""}; }, {101});
         },
         101, "outer", false, {{101, "nested", true}, {1112, "", true}}, {101, 103}},
        {"dontIntercept: entering values, no localisation, even undelivered codes",
         [] { Add(0, [](int c, const std::string& d) -> R { return {false, c, d}; }, {}); },
         142, "INIT_FAIL", true, {{142, "INIT_FAIL", true}}, {142}},
        {"a code no interceptor delivers reaches event listeners only",
         [] { Add(0, [](int c, const std::string& d) -> R { return {false, c, d}; }, {}); },
         142, "EXIT_CANCEL", false, {}, {142}},
        {"delivered keys are localised",
         [] { Add(0, [](int c, const std::string& d) -> R { return {true, c, d}; }, {102}); },
         102, "INIT_FAIL", false, {{102, "Init failed", true}}, {102}},
        {"other texts pass unchanged",
         [] { Add(0, [](int c, const std::string&) -> R { return {true, c, R"({"k":"INIT_FAIL"})"}; }, {102}); },
         102, "INIT_FAIL", false, {{102, R"({"k":"INIT_FAIL"})", true}}, {102}},
    };
    for (auto& c : cases) {
        // New for each row, so interceptors and listeners from the row before do not take part.
        VornTest::SdkWorld world;
        VornTest::PlatformScope scope;
        LoadTexts(scope);
        auto listener = std::make_shared<VornTest::RecordingListener>();
        auto events = std::make_shared<EventProbe>();
        VornListenerHandler::Instance().SetListener(listener, false);
        // An empty list subscribes to all codes.
        VornListenerHandler::Instance().SetEventListener(events, {});
        c.setup();
        VornListenerHandler::Instance().OnResult(c.code, c.data, c.dontIntercept);
        EXPECT_TRUE(listener->calls.empty()) << c.name << ": nothing runs before the drain";
        world.Frame();
        EXPECT_EQ(listener->calls, c.expected) << c.name;
        // In the nested row the order is 101, then 103: the outer event is reported before its
        // interceptors run.
        std::vector<int> codes;
        for (auto& e : events->seen) codes.push_back(e.first);
        EXPECT_EQ(codes, c.eventCodes) << c.name;
    }
    // One entry over all rows: that interceptor ran once and saw the rewritten code, not 103.
    EXPECT_EQ(seenByB, std::vector<int>{101});
}

// Listeners are told apart by object and interceptors by target and name, so setting one again
// does not add a second entry.
TEST(SdkPipeline, ListenersWithoutDuplicatesAndRemoval) {
    VornTest::SdkWorld world;
    auto a = std::make_shared<VornTest::RecordingListener>();
    auto b = std::make_shared<VornTest::RecordingListener>();
    auto& h = VornListenerHandler::Instance();
    h.SetListener(a, false);
    h.SetListener(a, true);
    h.SetListener(b, true);
    EXPECT_EQ(h.ListenerCount(), 2u);
    Add(0, [&](int c, const std::string& d) -> R { return {true, c, d}; }, {});
    // The null function does not replace the stored one: code 7 is still delivered below, which
    // only the first function can do.
    Add(0, nullptr, {7});  // the same interceptor again: only its code list is replaced
    EXPECT_EQ(h.InterceptorCount(), 1u);
    h.OnResult(8, "x");  // the replaced list no longer matches
    h.OnResult(7, "y");
    world.Frame();
    ASSERT_EQ(b->calls.size(), 1u);
    EXPECT_EQ(b->calls[0].code, 7);
    VornTest::LogCapture cap;
    EXPECT_TRUE(h.RemoveListener(a));
    EXPECT_FALSE(h.RemoveListener(a));
    EXPECT_TRUE(cap.Contains("Remove Listener :True"));
    EXPECT_TRUE(cap.Contains("Remove Listener :False"));
    // Target and name are enough to find the interceptor; the function is not needed.
    EXPECT_TRUE(h.RemoveInterceptor({&tags[0], "Intercept", nullptr}));
    EXPECT_TRUE(cap.Contains("Remove Interceptor :True"));
}

TEST(SdkPipeline, AnotherFunctionUnderAKnownIdentityIsRefused) {
    VornTest::SdkWorld world;
    auto& h = VornListenerHandler::Instance();
    auto listener = std::make_shared<VornTest::RecordingListener>();
    h.SetListener(listener, false);
    Fn first = [](int c, const std::string&) -> R { return {true, c, "first"}; };
    Fn second = [](int c, const std::string&) -> R { return {true, c, "second"}; };
    VornTest::LogCapture cap;
    // Without a target only the name is left as identity, so two different functions called
    // OnResult collide.
    EXPECT_TRUE(h.SetInterceptor({nullptr, "OnResult", first}, {}));
    // Refusing leaves the first function in place; the text "first" at the end confirms it.
    EXPECT_FALSE(h.SetInterceptor({nullptr, "OnResult", second}, {}));  // no target, one name
    EXPECT_TRUE(cap.Contains("SetInterceptor refused"));
    EXPECT_TRUE(h.SetInterceptor({nullptr, "OnResult", first}, {5}));  // the same function: codes replaced
    EXPECT_EQ(h.InterceptorCount(), 1u);
    h.OnResult(5, "x");
    h.OnResult(6, "x");
    world.Frame();
    // Code 6 is missing because the second accepted call narrowed the list from all codes to 5.
    EXPECT_EQ(listener->calls, (std::vector<Received>{{5, "first", true}}));
}

TEST(SdkPipeline, ThrowingListenerIsIsolated) {
    VornTest::SdkWorld world;
    struct Thrower : VornSDKListener {
        void OnResult(int, const std::string&) override { throw std::runtime_error("listener broke"); }
    };
    // Parses the login answer; a damaged one raises an error whose text quotes it.
    struct Parser : VornSDKListener {
        void OnResult(int, const std::string& data) override { [[maybe_unused]] auto parsed = Platform::Json::parse(data); }
    };
    auto good = std::make_shared<VornTest::RecordingListener>();
    // The two that can throw are set before the good one, so its call proves that the rest of the
    // list is still served after an exception.
    VornListenerHandler::Instance().SetListener(std::make_shared<Thrower>(), false);
    VornListenerHandler::Instance().SetListener(std::make_shared<Parser>(), false);
    VornListenerHandler::Instance().SetListener(good, false);
    Add(0, [](int c, const std::string& d) -> R { return {true, c, d}; }, {});
    struct Answer {
        const char* text;
        bool damaged;
    };
    // The second answer lacks its closing quote and brace, the third has a bare word as a value.
    // Both make the parser's error text quote part of the answer.
    for (const Answer& a : {Answer{R"({"uid":"1","token":"SECRET"})", false}, Answer{R"({"uid":"1","token":"SECRET)", true},
                            Answer{R"({"token":SECRET})", true}}) {
        VornTest::LogCapture cap;
        good->calls.clear();
        VornListenerHandler::Instance().OnResult(111, a.text);
        world.Frame();
        ASSERT_EQ(good->calls.size(), 1u) << a.text;
        EXPECT_EQ(good->calls[0].code, 111);
        // Thrower accounts for one line on each answer; Parser adds the second only when the text
        // is damaged.
        EXPECT_EQ(cap.Count("回调处理异常，请检查 code=111，data="), a.damaged ? 2u : 1u) << a.text;
        EXPECT_EQ(cap.Contains("parse_error"), a.damaged) << a.text;
        EXPECT_TRUE(cap.Contains("listener broke"));
        EXPECT_FALSE(cap.Contains("SECRET")) << a.text;  // neither the data nor an error's text shows it
    }
}

// Workers may report results, but listeners run on the main thread: four threads send 50 each, and
// one frame delivers all 200.
TEST(ThreadedSdkPipeline, WorkerResultsArriveOnTheMainThread) {
    VornTest::SdkWorld world;
    auto listener = std::make_shared<VornTest::RecordingListener>();
    VornListenerHandler::Instance().SetListener(listener, false);
    Add(0, [](int c, const std::string& d) -> R { return {true, c, d}; }, {});
    world.Frame();  // the bridge exists before the workers report
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < 50; ++i) VornListenerHandler::Instance().OnResult(1102, std::to_string(t));
        });
    for (auto& w : workers) w.join();
    // After the join all results are in, and still no listener has run on a worker's thread.
    EXPECT_TRUE(listener->calls.empty());
    world.Frame();
    ASSERT_EQ(listener->calls.size(), 200u);
    for (auto& c : listener->calls) EXPECT_TRUE(c.onMainThread);
}

TEST(SdkBridge, NativeAnswers) {
    VornTest::SdkWorld world;
    auto bridge = VornSDKBridge::GetInstance();
    // Native code reaches the bridge by this object name, so renaming the object would cut off its
    // answers.
    EXPECT_EQ(bridge->gameObject()->name, "(vornsdk_callback)");
    EXPECT_EQ(VornSDKBridge::GetInstance(), bridge);
    auto listener = std::make_shared<VornTest::RecordingListener>();
    auto events = std::make_shared<EventProbe>();
    VornListenerHandler::Instance().SetListener(listener, false);
    VornListenerHandler::Instance().SetEventListener(events, {});
    // Held until the test ends; its interceptor gives the account codes their public numbers.
    auto auth = VornServices::CreateUserAuth(nullptr);  // the account interceptor: 50101 -> 112

    // From a native thread, by object and method name.
    std::thread native([] { Platform::Messages::ToObject("(vornsdk_callback)", "OnAndroidResult", R"({"code":"112","msg":"m"})"); });
    native.join();
    // Two frames are needed: the first brings the message to the bridge, the second runs the
    // listener call that the bridge's result queued.
    world.Frame();
    world.Frame();
    ASSERT_EQ(events->seen.size(), 1u);
    // Native 112 enters the pipeline as 50101 and is turned back to 112 for the listener.
    EXPECT_EQ(events->seen[0], std::make_pair(50101, std::string("m")));
    EXPECT_EQ(listener->calls, (std::vector<Received>{{112, "m", true}}));

    listener->calls.clear();
    events->seen.clear();
    // A whole number written as 113.0 is accepted, and listeners get it as 111. Called directly on
    // the main thread, it needs one frame instead of two.
    bridge->OnIOSResult(R"({"code":113.0,"msg":"{\"uid\":1}"})");
    VornSDKBridge::OnPCResult(112, "pc");
    world.Frame();
    EXPECT_EQ(listener->calls, (std::vector<Received>{{111, R"({"uid":1})", true}, {112, "pc", true}}));
    EXPECT_EQ(events->seen.back().first, 50101);
    bridge->OnAndroidResult(R"({"code":" +113 ","msg":"s"})");  // a numeric text, blanks around
    // Visible without a frame, because event listeners are called during the pass itself.
    EXPECT_EQ(events->seen.back(), std::make_pair(113, std::string("s")));

    events->seen.clear();
    VornTest::LogCapture cap;
    // A code must be a whole number within int, or a text holding one, and msg must be present.
    // 2147483648 is one above the largest int, and 18446744073709551615 could turn into -1 if it
    // were cast without a range check. Besides these there are a fraction, a boolean, an empty
    // text, a double sign and input that is no JSON object.
    const char* refused[] = {"not json", "[1,2]", R"({"code":"1x","msg":""})", R"({"code":101})",
                             R"({"msg":"m"})", R"({"code":1.5,"msg":""})", R"({"code":"","msg":""})",
                             R"({"code":99999999999,"msg":""})", R"({"code":1e300,"msg":""})", R"({"code":-1e300,"msg":""})",
                             R"({"code":18446744073709551615,"msg":""})", R"({"code":"+-112","msg":""})",
                             R"({"code":"2147483648","msg":""})", R"({"code":true,"msg":""})"};
    for (const char* text : refused) bridge->OnAndroidResult(text);
    EXPECT_TRUE(events->seen.empty());
    // One log line for each refused text, so none is dropped silently or reported twice.
    EXPECT_EQ(cap.Count("无效的原生回调数据"), std::size(refused));
}
