/*
 * Fetches the server list for a logged-in player and gathers it in backResult, with the player's
 * roles when asked. GetServerList posts the request, OnServerListSuc empties and refills
 * backResult from the answer, and GetUserInfo adds the role entries through a second request. The
 * callbacks hold weak pointers, so the object must be owned by a shared_ptr, and an answer that
 * arrives after its end is dropped.
 */
#include "Root/account/DataSDK.h"

#include "Platform/App/Application.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"

namespace VornSpace {

using Json = Platform::Json;
using D = ServerListData;

// The flag is stored before the login check and read only when an answer arrives, so a later call
// also decides for an answer still on its way. Without a channel login nothing is sent or logged.
void DataSDK::GetServerList(bool getRoleInfo) {
    needGetRoleInfo = getRoleInfo;
    if (!VornSDKCache::IsChannelLogin()) return;
    auto network = VornSingleUI<VornNetwork>::Instance();
    if (!network) return OnServerListFail("no network client");
    std::weak_ptr<DataSDK> weak = weak_from_this();
    network->DoPost(
        VornSDKUrls::Get_Server_List_Url, {{"version", Platform::Application::version()}},
        [weak](const std::string& answer) {
            if (auto self = weak.lock()) self->OnServerListSuc(answer);
        },
        [weak](const std::string& error) {
            if (auto self = weak.lock()) self->OnServerListFail(error);
        },
        true, true);
}

void DataSDK::OnServerListSuc(const std::string& answer) {
    // A refused answer leaves backResult empty, while server_list keeps the text of the last list.
    backResult = Json::object();
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return;
    try {
        Json servers = D::DealServerList(bean.Data);
        // The text has to be taken before the move on the next line empties servers.
        server_list = D::Dump(servers);
        backResult["server_list"] = std::move(servers);
        auto rnd = bean.Data.find("rnd_num");
        // Without rnd_num the list stays stored in both places, but the role entries are not
        // added.
        if (rnd == bean.Data.end()) throw UnusableAnswer("rnd_num is missing");
        backResult["rnd_num"] = *rnd;
    } catch (const UnusableAnswer& e) {
        Log::w(std::string("OnServerListSuc: the server list cannot be handled: ") + e.what());
        return;
    }
    if (needGetRoleInfo) return GetUserInfo();
    // Empty objects stand in for the roles, so the same four keys exist with and without the roles
    // request.
    backResult["role_info_list"] = Json::object();
    backResult["recent_login_server_list"] = Json::object();
}

void DataSDK::OnServerListFail(const std::string& error) { Log::e("OnServerListFail" + Log::RedactText(error)); }

void DataSDK::GetUserInfo() {
    std::weak_ptr<DataSDK> weak = weak_from_this();
    D::DoGetUserInfo([weak](const D::UserInfo& info) {
        auto self = weak.lock();
        if (!self) return;
        switch (info.outcome) {
            case D::UserInfo::Outcome::Failed: Log::e("OnGetUserInfoFail data = " + Log::RedactText(info.message)); break;
            case D::UserInfo::Outcome::Ok: Log::w("OnGetUserInfoSuc data = " + Log::RedactText(info.answer)); break;
            case D::UserInfo::Outcome::Refused:
                Log::w("OnGetUserInfoSuc data = " + Log::RedactText(info.answer));
                Log::w("获取角色信息失败 message:" + Log::RedactText(info.message));
                break;
            case D::UserInfo::Outcome::Unusable:
                Log::w("OnGetUserInfoSuc data = " + Log::RedactText(info.answer));
                Log::e("获取角色信息失败 message:" + info.message);
                break;
        }
        // Runs after every outcome, so both role entries are set even when the request failed.
        self->backResult["role_info_list"] = info.roleInfoList;
        self->backResult["recent_login_server_list"] = info.recentLoginServerList;
    });
}

}  // namespace VornSpace
