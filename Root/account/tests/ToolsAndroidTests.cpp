// The Android tools bridge over the Java bridge's fake: every call as the Java side receives it,
// the permission text as Python reads it, the guarded failures, and the bridge chosen by the SDK.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Platform/Native/JavaFake.h"
#include "Root/account/ToolsAndroid.h"
#include "Root/account/ToolsDefault.h"
#include "Root/account/tests/ToolsWorld.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Channel/VornSDKAndroid.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace ToolsTest;
using Platform::JavaArgs;
using Platform::JavaFake;
using Platform::JavaValue;
using VornSpace::EngineLog;
using VornSpace::ToolsAndroid;

namespace {

constexpr const char* kActivity = "com.game.MainActivity";
// This is a JNI parameter list of two strings and a string array. The return type is left off
// because Plugin adds it: a string for the answering dispatcher, V for the silent one.
const std::string kPluginSignature = "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)";

// One plug-in call as Described shows it.
std::string Plugin(bool withReturn, const std::string& className, const std::string& method,
                   const std::string& args = "") {
    // For example, Plugin(false, push, "removeNotify", "j") ends in ")V
    // [com.vorn.mixsdk.plugin.VornOVPush, removeNotify, [j]]". The inner brackets are the string
    // array, so several arguments are passed here as one text already joined with a comma and a
    // space.
    return std::string(withReturn ? "callPluginFuncWithReturn" : "callPluginFunc") + kPluginSignature +
           (withReturn ? "Ljava/lang/String;" : "V") + " [" + className + ", " + method + ", [" + args + "]]";
}

size_t ErrorLines(VornTest::LogCapture& log) {
    size_t n = 0;
    // The comparison adds 1 or 0. Warnings are left out, which matters because a bridge without an
    // activity writes one when it is built.
    for (const auto& l : log.Lines()) n += l.channel == EngineLog::Channel::Error;
    return n;
}

// An activity whose dispatchers answer "<method>:<first argument>" and record nothing else.
JavaFake::ClassBuilder InstallActivity(JavaFake& java) {
    auto activity = java.Activity(kActivity);
    // The silent dispatcher answers null and the other one echoes, so a test can see from the
    // answer which Java method was asked.
    activity.Method("callPluginFunc", JavaFake::Answer(nullptr))
        .Method("callPluginFuncWithReturn", [](const JavaArgs& a) {
            // The third argument is the string array. With no elements the part after the colon is
            // empty, so getMemory without arguments answers "getMemory:".
            const auto& texts = a.at(2).texts;
            return JavaValue(a.at(1).ValueText() + ":" + (texts.empty() ? "" : texts[0]));
        });
    // The builder is returned so that a test can chain further methods onto the same activity, or
    // register one of the two dispatchers again with its own behaviour.
    return activity;
}

}  // namespace

