/*
 * Connects SDK results to the launcher's start-up steps. SDKListner::OnResult logs a result and
 * passes it to OnGetMessage, which runs the action stored under its code; Init fills that table
 * before it starts the SDK. Init success requests the extra data and the app information, and the
 * extra data's answer, good or bad, sets the loading screen's check going. Extension calls use a
 * second table keyed by method name, because their answers share two codes and ParseExtendData has
 * to find the name inside the answer.
 */
#include "Root/launcher/VornLauncher.h"

#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/GameLoading.h"
#include "Root/launcher/Launcher.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "TovrinLog/Log.h"

ORVANE_REGISTER(VornLauncher);

namespace {

using Platform::Json;
using C = VornSpace::VornSDKCode;

// The analytics client's auto-track mask for all automatic events.
constexpr int kAllAutoTrackEvents = 243;

// An outside answer as a JSON object; null for anything else, deep nesting included (the
// parsed value is walked recursively later).
Json ObjectOf(const std::string& answer) {
    if (VornSpace::VornNetworkBean::TooDeep(answer)) return nullptr;
    // The last argument turns off exceptions: malformed text gives a discarded value, which is no
    // object and so becomes null.
    Json j = Json::parse(answer, nullptr, false);
    return j.is_object() ? j : Json(nullptr);
}

// A value's text; a JSON boolean reads as JSON spells it, so true and "true" agree.
std::string TextOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return VornSpace::VornUtils::ValueText(value);
}

std::string Redacted(const std::string& answer) { return VornSpace::Log::RedactText(answer); }

// An instance from an earlier call, such as "LogConsole(Clone)", makes this a no-op, so a repeated
// debug level adds no second tool. A missing resource is logged and skipped.
void InstantiateOnce(const std::string& resource) {
    if (!Platform::SceneObject::FindAllByName(resource + "(Clone)").empty()) return;
    auto tool = Platform::Resources::LoadTemplate(resource);
    if (!tool) {
        Platform::Log::Error("VornLauncher: 未找到调试工具资源 " + resource);
        return;
    }
    Platform::Instantiate(*tool);
}

}  // namespace

// self_ is a weak pointer to the base type, hence the lock and the cast. Code that reaches the
// bridge through Ins finds it only after this has run.
void VornLauncher::Awake() { Ins = Platform::Ref<VornLauncher>(std::static_pointer_cast<VornLauncher>(self_.lock())); }

void VornLauncher::Init(bool isDebug, std::function<void()> callback) {
    // Stored before the SDK starts, since OnInitSuc runs it when the success result arrives.
    mInitSucAction = std::move(callback);
    VornSpace::VornSDK::SetListener(std::make_shared<SDKListner>());

    AddResponse(C::Init_Suc, [this](const std::string& answer) { OnInitSuc(answer); });
    // Start-up cannot go on without the SDK, so a failed initialisation leads to the exit flow.
    AddResponse(C::Init_Fail, [this](const std::string& answer) {
        Platform::Log::Error("初始化失败:" + Redacted(answer));
        ExitGame();
    });
    AddResponse(C::Get_App_Info_Suc, [this](const std::string& answer) {
        // An unreadable answer sets appInfo to null but leaves the last known appVersion_ in
        // place.
        appInfo = ObjectOf(answer);
        if (appInfo.is_object())
            if (auto it = appInfo.find("app_version"); it != appInfo.end()) appVersion_ = TextOf(*it);
    });
    // An empty action consumes the code quietly; without the entry OnGetMessage would warn that it
    // is unregistered.
    AddResponse(C::Get_App_Info_Fail, nullptr);
    AddResponse(C::Get_Init_Extra_Data_Suc, [this](const std::string& answer) { OnInitExtraData(answer); });
    AddResponse(C::Get_Init_Extra_Data_Fail, [this](const std::string& answer) {
        Tovrin::Log::Log::Error("获取初始化扩展数据失败:" + Redacted(answer));
        // A failure still starts the loading check, so missing extra data does not stop the
        // start-up.
        InitExtraDataFinish({false, false});
    });
    AddResponse(VornSpace::VornToolCode::Notch_Info, [this](const std::string& answer) { OnNotch(answer); });
    // Both outcomes go to one parser, and only the flag tells the method's action which one it
    // was.
    AddResponse(C::Extend_Fuc_Suc, [this](const std::string& answer) { ParseExtendData(true, answer); });
    AddResponse(C::Extend_Fuc_Fail, [this](const std::string& answer) { ParseExtendData(false, answer); });
    // An app update is found while the init success is handled: 1112 arrives in the 101 pass,
    // before the update flow registers anything. The old patches (delivered code included) must
    // go, or they would be loaded over the new app.
    AddResponse(C::Force_Update_End, [](const std::string&) { VornSpace::VornSDK::ClearCache(); });

    // Comes last: a result is looked up when it arrives, so the listener and the table must be in
    // place first.
    VornSpace::VornSDK::Init(isDebug, "");
}

