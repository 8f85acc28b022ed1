// The Android channel bridge over the Java bridge's test fake.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Native/JavaFake.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Root/sdk/Channel/VornSDKAndroid.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"

using namespace VornSpace;
using Platform::JavaArgs;
using Platform::JavaFake;
using Platform::JavaValue;
using Json = Platform::Json;

namespace {

// Registered by InstallActivity and compared with the class name the channel bridge reports.
constexpr const char* kActivity = "com.game.MainActivity";

// Gives every result type one text form, so a single table can hold all expectations. A missing
// optional and a JSON null both become "null", which the failure test relies on.
std::string Shown(bool b) { return b ? "true" : "false"; }
std::string Shown(const std::optional<std::string>& t) { return t ? *t : "null"; }
std::string Shown(const Json& j) { return j.dump(); }

// Builds an equal record on each call, so the expected JSON can be computed apart from the call
// that sends it. RoleInfo must be set, because encodePayParams throws without it.
VornPayInfo PayRecord() {
    VornPayInfo pay;
    pay.Id = "p1";
    pay.ProductId = "gem";
    pay.Price = 600;
    pay.RoleInfo = std::make_shared<VornRoleInfo>();
    pay.RoleInfo->RoleId = "r1";
    return pay;
}

// The operations of the channel, each giving its result as text ("" for none).
struct Operation {
    // Also the key into the table of expected calls, so the two must match exactly.
    std::string name;
    // Takes the interface and not the Android class, so the calls go through IChannel as they do
    // for the SDK.
    std::function<std::string(IChannel&)> run;
};

// An added operation also needs a method in InstallActivity if it calls Java, and a row in the
// expected table. The failure test counts these entries too and assumes one failed Java call from
// each except InitSDK.
std::vector<Operation> Operations() {
    return {
        {"GetInitUrl", [](IChannel& c) { return Shown(c.GetInitUrl()); }},
        {"GetVornCenterDomain", [](IChannel& c) { return Shown(c.GetVornCenterDomain()); }},
        {"GetVornRoleDomain", [](IChannel& c) { return Shown(c.GetVornRoleDomain()); }},
        {"InitSDK", [](IChannel& c) { c.InitSDK(); return std::string(); }},
        {"Login", [](IChannel& c) { c.Login(); return std::string(); }},
        {"SetLoginExtension", [](IChannel& c) { c.SetLoginExtension("ext"); return std::string(); }},
        {"GetSDKExtension", [](IChannel& c) { return Shown(c.GetSDKExtension()); }},
        {"Pay", [](IChannel& c) { c.Pay(PayRecord(), Json{{"k", "v"}}); return std::string(); }},
        {"ReportRoleInfoToChannel", [](IChannel& c) { c.ReportRoleInfoToChannel(*PayRecord().RoleInfo); return std::string(); }},
        {"Logout", [](IChannel& c) { return Shown(c.Logout()); }},
        {"SwitchLogin", [](IChannel& c) { return Shown(c.SwitchLogin()); }},
        {"Exit", [](IChannel& c) { return Shown(c.Exit()); }},
        {"GetChannelId", [](IChannel& c) { return Shown(c.GetChannelId()); }},
        {"GetSubChannelId", [](IChannel& c) { return Shown(c.GetSubChannelId()); }},
        {"ExtendFunc", [](IChannel& c) { return Shown(c.ExtendFunc("share", Json{{"a", 1}})); }},
        {"NotifyNative", [](IChannel& c) { c.NotifyNative(101, "x"); return std::string(); }},
        {"DealProductList", [](IChannel& c) { c.DealProductList(R"({"product_list":[]})"); return std::string(); }},
        {"GetVornSDKParam", [](IChannel& c) { return Shown(c.GetVornSDKParam("appid")); }},
    };
}

// An activity answering every method of the channel.
void InstallActivity(JavaFake& java) {
    // The support queries for logout and account switching answer true, and the one for exit
    // answers false, so both outcomes of a query are covered. extendFunc and getVornSDKParam build
    // their answers from their arguments, which shows that these arrive in order.
    java.Activity(kActivity)
        .Method("getInitUrl", JavaFake::Answer("http://init"))
        .Method("getVornCenterDomain", JavaFake::Answer("http://center/"))
        .Method("getVornRoleDomain", JavaFake::Answer("http://role"))
        .Method("login", JavaFake::Answer(nullptr))
        .Method("setLoginExtension", JavaFake::Answer(nullptr))
        .Method("getSDKExtension", JavaFake::Answer(R"({"ls_a":"1","o":2})"))
        .Method("pay", JavaFake::Answer(nullptr))
        .Method("submitExtraData", JavaFake::Answer(nullptr))
        .Method("isSupportLogout", JavaFake::Answer(true))
        .Method("logout", JavaFake::Answer(nullptr))
        .Method("isSupportSwitchLogin", JavaFake::Answer(true))
        .Method("switchLogin", JavaFake::Answer(nullptr))
        .Method("isSupportExit", JavaFake::Answer(false))
        .Method("exit", JavaFake::Answer(nullptr))
        .Method("getChannelId", JavaFake::Answer("101"))
        .Method("getSubChannelId", JavaFake::Answer("7"))
        .Method("extendFunc", [](const JavaArgs& a) { return JavaValue("did " + a.at(0).ValueText() + " " + a.at(1).ValueText()); })
        .Method("notifyNative", JavaFake::Answer("ignored"))
        .Method("dealProductList", JavaFake::Answer(nullptr))
        .Method("getVornSDKParam", [](const JavaArgs& a) { return JavaValue("v:" + a.at(0).ValueText()); });
}

}  // namespace