// Each row runs one bridge method and compares both its answer and the complete list of Java calls
// it caused. A new plug-in method is covered by adding a row.
TEST(AccountToolsAndroid, EveryPluginRowReachesItsClassAndMethod) {
    ToolsScene scene;
    JavaFake java;
    InstallActivity(java);
    // The model is set before the rows run because Bugly_SetUid sends it along with the uid.
    Platform::Application::deviceModel("Pixel 9");
    // The bridge takes the current activity while it is constructed, so the activity has to be
    // installed first.
    ToolsAndroid tools;
    ASSERT_TRUE(tools.jo);
    EXPECT_EQ(tools.jo.className(), kActivity);

    const std::string notch = "com.vorn.mixsdk.plugin.VornOVNotch", audio = "com.vorn.mixsdk.plugin.VornOVAudio",
                      push = "com.vorn.mixsdk.plugin.VornOVPush", util = "com.vorn.mixsdk.utils.VornTools",
                      bugly = "com.vorn.mixsdk.bugly.BuglyManager",
                      crash = "com.vorn.mixsdk.crashlytics.CrashlyticsManager", ad = "com.vorn.mixsdk.plugin.VornAD";
    struct Row {
        // The constructor exists for its default answer: rows for methods without a result can
        // stop after the call list and still compare equal to the empty text.
        Row(std::string n, std::function<std::string(ToolsAndroid&)> r, std::vector<std::string> c, std::string a = "")
            : name(std::move(n)), run(std::move(r)), calls(std::move(c)), answer(std::move(a)) {}
        std::string name;
        // All methods are brought to one shape, a function from the bridge to a text, so the loop
        // needs no cases.
        std::function<std::string(ToolsAndroid&)> run;  // the answer as text ("" for none)
        std::vector<std::string> calls;
        std::string answer;
    };
    // This adapts a method without a result: the comma expression runs it and then yields an empty
    // string, which matches the default answer of a row.
    auto none = [](std::function<void(ToolsAndroid&)> f) {
        return [f](ToolsAndroid& t) { return f(t), std::string(); };
    };
    const std::string deviceId = VornSpace::VornUtils::GetDeviceId();
    // Numbers travel as text inside the string array, so StartRecord("h", "2", 15) is expected as
    // "h, 2, 15". Bugly_SetUid is the one row with three calls, device id and model before the
    // uid, and GetPushToken the one with none.
    std::vector<Row> rows = {
        {"SetCenterUrl", none([](auto& t) { t.SetCenterUrl("https://c/"); }), {Plugin(false, notch, "setCenterURl", "https://c/")}},
        {"GetNotchScreen", none([](auto& t) { t.GetNotchScreen(); }), {Plugin(false, notch, "getNotchScreen")}},
        {"OpenNotchScreen", none([](auto& t) { t.OpenNotchScreen(); }), {Plugin(false, notch, "openNotchScreen")}},
        {"GetDeviceInfo", none([](auto& t) { t.GetDeviceInfo(); }), {Plugin(false, notch, "getDeviceInfo")}},
        {"StartRecord", none([](auto& t) { t.StartRecord("h", "2", 15); }), {Plugin(false, audio, "startRecordVideo", "h, 2, 15")}},
        {"CancelRecord", none([](auto& t) { t.CancelRecord(); }), {Plugin(false, audio, "cancelRecordVideo")}},
        {"StopRecord", none([](auto& t) { t.StopRecord(); }), {Plugin(false, audio, "stopRecordVideo")}},
        {"PlayVideo", none([](auto& t) { t.PlayVideo("v.amr"); }), {Plugin(false, audio, "startPlayVideo", "v.amr")}},
        {"StopPlayingVideo", none([](auto& t) { t.StopPlayingVideo(); }), {Plugin(false, audio, "stopPlayVideo")}},
        {"AddNotify", none([](auto& t) { t.AddNotify("c", 3600, "j"); }), {Plugin(false, push, "addNotify", "c, 3600, j")}},
        {"CleanAllNotify", none([](auto& t) { t.CleanAllNotify(); }), {Plugin(false, push, "cleanAllNotify")}},
        {"RemoveNotify", none([](auto& t) { t.RemoveNotify("j"); }), {Plugin(false, push, "removeNotify", "j")}},
        {"UDPPush", none([](auto& t) { t.UDPPush("h", "9000", "u"); }), {Plugin(false, push, "UDPPush", "h, 9000, u")}},
        {"GetCarrierType", [](auto& t) { return t.GetCarrierType(); }, {Plugin(true, util, "getCarrierType")}, "getCarrierType:"},
        {"GetNetworkType", [](auto& t) { return t.GetNetworkType(); }, {Plugin(true, util, "getNetworkType")}, "getNetworkType:"},
        {"GetMemory", [](auto& t) { return t.GetMemory(); }, {Plugin(true, util, "getMemory")}, "getMemory:"},
        {"GetUSS", [](auto& t) { return t.GetUSS(); }, {Plugin(true, util, "getUSS")}, "getUSS:"},
        {"GetOSVersion", [](auto& t) { return t.GetOSVersion(); }, {Plugin(true, util, "getOSVersion")}, "getOSVersion:"},
        {"GetBatteryInfo", none([](auto& t) { t.GetBatteryInfo(); }), {Plugin(false, util, "getBatteryInfo")}},
        {"DownloadAndInstallApk", none([](auto& t) { t.DownloadAndInstallApk("2.0", "https://cdn.example/a.apk"); }),
         {Plugin(false, util, "downloadAndInstallApk", "2.0, https://cdn.example/a.apk")}},
        {"LaunchSettings", none([](auto& t) { t.LaunchSettings(); }), {Plugin(false, util, "launchSettings")}},
        {"Bugly_SetDeviceId", none([](auto& t) { t.Bugly_SetDeviceId("d"); }), {Plugin(false, bugly, "buglySetDeviceId", "d")}},
        {"Bugly_SetDeviceModel", none([](auto& t) { t.Bugly_SetDeviceModel("m"); }), {Plugin(false, bugly, "buglySetDeviceModel", "m")}},
        {"Bugly_SetUserSceneTag", none([](auto& t) { t.Bugly_SetUserSceneTag("s"); }), {Plugin(false, bugly, "buglySetUserSceneTag", "s")}},
        {"Bugly_SetUserData", none([](auto& t) { t.Bugly_SetUserData("u"); }), {Plugin(false, bugly, "buglySetUserData", "u")}},
        {"Bugly_SetUid", none([](auto& t) { t.Bugly_SetUid("uid-1"); }),
         {Plugin(false, bugly, "buglySetDeviceId", deviceId), Plugin(false, bugly, "buglySetDeviceModel", "Pixel 9"),
          Plugin(false, bugly, "buglySetUid", "uid-1")}},
        {"Bugly_ReportException", none([](auto& t) { t.Bugly_ReportException("E", "d"); }), {Plugin(false, bugly, "buglyReportException", "E, d")}},
        {"Bugly_ReportLog", none([](auto& t) { t.Bugly_ReportLog("t", "3", "d"); }), {Plugin(false, bugly, "buglyReportLog", "t, 3, d")}},
        {"Crashlytics_SetUId", none([](auto& t) { t.Crashlytics_SetUId("i"); }), {Plugin(false, crash, "crashlyticsSetUid", "i")}},
        {"Crashlytics_ReportLog", none([](auto& t) { t.Crashlytics_ReportLog("d"); }), {Plugin(false, crash, "crashlyticsReportLog", "d")}},
        {"Crashlytics_ReportException", none([](auto& t) { t.Crashlytics_ReportException("E", "d"); }),
         {Plugin(false, crash, "crashlyticsReportException", "E, d")}},
        {"PreloadRewardedAD", none([](auto& t) { t.PreloadRewardedAD("a1"); }), {Plugin(false, ad, "preloadRewardedAD", "a1")}},
        {"ShowRewardedAD", none([](auto& t) { t.ShowRewardedAD("a1"); }), {Plugin(false, ad, "showRewardedAD", "a1")}},
        {"GetPushToken", [](auto& t) { return t.GetPushToken(); }, {}, ""},
    };
    // An empty device id would let the Bugly_SetUid row pass without showing that an id was sent.
    ASSERT_FALSE(deviceId.empty());
    for (const auto& row : rows) {
        // The record is emptied for each row, so the comparison sees this row's calls and nothing
        // left from the row before.
        java.ClearCalls();
        // The method must run before the record is read, hence the answer is checked first and the
        // calls second.
        EXPECT_EQ(row.run(tools), row.answer) << row.name;
        EXPECT_EQ(java.Described(), row.calls) << row.name;
    }

    // The ad status is the answer read as a decimal integer.
    java.Activity(kActivity).Method("callPluginFuncWithReturn", JavaFake::Answer("3"));
    // The echoing answer used so far is no number, so the dispatcher now answers "3" and a second
    // bridge is built on that activity.
    ToolsAndroid adTools;
    java.ClearCalls();
    EXPECT_EQ(adTools.GetADStatus("a1"), static_cast<int>(VornSpace::VornADStatus::LOADED));
    // The Java name has a leading underscore here, unlike the other plug-in methods, and must be
    // sent exactly so.
    EXPECT_EQ(java.Described(), (std::vector<std::string>{Plugin(true, ad, "_getAdStatus", "a1")}));
    // Guarded failures are logged instead of thrown, so a zero count is what shows that none of
    // the calls above failed quietly.
    EXPECT_EQ(ErrorLines(scene.sdk), 0u);
}

