#pragma once
// The game's questions about game servers, each answered by the SDK back end: the server list
// (optionally with the player's roles), the recent servers with their roles, the state of a few
// servers and the character counts per server (one answer cached for 60 s). Every request
// carries its own flow into its callbacks, so an answer completes the flow that sent it;
// backResult and recentBackResult show the last flow's answer. Main thread.
//
// Requests and answers reach no log line, except the answer of one warning, redacted.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class ServerInfoHandler : public IServerInfo, public std::enable_shared_from_this<ServerInfoHandler> {
public:
    // Registers the interceptor.
    ServerInfoHandler();
    ~ServerInfoHandler() override;

    Platform::Json recentBackResult = Platform::Json::object();
    Platform::Json recentRoleInfoList = Platform::Json::array();
    Platform::Json recentLoginServerList = Platform::Json::array();
    std::string server_list;
    Platform::Json backResult = Platform::Json::object();
    std::map<std::vector<std::string>, std::string> _serverCharNumCache;
    std::vector<std::string> _cachedServerIds;
    int64_t _lastSavingTime = 0;

    void GetRecentServerAndRole() override;
    void GetServerList(bool getRoleInfo) override;
    void GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) override;
    void GetServerCharNum(const std::vector<std::string>& serverIds) override;

    // One recent-servers flow: its answer and the first answer's roles and ids.
    struct RecentFlow {
        Platform::Json result = Platform::Json::object();
        Platform::Json roles = Platform::Json::array();
        Platform::Json recent = Platform::Json::array();
    };
    // One server-list flow.
    struct ListFlow {
        bool getRoleInfo = false;
        Platform::Json result = Platform::Json::object();
    };

    // The answer handlers, each reporting its flow's outcome.
    void OnGetRecentRoleSuc(const std::shared_ptr<RecentFlow>& flow, const std::string& answer);
    void OnGetRecentServerInfoSuc(const std::shared_ptr<RecentFlow>& flow, const std::string& answer);
    void OnGetServerListSuc(const std::shared_ptr<ListFlow>& flow, const std::string& answer);
    void OnGetServerSuc(const std::string& answer);
    void OnGetServerCharNumSuc(const std::vector<std::string>& ids, const std::string& answer);

    VornListenerHandler::InterceptResult ServerInfoInterceptor(int code, const std::string& data);

private:
    void FinishServerList(const std::shared_ptr<ListFlow>& flow, Platform::Json roles, Platform::Json recent);
    std::weak_ptr<ServerInfoHandler> Weak() { return weak_from_this(); }
};

}  // namespace VornSpace