// Runs each operation against a complete activity and compares both the Java calls made and the
// result. The activity is installed before the channel is built, since jo is already expected to
// be bound right after construction.
TEST(SdkChannelAndroid, EachOperationCallsItsJavaMethod) {
    VornTest::LogCapture log;
    JavaFake java;
    InstallActivity(java);
    VornSDKAndroid channel;
    ASSERT_TRUE(channel.jo);
    EXPECT_EQ(channel.jo.className(), kActivity);

    // The JNI descriptor of a Java String, used to spell out the signatures in the table.
    const std::string S = "Ljava/lang/String;";
    // Computed with the SDK's own encoders, so this test proves that the channel passes their text
    // on unchanged, not that the JSON has a certain layout.
    const std::string pay = VornUtils::encodePayParams(PayRecord(), Json{{"k", "v"}});
    const std::string role = VornUtils::encodeGameData(*PayRecord().RoleInfo);
    struct Row {
        // The calls in order, each as name, JNI signature and arguments in brackets. An empty
        // list, as for InitSDK, means that no Java call may happen.
        std::vector<std::string> calls;
        std::string result;
    };
    // Exit lists only its support query because the activity answers false, while Logout and
    // SwitchLogin list the query and then the action. NotifyNative passes its code as a boxed
    // Integer and drops the Java answer, so its result is empty.
    const std::map<std::string, Row> expected = {
        {"GetInitUrl", {{"getInitUrl()" + S + " []"}, "http://init"}},
        {"GetVornCenterDomain", {{"getVornCenterDomain()" + S + " []"}, "http://center/"}},
        {"GetVornRoleDomain", {{"getVornRoleDomain()" + S + " []"}, "http://role"}},
        {"InitSDK", {{}, ""}},
        {"Login", {{"login()V []"}, ""}},
        {"SetLoginExtension", {{"setLoginExtension(" + S + ")V [ext]"}, ""}},
        {"GetSDKExtension", {{"getSDKExtension()" + S + " []"}, R"({"ls_a":"1","o":2})"}},
        {"Pay", {{"pay(" + S + ")V [" + pay + "]"}, ""}},
        {"ReportRoleInfoToChannel", {{"submitExtraData(" + S + ")V [" + role + "]"}, ""}},
        {"Logout", {{"isSupportLogout()Z []", "logout()V []"}, "true"}},
        {"SwitchLogin", {{"isSupportSwitchLogin()Z []", "switchLogin()V []"}, "true"}},
        {"Exit", {{"isSupportExit()Z []"}, "false"}},
        {"GetChannelId", {{"getChannelId()" + S + " []"}, "101"}},
        {"GetSubChannelId", {{"getSubChannelId()" + S + " []"}, "7"}},
        {"ExtendFunc", {{"extendFunc(" + S + S + ")" + S + " [share, {\"a\":1}]"}, "did share {\"a\":1}"}},
        {"NotifyNative", {{"notifyNative(Ljava/lang/Integer;" + S + ")" + S + " [101, x]"}, ""}},
        {"DealProductList", {{"dealProductList(" + S + ")V [{\"product_list\":[]}]"}, ""}},
        {"GetVornSDKParam", {{"getVornSDKParam(" + S + ")" + S + " [appid]"}, "v:appid"}},
    };
    for (const auto& op : Operations()) {
        SCOPED_TRACE(op.name);
        // Forgets the calls of the previous operation, and in the first round anything recorded
        // while the channel was built.
        java.ClearCalls();
        std::string result = op.run(channel);
        // An operation without a row makes at throw, so it cannot pass unnoticed.
        const Row& row = expected.at(op.name);
        EXPECT_EQ(java.Described(), row.calls);
        EXPECT_EQ(result, row.result);
    }
    // The calls are cleared before each operation and not after, so those of the last one,
    // GetVornSDKParam, are still here. Described shows only text, so the argument's kind is
    // checked separately.
    auto calls = java.Calls();
    EXPECT_EQ(calls.back().args.at(0).kind, Platform::JavaArg::Kind::Text);
    // The bridge's failure entries carry this name, so a count of zero shows that no call failed
    // on the way.
    EXPECT_EQ(log.Count("VornSDKAndroid"), 0u) << log.All();
}

