// The page bridge: callback ids, answers delivered once, the page's messages of every shape
// (outside text) reaching the right callback or none, and Init's answer in the pipeline.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Scene/Messages.h"
#include "Root/account/VornJsBridge.h"
#include "Root/account/tests/AccountWorld.h"

using namespace AccountTest;
using VornSpace::JsText;
using VornSpace::VornJsBridge;
using VornSpace::VornJsBridgeCore;

namespace {

// One recorded call of a callback. JsText tells null from an empty text, and the id is the label
// passed to Record, not a number reported by the bridge.
struct Answer {
    int id;
    JsText err, args;
};

// The bridge keeps its callbacks and counter in static members, so they are reset on both sides of
// a test. The reset at the end matters because recorded callbacks hold a pointer to this scene and
// must not outlive it.
struct BridgeScene : AccountScene {
    VornTest::LogCapture engine;
    std::vector<Answer> answers;
    std::vector<std::vector<JsText>> global;

    BridgeScene() {
        VornJsBridgeCore::ResetForTests();
        Ready();
        VornJsBridge::SetGlobalCallback([this](const JsText& f, const JsText& e, const JsText& m) { global.push_back({f, e, m}); });
    }
    ~BridgeScene() { VornJsBridgeCore::ResetForTests(); }
    // The label equals the bridge's id only if the calls with callbacks are made in the same order
    // after a reset.
    VornSpace::JsCallback Record(int id) {
        return [this, id](const JsText& e, const JsText& a) { answers.push_back({id, e, a}); };
    }
};

}  // namespace

// Ids are handed out from 1, and only to calls with a callback: pay gets 1, share 2, log none, and
// boom therefore 3.
TEST(JsBridge, CallbackIdsAndAnswersOnce) {
    BridgeScene s;
    EXPECT_EQ(VornJsBridge::Call("pay", R"({"token":"tok-secret-123456"})", s.Record(1)), std::nullopt);
    VornJsBridge::Call("share", "x", s.Record(2));
    EXPECT_EQ(VornJsBridgeCore::callbackCount, 2);
    EXPECT_EQ(VornJsBridgeCore::callbackList.count(1) + VornJsBridgeCore::callbackList.count(2), 2u);
    EXPECT_TRUE(s.engine.Contains("VornSDK Calling JS: share, x, 2"));
    // The arguments of a call are logged, but secrets in them are masked; the same holds for the
    // log call below, which has no callback.
    EXPECT_FALSE(s.engine.Contains("tok-secret-123456"));
    VornJsBridge::Call("log", R"({"password":"hunter2-secret"})");
    EXPECT_TRUE(s.engine.Contains("VornSDK Calling JS: log, "));
    EXPECT_FALSE(s.engine.Contains("hunter2-secret"));

    VornJsBridgeCore::OnJsCallbackMessage(R"({"id":2,"args":"ok"})");
    // The first answer removed the entry for id 2, so this repeat finds nothing to call.
    VornJsBridgeCore::OnJsCallbackMessage(R"({"id":2,"args":"again"})");
    ASSERT_EQ(s.answers.size(), 1u);
    EXPECT_EQ(s.answers[0].id, 2);
    EXPECT_EQ(s.answers[0].err, std::nullopt);
    EXPECT_EQ(s.answers[0].args, "ok");

    // A throwing callback is a warning; the bridge goes on.
    VornJsBridge::Call("boom", "", [](const JsText&, const JsText&) { throw std::runtime_error("callback broke"); });
    VornJsBridgeCore::OnJsCallbackMessage(R"({"id":3})");
    EXPECT_TRUE(s.engine.Contains("callback broke"));
    // The entry is gone although its callback threw, so a repeated answer could not run it again.
    EXPECT_EQ(VornJsBridgeCore::callbackList.count(3), 0u);
}