// These methods call the activity itself instead of going through the two plug-in dispatchers, so
// each signature is spelled out in the expected text.
TEST(AccountToolsAndroid, DirectActivityCalls) {
    ToolsScene scene;
    JavaFake java;
    auto info = java.Class("android.content.pm.PackageInfo").Field("versionCode", JavaValue(0));
    auto packageInfo = info.NewObject();
    // The class default is 0 and this object holds 4017, so the right answer can only come from
    // the object that getPackageInfo returned.
    JavaFake::SetField(packageInfo, "versionCode", JavaValue(4017));
    auto pm = java.Class("android.content.pm.PackageManager");
    pm.Method("getPackageInfo", JavaFake::Answer(packageInfo));
    auto manager = pm.NewObject();
    InstallActivity(java)
        .Method("checkPermission", [](const JavaArgs& a) { return JavaValue(a.at(0).ValueText() == "CAMERA"); })
        .Method("requestPermissions", JavaFake::Answer(nullptr))
        .Method("setWebViewConfig", JavaFake::Answer(nullptr))
        .Method("createWebView", JavaFake::Answer(nullptr))
        .Method("getPackageManager", JavaFake::Answer(manager))
        .Method("getPackageName", JavaFake::Answer("com.game"));
    ToolsAndroid tools;
    // Whatever the constructor asked of Java is dropped, so the list below starts with the first
    // permission check.
    java.ClearCalls();

    EXPECT_TRUE(tools.CheckPermission("CAMERA"));
    EXPECT_FALSE(tools.CheckPermission("RECORD_AUDIO"));
    std::vector<std::string> other{"CAMERA"}, must{"RECORD_AUDIO"};
    tools.RequestPermissions(&other, &must, "r", "p", "n", "s");
    // The JSON puts mustPermissions first although the method takes the other list first. With one
    // different name in each list, a mix-up shows in the text.
    EXPECT_EQ(java.Described(),
              (std::vector<std::string>{
                  "checkPermission(Ljava/lang/String;)Z [CAMERA]", "checkPermission(Ljava/lang/String;)Z [RECORD_AUDIO]",
                  R"(requestPermissions(Ljava/lang/String;)V [{"mustPermissions":["RECORD_AUDIO"],"otherPermissions":["CAMERA"],"reasonMsg":"r","positiveMsg":"p","negativeMsg":"n","settingsMsg":"s"}])"}));

    // The settings go out before ShowWebview returns; the page only on Create.
    auto config = *VornSpace::WebViewManager::Config::Builder().SetUrl("https://pages.example/a").Build();
    java.ClearCalls();
    auto web = tools.ShowWebview(config);
    ASSERT_TRUE(web);
    EXPECT_EQ(java.Described(),
              (std::vector<std::string>{"setWebViewConfig(Ljava/lang/String;)V [" +
                                        VornSpace::WebViewManager::GetConfigJson(config) + "]"}));
    // Create adds the single createWebView call. It needs no argument, because the activity was
    // given its settings in the earlier call.
    web->Create();
    EXPECT_EQ(java.Described().back(), "createWebView()V []");

    // The version code: the package manager, the name, the package info with a plain int 0, its field.
    java.ClearCalls();
    // The result is built in four steps, each using what came before: the manager from the
    // activity, the package name, the info object from the manager, and the field from the info
    // object.
    EXPECT_EQ(tools.GetVersionCode(), 4017);
    EXPECT_EQ(java.Described(),
              (std::vector<std::string>{"getPackageManager()Ljava/lang/Object; []", "getPackageName()Ljava/lang/String; []",
                                        "getPackageInfo(Ljava/lang/String;I)Ljava/lang/Object; [com.game, 0]",
                                        "versionCodeI []"}));
    auto calls = java.Calls();
    // The argument is compared as a typed value, since the printed 0 by itself would not tell an
    // int from another kind.
    EXPECT_EQ(calls[2].args.at(1), Platform::JavaArg::Int(0));
    // The last step has to be a field read on PackageInfo; a method call of the same name would be
    // a different member to Java.
    EXPECT_EQ(calls[3].kind, Platform::JavaBridge::Call::Kind::Field);
    EXPECT_EQ(calls[3].className, "android.content.pm.PackageInfo");
    EXPECT_EQ(ErrorLines(scene.sdk), 0u);

    // The last two steps reach the caller.
    pm.Method("getPackageInfo", JavaFake::Throw("android.content.pm.PackageManager$NameNotFoundException", "com.game"));
    EXPECT_THROW(tools.GetVersionCode(), Platform::JavaException);
    // Here the lookup succeeds but gives the package manager object, which has no versionCode, so
    // it is the field read that fails.
    pm.Method("getPackageInfo", JavaFake::Answer(manager));  // an object without the field
    EXPECT_THROW(tools.GetVersionCode(), Platform::JavaException);
    EXPECT_EQ(ErrorLines(scene.sdk), 0u) << "not guarded, so not logged";
}

