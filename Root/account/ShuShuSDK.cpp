/*
 * Feeds the platform's analytics client from two sides. Calls with properties have them merged
 * with common values, stripped of empty ones where events are sent, and handed to the client; SDK
 * result codes arrive at Intercept, are looked up in the step map and leave through the tool
 * service. SetShushuConfig chooses the app id and URL, and StartClient gives them to the carrier
 * object and the client. The singleton and its two flags are static, and the sending methods do
 * not consult mInited themselves.
 */
#include "Root/account/ShuShuSDK.h"

#include "Platform/App/Application.h"
#include "Platform/Native/Analytics.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;
using I = VornSDKInnerCode;

// Text of spaces alone counts as blank, so a parameter holding just whitespace is treated as not
// configured.
bool Blank(const std::string& text) { return Platform::Strings::Trim(text).empty(); }

// Gives "" both without an SDK instance and for an absent parameter, so one Blank test covers the
// two cases.
std::string ChannelParam(const std::string& key) {
    if (!VornSDKImpl::HasInstance()) return "";
    return VornSDKImpl::GetInstance().GetVornSDKParam(key).value_or("");
}

// Every key of the map passes the name pattern; the first that fails, when asked, is logged.
bool KeysValid(const Json& properties, bool logBadKey) {
    // Null or another kind passes, because the callers replace it with an empty object before
    // sending.
    if (!properties.is_object()) return true;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (ShuShuSDK::IsValidName(it.key())) continue;
        if (logBadKey) Log::e(it.key() + " 无效");
        return false;
    }
    return true;
}

// The carrier object, made on first use; none (with its error line) when the SDK canvas cannot
// be made, e.g. without the configuration asset.
Platform::Ref<VornShushu> Carrier() {
    try {
        return VornShushu::Instance();
    } catch (const std::exception& e) {
        Log::e(std::string("VornShushu: ") + e.what());
        return {};
    }
}

// Returns a copy, which lets callers add "cps" without touching the map they were given.
Json ObjectOrEmpty(const Json& properties) { return properties.is_object() ? properties : Json::object(); }

}  // namespace

const std::map<int, std::string>& ShuShuConstConfiguration::TrackingEventMap() {
    // Built once, on the first call. Public and inner codes share one int key space, so a new
    // entry needs a code not yet listed: for equal keys the map keeps the first.
    static const std::map<int, std::string> map = {
        {C::Init_Suc, "-20201"},
        {C::Init_Fail, "-20202"},
        {C::Get_Init_Extra_Data_Suc, "-20211"},
        {C::Get_Init_Extra_Data_Fail, "-20212"},
        {C::Get_Game_Res_Download_List_Fail, "-30001"},
        {C::Get_Game_Res_Info_Suc, "-30101"},
        {C::Get_Game_Res_Info_Fail, "-30102"},
        {C::Game_Res_Download_Suc, "-30201"},
        {C::Game_Res_Download_Fail, "-30202"},
        {C::Game_Res_Unzip_Start, "-30300"},
        {C::Game_Res_Unzip_Suc, "-30301"},
        {C::Game_Res_Unzip_Fail, "-30302"},
        {C::Get_Hot_Update_Download_List_Fail, "-40001"},
        {C::Get_Hot_Update_Info_Suc, "-40101"},
        {C::Get_Hot_Update_Info_Fail, "-40102"},
        {C::Force_Update_Find, "-40103"},
        {C::Force_Update_End, "-40105"},
        {C::Hot_Update_Ing, "-40300"},
        {C::Hot_Update_Suc, "-40301"},
        {C::Hot_Update_Fail, "-40302"},
        {C::Login_Suc, "-50101"},
        {C::Login_Fail, "-50102"},
        {I::Login_Three_SDK_Fail, "-51001"},
        {I::Login_Three_Fail, "-51002"},
        {I::Login_Three_Server_Check_Fail, "-51003"},
        {I::Login_Block_With_FCM, "-51006"},
        {I::Real_Name_Start, "-51004"},
        {I::Real_Name_Suc, "-51005"},
        {C::Get_Game_Notices_Suc, "-50201"},
        {C::Get_Game_Notices_Fail, "-50202"},
        {C::Get_Recent_Server_And_Role_Suc, "-50401"},
        {C::Get_Recent_Server_And_Role_Fail, "-50402"},
        {I::Get_Recent_Roles_Fail, "-54001"},
        {I::Get_Recent_Server_Fail, "-54002"},
        {C::Get_Server_List_Suc, "-60101"},
        {C::Get_Server_List_Fail, "-60102"},
        {I::Get_Server_List_Fail, "-61001"},
        {I::Get_Roles_List_Fail, "-61002"},
        {C::Refresh_Server_Info_Suc, "-60111"},
        {C::Refresh_Server_Info_Fail, "-60112"},
        {C::Login_Game_Server_Suc, "-60201"},
        {C::Login_Game_Server_Fail, "-60202"},
        {C::Get_App_Info_Suc, "-60501"},
        {C::Get_App_Info_Fail, "-60502"},
        {C::Get_Product_List_Suc, "-60601"},
        {C::Get_Product_List_Fail, "-60602"},
        {I::Get_Product_List_Local_Fail, "-60603"},
        {C::Get_Download_Info_List_Fail, "-70001"},
        {C::Get_Download_Info_Suc, "-70101"},
        {C::Get_Download_Info_Fail, "-70102"},
        {C::Download_Suc, "-70201"},
        {C::Download_Fail, "-70202"},
    };
    return map;
}

