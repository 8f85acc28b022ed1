/*
 * Runs the start-up hot update as a chain of callbacks: each SDK result arrives through the
 * bridge's response table and picks the next step. Init must come before StartCheck, which
 * registers the actions and sends the information request. The answer leads to a forced app
 * update, a question, a download or straight to OnComplete, while failures lead to a dialog whose
 * confirm button retries. OnComplete takes the actions out of the table and hands mHotResPath to
 * the callback given to Init.
 */
#include "Root/launcher/UpdateResClass.h"

#include <optional>

#include "Platform/App/Application.h"
#include "Platform/Text/Strings.h"
#include "Platform/Time/Time.h"
#include "Root/launcher/GameLoading.h"
#include "Root/launcher/VornLauncher.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "TovrinLog/Log.h"

namespace {

using Platform::Json;
using C = VornSpace::VornSDKCode;
using TLog = Tovrin::Log::Log;

std::string Redacted(const std::string& answer) { return VornSpace::Log::RedactText(answer); }

// Text that nests too deep or does not parse ends up as null too, so callers need a single
// is_object() test.
Json ObjectOf(const std::string& answer) {
    if (VornSpace::VornNetworkBean::TooDeep(answer)) return nullptr;
    Json j = Json::parse(answer, nullptr, false);
    return j.is_object() ? j : Json(nullptr);
}

std::string TextAt(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::string() : VornSpace::VornUtils::ValueText(*it);
}

// Parses the value's text rather than relying on its JSON type. An empty result keeps a missing or
// unreadable entry distinct from a real 0, which means "nothing to download" in
// OnGetDynamicUpdateSuccess.
std::optional<int64_t> IntegerAt(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    return Platform::Strings::ParseInt64(VornSpace::VornUtils::ValueText(*it));
}

void Steps(int bi, int shuShu) {
    if (!VornLauncher::Ins) return;
    VornLauncher::Ins->SendBiStepMsg(bi);
    VornLauncher::Ins->SendShuShuStepMsg(shuShu);
}

void Quit() { Platform::Application::Quit(); }

}  // namespace

// OnComplete removes exactly these codes, so the list must match what StartCheck registers. A code
// left out here would keep its action, and the flow that action holds, in the table.
const std::vector<int32_t>& UpdateResClass::Codes() {
    static const std::vector<int32_t> codes{C::Get_Hot_Update_Info_Suc, C::Get_Hot_Update_Info_Fail,
                                            C::Get_Hot_Update_Download_List_Fail, C::Hot_Update_Ing,
                                            C::Hot_Update_Fail, C::Hot_Update_Suc,
                                            C::Force_Update_Find, C::Force_Update_End};
    return codes;
}

UpdateResClass::~UpdateResClass() {
    if (retryTimer_) Platform::Timers::Cancel(retryTimer_);
}

void UpdateResClass::Init(Platform::Ref<GameLoading> gameLoad, std::function<void(const std::string&)> call) {
    mGameLoad = std::move(gameLoad);
    mOnCompleteCall = std::move(call);
}

void UpdateResClass::StartCheck() {
    if (VornLauncher::Ins) {
        // The table holds the flow alive until OnComplete takes the entries out.
        auto self = shared_from_this();
        VornLauncher& bridge = *VornLauncher::Ins;
        // The stored action copies the shared pointer and the member pointer; only this
        // short-lived helper captures by reference.
        auto on = [&](int32_t code, void (UpdateResClass::*action)(const std::string&)) {
            bridge.AddResponse(code, [self, action](const std::string& answer) { (self.get()->*action)(answer); });
        };
        on(C::Get_Hot_Update_Info_Suc, &UpdateResClass::OnGetDynamicUpdateSuccess);
        on(C::Get_Hot_Update_Info_Fail, &UpdateResClass::OnGetDynamicUpdateFailed);
        on(C::Get_Hot_Update_Download_List_Fail, &UpdateResClass::OnGetDynamicUpdateFailed);
        on(C::Hot_Update_Ing, &UpdateResClass::OnHotUpdateIng);
        on(C::Hot_Update_Fail, &UpdateResClass::OnHotUpdateFail);
        on(C::Hot_Update_Suc, &UpdateResClass::OnHotUpdateSuccess);
        // Shares the success action, which recognises a forced update by the
        // "force_update_version" key.
        on(C::Force_Update_Find, &UpdateResClass::OnGetDynamicUpdateSuccess);
        bridge.AddResponse(C::Force_Update_End, [](const std::string&) { VornSpace::VornSDK::ClearCache(); });
    }
    // Asked only after the registration above, so the answer finds its action in the table.
    GetDynamicUpdate();
}

