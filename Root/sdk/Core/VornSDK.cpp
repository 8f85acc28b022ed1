/*
 * Forwards the static SDK calls to one implementation object and prepares that object on first
 * use. Nearly every operation goes through Impl, so whichever comes first pays for the preparation
 * and may receive its exception; the three cache folder getters go straight to the update modules
 * instead. The only state held here is the prepared mark and IsDebug, both cleared by
 * ResetForTests. Neither is locked, so calls belong on the main thread.
 */
#include "Root/sdk/Core/VornSDK.h"

#include <cstdlib>

#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/GamePatchSDK2.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/GameZipSDK.h"

namespace VornSpace {
namespace {

// An enum value without a row in the table becomes nullopt, which the implementation receives as a
// null language. The lookup uses find because the table is const and must not gain rows.
std::optional<std::string> LangCode(VornLangEnum e) {
    const auto& map = VornLangCode::GetLangCodeMap();
    auto it = map.find(e);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Same lookup for currencies; a value without a row is passed on as if no currency had been given.
std::optional<std::string> CurrencyCode(VornCurrencyEnum e) {
    const auto& map = VornCurrencyCode::GetCurrencyCodeMap();
    auto it = map.find(e);
    return it == map.end() ? std::nullopt : std::optional<std::string>(it->second);
}

}  // namespace

// Prepares once, then returns the same instance. The exit step is registered only after PreInit
// has succeeded, and as a function-local static it is registered once per process, even if a reset
// leads to another preparation. Exit steps run in reverse order of registration, so this one runs
// before the destructors of statics completed during the preparation.
VornSDKImpl& VornSDK::Impl() {
    if (!prepared_) {
        // Marked first: what the preparation calls must not prepare again.
        prepared_ = true;
        EngineLog::Info("VornSDK is in the process of being prepared");
        try {
            VornSdkBaseImpl<VornSDKImpl>::GetInstance().PreInit();
        } catch (...) {
            // Without its configuration asset the core cannot prepare: the caller gets the error,
            // and the next call tries again instead of running on a half-made SDK.
            ResetForTests();
            // Rethrown after the reset has cleared the prepared mark, so the next call enters this
            // branch again.
            throw;
        }
        // The implementation and the core deregister from the result pipeline when they go, so
        // at exit they must go before the pipeline's own static (made during the preparation).
        static const bool releasedAtExit = std::atexit([] { ResetForTests(); }) == 0;
        (void)releasedAtExit;
    }
    return VornSdkBaseImpl<VornSDKImpl>::GetInstance();
}

// Serves three callers: tests, the failed preparation in Impl, and process exit. The
// implementation is dropped before the core. IsDebug falls back to false as well, so a value set
// before a failed preparation has to be set again.
void VornSDK::ResetForTests() {
    VornSdkBaseImpl<VornSDKImpl>::ResetInstanceForTests();
    VornSDKImpl::_vornCore.reset();
    prepared_ = false;
    IsDebug = false;
}

// The preparation has finished before the listener is added, so the core's interceptors are
// already in the pipeline by then.
void VornSDK::SetListener(std::shared_ptr<VornSDKListener> listener) { Impl().SetListener(listener); }

void VornSDK::Init(bool isDebug, const std::string& initUrl) {
    // Fetched before IsDebug is touched: a preparation that fails here resets the flag and throws,
    // so no part of Init takes effect.
    auto& impl = Impl();
    if (impl.IsInitCalled()) {
        Log::w("VornSDK has been initialized; this Init is ignored");
        return;
    }
    // Set only past the check above, so an ignored call changes nothing: Init(true, "") followed
    // by Init(false, "") leaves it true. It is set before the implementation's Init so that code
    // running inside that call already sees the new value.
    IsDebug = isDebug;
    impl.Init(isDebug, initUrl);
}

// The forwards from here on check no arguments themselves. Throttling and the failure codes for
// empty arguments come from the layers below, and outcomes reach the listeners rather than the
// caller.
void VornSDK::GetInitExtraData() { Impl().GetInitExtraData(); }
void VornSDK::GetHotUpdateInfo() { Impl().GetHotUpdateInfo(); }
void VornSDK::StartHotUpdate() { Impl().StartHotUpdate(); }
void VornSDK::GetHotUpdateInfo2() { Impl().GetHotUpdateInfo2(); }
void VornSDK::StartHotUpdate2() { Impl().StartHotUpdate2(); }
void VornSDK::ForceUpdate() { Impl().ForceUpdate(); }
void VornSDK::GetGameResUpdataInfo(const std::string& version) { Impl().GetGameResUpdataInfo(version); }
void VornSDK::StartDownloadGameRes() { Impl().StartDownloadGameRes(); }
void VornSDK::GetDownloadInfo(const std::string& cdn, const std::string& dir) { Impl().GetDownloadInfo(cdn, dir); }
void VornSDK::StartDownload(int threads) { Impl().StartDownload(threads); }
void VornSDK::ClearDownloadCache(const std::string& dir) { Impl().ClearDownloadCache(dir); }
void VornSDK::ClearCache() { Impl().ClearCache(); }
// These three folder getters skip Impl, so they work before the SDK is prepared and do not trigger
// the preparation.
std::string VornSDK::GetHotCacheDir() { return GamePatchUtils::GetCacheDir(); }
std::string VornSDK::GetHotCacheDir2() { return GamePatchUtils2::GetCacheDir(); }
std::string VornSDK::GetGameResCacheDir() { return GameZipCache::GetInstance().GetCacheDir(); }
void VornSDK::LoginChannel() { Impl().LoginChannel(); }
void VornSDK::Pay(const VornPayInfo& payInfo) { Impl().Pay(payInfo); }
// Unlike a failed payment, which is reported as a result code, text that cannot be read as a
// payment throws straight to the caller.
void VornSDK::Pay(const std::string& jsonData) { Impl().Pay(jsonData); }

// The four overloads end in the same implementation call. Enum values are turned into codes first,
// and an overload without a currency passes nullopt for it.
void VornSDK::GetProductList(VornLangEnum langEnum) { Impl().GetProductList(LangCode(langEnum), std::nullopt); }
void VornSDK::GetProductList(const std::optional<std::string>& langCode) { Impl().GetProductList(langCode, std::nullopt); }
void VornSDK::GetProductList(VornLangEnum langEnum, VornCurrencyEnum currencyEnum) {
    Impl().GetProductList(LangCode(langEnum), CurrencyCode(currencyEnum));
}
void VornSDK::GetProductList(const std::optional<std::string>& langCode, const std::optional<std::string>& currencyCode) {
    Impl().GetProductList(langCode, currencyCode);
}

void VornSDK::GetRecentServerAndRole() { Impl().GetRecentServerAndRole(); }
void VornSDK::GetServerList(bool getRoleInfo) { Impl().GetServerList(getRoleInfo); }
void VornSDK::UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath) {
    Impl().UnbindCharacter(serverId, roleId, serverPath);
}
void VornSDK::GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) {
    Impl().GetServer(serverId, otherIds);
}
void VornSDK::GetServerCharNum(const std::vector<std::string>& serverIds) { Impl().GetServerCharNum(serverIds); }
void VornSDK::LoginServer(const std::string& serverId) { Impl().LoginServer(serverId); }
void VornSDK::ReportRoleInfo(const VornRoleInfo& roleInfo) { Impl().ReportRoleInfo(roleInfo); }
// Unreadable role text throws to the caller here too, so callers passing raw JSON need to handle
// that.
void VornSDK::ReportRoleInfo(const std::string& jsonData) { Impl().ReportRoleInfo(jsonData); }
void VornSDK::Logout() { Impl().Logout(); }
bool VornSDK::SwitchLogin() { return Impl().SwitchLogin(); }
// The answer is immediate: false means the channel has no exit flow of its own, and the caller is
// expected to show the exit dialog.
bool VornSDK::Exit() { return Impl().Exit(); }
void VornSDK::GetGameNotices(VornLangEnum langEnum) { Impl().GetGameNotices(LangCode(langEnum)); }
void VornSDK::GetGameNotices(const std::optional<std::string>& langCode) { Impl().GetGameNotices(langCode); }
void VornSDK::GetAppInfo() { Impl().GetAppInfo(); }
void VornSDK::ShowExitDialog() { Impl().ShowExitDialog(); }
void VornSDK::SetLanguage(VornLangEnum langEnum) { Impl().SetLanguage(LangCode(langEnum)); }
void VornSDK::SetLanguage(const std::optional<std::string>& language) { Impl().SetLanguage(language); }
// This getter and the user and channel getters below return their value directly instead of
// through a listener, yet the first such call still runs the whole preparation.
std::string VornSDK::GetLanguage() { return Impl().GetLanguage(); }
Platform::Json VornSDK::GetUserInfo() { return Impl().GetUserInfo(); }
std::optional<std::string> VornSDK::GetChannelId() { return Impl().GetChannelId(); }
std::optional<std::string> VornSDK::GetSubChannelId() { return Impl().GetSubChannelId(); }
void VornSDK::DeleteAccount() { Impl().DeleteAccount(); }

// The returned text is only the channel's immediate answer; the actual outcome comes later through
// the listeners, so the two should not be confused.
std::optional<std::string> VornSDK::ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) {
    return Impl().ExtendFunc(funcName, dictionary);
}

// Takes the function name and its data in one JSON text. A null return means the text could not be
// read.
std::optional<std::string> VornSDK::ExtendFuncWithJson(const std::string& extendData) {
    return Impl().ExtendFuncWithJson(extendData);
}

}  // namespace VornSpace
