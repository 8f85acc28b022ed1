/*
 * Answers four questions about game servers: the recent ones with the player's roles, the full
 * list, the state of named servers, and the character counts on them. Each query posts a request,
 * checks the answer's shape and reports a result or a failure code. The recent and full lists may
 * need a second request; a shared flow object carries the first answer into the second callback,
 * so overlapping queries do not mix. The members recentBackResult and backResult only mirror the
 * latest state, and character counts are cached for a short time.
 */
#include "Root/account/ServerInfoHandler.h"

#include <algorithm>
#include <set>

#include "Platform/App/Application.h"
#include "Root/account/AccountRequests.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;
using I = VornSDKInnerCode;
using D = ServerListData;

constexpr const char* kRecentFail = "GET_RECENT_SERVER_AND_ROLE_FAIL";
constexpr const char* kListFail = "GET_SERVERLIST_FAIL";
constexpr int64_t kCharNumLifetime = 60000;
constexpr size_t kMaxOtherIds = 4;

using AccountRequests::Post;
using AccountRequests::Report;

std::string Joined(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

const Json& ArrayMember(const Json& data, const char* key) {
    auto it = data.find(key);
    if (it == data.end() || !it->is_array()) throw UnusableAnswer(std::string(key) + " is missing or no array");
    return *it;
}

}  // namespace

ServerInfoHandler::ServerInfoHandler() {
    VornListenerHandler::Instance().SetInterceptor(
        {this, "ServerInfoInterceptor", [this](int code, const std::string& data) { return ServerInfoInterceptor(code, data); }},
        VornServiceCodes::ServerInfo());
}

ServerInfoHandler::~ServerInfoHandler() {
    VornListenerHandler::Instance().RemoveInterceptor({this, "ServerInfoInterceptor", {}});
}

VornListenerHandler::InterceptResult ServerInfoHandler::ServerInfoInterceptor(int code, const std::string& data) {
    return VornServiceRoutes::ServerInfo(code, data);
}

// ---- recent servers

void ServerInfoHandler::GetRecentServerAndRole() {
    if (!VornSDKCache::IsChannelLogin()) return Report(C::Get_Recent_Server_And_Role_Fail, "NEED_LOGIN");
    // Cleared at the start, so after a failure the member does not show an older result.
    recentBackResult = Json::object();
    auto flow = std::make_shared<RecentFlow>();
    // The answer callbacks hold the handler weakly: an answer that arrives after it has gone is
    // dropped, while the error path reports without it.
    auto weak = Weak();
    Json params = {{"vorn_uid", VornSDKCache::vorn_uid},
                   {"channel_id", VornSDKCache::channel_id},
                   {"vorn_token", VornSDKCache::vorn_token}};
    Post(VornSDKUrls::Get_Lately_Login_Url, params, false,
         [weak, flow](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetRecentRoleSuc(flow, answer);
         },
         [](const std::string&) { Report(I::Get_Recent_Roles_Fail, kRecentFail); });
}

void ServerInfoHandler::OnGetRecentRoleSuc(const std::shared_ptr<RecentFlow>& flow, const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(I::Get_Recent_Roles_Fail, kRecentFail);
    std::vector<std::string> ids;
    // Everything is read and checked before the cache or the flow is written, so an unusable
    // answer changes neither.
    try {
        if (!bean.Data.is_object()) throw UnusableAnswer("data is no object");
        std::string first = D::IdText(bean.Data, "first_server_id");
        const Json& recent = ArrayMember(bean.Data, "recent_login_server_list");
        const Json& roles = ArrayMember(bean.Data, "role_info_list");
        for (const auto& id : recent) {
            if (!id.is_string()) throw UnusableAnswer("a recent server id is no string");
            ids.push_back(id.get<std::string>());
        }
        for (const auto& role : roles) {
            if (!role.is_object()) throw UnusableAnswer("a role is no object");
            // Read only as a check, with the id itself dropped: the second step reads it again
            // outside any try block.
            D::IdText(role, "server_id");
        }
        VornSDKCache::first_server_id = first;
        // With no recent servers there is no state to ask for, so the flow ends here with success.
        // The roles are reported as empty too, even when the answer listed some.
        if (ids.empty()) {
            flow->result = {{"server_list", Json::array()}, {"role_info_list", Json::array()},
                            {"recent_login_server_list", Json::array()}};
            recentBackResult = flow->result;
            return Report(C::Get_Recent_Server_And_Role_Suc, D::Dump(flow->result));
        }
        flow->roles = roles;
        flow->recent = recent;
        recentRoleInfoList = roles;
        recentLoginServerList = recent;
    } catch (const UnusableAnswer&) {
        return Report(I::Get_Recent_Roles_Fail, kRecentFail);
    }
    // Only the request is turned round: recent ids 3, 7, 9 are asked for as "9,7,3", while
    // flow->recent keeps the answer's order for the report.
    std::reverse(ids.begin(), ids.end());
    auto weak = Weak();
    Post(VornSDKUrls::Get_Server_Status_Url, {{"server_id", Joined(ids)}, {"version", Platform::Application::version()}},
         false,
         [weak, flow](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetRecentServerInfoSuc(flow, answer);
         },
         [](const std::string&) { Report(I::Get_Recent_Server_Fail, kRecentFail); });
}