void VornLauncher::AddResponse(int32_t code, Response action) { mResponses[code] = std::move(action); }

void VornLauncher::RemoveResponse(int32_t code) { mResponses.erase(code); }

// An unknown code is logged as a warning, a code with an empty action is dropped silently, and any
// other runs its action with the unredacted answer.
void VornLauncher::OnGetMessage(int32_t code, const std::string& jsonData) {
    auto it = mResponses.find(code);
    if (it == mResponses.end()) {
        Platform::Log::Warning("sdk【" + std::to_string(code) + "】未注册，返回信息：" + Redacted(jsonData));
        return;
    }
    // A copy: the action may change the table.
    Response action = it->second;
    if (action) action(jsonData);
}

void VornLauncher::OnInitSuc(const std::string& answer) {
    Platform::Log::Info("SDK初始化完毕");
    // Kept before the callback below runs, so the callback can already read initData().
    initData_ = ObjectOf(answer);

    if (auto asset = VornSpace::VornConfigManager::Instance().ConfigScriptable) {
        const auto& ta = asset->miniGame.taConfig;
        auto tools = VornSpace::VornServices::ToolSDK();
        // With either value missing, the tool is still configured, but with empty settings and its
        // logging off.
        if (ta.APP_ID.empty() || ta.SERVER_URL.empty())
            tools->SetShushuConfig("", "", false, kAllAutoTrackEvents);
        else
            tools->SetShushuConfig(ta.APP_ID, ta.SERVER_URL, ta.ENABLE_LOG, kAllAutoTrackEvents);
    }

    VornSpace::VornSDK::GetInitExtraData();
    VornSpace::VornSDK::GetAppInfo();

    if (mInitSucAction) {
        // Moved out and cleared before the call, so a second success result does not run it again
        // and the callback may set a new one.
        auto action = std::move(mInitSucAction);
        mInitSucAction = nullptr;
        action();
    }
}

void VornLauncher::OnInitExtraData(const std::string& answer) {
    extraData_ = ObjectOf(answer);
    static const Json empty = Json::object();
    // An unreadable answer is read as an empty object: both lookups below miss, the defaults stand
    // and start-up continues. The static object gives the reference something lasting to bind to.
    const Json& data = extraData_.is_object() ? extraData_ : empty;

    bool isTiShen = false;
    if (auto it = data.find("isTiShen"); it != data.end()) {
        std::string text = TextOf(*it);
        // Case and surrounding blanks are ignored, so " True " counts as true. Other non-empty
        // text, such as "yes", is logged and counts as false.
        std::string flag = Platform::Strings::Lower(Platform::Strings::Trim(text));
        if (flag == "true")
            isTiShen = true;
        else if (!flag.empty() && flag != "false")
            Platform::Log::Warning("isTiShen不是布尔值，按false处理:" + text);
    }

    bool consoleShown = false;
    // In the editor the back end's level is not applied, so the log settings there stay as they
    // are.
    if (!Platform::Application::isEditor())
        if (auto it = data.find("debugLevel"); it != data.end()) consoleShown = ApplyDebugLevel(TextOf(*it));

    // Called after the level is applied, so the loading check already logs at the new level.
    InitExtraDataFinish({isTiShen, consoleShown});
}