// An independent JSON parser reads the texts, so the check covers escaping, encoding and key order
// without relying on the code that wrote them.
TEST(AccountToolsAndroid, PythonReadsThePermissionTextsInOrder) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // The second name is not ASCII, which makes the output depend on correct UTF-8 all the way to
    // Python and back.
    std::vector<std::string> other{"CAMERA", "名"}, none;
    // The first text has null lists and absent messages: mustPermissions becomes an empty list,
    // otherPermissions stays null and the default messages appear. The second shows that empty
    // messages are kept empty. The third mixes both cases and needs a quote and a line break
    // escaped.
    const std::vector<std::string> texts = {
        ToolsAndroid::PermissionsJson(nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
        ToolsAndroid::PermissionsJson(&other, &none, "", "", "", ""),
        ToolsAndroid::PermissionsJson(&none, &other, "\"q\"\n", std::nullopt, "x", std::nullopt),
    };
    auto dir = OrvaneTest::ScratchDir("tools_permissions");
    {
        // One text goes on each line, so an unescaped line break in the third text would split it
        // and Python would fail to parse the pieces. The inner block closes the stream, which puts
        // the data on disk before Python opens it.
        std::ofstream f(dir / "texts");
        for (const auto& t : texts) f << t << "\n";
    }
    // The temporary stream closes at the end of this statement. In the script,
    // object_pairs_hook=list turns each object into a list of pairs, so the order of keys and even
    // a repeated key stay visible in the output.
    std::ofstream(dir / "check.py") << R"(import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    print(json.dumps(json.loads(line, object_pairs_hook=list), ensure_ascii=False))
)";
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) + " " +
                              OrvaneTest::Quote((dir / "texts").string())),
              R"([["mustPermissions", []], ["otherPermissions", null], ["reasonMsg", "我们需要这些权限才能正常执行"], ["positiveMsg", "我已明白"], ["negativeMsg", "取消"], ["settingsMsg", "您需要去应用程序设置当中手动开启权限"]])"
              "\n"
              R"([["mustPermissions", []], ["otherPermissions", ["CAMERA", "名"]], ["reasonMsg", ""], ["positiveMsg", ""], ["negativeMsg", ""], ["settingsMsg", ""]])"
              "\n"
              R"([["mustPermissions", ["CAMERA", "名"]], ["otherPermissions", []], ["reasonMsg", "\"q\"\n"], ["positiveMsg", "我已明白"], ["negativeMsg", "x"], ["settingsMsg", "您需要去应用程序设置当中手动开启权限"]])"
              "\n");
    std::filesystem::remove_all(dir);
}