void ServerInfoHandler::OnGetRecentServerInfoSuc(const std::shared_ptr<RecentFlow>& flow, const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(I::Get_Recent_Server_Fail, kRecentFail);
    std::set<std::string> listed;
    Json servers;
    try {
        if (!bean.Data.is_object()) throw UnusableAnswer("data is no object");
        servers = ArrayMember(bean.Data, "server_list");
        for (const auto& server : servers) {
            if (!server.is_object()) throw UnusableAnswer("a server is no object");
            listed.insert(D::IdText(server, "server_id"));
        }
    } catch (const UnusableAnswer&) {
        return Report(I::Get_Recent_Server_Fail, kRecentFail);
    }
    // Roles and recent ids are kept only for servers in the status answer, in their old order:
    // with recent 3, 7, 9 and servers 9 and 3, the result has 3, 9 and no role on 7.
    Json roles = Json::array(), recent = Json::array();
    for (const auto& role : flow->roles)
        if (listed.count(D::IdText(role, "server_id"))) roles.push_back(role);
    for (const auto& id : flow->recent)
        if (listed.count(id.get<std::string>())) recent.push_back(id);
    flow->result = {{"server_list", std::move(servers)}, {"role_info_list", std::move(roles)},
                    {"recent_login_server_list", std::move(recent)}};
    recentBackResult = flow->result;
    Report(C::Get_Recent_Server_And_Role_Suc, D::Dump(flow->result));
}

// ---- server list

void ServerInfoHandler::GetServerList(bool getRoleInfo) {
    if (!VornSDKCache::IsChannelLogin()) return Report(C::Get_Server_List_Fail, "NEED_LOGIN");
    auto flow = std::make_shared<ListFlow>();
    flow->getRoleInfo = getRoleInfo;
    auto weak = Weak();
    Post(VornSDKUrls::Get_Server_List_Url, {{"version", Platform::Application::version()}}, true,
         [weak, flow](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetServerListSuc(flow, answer);
         },
         [](const std::string& error) { Report(I::Get_Server_List_Fail, error); });
}

void ServerInfoHandler::OnGetServerListSuc(const std::shared_ptr<ListFlow>& flow, const std::string& answer) {
    // Both copies start empty, so an early failure leaves no servers from an earlier query in
    // backResult.
    flow->result = Json::object();
    backResult = flow->result;
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(I::Get_Server_List_Fail, bean.Msg);
    try {
        Json servers = D::DealServerList(bean.Data);
        server_list = D::Dump(servers);
        flow->result["server_list"] = std::move(servers);
        auto rnd = bean.Data.find("rnd_num");
        if (rnd == bean.Data.end()) throw UnusableAnswer("rnd_num is missing");
        flow->result["rnd_num"] = *rnd;
    } catch (const UnusableAnswer&) {
        // Keeps what was read before the throw: with only rnd_num missing, backResult holds the
        // new servers even though a failure is reported.
        backResult = flow->result;
        return Report(I::Get_Server_List_Fail, kListFail);
    }
    // Without roles the two members are empty objects, not arrays, and no second request goes out.
    if (!flow->getRoleInfo) return FinishServerList(flow, Json::object(), Json::object());
    auto weak = Weak();
    D::DoGetUserInfo([weak, flow](const D::UserInfo& info) {
        auto self = weak.lock();
        if (!self) return;
        // A failure here does not stop the flow: it is reported on its own, then the server list
        // still goes out as a success with what info holds, so one query can give two reports.
        if (info.outcome != D::UserInfo::Outcome::Ok) Report(I::Get_Roles_List_Fail, info.message);
        self->FinishServerList(flow, info.roleInfoList, info.recentLoginServerList);
    });
}