// The names are matched exactly, without trimming or lowering: "Debug" ends in the warning branch
// and changes no level. Only the three verbose names create the debug tools and return true.
bool VornLauncher::ApplyDebugLevel(const std::string& level) {
    using Tovrin::Log::Log;
    using Core = OrvaneEngineCore::Log;
    // In this order: the Tovrin level, the launcher's level, the core level, then the platform
    // log's switch and filter.
    auto levels = [](Log::LogLevel tovrin, Core::LogLevel core) {
        Log::LEVEL = tovrin;
        // The launcher may be absent; the other loggers are set regardless.
        if (Launcher::Inst) Launcher::Inst->LogLevel = core;
        Core::Level = core;
    };
    if (level == "all" || level == "open" || level == "debug") {
        levels(Log::LogLevel::All, Core::LogLevel::All);
        Platform::Log::SetEnabled(true);
        Platform::Log::SetFilter(Platform::LogType::Info);
        // These two SDK switches are only turned on here; the narrower levels below leave them
        // unchanged.
        VornSpace::VornSDK::IsDebug = true;
        VornSpace::Log::enable = true;
        // "open" and "debug" also turn on the resource manager's log; "all" leaves that switch as
        // it was.
        if (level != "all") AssetBundleManager::ResourceManager::SHOW_LOG = true;
        CreateDebugTools();
        return true;
    }
    if (level == "error") {
        levels(Log::LogLevel::Error, Core::LogLevel::Error);
        Platform::Log::SetEnabled(true);
        Platform::Log::SetFilter(Platform::LogType::Error);
    } else if (level == "warning") {
        levels(Log::LogLevel::Warning, Core::LogLevel::Warning);
        Platform::Log::SetEnabled(true);
        Platform::Log::SetFilter(Platform::LogType::Warning);
    } else if (level == "off") {
        levels(Log::LogLevel::Off, Core::LogLevel::Off);
        // Only the switch changes; the filter keeps its last value.
        Platform::Log::SetEnabled(false);
    } else {
        Log::Warning("挂接后台配置了无效的debug级别:" + level);
    }
    return false;
}

void VornLauncher::CreateDebugTools() {
    Platform::Log::Info("添加打印控制台");
    InstantiateOnce(kLogConsole);
    InstantiateOnce(kNodeDebuger);
}

// Both the success and the failure of the extra data end here. The loading screen must already
// exist, otherwise the start-up stops with the logged error.
void VornLauncher::InitExtraDataFinish(const std::vector<bool>&) {
    if (!GameLoading::Ins) {
        Platform::Log::Error("启动失败,没找到启动loading");
        return;
    }
    GameLoading::Ins->StartRoutine(GameLoading::Ins->StartCheck());
}

void VornLauncher::OnNotch(const std::string& answer) {
    try {
        Json notch = ObjectOf(answer);
        // Thrown to reach the handler below, so a bad answer and a JSON error are logged in the
        // same way.
        if (!notch.is_object()) throw std::runtime_error("the answer is no JSON object");
        auto has = notch.find("hasNotchScreen");
        // A missing key or any text other than "true" means no notch and is no error.
        if (has == notch.end() || TextOf(*has) != "true") return;
        auto width = notch.find("notchWight");
        if (width == notch.end()) return;
        if (!Platform::Strings::ParseInteger<int32_t>(TextOf(*width)))
            Platform::Log::Error("无法解析notchWight:" + Redacted(answer));
        // The width itself is not kept here.
    } catch (const std::exception& e) {
        Platform::Log::Error("刘海屏解析异常:" + Redacted(answer) + e.what());
    }
}

// The arguments true and "x" give the map {"true": true, "x": "x"} and the log text "true,x,".
// Arguments with equal texts share one entry, where the later one wins. Without arguments the map
// stays null.
void VornLauncher::SendMsg(const std::string& funcName, const std::vector<Json>& args) {
    Json map;
    if (!args.empty()) {
        // The text is a member reused between calls, so the last call's arguments must go first.
        mMsg.clear();
        map = Json::object();
        for (const auto& arg : args) {
            std::string text = TextOf(arg);
            map[text] = arg;
            mMsg += text + ",";
        }
        Platform::Log::Error("sdk接口未注册：" + funcName + "  args：" + mMsg);
    } else {
        Platform::Log::Error("sdk接口未注册：" + funcName);
    }
    // The null action replaces an earlier one under this name and lets the answer be consumed
    // without an "unregistered" error.
    ExtendFunc(funcName, map, nullptr);
}