TEST(AccountToolsAndroid, FailuresAreGuardedAndNameNoArgument) {
    ToolsScene scene;
    JavaFake java;
    {
        // Construction without an activity must not throw: it leaves the object empty and writes a
        // warning, and the trouble shows later in the calls.
        ToolsAndroid tools;  // no Java side at all
        EXPECT_FALSE(tools.jo);
        EXPECT_EQ(scene.sdk.Lines().at(0).channel, EngineLog::Channel::Warning);
        EXPECT_EQ(ErrorLines(scene.sdk), 0u);
        // A guarded call turns its failure into the neutral answer of its type, false here and an
        // empty text below, and adds exactly one error line.
        EXPECT_FALSE(tools.CheckPermission("CAMERA"));
        EXPECT_EQ(ErrorLines(scene.sdk), 1u);
        EXPECT_EQ(tools.GetCarrierType(), "");
        EXPECT_EQ(ErrorLines(scene.sdk), 2u);
        EXPECT_TRUE(scene.sdk.Contains("ToolsAndroid com.vorn.mixsdk.utils.VornTools.getCarrierType: "
                                       "java.lang.NullPointerException"));
        EXPECT_TRUE(scene.sdk.Contains("ToolsAndroid activity.checkPermission: java.lang.NullPointerException"));
        // The version code's guarded steps log; the package-info step then reaches the caller.
        EXPECT_THROW(tools.GetVersionCode(), Platform::JavaException);
        EXPECT_EQ(ErrorLines(scene.sdk), 4u);
        // The target was null, so the failures arose before anything was called on the Java side.
        EXPECT_TRUE(java.Calls().empty());
    }

    // A thrown Java error of any class is the guarded failure, named without the call's arguments.
    scene.sdk.Clear();
    // Three sources of failure are set up: two different Java exceptions and a plain C++ one,
    // which the bridge has to report as java.lang.RuntimeException.
    java.Activity(kActivity)
        .Method("callPluginFunc", JavaFake::Throw("java.lang.SecurityException", "denied"))
        .Method("callPluginFuncWithReturn", [](const JavaArgs&) -> JavaValue { throw std::runtime_error("broken"); })
        .Method("checkPermission", JavaFake::Throw("java.lang.IllegalStateException", "no context"));
    ToolsAndroid tools;
    tools.Bugly_SetUid("uid-secret-77");
    tools.Crashlytics_ReportException("E", "crash-data-secret");
    EXPECT_EQ(tools.GetOSVersion(), "");
    EXPECT_FALSE(tools.CheckPermission("CAMERA"));
    // Six lines come from four method calls. Bugly_SetUid makes three Java calls and goes on after
    // each failure, and the other three methods add one line each.
    EXPECT_EQ(ErrorLines(scene.sdk), 6u);
    EXPECT_TRUE(scene.sdk.Contains("ToolsAndroid com.vorn.mixsdk.bugly.BuglyManager.buglySetUid: java.lang.SecurityException: denied"));
    EXPECT_TRUE(scene.sdk.Contains("ToolsAndroid com.vorn.mixsdk.utils.VornTools.getOSVersion: java.lang.RuntimeException: broken"));
    EXPECT_TRUE(scene.sdk.Contains(std::string("ToolsAndroid ") + kActivity + ".checkPermission: java.lang.IllegalStateException"));
    // The device id belongs in this list because Bugly_SetUid sends it as an argument of its first
    // call, which fails like the others.
    for (const std::string& secret : std::vector<std::string>{"uid-secret-77", "crash-data-secret", VornSpace::VornUtils::GetDeviceId()})
        EXPECT_FALSE(scene.sdk.Contains(secret)) << secret;

    // Ad status: a null, empty or non-numeric answer raises; a null text fact is "".
    for (const JavaValue& answer : {JavaValue("x"), JavaValue(""), JavaValue(nullptr), JavaValue("3x")}) {
        java.Activity(kActivity).Method("callPluginFuncWithReturn", JavaFake::Answer(answer));
        ToolsAndroid ad;
        EXPECT_THROW(ad.GetADStatus("a1"), VornSpace::FormatException) << answer.text();
        // The same answers are fine for a text method, which passes them on unchanged, with null
        // becoming the empty text.
        EXPECT_EQ(ad.GetMemory(), answer.text());
    }
    java.Activity(kActivity).Method("callPluginFuncWithReturn", JavaFake::Answer(true));  // another signature
    // The lookup fails here, and what the caller sees is still the format error, because the
    // guarded call yields a text that is no number.
    EXPECT_THROW(ToolsAndroid().GetADStatus("a1"), VornSpace::FormatException);
}

