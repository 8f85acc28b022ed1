/*
 * Carries out the tools requests on Android by calling Java methods on one activity handle, jo,
 * taken at construction. Most requests go through CallPlugin or CallPluginWithReturn, which name a
 * plug-in class and method and pass their arguments as strings; permissions, the web view and the
 * package lookup call the activity directly. A guarded call that fails leaves an error line and
 * gives nothing, "" or false. GetVersionCode and GetADStatus are different: they can throw to the
 * caller.
 */
#include "Root/account/ToolsAndroid.h"

#include <cctype>

#include "Platform/App/Application.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Net/Url.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Channel/VornSDKAndroid.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

using Platform::JavaArg;
using Platform::JavaObject;
using Platform::JavaText;

namespace {

// The line of a guarded call's failure: where it failed and why, never what it carried.
void LogFailure(const std::string& className, const std::string& method, const std::exception& e) {
    // A failed permission check without an activity handle starts the line with "ToolsAndroid
    // activity.checkPermission: ", followed by the exception's text.
    EngineLog::Error("ToolsAndroid " + className + "." + method + ": " + e.what());
}

// The scheme for the refusal line: the parser's, else the text before ":" where it has a scheme's
// form (the parser refuses "intent:#Intent;end" and "https://" whole), else "none".
std::string SchemeOf(const std::string& url) {
    if (auto scheme = Platform::Url::Scheme(url)) return Platform::SafePath::Printable(*scheme);
    const size_t colon = url.find(':');
    // The index of the first colon is the length of the candidate scheme, so at most 32 characters
    // can reach the log. The cast matters because isalpha is undefined for a negative char, which
    // a non-ASCII byte may be.
    if (colon == std::string::npos || colon == 0 || colon > 32 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return "none";
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // Only letters, digits, "+", "-" and "." may stand in a scheme. "my file:x" has a space
        // before the colon and gives "none", while "Intent:#x" passes and is logged as "intent".
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return "none";
    }
    return Platform::Strings::Lower(url.substr(0, colon));
}

// A null handle is not asked for its class; the log line then says "activity".
std::string ActivityName(const JavaObject& jo) { return jo ? jo.className() : "activity"; }

// A guarded call of an activity method: false (after the error line) when it failed.
template <typename... A>
bool CallActivity(const JavaObject& jo, const std::string& method, A&&... args) {
    // The guard covers exceptions derived from std::exception; anything else passes through to the
    // caller. Whatever the Java method returns is discarded, so a method whose answer matters
    // needs its own try block, as in CheckPermission.
    try {
        jo.Call(method, std::forward<A>(args)...);
        return true;
    } catch (const std::exception& e) {
        LogFailure(ActivityName(jo), method, e);
        return false;
    }
}

}  // namespace

// The activity current at this moment is the one later calls use; the handle is not looked up
// again.
ToolsAndroid::ToolsAndroid() : jo(VornSDKAndroid::CurrentActivity()) {}

// Class and method names are plain strings that the compiler cannot check against the Java side,
// so a changed spelling shows up only at run time. Arguments are strings only, which is why
// callers convert numbers first.
void ToolsAndroid::CallPlugin(const char* className, const char* method, std::vector<std::string> args) {
    try {
        jo.Call("callPluginFunc", className, method, std::move(args));
    } catch (const std::exception& e) {
        LogFailure(className, method, e);
    }
}

std::string ToolsAndroid::CallPluginWithReturn(const char* className, const char* method, std::vector<std::string> args) {
    try {
        // A null Java string becomes "" here. Callers therefore cannot tell a null answer, an
        // empty one and a failed call apart; only the failed call leaves a log line.
        return jo.Call<JavaText>("callPluginFuncWithReturn", className, method, std::move(args)).value_or("");
    } catch (const std::exception& e) {
        LogFailure(className, method, e);
        return "";
    }
}

// ---- Voice

void ToolsAndroid::StartRecord(const std::string& serverHost, const std::string& quality, int duration) {
    // The arguments are matched by position. The facade has already turned quality into "1", "2"
    // or "3", and a duration of 60 travels as "60".
    CallPlugin(AUDIO_CLASS, "startRecordVideo", {serverHost, quality, std::to_string(duration)});
}
void ToolsAndroid::CancelRecord() { CallPlugin(AUDIO_CLASS, "cancelRecordVideo"); }
void ToolsAndroid::StopRecord() { CallPlugin(AUDIO_CLASS, "stopRecordVideo"); }
void ToolsAndroid::PlayVideo(const std::string& voiceUrl) { CallPlugin(AUDIO_CLASS, "startPlayVideo", {voiceUrl}); }
void ToolsAndroid::StopPlayingVideo() { CallPlugin(AUDIO_CLASS, "stopPlayVideo"); }

// ---- Push

