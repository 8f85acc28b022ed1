/*
 * Carries a player from the account login into a game server and passes notices and role reports
 * to the back end. LoginServer stores the chosen server in VornSDKCache and posts the login;
 * OnLoginServerSuc has DealLoginUrl fold the login parameters into the address, hands the result
 * to the game and then sends the login report. The role report reads the same cached server id, so
 * it describes the server chosen last. Login and notice results reach the game through Report,
 * while the two reports only leave log lines on failure.
 */
#include "Root/account/GameServiceHandler.h"

#include "Platform/App/Application.h"
#include "Platform/Net/Url.h"
#include "Root/account/AccountRequests.h"
#include "Root/account/ServerListData.h"
#include "Root/account/ToolSDK.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;
using AccountRequests::Post;
using AccountRequests::Report;
using D = ServerListData;

// Gate for ReportRoleInfo: a report type outside these four is dropped without a request or a log
// line.
bool Reported(int type) {
    return type == VornRoleInfo::CREATE_ROLE || type == VornRoleInfo::ENTER_GAME || type == VornRoleInfo::LEVEL_UP ||
           type == VornRoleInfo::REFRESH_INFO;
}

// The device object of "bi_params", members in the back end's order.
Json DeviceFacts() {
    // Reads the cache at call time, so LoginServer has to store the new server_id first; otherwise
    // the facts would name the previous server.
    auto tools = ToolSDK::GetInstance();
    Json bi = Json::object();
    bi["channel_id"] = VornSDKCache::channel_id;
    bi["phone_device"] = VornUtils::GetDeviceId();
    bi["phone_name"] = Platform::Application::deviceModel();
    bi["phone_memory"] = std::to_string(Platform::Application::systemMemorySize());
    bi["phone_os_vsn"] = tools->GetOSVersion();
    bi["phone_os"] = "Android";
    bi["phone_operator"] = tools->GetCarrierType();
    bi["phone_network"] = tools->GetNetworkType();
    bi["platform_user_id"] = VornSDKCache::vorn_uid;
    bi["server_id"] = VornSDKCache::server_id;
    bi["channel_uid"] = VornSDKCache::channel_uid;
    return bi;
}

// A parameter's text; objects and arrays as JSON, with bytes that are no UTF-8 replaced.
std::string ParameterText(const Json& value) {
    // A nested value such as {"a":1} becomes that same JSON text and is escaped later as one query
    // value.
    return value.is_structured() ? D::Dump(value) : VornUtils::ValueText(value);
}

}  // namespace

// The registered function captures a plain this pointer, so the registration must not outlive the
// object; the destructor withdraws it under the same owner and name.
GameServiceHandler::GameServiceHandler(std::shared_ptr<IChannel> channel) : _channel(std::move(channel)) {
    VornListenerHandler::Instance().SetInterceptor(
        {this, "GameServiceInterceptor", [this](int code, const std::string& data) { return GameServiceInterceptor(code, data); }},
        VornServiceCodes::GameService());
}

GameServiceHandler::~GameServiceHandler() {
    VornListenerHandler::Instance().RemoveInterceptor({this, "GameServiceInterceptor", {}});
}

VornListenerHandler::InterceptResult GameServiceHandler::GameServiceInterceptor(int code, const std::string& data) {
    return {true, code, data};
}

Json GameServiceHandler::ExtensionOf(const std::shared_ptr<IChannel>& channel) {
    // A missing channel and an extension that is no object both end as an empty object, so callers
    // can iterate over the result without a check.
    Json extension = channel ? channel->GetSDKExtension() : Json();
    return extension.is_object() ? extension : Json::object();
}

// ---- game-server login

void GameServiceHandler::LoginServer(const std::string& serverId) {
    // The game gets a failure code here rather than silence, and the cached server id stays as it
    // was.
    if (!VornSDKCache::IsChannelLogin()) {
        Log::w("登录服务器失败，未进行渠道登录");
        return Report(C::Login_Game_Server_Fail, "NEED_LOGIN");
    }
    // Stored before the request because DeviceFacts, ReportLogin and ReportRoleInfo all read it
    // from the cache. It stays set when the login fails.
    VornSDKCache::server_id = serverId;
    Json params = Json::object();
    params["server_id"] = serverId;
    params["vorn_uid"] = VornSDKCache::vorn_uid;
    params["crc"] = VornSDKCache::crc;
    params["fangchenmi_flag"] = std::to_string(VornSDKCache::fangchenmi_flag);
    // The extension and the device facts travel as JSON text inside single form fields, not as
    // nested form data.
    params["sdk_extension"] = D::Dump(VornUtils::GetDataLoginServer(ExtensionOf(_channel)));
    params["bi_params"] = D::Dump(DeviceFacts());
    // Only the success path needs the object. The failure path captures nothing and reports to the
    // game even when the handler is gone.
    auto weak = Weak();
    Post(VornSDKUrls::Login_Game_Server_Url, params, true,
         [weak](const std::string& answer) {
             if (auto self = weak.lock()) self->OnLoginServerSuc(answer);
         },
         [](const std::string& error) {
             Log::w("OnServerListFail" + error);
             Report(C::Login_Game_Server_Fail, error);
         });
}

