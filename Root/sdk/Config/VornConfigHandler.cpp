/*
 * Collects app and user facts, forwards language and channel id requests, and runs account
 * deletion for the SDK's configuration service. Results go out as a code and a text through
 * VornListenerHandler, where this class is also registered as an interceptor that decides which
 * codes are delivered. Identity and login state are read from VornSDKCache, which a successful
 * deletion clears.
 */
#include "Root/sdk/Config/VornConfigHandler.h"

#include <exception>
#include <string>

#include "Platform/App/Application.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using C = VornSDKCode;
using Json = Platform::Json;

void Report(int code, const std::string& data) { VornListenerHandler::Instance().OnResult(code, data, false); }

// The detailed reason goes only to the log, redacted; listeners get the fixed text.
void DeleteFailed(const std::string& why) {
    Log::w("delete account fail: " + Log::RedactText(why));
    Report(C::Delete_Account_Fail, "DELETE_ACCOUNT_FAIL");
}

}  // namespace

VornConfigHandler::VornConfigHandler() {
    VornListenerHandler::Instance().SetInterceptor({this, "Intercept", &VornConfigHandler::Intercept}, {});
}

// Removal passes the same owner and name as the registration; the function slot is null here.
VornConfigHandler::~VornConfigHandler() { VornListenerHandler::Instance().RemoveInterceptor({this, "Intercept", nullptr}); }

// Code and data pass through unchanged; only the deliver flag depends on the code.
VornListenerHandler::InterceptResult VornConfigHandler::Intercept(int code, const std::string& data) {
    bool deliver = code == C::Get_App_Info_Suc || code == C::Get_App_Info_Fail || code == C::Delete_Account_Suc ||
                   code == C::Delete_Account_Fail;
    return {deliver, code, data};
}

Json VornConfigHandler::GetUserInfo() {
    return Json{{"vorn_uid", VornSDKCache::vorn_uid}, {"channel_uid", VornSDKCache::channel_uid}};
}

Json VornConfigHandler::AppInfo() {
    using Platform::Application;
    auto tools = VornServices::ToolSDK();
    Json info = Json::object();
    info["device_id"] = VornUtils::GetDeviceId();
    info["device_name"] = Application::deviceModel();
    info["device_type"] = Platform::DeviceTypeName(Application::deviceType());
    info["device_model"] = Application::deviceModel();
    info["package_name"] = Application::identifier();
    info["app_name"] = Application::productName();
    info["app_version"] = Application::version();
    // The setting falls back to empty text when no patch version has been stored.
    info["app_hot_update_version"] = Platform::Settings::GetString(LOCAL_HOT_VERSION_KEY, "");
    info["channel_id"] = VornSDKCache::channel_id;
    info["carrier_type"] = tools->GetCarrierType();
    info["network_type"] = tools->GetNetworkType();
    // The version code is turned into text, so this entry is a JSON string, not a number.
    info["app_versionCode"] = std::to_string(tools->GetVersionCode());
    return info;
}

void VornConfigHandler::GetAppInfo() {
    std::string text;
    try {
        // The replace handler swaps invalid UTF-8, for instance in a device name, for the
        // replacement character; the default handler would throw and turn the whole call into a
        // failure.
        text = AppInfo().dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception& e) {
        Log::e(std::string("GetAppInfo error:") + e.what());
        Report(C::Get_App_Info_Fail, e.what());
        return;
    }
    // Reported outside the try block, so an exception thrown while reporting success is not turned
    // into a second, failing report.
    Report(C::Get_App_Info_Suc, text);
}

void VornConfigHandler::SetLanguage(const std::optional<std::string>& language) {
    // Without a localization manager the request is dropped silently.
    if (auto localization = VornLocalizationManager::GetInstance()) localization->SetLanguage(language);
}

std::string VornConfigHandler::GetLanguage() { return VornLocalizationManager::GetLanguage(); }

std::optional<std::string> VornConfigHandler::GetChannelId(const std::shared_ptr<IChannel>& channelSDK) {
    // A null channel gives nullopt, so callers need no check of their own before asking.
    return channelSDK ? channelSDK->GetChannelId() : std::nullopt;
}

std::optional<std::string> VornConfigHandler::GetSubChannelId(const std::shared_ptr<IChannel>& channelSDK) {
    return channelSDK ? channelSDK->GetSubChannelId() : std::nullopt;
}

void VornConfigHandler::DeleteAccount() {
    if (!VornSDKCache::IsChannelLogin()) {
        Report(C::Delete_Account_Fail, "NEED_LOGIN");
        return;
    }
    auto net = VornNetwork::Instance();
    if (!net) {
        DeleteFailed("no HTTP client");
        return;
    }
    Json params = Json::object();
    // The callbacks capture nothing, so an answer that arrives late does not depend on this
    // handler still existing.
    net->DoPost(
        VornSDKUrls::Delete_Account_Url, params,
        [](const std::string& result) {
            VornNetworkBean bean = VornNetworkBean::Parse(result);
            if (!bean.IsSuccess()) {
                DeleteFailed(bean.GetMsg());
                return;
            }
            // Success is reported before the cache is cleared; swapping the two would take the
            // player's ids away before the report goes out.
            Report(C::Delete_Account_Suc, "DELETE_ACCOUNT_SUC");
            VornSDKCache::ClearUserInfoCache();
        },
        [](const std::string& error) { DeleteFailed(error); }, true, true);
}

}  // namespace VornSpace