std::string ToolsAndroid::GetPushToken() { return ""; }
void ToolsAndroid::AddNotify(const std::string& content, int delay, const std::string& jobId) {
    // The delay goes in the middle as text: 30 is sent as "30", between the content and the job
    // id.
    CallPlugin(PUSH_CLASS, "addNotify", {content, std::to_string(delay), jobId});
}
void ToolsAndroid::CleanAllNotify() { CallPlugin(PUSH_CLASS, "cleanAllNotify"); }
void ToolsAndroid::RemoveNotify(const std::string& jobId) { CallPlugin(PUSH_CLASS, "removeNotify", {jobId}); }
void ToolsAndroid::UDPPush(const std::string& serverHost, const std::string& serverPort, const std::string& userId) {
    CallPlugin(PUSH_CLASS, "UDPPush", {serverHost, serverPort, userId});
}

// ---- Screen

void ToolsAndroid::SetCenterUrl(const std::string& centerUrl) { CallPlugin(NOTCH_CLASS, "setCenterURl", {centerUrl}); }
void ToolsAndroid::GetNotchScreen() { CallPlugin(NOTCH_CLASS, "getNotchScreen"); }
void ToolsAndroid::OpenNotchScreen() { CallPlugin(NOTCH_CLASS, "openNotchScreen"); }
void ToolsAndroid::GetDeviceInfo() { CallPlugin(NOTCH_CLASS, "getDeviceInfo"); }

// ---- Device

std::string ToolsAndroid::GetCarrierType() { return CallPluginWithReturn(TOOLS_CLASS, "getCarrierType"); }
std::string ToolsAndroid::GetNetworkType() { return CallPluginWithReturn(TOOLS_CLASS, "getNetworkType"); }
std::string ToolsAndroid::GetMemory() { return CallPluginWithReturn(TOOLS_CLASS, "getMemory"); }
std::string ToolsAndroid::GetUSS() { return CallPluginWithReturn(TOOLS_CLASS, "getUSS"); }
std::string ToolsAndroid::GetOSVersion() { return CallPluginWithReturn(TOOLS_CLASS, "getOSVersion"); }
void ToolsAndroid::GetBatteryInfo() { CallPlugin(TOOLS_CLASS, "getBatteryInfo"); }
void ToolsAndroid::LaunchSettings() { CallPlugin(TOOLS_CLASS, "launchSettings"); }

void ToolsAndroid::DownloadAndInstallApk(const std::string& version, const std::string& url) {
    // The address comes from the back end; the installer must never be handed a local file, a
    // content provider or an intent.
    auto parts = Platform::Url::Split(url);
    // Testing parts first keeps the dereference valid when the URL did not split. A "file" or
    // "content" scheme is refused even if the rest of the address is well formed.
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
        // Logs just the scheme, so the host, path and query of a refused address stay out of the
        // log. The caller gets no other sign of the refusal.
        Log::e("DownloadAndInstallApk: not sent, no absolute http(s) URL with a host (scheme: " + SchemeOf(url) + ")");
        return;
    }
    CallPlugin(TOOLS_CLASS, "downloadAndInstallApk", {version, url});
}

// ---- Permissions and the web view

bool ToolsAndroid::CheckPermission(const std::string& permission) {
    try {
        // Calls the activity itself rather than a plug-in class, because the answer is needed as a
        // bool and the plug-in route returns only text.
        return jo.Call<bool>("checkPermission", permission);
    } catch (const std::exception& e) {
        LogFailure(ActivityName(jo), "checkPermission", e);
        return false;
    }
}

// Builds the one JSON text that requestPermissions takes. With every argument absent it holds an
// empty mustPermissions array, a null otherPermissions and the four default messages.
std::string ToolsAndroid::PermissionsJson(const std::vector<std::string>* other, const std::vector<std::string>* must,
                                          const std::optional<std::string>& reasonMsg,
                                          const std::optional<std::string>& positiveMsg,
                                          const std::optional<std::string>& negativeMsg,
                                          const std::optional<std::string>& settingsMsg) {
    Platform::Json j = Platform::Json::object();
    // The two lists treat null differently: a missing must list is sent as an empty array, a
    // missing other list as JSON null. The Java side can thus tell "no other list" from an empty
    // one.
    j["mustPermissions"] = must ? Platform::Json(*must) : Platform::Json::array();
    j["otherPermissions"] = other ? Platform::Json(*other) : Platform::Json(nullptr);
    // value_or fills in only for an absent text. An empty string given by the caller is sent as it
    // is, here and in the three messages below.
    j["reasonMsg"] = reasonMsg.value_or(DEFAULT_REASON_MSG);
    j["positiveMsg"] = positiveMsg.value_or(DEFAULT_POSITIVE_MSG);
    j["negativeMsg"] = negativeMsg.value_or(DEFAULT_NEGATIVE_MSG);
    j["settingsMsg"] = settingsMsg.value_or(DEFAULT_SETTINGS_MSG);
    return j.dump();
}

void ToolsAndroid::RequestPermissions(std::vector<std::string>* other, const std::vector<std::string>* must,
                                      const std::optional<std::string>& reasonMsg,
                                      const std::optional<std::string>& positiveMsg,
                                      const std::optional<std::string>& negativeMsg,
                                      const std::optional<std::string>& settingsMsg) {
    // The outcome of the call is dropped, so a failure shows only in the log. This implementation
    // reads the other list but never grows it.
    CallActivity(jo, "requestPermissions",
                 PermissionsJson(other, must, reasonMsg, positiveMsg, negativeMsg, settingsMsg));
}