std::string ShuShuConstConfiguration::GetTrackingStep(int code) {
    const auto& map = TrackingEventMap();
    auto it = map.find(code);
    // The empty text is the signal for "no step", which Intercept tests before it reports.
    return it == map.end() ? std::string() : it->second;
}

void VornShushu::SetParams(const std::string& appId, const std::string& serverUrl, bool enableLog) {
    auto config = gameObject()->GetComponent<Platform::AnalyticsConfig>();
    if (!config) {
        Log::e("VornShushu: 缺少 AnalyticsConfig");
        return;
    }
    // A new entry in the first place: the template's entry is shared with every copy.
    auto project = std::make_shared<Platform::AnalyticsProject>();
    project->appId = appId;
    project->serverUrl = serverUrl;
    // Only the first entry is set; further projects of the component stay as they are.
    if (config->projects.empty()) config->projects.push_back(project);
    else config->projects[0] = project;
    config->enableLog = enableLog;
}

ShuShuSDK::ShuShuSDK() {
    // The handler receives a raw pointer to this object, so the registration has to be removed
    // before the object is destroyed, as ResetForTests does.
    VornListenerHandler::Instance().SetInterceptor({this, "Intercept", &ShuShuSDK::Intercept}, {});
}

std::shared_ptr<ShuShuSDK> ShuShuSDK::GetInstance() {
    if (instance) return instance;
    // The instance is set before the carrier is made, so a nested call during that step would find
    // it instead of building a second one. If the carrier cannot be made, the instance is returned
    // all the same.
    instance.reset(new ShuShuSDK());
    if (auto carrier = Carrier()) carrier->Init();
    return instance;
}

void ShuShuSDK::ResetForTests() {
    // Removal comes before the reset, while the pointer that identifies the registration is still
    // valid. The two flags are static and would otherwise outlive the instance.
    if (instance) VornListenerHandler::Instance().RemoveInterceptor({instance.get(), "Intercept", nullptr});
    instance.reset();
    mInited = false;
    startDownloadHotCalled = false;
}

// Reports the progress code once per update round, since it can arrive many times. The codes
// Get_Hot_Update_Info_Suc, Hot_Update_Ing, Hot_Update_Ing, Hot_Update_Suc give the steps "-40101",
// "-40300", none and "-40301"; the next Get_Hot_Update_Info_Suc arms the progress step again.
VornListenerHandler::InterceptResult ShuShuSDK::Intercept(int code, const std::string& data) {
    std::string step;
    if (code == C::Hot_Update_Ing) {
        if (!startDownloadHotCalled) {
            step = ShuShuConstConfiguration::GetTrackingStep(code);
            // Set before the step is sent, so a failed report is not tried again at the next
            // progress code.
            startDownloadHotCalled = true;
        }
    } else if (code == C::Get_Hot_Update_Info_Suc) {
        startDownloadHotCalled = false;
        step = ShuShuConstConfiguration::GetTrackingStep(code);
    } else {
        step = ShuShuConstConfiguration::GetTrackingStep(code);
    }
    if (!Blank(step)) {
        // A tracking error ends here as log lines; if it escaped, the result itself would not be
        // passed on.
        try {
            VornServices::ToolSDK()->GameStepInfo(step, nullptr);
        } catch (const std::exception& e) {
            Log::e("VornSDK内部打点报错，code=" + std::to_string(code) + " step=" + step);
            Log::e(std::string(e.what()));
        }
    }
    return {false, code, data};
}

void ShuShuSDK::SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) {
    // The two channel values count only as a pair. With an app id but a blank URL, both are
    // ignored and both arguments are used, so an id is not combined with a URL from the other
    // source.
    std::string channelAppId = ChannelParam("Shushu_AppId"), channelUrl = ChannelParam("Shushu_ServerUrl");
    if (!Blank(channelAppId) && !Blank(channelUrl)) {
        StartClient(channelAppId, channelUrl, enableLog, events);
        return;
    }
    // The test channel skips these warnings but takes the same fallback to the arguments.
    if (!VornSDKImpl::IsTestChannel()) {
        Log::w("数数SDK的 appId 或 serverUrl 未在后台进行配置！请检查后台配置！");
        Log::w("从VornSDK的0.1.12版本开始，数数SDK相关初始化参数已支持在挂接后台进行配置，并在打包工具打包时写入到包体中，"
               "优先级高于代码设置的参数，请优先使用挂接后台配置的方案。");
        Log::w("本次将会尝试使用代码中传入的参数进行数据上报！");
    }
    if (!Blank(appId) && !Blank(serverUrl)) {
        StartClient(appId, serverUrl, enableLog, events);
        return;
    }
    // Nothing was started on this path, so mInited keeps its earlier value.
    Log::e("代码中传入的数数SDK的 appId 或 serverUrl 无效！");
    VornTips::ShowTips("ShushuSDK  appId or serverUrl invalide!");
}

