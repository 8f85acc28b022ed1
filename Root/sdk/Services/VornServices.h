#pragma once
// The services of the SDK's account, channel and tool flows as the SDK layer sees them. Their
// real bodies live in the account library above this one, which installs a factory here; until
// then (and in this library's tests) stand-ins register the same interceptors with the same code
// lists and deliver what those flows deliver, without talking to the back end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/IChannel.h"
#include "Root/sdk/Services/VornPayInfo.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

class IUserAuth {
public:
    virtual ~IUserAuth() = default;
    virtual void LoginChannel() = 0;
    virtual void UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath) = 0;
    virtual bool Logout() = 0;
    virtual bool SwitchLogin() = 0;
};

class IServerInfo {
public:
    virtual ~IServerInfo() = default;
    virtual void GetRecentServerAndRole() = 0;
    virtual void GetServerList(bool getRoleInfo) = 0;
    virtual void GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) = 0;
    virtual void GetServerCharNum(const std::vector<std::string>& serverIds) = 0;
};

class IGameService {
public:
    virtual ~IGameService() = default;
    virtual void LoginServer(const std::string& serverId) = 0;
    virtual void GetGameNotices(const std::string& langCode) = 0;
    virtual void ReportRoleInfo(const VornRoleInfo& roleInfo) = 0;
};

class IPayment {
public:
    virtual ~IPayment() = default;
    virtual void GetProductList(const std::string& langCode, const std::optional<std::string>& currencyCode) = 0;
    virtual void Pay(const VornPayInfo& payInfo) = 0;
};

// The tools handler only registers its interceptor.
class IToolSDKHandler {
public:
    virtual ~IToolSDKHandler() = default;
};

// The device-tools facade.
class IToolSDK {
public:
    virtual ~IToolSDK() = default;
    virtual void GameStepInfo(const std::string& step, const Platform::Json& properties) = 0;
    virtual std::string GetCarrierType() = 0;
    virtual std::string GetNetworkType() = 0;
    virtual int GetVersionCode() = 0;
    virtual void DownloadAndInstallApk(const std::string& version, const std::string& url) = 0;
    // Analytics forwarding: the start settings (app id, server URL, log switch, auto-track event
    // mask) and one named event with its properties. Tools without analytics ignore them.
    virtual void SetShushuConfig(const std::string& appId, const std::string& serverUrl, bool enableLog, int events) {}
    virtual void ShushuData_track(const std::string& eventName, const Platform::Json& properties) {}
};

// The analytics wrapper; created once, its constructor registers the pipeline's first interceptor.
class IShuShuSDK {
public:
    virtual ~IShuShuSDK() = default;
    virtual bool IsStarted() const = 0;
};

// The update module as the facade calls it; operations in slot order.
class IAssetsUpdate {
public:
    virtual ~IAssetsUpdate() = default;
    virtual void GetHotUpdateInfo(const std::string& url) = 0;
    virtual void StartHotUpdate() = 0;
    virtual void GetHotUpdateInfo2(const std::string& url) = 0;
    virtual void StartHotUpdate2() = 0;
    virtual void GetGameResUpdataInfo(const std::string& url, const std::string& version) = 0;
    virtual void StartDownloadGameRes() = 0;
    virtual void ClearCache() = 0;
    virtual void ClearCache2() = 0;
    virtual void GetDownloadInfo(const std::string& cdn, const std::string& dir) = 0;
    virtual void StartDownload(int threads) = 0;
    virtual void ClearDownloadCache(const std::string& dir) = 0;
    virtual void ForceUpdate() = 0;
};

// User info, app information, language, channel ids and account deletion (VornConfigHandler).
class IVornConfiguration {
public:
    virtual ~IVornConfiguration() = default;
    // {"vorn_uid", "channel_uid"} of the login cache.
    virtual Platform::Json GetUserInfo() = 0;
    // Reports 1701 or 1702.
    virtual void GetAppInfo() = 0;
    virtual void SetLanguage(const std::optional<std::string>& language) = 0;
    virtual std::string GetLanguage() = 0;
    virtual std::optional<std::string> GetChannelId(const std::shared_ptr<IChannel>& channelSDK) = 0;
    virtual std::optional<std::string> GetSubChannelId(const std::shared_ptr<IChannel>& channelSDK) = 0;
    // Reports 2601 or 2602.
    virtual void DeleteAccount() = 0;
};

// How the SDK core creates the services. Every member left empty falls back to the stand-in.
struct VornServiceFactory {
    std::function<std::shared_ptr<IUserAuth>(std::shared_ptr<IChannel>)> CreateUserAuth;
    std::function<std::shared_ptr<IServerInfo>()> CreateServerInfo;
    std::function<std::shared_ptr<IGameService>(std::shared_ptr<IChannel>)> CreateGameService;
    std::function<std::shared_ptr<IPayment>(std::shared_ptr<IChannel>)> CreatePayment;
    std::function<std::shared_ptr<IToolSDKHandler>()> CreateToolSDKHandler;
    std::function<std::shared_ptr<IShuShuSDK>()> CreateShuShuSDK;
    std::function<std::shared_ptr<IToolSDK>()> CreateToolSDK;
    std::function<std::shared_ptr<IChannel>()> CreateDefaultChannel;
    std::function<std::shared_ptr<IAssetsUpdate>()> CreateAssetsUpdate;
};

class VornServices {
public:
    // Installed by the account library before the SDK prepares itself.
    static void SetFactory(VornServiceFactory factory);

    std::shared_ptr<IUserAuth> static CreateUserAuth(std::shared_ptr<IChannel> channel);
    std::shared_ptr<IServerInfo> static CreateServerInfo();
    std::shared_ptr<IGameService> static CreateGameService(std::shared_ptr<IChannel> channel);
    std::shared_ptr<IPayment> static CreatePayment(std::shared_ptr<IChannel> channel);
    std::shared_ptr<IToolSDKHandler> static CreateToolSDKHandler();
    // Created once; later calls answer the same wrapper.
    static std::shared_ptr<IShuShuSDK> ShuShuSDK();
    // The device-tools facade, created on first use.
    static std::shared_ptr<IToolSDK> ToolSDK();
    // The built-in default channel. Until the account library installs its own (with the login,
    // payment, logout and exit screens), a stand-in answers what needs no screen: InitSDK 101
    // "INIT_SUC", Login 112, Pay 122 "PAY_CANCEL", Logout and Exit false (so the facade's 161 and
    // the exit dialog apply), the init URL from the configuration asset.
    static std::shared_ptr<IChannel> CreateDefaultChannel();
    // The update module behind the facade: the update coordination (AssetsUpdateHandler).
    static std::shared_ptr<IAssetsUpdate> CreateAssetsUpdate();

    // Drops the factory, the created singletons and the update modules (test isolation).
    static void ResetForTests();
};

// Interceptor code lists of the service handlers, as registered.
struct VornServiceCodes {
    static const std::vector<int>& UserAuth();
    static const std::vector<int>& ServerInfo();
    static const std::vector<int>& GameService();
    static const std::vector<int>& Payment();
};

// The server-info interceptor's decision for each of its codes: 1201 and 2301 stored in
// VornSDKCache::server_list, 50301/50302 delivered as 2302, 50401 as 1202, 50402 not at all.
struct VornServiceRoutes {
    static VornListenerHandler::InterceptResult ServerInfo(int code, const std::string& data);
};

}  // namespace VornSpace