std::shared_ptr<WebViewManager> ToolsAndroid::ShowWebview(const WebViewManager::Config& config) {
    // The hooks hold the activity handle, not the tools: the manager may outlive them.
    const JavaObject activity = jo;
    // Each hook captures its own copy of the handle. The first passes the configuration as JSON,
    // the second creates the view; both are guarded, so a Java failure is logged and does not
    // reach the code that uses the manager.
    auto manager = std::make_shared<WebViewManager>(
        [activity](const std::string& json) { CallActivity(activity, "setWebViewConfig", json); },
        [activity] { CallActivity(activity, "createWebView"); });
    // The manager receives its config before it is handed out, so the caller need not set it again
    // before Create.
    manager->SetConfig(config);
    return manager;
}

// ---- Crash reporters

void ToolsAndroid::Bugly_SetDeviceId(const std::string& deviceId) { CallPlugin(BUGLY_CLASS, "buglySetDeviceId", {deviceId}); }
void ToolsAndroid::Bugly_SetDeviceModel(const std::string& deviceModel) {
    CallPlugin(BUGLY_CLASS, "buglySetDeviceModel", {deviceModel});
}
void ToolsAndroid::Bugly_SetUserSceneTag(const std::string& userSceneTag) {
    CallPlugin(BUGLY_CLASS, "buglySetUserSceneTag", {userSceneTag});
}
void ToolsAndroid::Bugly_SetUserData(const std::string& userData) { CallPlugin(BUGLY_CLASS, "buglySetUserData", {userData}); }
void ToolsAndroid::Bugly_SetUid(const std::string& uid) {
    // The device id and model are sent ahead of the uid, on every call. Each plug-in call has its
    // own guard, so a failure in one does not keep the next from being sent.
    Bugly_SetDeviceId(VornUtils::GetDeviceId());
    Bugly_SetDeviceModel(Platform::Application::deviceModel());
    CallPlugin(BUGLY_CLASS, "buglySetUid", {uid});
}
void ToolsAndroid::Bugly_ReportException(const std::string& exceptionType, const std::string& data) {
    CallPlugin(BUGLY_CLASS, "buglyReportException", {exceptionType, data});
}
void ToolsAndroid::Bugly_ReportLog(const std::string& tag, const std::string& logLevel, const std::string& data) {
    CallPlugin(BUGLY_CLASS, "buglyReportLog", {tag, logLevel, data});
}
void ToolsAndroid::Crashlytics_SetUId(const std::string& uid) { CallPlugin(CRASHLYTICS_CLASS, "crashlyticsSetUid", {uid}); }
void ToolsAndroid::Crashlytics_ReportLog(const std::string& data) {
    CallPlugin(CRASHLYTICS_CLASS, "crashlyticsReportLog", {data});
}
void ToolsAndroid::Crashlytics_ReportException(const std::string& exceptionType, const std::string& data) {
    CallPlugin(CRASHLYTICS_CLASS, "crashlyticsReportException", {exceptionType, data});
}

// ---- App package

int ToolsAndroid::GetVersionCode() {
    // Declared outside the try blocks because the lookup below needs both. If one of the two calls
    // fails, its variable keeps its default value and the method still goes on to getPackageInfo.
    JavaObject packageManager;
    JavaText packageName;
    try {
        packageManager = jo.Call<JavaObject>("getPackageManager");
    } catch (const std::exception& e) {
        LogFailure(ActivityName(jo), "getPackageManager", e);
    }
    // A separate guard from the one above, so the log names the exact call that failed and a
    // failed getPackageManager does not skip this one.
    try {
        packageName = jo.Call<JavaText>("getPackageName");
    } catch (const std::exception& e) {
        LogFailure(ActivityName(jo), "getPackageName", e);
    }
    // Unguarded: the app-information request reports this failure itself.
    JavaObject info = packageManager.Call<JavaObject>("getPackageInfo", packageName, JavaArg::Int(0));
    // versionCode is a field of Android's PackageInfo, hence Get rather than Call. A failure here
    // leaves the method as an exception as well.
    return info.Get<int>("versionCode");
}

// ---- Ads

void ToolsAndroid::PreloadRewardedAD(const std::string& adId) { CallPlugin(AD_CLASS, "preloadRewardedAD", {adId}); }
void ToolsAndroid::ShowRewardedAD(const std::string& adId) { CallPlugin(AD_CLASS, "showRewardedAD", {adId}); }
int ToolsAndroid::GetADStatus(const std::string& adId) {
    // The plug-in answers with text: "3" becomes 3, which is VornADStatus::LOADED. The number is
    // not checked against the enum's range of 0 to 4.
    auto status = Platform::Strings::ParseInteger<int32_t>(CallPluginWithReturn(AD_CLASS, "_getAdStatus", {adId}));
    // A failed call arrives here as "", which is no number, so the caller gets this exception
    // after the error line. Returning 0 instead would read as UNLOAD and hide the failure.
    if (!status) throw FormatException("Input string was not in a correct format. (ad status)");
    return *status;
}

}  // namespace VornSpace