// The last step with or without roles; the reported object then has server_list, rnd_num and these
// two members.
void ServerInfoHandler::FinishServerList(const std::shared_ptr<ListFlow>& flow, Json roles, Json recent) {
    flow->result["role_info_list"] = std::move(roles);
    flow->result["recent_login_server_list"] = std::move(recent);
    backResult = flow->result;
    Report(C::Get_Server_List_Suc, D::Dump(flow->result));
}

// ---- server state

void ServerInfoHandler::GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) {
    std::string ids = serverId;
    for (size_t i = 0; i < otherIds.size(); ++i) {
        ids += "," + otherIds[i];
        // Ends the request at serverId plus four others: "1" with "2" to "7" asks for "1,2,3,4,5".
        if (i + 1 == kMaxOtherIds) {
            EngineLog::Warning("查询服务器数量过多");
            break;
        }
    }
    auto weak = Weak();
    Post(VornSDKUrls::Get_Server_Status_Url, {{"server_id", ids}, {"version", Platform::Application::version()}}, false,
         [weak](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetServerSuc(answer);
         },
         [](const std::string& error) { Report(C::Refresh_Server_Info_Fail, error); });
}

void ServerInfoHandler::OnGetServerSuc(const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(C::Refresh_Server_Info_Fail, kListFail);
    auto list = bean.Data.is_object() ? bean.Data.find("server_list") : bean.Data.end();
    if (!bean.Data.is_object() || list == bean.Data.end() || !list->is_array()) {
        Log::w("Response Msg error, 'server_list' is null.\nresult: " + Log::RedactText(answer));
        return Report(C::Refresh_Server_Info_Fail, kListFail);
    }
    Report(C::Refresh_Server_Info_Suc, D::Dump(bean.Data));
}

// ---- character counts

void ServerInfoHandler::GetServerCharNum(const std::vector<std::string>& serverIds) {
    // Empty ids are dropped first, so lists that differ only in those match the same cache entry.
    std::vector<std::string> ids;
    for (const auto& id : serverIds)
        if (!id.empty()) ids.push_back(id);
    const int64_t now = VornUtils::GetTimestamp();
    // A hit needs the same ids in the same order: "2,1" does not match "1,2". An answer saved
    // 59999 ago is used, one saved 60000 ago is not. The lookup by ids still misses while no
    // answer for them has been stored.
    if (now - _lastSavingTime < kCharNumLifetime && ids == _cachedServerIds) {
        auto it = _serverCharNumCache.find(ids);
        if (it != _serverCharNumCache.end() && !it->second.empty()) return Report(C::Get_CharNum_Of_Server_Suc, it->second);
    }
    // Emptied before the request, so a failure leaves no counts behind and the next call asks
    // again.
    _serverCharNumCache.clear();
    _cachedServerIds = ids;
    auto weak = Weak();
    // The callback keeps its own ids, so the answer is stored under the list it was asked for,
    // even when a later call has changed _cachedServerIds.
    Post(VornSDKUrls::Get_Char_Num_Of_Server_Url, {{"game_server_ids", Joined(ids)}}, true,
         [weak, ids](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetServerCharNumSuc(ids, answer);
         },
         [](const std::string& error) { Report(C::Get_CharNum_Of_Server_Fail, error); });
}

void ServerInfoHandler::OnGetServerCharNumSuc(const std::vector<std::string>& ids, const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess() || !bean.Data.is_object()) return Report(C::Get_CharNum_Of_Server_Fail, kListFail);
    Json counts = Json::object();
    for (auto it = bean.Data.begin(); it != bean.Data.end(); ++it) {
        // Each value is read again as JSON: numbers and objects stay, any other text is null.
        Json value = D::ParseOutside(VornUtils::ValueText(it.value()));
        // The key stays even when its value turns to null, so a server in the answer does not
        // vanish from the report.
        counts[it.key()] = value.is_number() || value.is_object() ? value : Json();
    }
    std::string text = D::Dump(counts);
    // Clearing first keeps the cache at one entry, that of the latest answer to arrive.
    _serverCharNumCache.clear();
    _serverCharNumCache[ids] = text;
    // The lifetime runs from the moment the answer is stored, not from the request.
    _lastSavingTime = VornUtils::GetTimestamp();
    Report(C::Get_CharNum_Of_Server_Suc, text);
}

}  // namespace VornSpace