// An address is sent on when its scheme is http or https and it names a host. Anything else is
// refused with one log line that gives the scheme and leaves the address out of the message
// checked here.
TEST(AccountToolsAndroid, RefusedInstallerAddressesCallNothing) {
    ToolsScene scene;
    JavaFake java;
    InstallActivity(java);
    ToolsAndroid tools;
    struct Case {
        std::string url, scheme;
    };
    for (const Case& c : std::vector<Case>{{"file:///sdcard/a.apk", "file"},
                                           {"content://downloads/a.apk", "content"},
                                           {"intent://x/#Intent;scheme=http;end", "intent"},
                                           {"ftp://cdn.example/a.apk", "ftp"},
                                           {"a.apk", "none"},
                                           {"/sdcard/a.apk", "none"},
                                           {"C:\\a.apk", "c"},
                                           {"https://", "https"},
                                           {"intent:#Intent;end", "intent"},
                                           {"javascript:alert(1)", "javascript"},
                                           {"", "none"}}) {
        // Both records are emptied for each address, so the count of one refusal line belongs to
        // this case alone.
        java.ClearCalls();
        scene.sdk.Clear();
        tools.DownloadAndInstallApk("2.0", c.url);
        EXPECT_TRUE(java.Calls().empty()) << c.url;
        EXPECT_EQ(scene.sdk.Count("DownloadAndInstallApk: not sent"), 1u) << c.url;
        EXPECT_TRUE(scene.sdk.Contains("(scheme: " + c.scheme + ")")) << c.url << "\n" << scene.sdk.All();
    }
    java.ClearCalls();
    // The accepted address has an upper-case scheme, a port and a query, which shows that the
    // check ignores case and does not trip over the rest of a normal address.
    tools.DownloadAndInstallApk("2.0", "HTTP://cdn.example:8080/a.apk?v=2");
    EXPECT_EQ(java.Members(), std::vector<std::string>{"callPluginFunc"});
}