void ShuShuSDK::StartClient(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) {
    // A missing carrier does not stop the start: the client receives the same id and URL directly
    // below.
    if (auto carrier = Carrier()) carrier->SetParams(appId, serverUrl, enableLog);
    Platform::Analytics::EnableLog(enableLog);
    Platform::Analytics::Start(appId, serverUrl);
    Platform::Analytics::EnableAutoTrack(events);
    // Set last, so an exception in a step above does not mark the client as started.
    mInited = true;
}

// Built anew for each call because "client_time" must be current. It is sent as text, and
// "platformId" and "channel_id" carry the same value.
Json ShuShuSDK::GetCommonParam() {
    return Json{{"phone_device", VornUtils::GetDeviceId()},
                {"client_time", std::to_string(VornUtils::GetTimestamp())},
                {"game_name", Platform::Application::productName()},
                {"platformId", VornSDKCache::channel_id},
                {"channel_id", VornSDKCache::channel_id},
                {"versionName", Platform::Application::version()},
                {"osType", "Android"}};
}

Json ShuShuSDK::AddCommonParams(const Json& properties) {
    if (!properties.is_object()) return GetCommonParam();
    Json merged = properties;
    Json common = GetCommonParam();
    // A key counts as present even when its value is null. If the caller passes {"osType":null},
    // the common "Android" is not filled in, and deleteEmpty later drops the key from an event.
    for (auto it = common.begin(); it != common.end(); ++it)
        if (!merged.contains(it.key())) merged[it.key()] = it.value();
    return merged;
}

Json ShuShuSDK::deleteEmpty(const Json& properties) {
    Json kept = Json::object();
    if (!properties.is_object()) return kept;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // Only null and "" are dropped; 0, false and empty arrays or objects are real values and
        // stay.
        if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
        kept[it.key()] = it.value();
    }
    return kept;
}

// The ranges are spelled out, so the locale has no influence and bytes outside ASCII fail. "lv_10"
// passes; "_lv", "10lv" and a name of 51 letters do not.
bool ShuShuSDK::IsValidName(const std::string& name) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || name.size() > 50 || !letter(name[0])) return false;
    for (size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

void ShuShuSDK::StepTrack(const std::string& step, const Json& properties) {
    // Tested before the duplicate key, so a blank step is just logged, even when the map holds
    // "step".
    if (Blank(step)) {
        Log::e(" step 无效");
        return;
    }
    if (properties.is_object() && properties.contains("step"))
        throw ArgumentException("An item with the same key has already been added. Key: step");
    // The step and "cps" are written after the merge, so "cps" replaces a value the caller gave.
    // Unlike in Track, the property keys are not checked against the name pattern.
    Json merged = AddCommonParams(properties);
    merged["step"] = step;
    if (!VornSDKCache::cps.empty()) merged["cps"] = VornSDKCache::cps;
    Platform::Analytics::Track("app_step", deleteEmpty(merged));
}

void ShuShuSDK::Track(const std::string& eventName, const Json& properties) {
    // The name is tested first: when it fails, the keys are not examined and no key is logged by
    // name.
    if (!IsValidName(eventName) || !KeysValid(properties, true)) {
        Log::e("事件名称 或 属性值的key 无效");
        return;
    }
    Json own = ObjectOrEmpty(properties);
    if (!VornSDKCache::cps.empty()) own["cps"] = VornSDKCache::cps;
    // Empty values are removed after the merge, so blank common values, such as a channel id not
    // yet known, are left out as well.
    Platform::Analytics::Track(eventName, deleteEmpty(AddCommonParams(own)));
}

void ShuShuSDK::UserSet(const Json& properties) {
    if (!KeysValid(properties, false)) {
        Log::e("属性值的key 无效");
        return;
    }
    Json own = ObjectOrEmpty(properties);
    if (!VornSDKCache::cps.empty()) own["cps"] = VornSDKCache::cps;
    // User properties go out without the common ones and without deleteEmpty, so null and "" reach
    // the client as given.
    Platform::Analytics::UserSet(own);
}

void ShuShuSDK::ShushuData_SuperProperties(const Json& properties) {
    if (!KeysValid(properties, false)) {
        Log::e("属性值的key 无效");
        return;
    }
    // Neither "cps" nor the common properties are added here; events bring their own. Null
    // properties become an empty object.
    Platform::Analytics::SetSuperProperties(ObjectOrEmpty(properties));
}

void ShuShuSDK::SetAccountID(const std::string& id) { Platform::Analytics::Login(id); }

std::string ShuShuSDK::GetAccountID() { return Platform::Analytics::DeviceId(); }

void ShuShuSDK::Flush() { Platform::Analytics::Flush(); }

void ShuShuSDK::Test() {
    // Goes straight to the client, past the name check and the common properties, and the flush
    // follows at once.
    Platform::Analytics::Track("test_event", Json::object());
    Platform::Analytics::Flush();
}

}  // namespace VornSpace