void GameServiceHandler::OnLoginServerSuc(const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(C::Login_Game_Server_Fail, bean.Msg);
    try {
        if (!bean.Data.is_object()) throw UnusableAnswer("data is no object");
        Json data = bean.Data;
        // Runs before the success report, so an address that cannot be built gives the game 1402
        // with LOGIN_FAIL and not 1401 first.
        DealLoginUrl(data);
        Report(C::Login_Game_Server_Suc, D::Dump(data));
    } catch (const UnusableAnswer& e) {
        Log::w(std::string("登录服务器返回数据处理失败：") + e.what());
        Report(C::Login_Game_Server_Fail, "LOGIN_FAIL");
    } catch (const std::exception&) {
        // Other faults name what they met; the values stay out of the line.
        Log::w("登录服务器返回数据处理失败");
        Report(C::Login_Game_Server_Fail, "LOGIN_FAIL");
    }
    // Reached after any answer with status 1, also when its data could not be used; a refused
    // login has already returned above.
    ReportLogin();
}

void GameServiceHandler::ReportLogin() {
    Json params = {{"channel_id", VornSDKCache::channel_id},
                   {"server_id", VornSDKCache::server_id},
                   {"vorn_uid", VornSDKCache::vorn_uid}};
    // The callbacks only log, so the outcome of this report does not change the login result the
    // game received.
    Post(VornSDKUrls::Report_User_Login_Url, params, false,
         [](const std::string& answer) { Log::i("cur server login report suc:" + VornNetworkBean::Parse(answer).Msg); },
         [](const std::string& error) { Log::i("cur server login report fail:" + error); });
}

Json& GameServiceHandler::DealLoginUrl(Json& data) {
    // Checked here as well, so the channel is not asked for its extension when there are no
    // parameters to extend.
    if (!data.is_object() || !data.contains("game_login_params")) return data;
    return DealLoginUrl(data, VornUtils::GetDataToGameServer(ExtensionOf(_channel)));
}

// Works on copies of the parameters and the address and writes to data only at the end, so a throw
// leaves data unchanged. With the parameter b = "2", the address "play" becomes "play?b=2" and
// "play?a=1" becomes "play?a=1&b=2".
Json& GameServiceHandler::DealLoginUrl(Json& data, const Json& gameServerEntries) {
    if (!data.is_object() || !data.contains("game_login_params")) return data;
    Json params = data["game_login_params"];
    if (!params.is_object()) throw UnusableAnswer("game_login_params is no object");
    auto address = data.find("game_login_url");
    if (address == data.end() || !address->is_string()) throw UnusableAnswer("game_login_url is missing or no text");
    std::string url = address->get<std::string>();
    for (auto it = gameServerEntries.begin(); it != gameServerEntries.end(); ++it) {
        // The back end's own parameter wins over a channel entry of the same name. Only the key is
        // logged, since the value must stay out of the log.
        if (params.contains(it.key())) {
            Log::w("尝试将" + it.key() + "拼接到game_login_url中，但该key已存在！");
            continue;
        }
        params[it.key()] = it.value();
    }
    // With no pairs the address stays as it came, without a trailing question mark; the parameters
    // member is still removed below.
    if (!params.empty()) {
        // An address that already holds a query gets its pairs after a separator.
        if (url.find('?') == std::string::npos) url += "?";
        else if (url.back() != '?' && url.back() != '&') url += "&";
        std::string pairs;
        for (auto it = params.begin(); it != params.end(); ++it)
            pairs += (pairs.empty() ? "" : "&") + Platform::Url::Escape(it.key()) + "=" +
                     Platform::Url::Escape(ParameterText(it.value()));
        // Names and values were escaped one by one, so a "&" or "=" inside a value cannot split a
        // pair.
        url += pairs;
    }
    data["game_login_url"] = url;
    // The pairs now live in the address, and the game receives only the finished form.
    data.erase("game_login_params");
    return data;
}

// ---- notices

void GameServiceHandler::GetGameNotices(const std::string& langCode) {
    // Needs neither a login nor this object: the callbacks capture nothing, so the game gets its
    // result even after the handler has ended.
    Post(VornSDKUrls::Get_Maintenance_Notice_Url, {{"lang_code", langCode}}, false,
         [](const std::string& answer) {
             auto bean = VornNetworkBean::Parse(answer);
             if (!bean.IsSuccess()) return Report(C::Get_Game_Notices_Fail, bean.Msg);
             Report(C::Get_Game_Notices_Suc, D::Dump(bean.Data));
         },
         [](const std::string& error) { Report(C::Get_Game_Notices_Fail, error); });
}

// ---- role reports

void GameServiceHandler::ReportRoleInfo(const VornRoleInfo& roleInfo) {
    if (!Reported(roleInfo.ReportType)) return;
    // With an empty first_server_id and a server_id of "12", the report names "12" as the first
    // server; a stored first id takes precedence.
    const std::string first = VornSDKCache::first_server_id.empty() ? VornSDKCache::server_id : VornSDKCache::first_server_id;
    Json params = Json::object();
    params["channel_id"] = TextOr(VornSDK::GetChannelId());
    params["vorn_uid"] = VornSDKCache::vorn_uid;
    params["first_server_id"] = first;
    params["role_id"] = TextOr(roleInfo.RoleId);
    params["role_name"] = TextOr(roleInfo.RoleName);
    params["role_level"] = TextOr(roleInfo.RoleLevel);
    params["game_server_id"] = VornSDKCache::GetGameServerId(TextOr(roleInfo.ServerId));
    params["server_id"] = VornSDKCache::server_id;
    params["server_name"] = TextOr(roleInfo.ServerName);
    params["time"] = std::to_string(VornUtils::GetTimestamp());
    params["extra"] = TextOr(roleInfo.Extra);
    Post(VornSDKUrls::Report_Role_Info_Url, params, false, [](const std::string&) {},
         [](const std::string& error) { Log::e("Report role info failed: " + error); });
}

}  // namespace VornSpace
