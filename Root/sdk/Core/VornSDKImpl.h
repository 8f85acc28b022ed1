#pragma once
// The SDK implementation behind the facade: owns the core and one handler per service area,
// checks arguments, gates calls through the per-operation executors and reports the analytics
// steps. Made on the facade's first use; nothing shuts it down. Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornCore.h"
#include "Root/sdk/Core/VornSdkBaseImpl.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class VornSDKImpl : public VornSdkBaseImpl<VornSDKImpl> {
public:
    using Base = VornSdkBaseImpl<VornSDKImpl>;
    // The throttle window of the gated operations, in seconds.
    static constexpr float THROTTLE_DELAY = 1.5f;

    // Makes the core (the handlers come with PreInit).
    VornSDKImpl();

    static inline std::shared_ptr<IVornCore> _vornCore;
    // Filled by PreInit, in this order.
    std::shared_ptr<IUserAuth> _userAuth;
    std::shared_ptr<IAssetsUpdate> _assetsUpdate;
    std::shared_ptr<IServerInfo> _serverInfo;
    std::shared_ptr<IGameService> _gameService;
    std::shared_ptr<IPayment> _payment;
    std::shared_ptr<IVornConfiguration> _vornConfiguration;
    std::shared_ptr<IToolSDKHandler> _toolSDK;

    void SetListener(const std::shared_ptr<VornSDKListener>& listener) override;
    // Platform facts, the core's preparation, then the seven handlers with the chosen channel.
    void PreInit() override;
    void Init(bool isDebug, const std::string& initUrl) override;
    void GetInitExtraData() override;
    void GetGameResUpdataInfo(const std::string& version) override;
    void StartDownloadGameRes() override;
    void GetHotUpdateInfo() override;
    void StartHotUpdate() override;
    void GetHotUpdateInfo2() override;
    void StartHotUpdate2() override;
    void ForceUpdate() override;
    void GetDownloadInfo(const std::string& cdn, const std::string& dir) override;
    void StartDownload(int threads) override;
    void LoginChannel() override;
    // langCode null: ArgumentNullException to the caller; an undefined code only warns.
    void GetGameNotices(const std::optional<std::string>& langCode) override;
    void GetRecentServerAndRole() override;
    void GetServerList(bool getRoleInfo) override;
    void GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) override;
    void LoginServer(const std::string& serverId) override;
    void GetAppInfo() override;
    void GetProductList(const std::optional<std::string>& langCode, const std::optional<std::string>& currencyCode) override;

    void ClearDownloadCache(const std::string& dir);
    void ClearCache();
    void ClearCache2();
    void Pay(const VornPayInfo& payInfo);
    // Builds the record (EncodePayInfo, errors to the caller), then pays.
    void Pay(const std::string& jsonData);
    void UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath);
    void GetServerCharNum(const std::vector<std::string>& serverIds);
    // The back end hears the last report of a burst (debounced 2 s, at once on the 4th call);
    // the channel hears every one, at once.
    void ReportRoleInfo(const VornRoleInfo& roleInfo);
    void ReportRoleInfo(const std::string& jsonData);
    // The channel's own flow; without one the SDK reports 161 "LOGOUT_SUC".
    bool Logout();
    bool SwitchLogin();
    bool Exit();
    void ShowExitDialog();
    void SetLanguage(const std::optional<std::string>& language);
    std::string GetLanguage();
    Platform::Json GetUserInfo();
    std::optional<std::string> GetChannelId();
    std::optional<std::string> GetSubChannelId();
    void DeleteAccount();
    // An empty name reports 152 and answers "{}"; else the channel's immediate answer.
    std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary);
    // As ExtendFunc from {"funcName", "data"}; an unreadable text answers null after an SDK error.
    std::optional<std::string> ExtendFuncWithJson(const std::string& extendData);

    // Replaces the core's channel (the handlers keep theirs).
    void SetVornSDK(std::shared_ptr<IChannel> channelSDK);
    std::optional<std::string> GetVornSDKParam(const std::string& key);
    // The operation configuration: the whole text of OPERATION_CONFIG_FILE in the read-only data
    // folder into VornSDKCache::cps, which the analytics events carry as "cps". A missing or
    // unreadable file leaves it empty (an SDK warning). For the game code; the SDK never calls it.
    static constexpr const char* OPERATION_CONFIG_FILE = "vorn-operation-config.txt";
    void InitOperation();
    // The active channel's id is below 100 as a decimal integer, or no decimal integer.
    static bool IsTestChannel();
    // Whether Init has run once (a second call is ignored by the facade).
    bool IsInitCalled() const { return initCalled_; }

    // The JSON forms, outside text. A role: keys named as the fields, absent texts empty (logged);
    // ReportType (only when isReport) and MoneyNum must be decimal integers (FormatException).
    // Not a JSON object: ArgumentException.
    static VornRoleInfo EncodeRoleInfo(const std::string& jsonData, bool isReport);
    // "Id", "CoinNum", "CpExtra", "CpOrderId" and "RoleInfo" (a JSON object's text) must all be
    // present (ArgumentException); CoinNum a decimal integer (FormatException). BuyNum is 1.
    static VornPayInfo EncodePayInfo(const std::string& jsonData);
    // {"funcName", "data"}: the name (absent: empty, logged) and the data's entries as texts
    // (no "data": a null map). Null after the SDK error line when the text cannot be read.
    struct ExtendCall {
        std::string funcName;
        Platform::Json dictionary;
    };
    static std::optional<ExtendCall> DecodeExtendCall(const std::string& extendData);

private:
    void Throttled(const std::string& methodName, const std::function<void()>& action) {
        ThrottleExecutor(methodName, action, THROTTLE_DELAY);
    }
    bool initCalled_ = false;
};

}  // namespace VornSpace