void VornLauncher::ExtendFunc(const std::string& methodName, const Json& map, ExtendResponse onAction) {
    // Stored before the call so the answer can find it. There is one action per name: a second
    // call before the first answer replaces the action for both answers, and the entry stays after
    // use.
    mExtendResponses[methodName] = std::move(onAction);
    VornSpace::VornSDK::ExtendFunc(methodName, map);
}

void VornLauncher::AddExtendResponse(const std::string& methodName, ExtendResponse onAction) {
    mExtendResponses[methodName] = std::move(onAction);
}

void VornLauncher::ParseExtendData(bool isSuc, const std::string& jsonData) {
    Json answer = ObjectOf(jsonData);
    if (!answer.is_object()) {
        Platform::Log::Error("sdk扩展方法解析失败，返回信息：" + Redacted(jsonData));
        return;
    }
    auto it = answer.find("methodName");
    // "methodName" wins when both keys are present; "func_name" is the fallback.
    if (it == answer.end()) it = answer.find("func_name");
    if (it == answer.end()) {
        Platform::Log::Error("sdk扩展方法解析失败，找不到methodName，返回信息：" + Redacted(jsonData));
        return;
    }
    std::string name = TextOf(*it);
    auto found = mExtendResponses.find(name);
    if (found == mExtendResponses.end()) {
        Platform::Log::Error("sdk扩展方法【" + name + "】未注册，返回信息：" + Redacted(jsonData));
        return;
    }
    // A copy, since the action may call ExtendFunc with the same name and so overwrite the entry
    // it is running from.
    ExtendResponse action = found->second;
    // The action receives the raw text, not the parsed object, and parses it itself if it needs
    // to.
    if (action) action(isSuc, jsonData);
}

void VornLauncher::SendBiStepMsg(int step) { VornSpace::VornServices::ToolSDK()->GameStepInfo(std::to_string(step), nullptr); }

void VornLauncher::SendShuShuStepMsg(int step) {
    // Only this entry is overwritten; anything else in the shared object would go out with every
    // later event.
    mShuShuStepDic["step"] = std::to_string(step);
    VornSpace::VornServices::ToolSDK()->ShushuData_track("app_step", mShuShuStepDic);
}

void VornLauncher::ExitGame() {
    // The dialog is the fallback for when the SDK's Exit reports false.
    if (!VornSpace::VornSDK::Exit()) VornSpace::VornSDK::ShowExitDialog();
}

void SDKListner::OnResult(int code, const std::string& data) {
    if (mConstNameKv.empty()) {
// Each list expands to one emplace per constant, with the value as key and the constant's name as
// text. emplace keeps the first entry, so a value found in both lists keeps its SDK code name.
#define VORN_LAUNCHER_NAME(name, value) mConstNameKv.emplace(value, #name);
        VORN_SDK_CODES(VORN_LAUNCHER_NAME)
        VORN_TOOL_SDK_CODES(VORN_LAUNCHER_NAME)
#undef VORN_LAUNCHER_NAME
    }
    // Only the log lines use the redacted text; the bridge gets the data unchanged.
    const std::string text = Redacted(data);
    auto name = mConstNameKv.find(code);
    if (name != mConstNameKv.end())
        Tovrin::Log::Log::Info("<color=#5FA1E3>收到sdk消息：【" + std::to_string(code) + "】" + name->second + "," + text + "</color>");
    else
        Tovrin::Log::Log::Info("<color=#5FA1E3>收到sdk消息：【" + std::to_string(code) + "】," + text + "</color>");
    // Without a bridge the result is logged and then dropped.
    if (VornLauncher::Ins) VornLauncher::Ins->OnGetMessage(code, data);
}