void UpdateResClass::GetDynamicUpdate() {
    mDownTotalSize = 0;
    Steps(-1955, -1996);
    TLog::Debug("获取热更新信息");
    // Stamped on every request, since RequestAgain measures the throttle window from here.
    lastRequest_ = Platform::Time::realtimeSinceStartup();
    VornSpace::VornSDK::GetHotUpdateInfo();
}

void UpdateResClass::RequestAgain() {
    if (retryTimer_) return;  // one request is already due
    const double since = Platform::Time::realtimeSinceStartup() - lastRequest_;
    if (lastRequest_ < 0 || since > kRequestWindow) {
        GetDynamicUpdate();
        // This path leaves retryTimer_ at 0, so a later retry is judged by the new request time.
        return;
    }
    // A little past the window: the throttle lets only a call strictly after it through.
    retryTimer_ = Platform::Timers::Once(kRequestWindow - since + 0.01, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before asking; a stale id would make every later RequestAgain return at its
        // first line.
        self->retryTimer_ = 0;
        self->GetDynamicUpdate();
    });
}

// Only the content text takes the parameters. Without a loading screen no dialog appears and the
// ok action is dropped.
void UpdateResClass::Ask(const std::string& content, const std::vector<double>& params, std::function<void()> ok,
                         const std::string& okLabel, const std::string& cancelLabel) {
    if (!mGameLoad) {
        TLog::Error("Loading界面获取失败");
        return;
    }
    GameLoading& screen = *mGameLoad;
    screen.ShowTips(screen.TryGetLang(content, params), "", std::move(ok), Quit, screen.TryGetLang(okLabel),
                    screen.TryGetLang(cancelLabel));
}

std::function<void()> UpdateResClass::Then(void (UpdateResClass::*step)()) {
    // The dialog holds only a weak reference, so a pending question does not keep the flow alive.
    return [weak = weak_from_this(), step] {
        if (auto self = weak.lock()) (self.get()->*step)();
    };
}

void UpdateResClass::OnGetDynamicUpdateSuccess(const std::string& jsonData) {
    TLog::Debug("获取热更新内容成功," + Redacted(jsonData));
    Steps(-1956, -1997);
    const Json answer = ObjectOf(jsonData);
    // A 1001 without a readable size is unreadable too: completing on it would skip the update.
    const std::optional<int64_t> total =
        answer.is_object() && !answer.contains("force_update_version") ? IntegerAt(answer, "totalSize") : std::nullopt;
    // Past this check either the forced-update key is present or total holds a value, which the
    // dereference of total below relies on.
    if (!answer.is_object() || (!answer.contains("force_update_version") && !total)) {
        TLog::Error("热更新内容解析失败," + Redacted(jsonData));
        OnGetDynamicUpdateFailed(jsonData);
        return;
    }
    if (answer.contains("force_update_version")) {
        // The flow stops here without OnComplete: confirming starts the app update, cancelling
        // quits.
        Ask("forceUpdate", {}, [] { VornSpace::VornSDK::ForceUpdate(); }, "sure", "cancel");
        return;
    }
    // Stored before the size test, because OnComplete hands this path on even when there is
    // nothing to download.
    mHotResPath = TextAt(answer, "path");
    mDownTotalSize = *total;
    if (mDownTotalSize < 1) {
        OnComplete();
        return;
    }
    mNewVersion = TextAt(answer, "hotVer");
    if (VornLauncher::Ins) VornLauncher::Ins->resVersion(mNewVersion);
    // 7340032 bytes pass the limit and are shown as 7; 7340031 bytes start at once. After a
    // download has been started once, a new answer is not asked about again.
    if (!mIsStartDown && mDownTotalSize > kAskAbove) {
        const double size = static_cast<double>(mDownTotalSize) / SizeMb;
        Ask("updDesc", {size}, Then(&UpdateResClass::StartHotUpdate), "update", "cancel");
        return;
    }
    StartHotUpdate();
}

