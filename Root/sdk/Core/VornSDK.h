#pragma once
// The one static entry of the SDK layer, for the launcher and the game code. The first call of
// any operation prepares the SDK once (the implementation, its core and handlers, the channel).
// Outcomes arrive later as result codes to the listeners of SetListener, on the main thread.
// Main thread.
//
//   VornSDK::SetListener(listener);      // first: preparation, then the listener is added
//   VornSDK::Init(isDebug, "");          // 101 with the init answer's "extra" JSON, or 102
//   VornSDK::GetInitExtraData();         // 2201 / 2202 (throttled 1.5 s)
//   VornSDK::GetAppInfo();               // 1701 / 1702
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Code/VornCodeTables.h"
#include "Root/sdk/Core/VornSDKListener.h"
#include "Root/sdk/Services/VornPayInfo.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

class VornSDKImpl;

class VornSDK {
public:
    // Set by Init; the launcher sets it for its debug levels; the default channel's payment reads it.
    static inline bool IsDebug = false;

    // Appended, no duplicates; a null listener is only logged.
    static void SetListener(std::shared_ptr<VornSDKListener> listener);
    // Once: a second call writes an SDK warning and does nothing.
    static void Init(bool isDebug, const std::string& initUrl);
    static void GetInitExtraData();

    // Update module (throttled: the two info requests and GetGameResUpdataInfo).
    static void GetHotUpdateInfo();
    static void StartHotUpdate();
    static void GetHotUpdateInfo2();
    static void StartHotUpdate2();
    static void ForceUpdate();
    // An empty version reports 1802.
    static void GetGameResUpdataInfo(const std::string& version);
    static void StartDownloadGameRes();
    static void GetDownloadInfo(const std::string& cdn, const std::string& dir);
    static void StartDownload(int threads);
    static void ClearDownloadCache(const std::string& dir);
    static void ClearCache();
    // The folders the update forms keep their files in, from the modules that own them, created
    // when missing (no preparation): the patch folder of the first and of the second hot-update
    // form, and the zip-resource cache.
    static std::string GetHotCacheDir();
    static std::string GetHotCacheDir2();
    static std::string GetGameResCacheDir();

    // Account, servers, roles, payment (throttled unless said otherwise).
    static void LoginChannel();
    static void Pay(const VornPayInfo& payInfo);
    // Throws ArgumentException / FormatException for a text that is not such a payment.
    static void Pay(const std::string& jsonData);
    // A language or currency outside the code tables only warns; a null language throws
    // ArgumentNullException. The enum forms map through the tables (no currency: null).
    static void GetProductList(VornLangEnum langEnum);
    static void GetProductList(const std::optional<std::string>& langCode);
    static void GetProductList(VornLangEnum langEnum, VornCurrencyEnum currencyEnum);
    static void GetProductList(const std::optional<std::string>& langCode, const std::optional<std::string>& currencyCode);
    static void GetRecentServerAndRole();
    static void GetServerList(bool getRoleInfo);
    // Empty arguments report 2402.
    static void UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath);
    // An empty id (or an empty member of otherIds) reports 2002.
    static void GetServer(const std::string& serverId, const std::vector<std::string>& otherIds);
    // Not throttled; an empty member reports 2502.
    static void GetServerCharNum(const std::vector<std::string>& serverIds);
    // An empty id reports 1402.
    static void LoginServer(const std::string& serverId);
    // Debounced for the back end; the channel hears every call.
    static void ReportRoleInfo(const VornRoleInfo& roleInfo);
    // Throws ArgumentException / FormatException for a text that is not such a role.
    static void ReportRoleInfo(const std::string& jsonData);
    // The channel's own flow; without one 161 "LOGOUT_SUC" is reported.
    static void Logout();
    static bool SwitchLogin();
    // True when the channel runs its own exit flow (else the caller shows ShowExitDialog).
    static bool Exit();
    static void GetGameNotices(VornLangEnum langEnum);
    static void GetGameNotices(const std::optional<std::string>& langCode);

    // Configuration
    static void GetAppInfo();
    static void ShowExitDialog();
    static void SetLanguage(VornLangEnum langEnum);
    static void SetLanguage(const std::optional<std::string>& language);
    static std::string GetLanguage();
    static Platform::Json GetUserInfo();
    static std::optional<std::string> GetChannelId();
    static std::optional<std::string> GetSubChannelId();
    static void DeleteAccount();

    // The channel's immediate answer (its real one arrives as 151 or 152); an empty name reports
    // 152 and answers "{}". A null dictionary is passed as an empty map.
    static std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary);
    // {"funcName": ..., "data": <a JSON object or its text>}; null when the text cannot be read.
    static std::optional<std::string> ExtendFuncWithJson(const std::string& extendData);

    // The implementation, prepared on the first call (what every operation above goes through).
    // A preparation that fails (no configuration asset packed: InvalidOperationException) throws
    // to the caller and is tried again by the next call.
    static VornSDKImpl& Impl();
    // Drops the implementation and the preparation (test isolation).
    static void ResetForTests();

private:
    static inline bool prepared_ = false;
};

}  // namespace VornSpace