// Covers two kinds of failure: a platform without the Java classes, and an activity whose methods
// throw. In both the channel must log and give a neutral answer.
TEST(SdkChannelAndroid, FailuresAnswerFalseOrNullAndNeverThrow) {
    VornTest::LogCapture log;
    {
        // Off Android: no classes at all.
        JavaFake nothing;
        // Construction itself must survive the missing player class: jo stays empty and the cause
        // is logged.
        VornSDKAndroid channel;
        EXPECT_FALSE(channel.jo);
        EXPECT_TRUE(log.Contains(std::string("java.lang.ClassNotFoundException: ") + Platform::Java::kPlayerClass));
        for (const auto& op : Operations()) {
            SCOPED_TRACE(op.name);
            std::string result;
            EXPECT_NO_THROW(result = op.run(channel));
            // The three neutral answers depend on the operation's type: nothing for a void call,
            // "false" for a bool, "null" for an optional text or a JSON value.
            EXPECT_TRUE(result == "" || result == "false" || result == "null") << result;
        }
        EXPECT_FALSE(channel.CheckChannelNative());
        EXPECT_FALSE(VornUtils::HasNative());
        // One platform error per Java call attempted (InitSDK calls nothing, Logout and its kin
        // stop at the support query).
        EXPECT_EQ(log.Count("java.lang.NullPointerException"), Operations().size() - 1);
    }
    // The entries of the first part would otherwise count towards the checks below.
    log.Clear();
    {
        // Every method throws a Java error.
        JavaFake java;
        auto activity = java.Activity(kActivity);
        // Logout and exit fail already at their support query, so the actions behind them must not
        // be called; the check on the recorded members below confirms it.
        for (const char* m : {"getChannelId", "getSDKExtension", "isSupportLogout", "isSupportExit", "notifyNative"})
            activity.Method(m, JavaFake::Throw("java.lang.IllegalStateException", "channel not ready"));
        // The query succeeds here so that the failure comes from the action itself, the case in
        // which SwitchLogin must still answer false.
        activity.Method("isSupportSwitchLogin", JavaFake::Answer(true))
            .Method("switchLogin", JavaFake::Throw("java.lang.IllegalStateException", "no flow"));
        VornSDKAndroid channel;
        EXPECT_EQ(channel.GetChannelId(), std::nullopt);
        EXPECT_TRUE(channel.GetSDKExtension().is_null());
        EXPECT_FALSE(channel.Logout());
        EXPECT_FALSE(channel.Exit());
        EXPECT_FALSE(channel.SwitchLogin()) << "a flow whose call failed never answers by itself";
        EXPECT_NO_THROW(channel.NotifyNative(101, std::nullopt));
        // Members holds the names of the Java methods called, which makes it fit to prove that a
        // call did not happen.
        for (const auto& m : java.Members()) EXPECT_TRUE(m != "logout" && m != "exit") << m;
        // An entry names the bridge, the Java method, the exception class and its message. The
        // exact count also shows that a failure is logged once and not again further up.
        EXPECT_EQ(log.Count("VornSDKAndroid getChannelId: java.lang.IllegalStateException: channel not ready"), 1u);
        EXPECT_EQ(log.Count("VornSDKAndroid switchLogin: java.lang.IllegalStateException: no flow"), 1u);
    }
}