// An answer needs a whole-number id to reach its callback. If err or args then has the wrong kind,
// the callback is still called, with a parsing failure in place of the args. The id 4294967297 is
// 2^32 + 1, so it becomes 1 when cut to 32 bits.
TEST(JsBridge, CallbackMessagesOfEveryShape) {
    BridgeScene s;
    struct Row {
        const char* msg;
        bool reaches;       // the callback of id 1 is called
        const char* args;   // its args, when called (nullptr: null)
    } rows[] = {
        {R"({"id":1,"err":"e","args":"a"})", true, "a"},
        {R"({"id":1,"err":5})", true, "Parameter parsing failed"},
        {R"({"id":1,"args":{"x":1}})", true, "Parameter parsing failed"},
        {R"({"id":1,"args":null})", true, nullptr},
        {R"({"id":4294967297})", true, nullptr},  // narrowed to 1
        {"not json", false, nullptr},
        {"[1]", false, nullptr},
        {R"({"args":"a"})", false, nullptr},
        {R"({"id":"1"})", false, nullptr},
        {R"({"id":1.5})", false, nullptr},
        {"", false, nullptr},
    };
    for (const auto& row : rows) {
        s.answers.clear();
        // Restarts the numbering so that the call in each row gets id 1, the id the messages use.
        VornJsBridgeCore::ResetForTests();
        VornJsBridge::Call("f", "", s.Record(1));
        VornJsBridgeCore::OnJsCallbackMessage(row.msg);
        ASSERT_EQ(s.answers.size(), row.reaches ? 1u : 0u) << row.msg;
        if (!row.reaches) continue;
        // Building a text from a null pointer is undefined, so a null expectation is turned into
        // an empty JsText instead.
        EXPECT_EQ(s.answers[0].args, row.args ? JsText(row.args) : JsText()) << row.msg;
    }
    // The kind error's message comes with the parsing failure.
    VornJsBridgeCore::ResetForTests();
    s.answers.clear();
    VornJsBridge::Call("f", "", s.Record(1));
    VornJsBridgeCore::OnJsCallbackMessage(R"({"id":1,"err":5})");
    ASSERT_EQ(s.answers.size(), 1u);
    ASSERT_TRUE(s.answers[0].err);
    EXPECT_NE(s.answers[0].err->find("string"), std::string::npos) << *s.answers[0].err;
    EXPECT_TRUE(s.global.empty());
}

// Page messages go to the global callback as function name, error and arguments. A readable
// message without a usable name is dropped and logged, while an unreadable one is still delivered,
// with the error text in place of its contents.
TEST(JsBridge, PageMessagesOfEveryShape) {
    BridgeScene s;
    VornJsBridgeCore::OnJsMessage(R"({"funcName":"onShare","err":"e","args":"a"})");
    ASSERT_EQ(s.global.size(), 1u);
    EXPECT_EQ(s.global[0], (std::vector<JsText>{"onShare", "e", "a"}));

    for (const char* none : {R"({"args":"a"})", R"({"funcName":null})", R"({"funcName":""})"}) {
        s.global.clear();
        // Cleared for each message so that the count of one belongs to this message alone.
        s.engine.Clear();
        VornJsBridgeCore::OnJsMessage(none);
        EXPECT_TRUE(s.global.empty()) << none;
        // The page's text is logged redacted (a "...name" member counts as personal data).
        EXPECT_EQ(s.engine.Count("Invalid funcName is returned from JS, {"), 1u) << s.engine.All();
    }
    struct Row {
        const char* msg;
        JsText funcName;
    } unreadable[] = {{"not json", std::nullopt},
                      {"[]", std::nullopt},
                      {R"({"funcName":7})", std::nullopt},
                      {R"({"funcName":"f","args":[1]})", "f"},
                      {R"({"funcName":"f","err":true})", "f"}};
    // The name is passed on if it was read before the failure: a bad args or err still gives "f",
    // a bad funcName gives null.
    for (const auto& row : unreadable) {
        s.global.clear();
        VornJsBridgeCore::OnJsMessage(row.msg);
        ASSERT_EQ(s.global.size(), 1u) << row.msg;
        EXPECT_EQ(s.global[0][0], row.funcName) << row.msg;
        // Checked before the comparison below, which two nulls would also satisfy.
        ASSERT_TRUE(s.global[0][1]) << row.msg;
        EXPECT_EQ(s.global[0][1], s.global[0][2]) << row.msg;
    }
    // Without a global callback nothing is called and nothing breaks.
    VornJsBridge::SetGlobalCallback({});
    // One readable and one broken message, since each takes its own path to the missing callback.
    VornJsBridgeCore::OnJsMessage(R"({"funcName":"f"})");
    VornJsBridgeCore::OnJsMessage("{");
}

// Sends messages to the bridge's receiver object by name instead of calling the core directly, so
// the object and its method names are tested too.
TEST(JsBridge, InitAnswerThroughTheReceiverObject) {
    BridgeScene s;
    VornJsBridge::Init();
    EXPECT_TRUE(s.engine.Contains("VornSDK Calling JS: init, , 1"));
    Platform::Messages::ToObject(VornJsBridgeCore::OBJECT_NAME, "OnJsCallbackMessage", R"({"id":1,"args":"whatever"})");
    // The answer becomes event 101 through the pipeline and may arrive later, so the test polls
    // for it. The page's "whatever" is not passed on: the event's text is empty.
    ASSERT_TRUE(Until([&] { return s.events->Count(101) > 0; }));
    EXPECT_EQ(s.events->events.back(), (std::pair<int, std::string>{101, ""}));
    Platform::Messages::ToObject(VornJsBridgeCore::OBJECT_NAME, "OnJsMessage", R"({"funcName":"onPage"})");
    ASSERT_TRUE(Until([&] { return !s.global.empty(); }));
    EXPECT_EQ(s.global[0][0], "onPage");
}