// Also the retry action of OnHotUpdateFail, so the step is reported once per attempt.
void UpdateResClass::StartHotUpdate() {
    TLog::Debug("开始热更新");
    Steps(-1957, -1998);
    mIsStartDown = true;
    VornSpace::VornSDK::StartHotUpdate();
}

void UpdateResClass::OnHotUpdateIng(const std::string& jsonData) {
    // Progress results repeat, but the step is reported for the first one only, even when there is
    // no screen to draw on.
    if (!mIsStartDown_GO_Res) {
        mIsStartDown_GO_Res = true;
        Steps(-1958, -1999);
    }
    if (!mGameLoad) {
        TLog::Error("Loading界面获取失败");
        return;
    }
    mTempParam = ObjectOf(jsonData);
    if (!mTempParam.is_object()) return;
    // A result lacking one of these keys leaves the screen as it was; a key that is present but
    // unreadable counts as 0 below.
    for (const char* key : {"downloadSize", "totalSize", "speed"})
        if (!mTempParam.contains(key)) return;
    // For example, 2621440 of 10485760 bytes gives a progress of 25 and the text values 2.5 and
    // 10.
    mTempDownloadSize = IntegerAt(mTempParam, "downloadSize").value_or(0);
    mTempTotalSize = IntegerAt(mTempParam, "totalSize").value_or(0);
    mTempSpeed = IntegerAt(mTempParam, "speed").value_or(0);
    // A total of 0 gives +inf (or NaN for 0/0): the slider clamps or refuses it.
    mTempProgress = static_cast<double>(mTempDownloadSize) / static_cast<double>(mTempTotalSize) * 100;
    const double mb = static_cast<double>(SizeMb);
    const std::string text = mGameLoad->TryGetLang(
        "loading", {static_cast<double>(mTempDownloadSize) / mb, static_cast<double>(mTempTotalSize) / mb,
                    static_cast<double>(mTempSpeed) / mb});
    mGameLoad->UpdateProgress(static_cast<float>(mTempProgress), text);
}

void UpdateResClass::OnHotUpdateFail(const std::string&) {
    TLog::Debug("热更下载失败");
    // Retries the download itself; the information already received stays valid for it.
    Ask("updateFailed", {}, Then(&UpdateResClass::StartHotUpdate), "reTry", "cancel");
}

void UpdateResClass::OnGetDynamicUpdateFailed(const std::string&) {
    TLog::Error("热更新内容获取失败");
    // Retries the information request through RequestAgain, because an immediate one could fall
    // inside the SDK's throttle window.
    Ask("updateFailed", {}, Then(&UpdateResClass::RequestAgain), "reTry", "cancel");
}

void UpdateResClass::OnHotUpdateSuccess(const std::string&) {
    Steps(-1959, -2000);
    OnComplete();
}

void UpdateResClass::OnComplete() {
    // This may run inside one of the actions being erased. OnGetMessage calls a copy, whose shared
    // pointer keeps the flow alive until the call returns.
    if (VornLauncher::Ins)
        for (int32_t code : Codes()) VornLauncher::Ins->RemoveResponse(code);
    TLog::Debug("热更流程结束");
    if (mOnCompleteCall) {
        // Moved out and cleared first, so a nested OnComplete cannot run the callback twice.
        auto call = std::move(mOnCompleteCall);
        mOnCompleteCall = nullptr;
        call(mHotResPath);
    }
    mOnCompleteCall = nullptr;
    // Releases the screen, so a finished flow that is still referenced does not hold on to it.
    mGameLoad = nullptr;
}