TEST(AccountToolsAndroid, TheSdkChoosesTheBridgeOnceAndItsResultsReachTheGame) {
    ToolsScene scene;
    JavaFake java;
    auto sdk = java.Class(VornSpace::VornSDKAndroid::NATIVE_SDK_CLASS);
    // The probe looks for a usable native SDK, so the fake offers an instance and a version. The
    // version call also serves below as the count of how often the probe ran.
    sdk.Static("getInstance", JavaFake::Answer(sdk.NewObject())).Method("getVornSDKVersion", JavaFake::Answer("3.1.0"));
    // The activity answers the channel and domain questions of a full SDK start, since this test
    // goes through the real set-up and not a bridge built by hand.
    InstallActivity(java)
        .Method("getChannelId", JavaFake::Answer(scene.channel->channelId))
        .Method("getVornCenterDomain", JavaFake::Answer("http://center.example/"))
        .Method("getVornRoleDomain", JavaFake::Answer("http://role.example"))
        .Method("notifyNative", JavaFake::Answer(nullptr))
        .Method("callPluginFunc", [](const JavaArgs& a) {
            // The native side answers later through the SDK's callback object.
            if (a.at(1).ValueText() == "getNotchScreen")
                JavaFake::SendMessage(VornSpace::VornSDKBridge::OBJECT_NAME, "OnAndroidResult", R"({"code":700,"msg":"notch"})");
            // The code 905 comes in by the same route as 700, so its absence at the end is due to
            // the delivery table and not to a missing message.
            if (a.at(1).ValueText() == "preloadRewardedAD")
                JavaFake::SendMessage(VornSpace::VornSDKBridge::OBJECT_NAME, "OnAndroidResult", R"({"code":905,"msg":"x"})");
            return JavaValue();
        });
    VornSpace::VornAccount::Install();
    // The real native check is used as the probe, so the choice depends on what the Java fake
    // offers.
    VornSpace::VornUtils::SetNativeProbe([] { return VornSpace::VornSDKAndroid().CheckChannelNative(); });

    auto tools = ToolsScene::Tools();
    EXPECT_TRUE(std::dynamic_pointer_cast<ToolsAndroid>(tools->Tools()));
    EXPECT_EQ(ToolsScene::Tools(), tools);
    auto members = java.Members();
    // Two requests for the tools have been made by now, yet the version was asked for once.
    EXPECT_EQ(std::count(members.begin(), members.end(), "getVornSDKVersion"), 1) << "probed once";

    scene.Prepare();
    // The callback object is brought up before the calls, because the fake sends its answers to it
    // by name from inside callPluginFunc.
    VornSpace::VornSDKBridge::GetInstance();
    tools->GetNotchScreen();
    tools->PreloadRewardedAD("a1");
    // Results reach the listener over the following frames, so some frames run before the record
    // is read.
    for (int i = 0; i < 3; ++i) scene.world.Frame();
    std::vector<std::pair<int, std::string>> heard;
    for (const auto& c : scene.listener->calls) heard.emplace_back(c.code, c.data);
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::string>>{{700, "notch"}})) << "905 is not a code for the game";
}

TEST(AccountToolsAndroid, WithoutAJavaSideTheBridgeIsNotChosen) {
    ToolsScene scene;
    JavaFake java;  // empty: as on this machine
    VornSpace::VornAccount::Install();
    VornSpace::VornUtils::SetNativeProbe([] { return VornSpace::VornSDKAndroid().CheckChannelNative(); });
    auto tools = ToolsScene::Tools();
    // With an empty Java side the native check says no, so the choice falls on the stand-alone
    // tools although the Android factory was installed as well.
    EXPECT_FALSE(std::dynamic_pointer_cast<ToolsAndroid>(tools->Tools()));
    EXPECT_TRUE(std::dynamic_pointer_cast<VornSpace::ToolsDefault>(tools->Tools())) << "the stand-alone tools";
    // Both answers are fixed ones of the stand-alone tools. The inert tools would give an empty
    // carrier, so this also tells those two apart.
    EXPECT_EQ(tools->GetCarrierType(), "宽带");
    EXPECT_EQ(tools->GetVersionCode(), 0);
}