TEST(SdkChannelAndroid, ExtensionsThatAreNoJsonObjectAreNull) {
    // Mixes broken JSON with valid JSON of the wrong type, such as a list, a text and a number.
    // Both must give null, since callers expect a map.
    for (const char* answer : {"[1,2]", "plain text", "", "{\"cut\":", "\"text\"", "12"}) {
        SCOPED_TRACE(answer);
        JavaFake java;
        java.Activity(kActivity).Method("getSDKExtension", JavaFake::Answer(answer));
        EXPECT_TRUE(VornSDKAndroid().GetSDKExtension().is_null());
    }
    JavaFake java;
    java.Activity(kActivity).Method("getSDKExtension", JavaFake::Answer(nullptr));
    EXPECT_TRUE(VornSDKAndroid().GetSDKExtension().is_null()) << "a Java null";
}

// Walks the probe through its three stages: no SDK class, a class without an instance, and an
// instance that gives its version. Only the last one counts as a native SDK.
TEST(SdkChannelAndroid, TheProbeAsksTheNativeSdkForItsVersion) {
    VornTest::LogCapture log;
    JavaFake java;
    // No probe is set in this test; the log entry checked next shows that the bridge's own probe
    // was already in place and looked for the class.
    EXPECT_FALSE(VornUtils::HasNative());
    EXPECT_TRUE(log.Contains("java.lang.ClassNotFoundException: com.vorn.mixsdk.VornMixSDK"));

    auto sdk = java.Class(VornSDKAndroid::NATIVE_SDK_CLASS);
    sdk.Static("getInstance", JavaFake::Answer(nullptr));
    EXPECT_FALSE(VornSDKAndroid().CheckChannelNative()) << "no instance";
    // Registers getInstance again, now with an object to return, and gives the class a version
    // method for the probe to call on it.
    sdk.Static("getInstance", JavaFake::Answer(sdk.NewObject())).Method("getVornSDKVersion", JavaFake::Answer("3.1.0"));
    // Log and calls are cleared together so that the checks below see only what HasNative causes.
    log.Clear();
    java.ClearCalls();
    EXPECT_TRUE(VornUtils::HasNative()) << "the channel bridge's probe answers it";
    EXPECT_TRUE(log.Contains("VornMixSDK Version: 3.1.0"));
    auto members = java.Members();
    // Only the last two calls are compared, because the probe builds a fresh bridge first and that
    // may record calls of its own.
    EXPECT_EQ(std::vector<std::string>(members.end() - 2, members.end()),
              (std::vector<std::string>{"getInstance", "getVornSDKVersion"}));
}

// Follows an answer from a Java thread through the SDK bridge to the event listener, and checks
// that it is delivered on the main thread and not before the next frame.
TEST(ThreadedSdkChannelAndroid, NativeAnswersReachThePipelineOnTheMainThread) {
    struct Seen : VornListenerHandler::IEvent {
        std::vector<std::string> seen;
        void OnEvent(int code, const std::string& data) override {
            // Stores the code, the kind of thread and the data in one text, so a single comparison
            // checks all three.
            seen.push_back(std::to_string(code) + (Platform::MainThreadQueue::IsMainThread() ? " main " : " other ") + data);
        }
    };
    VornTest::SdkWorld world;
    // Called for its effect only. SendMessage addresses the bridge by its object name, so the
    // bridge has to exist before the login answer is sent.
    VornSDKBridge::GetInstance();
    auto events = std::make_shared<Seen>();
    VornListenerHandler::Instance().SetEventListener(events, {});
    JavaFake java;
    // The thread is joined before login returns, so the message has certainly been sent by then.
    // An empty list right after Login therefore proves that delivery is deferred, not that the
    // thread was slow.
    java.Activity(kActivity).Method("login", [](const JavaArgs&) {
        // The native side answers later, from a thread of its own.
        std::thread([] {
            JavaFake::SendMessage(VornSDKBridge::OBJECT_NAME, "OnAndroidResult", R"({"code":112,"msg":"cancelled"})");
        }).join();
        return JavaValue();
    });
    VornSDKAndroid().Login();
    EXPECT_TRUE(events->seen.empty()) << "never inside the call";
    // Runs one frame of the test world, in which the waiting message is handled.
    world.Frame();
    // The listener receives 50101 and the bare message text, not the code 112 and the JSON that
    // the Java side sent.
    EXPECT_EQ(events->seen, (std::vector<std::string>{"50101 main cancelled"}));
}
