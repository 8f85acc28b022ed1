#pragma once
// A reduced data-service client offered to the game code: only the server list with the
// player's roles works, gathered into backResult without any result code; the outcome of every
// step goes to the SDK log. Nothing inside the system creates it. Main thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

// The SDK's data-service requests, in declaration order.
class IData {
public:
    virtual ~IData() = default;
    virtual void GetHotUpdateInfo(const std::string& url) = 0;
    virtual void StartHotUpdate() = 0;
    virtual void GetGameResUpdataInfo(const std::string& url, const std::string& version) = 0;
    virtual void StartDownloadGameRes() = 0;
    virtual void GetHotUpdateInfo2(const std::string& url) = 0;
    virtual void StartHotUpdate2() = 0;
    virtual void GetRecentServerAndRole() = 0;
    virtual void GetServerList(bool getRoleInfo) = 0;
    virtual void GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) = 0;
    virtual void GetGameNotices(const std::string& langCode) = 0;
    virtual void LoginGameServer(const std::string& serverId, const Platform::Json& extraParam) = 0;
    virtual void GetProductList(const std::string& langCode, const std::string& currencyCode) = 0;
    virtual void ReportRoleInfoToGameServer(const VornRoleInfo& roleInfo) = 0;
    virtual void UnbindCharacter(const std::string& serverId, const std::string& charId, const std::string& serverPath) = 0;
    virtual void GetServerCharNum(const std::vector<std::string>& serverIds) = 0;
    virtual void GetAppInfo() = 0;
    virtual void GetInitExtraData() = 0;
    virtual void DeleteAccount() = 0;
};

class DataSDK : public IData, public std::enable_shared_from_this<DataSDK> {
public:
    bool needGetRoleInfo = false;
    std::string server_list;
    // "server_list", "rnd_num", "role_info_list", "recent_login_server_list" as gathered.
    Platform::Json backResult = Platform::Json::object();

    void GetServerList(bool getRoleInfo) override;
    // The answers of the server list and its roles request.
    void OnServerListSuc(const std::string& answer);
    void OnServerListFail(const std::string& error);

    // Everything else does nothing.
    void GetHotUpdateInfo(const std::string&) override {}
    void StartHotUpdate() override {}
    void GetGameResUpdataInfo(const std::string&, const std::string&) override {}
    void StartDownloadGameRes() override {}
    void GetHotUpdateInfo2(const std::string&) override {}
    void StartHotUpdate2() override {}
    void GetRecentServerAndRole() override {}
    void GetServer(const std::string&, const std::vector<std::string>&) override {}
    void GetGameNotices(const std::string&) override {}
    void LoginGameServer(const std::string&, const Platform::Json&) override {}
    void GetProductList(const std::string&, const std::string&) override {}
    void ReportRoleInfoToGameServer(const VornRoleInfo&) override {}
    void UnbindCharacter(const std::string&, const std::string&, const std::string&) override {}
    void GetServerCharNum(const std::vector<std::string>&) override {}
    void GetAppInfo() override {}
    void GetInitExtraData() override {}
    void DeleteAccount() override {}
    void OnServerCharNumSuc(const std::string&) {}
    void OnGameNoticesSuc(const std::string&) {}
    void OnProductListSuc(const std::string&) {}

private:
    void GetUserInfo();
};

}  // namespace VornSpace
