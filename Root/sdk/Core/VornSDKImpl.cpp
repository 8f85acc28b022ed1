/*
 * Turns SDK calls into work for the core and the service handlers. A typical call checks its
 * arguments, passes a throttle keyed by its name, lets the base body report the analytics step and
 * then hands over to one handler. The constructor makes only the core, so PreInit must run before
 * any operation that a handler serves. JSON forms of a role, a payment or an extension call are
 * decoded first and then take the same route as the typed forms. Decoding errors of roles and
 * payments reach the caller as exceptions, whereas an unreadable extension call is logged and
 * answered with null.
 */
#include "Root/sdk/Core/VornSDKImpl.h"

#include <cstdint>
#include <filesystem>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornCodeTables.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornConfigHandler.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;

// An outside text that must hold a JSON object. The error never quotes the text.
Json ParseObject(const std::string& text, const std::string& what) {
    // Checked on the raw text, so input that nests too deep is refused before a tree is built from
    // it.
    if (VornNetworkBean::TooDeep(text)) throw ArgumentException(what + " nests too deep");
    Json j = Json::parse(text, nullptr, false);
    // Also catches malformed text, because the non-throwing parse returns a value that is not an
    // object. Both "[1]" and "{" therefore end in ArgumentException.
    if (!j.is_object()) throw ArgumentException(what + " is not a JSON object");
    return j;
}

// Reads the value through its text form and then parses that. The exception names the key but not
// the offending value.
int32_t IntegerOf(const Json& j, const std::string& key) {
    auto v = Platform::Strings::ParseInteger<int32_t>(VornUtils::GetValueFromDic(j, key));
    if (!v) throw FormatException("Input string was not in a correct format. (" + key + ")");
    return *v;
}

// Only logs. Both callers go on and pass the code to their handler unchanged.
void WarnUndefinedLanguage(const std::string& langCode) {
    if (!VornLangCode::IsValid(langCode, true))
        Log::w("传入了未预定义的语言类型(" + langCode + ")，请确认接入是否正确！");
}

}  // namespace

// The core pointer is static, so making an instance replaces the core that static callers such as
// IsTestChannel see, and the core stays alive after the instance is dropped.
VornSDKImpl::VornSDKImpl() { _vornCore = std::make_shared<VornCore>(); }

void VornSDKImpl::SetListener(const std::shared_ptr<VornSDKListener>& listener) {
    // A rejected listener returns here, so the one set earlier stays in place.
    if (VornUtils::IsInvalid("SetListener", 0, "listener", listener)) return;
    VornListenerHandler::Instance().SetListener(listener, false);
}

void VornSDKImpl::PreInit() {
    EngineLog::Info(Platform::Application::runtimeVersion());
    EngineLog::Info(Platform::SystemLanguageName(Platform::Application::systemLanguage()));
    EngineLog::Info("VornSDK版本:" + VornGlobal::GetVornSDKVersion());
    Base::PreInit();
    _vornCore->PreInit();
    // Taken only after the core's own PreInit. Login, game service and payment are all made with
    // this one pointer, while GetChannelId, GetSubChannelId, GetVornSDKParam and ReportRoleInfo
    // ask the core again on each call. After SetVornSDK the second group sees the new channel and
    // the first does not.
    auto channel = _vornCore->GetChannelSDK();
    _userAuth = VornServices::CreateUserAuth(channel);
    _assetsUpdate = VornServices::CreateAssetsUpdate();
    _serverInfo = VornServices::CreateServerInfo();
    _gameService = VornServices::CreateGameService(channel);
    _payment = VornServices::CreatePayment(channel);
    _vornConfiguration = std::make_shared<VornConfigHandler>();
    _toolSDK = VornServices::CreateToolSDKHandler();
}

void VornSDKImpl::Init(bool isDebug, const std::string& initUrl) {
    // Set before any other work, so IsInitCalled already answers true for code that runs during
    // Init, and it stays true if the core's Init throws.
    initCalled_ = true;
    EngineLog::Info("VornSDK Initialization...");
    Base::Init(isDebug, initUrl);
    _vornCore->Init(isDebug, initUrl);
}

void VornSDKImpl::GetInitExtraData() {
    // The text is the key of this operation's own executor, so a call here does not use up the
    // window of another operation. The log line sits inside the action too, so a dropped call is
    // not logged as if it had run.
    Throttled("GetInitExtraData", [this] {
        Log::i("GetInitExtraData");
        Base::GetInitExtraData();
        _vornCore->GetInitExtraData();
    });
}

void VornSDKImpl::GetHotUpdateInfo() {
    Throttled("GetHotUpdateInfo", [this] {
        Log::i("GetHotUpdateInfo");
        Base::GetHotUpdateInfo();
        _assetsUpdate->GetHotUpdateInfo(VornSDKUrls::Get_Hotupdate_Info_Url);
    });
}

// Not throttled, unlike the query before it: each call reports its step and reaches the handler.
void VornSDKImpl::StartHotUpdate() {
    Log::i("StartHotUpdate");
    Base::StartHotUpdate();
    _assetsUpdate->StartHotUpdate();
}

void VornSDKImpl::GetHotUpdateInfo2() {
    // Has its own key, so it and GetHotUpdateInfo do not hold each other back, although both pass
    // the same URL and report the same step.
    Throttled("GetHotUpdateInfo2", [this] {
        Log::i("GetHotUpdateInfo2");
        Base::GetHotUpdateInfo2();
        _assetsUpdate->GetHotUpdateInfo2(VornSDKUrls::Get_Hotupdate_Info_Url);
    });
}

void VornSDKImpl::StartHotUpdate2() {
    Log::i("StartHotUpdate2");
    Base::StartHotUpdate2();
    _assetsUpdate->StartHotUpdate2();
}

void VornSDKImpl::ForceUpdate() {
    Log::i("ForceUpdate");
    Base::ForceUpdate();
    _assetsUpdate->ForceUpdate();
}

void VornSDKImpl::GetGameResUpdataInfo(const std::string& version) {
    // Checked outside the throttle, so a bad version is reported on every such call and does not
    // use up the window for a valid call that follows.
    if (VornUtils::IsInvalid("GetGameResUpdataInfo", C::Get_Game_Res_Info_Fail, "version", version)) return;
    Throttled("GetGameResUpdataInfo", [this, version] {
        Log::i("GetGameResUpdataInfo");
        Base::GetGameResUpdataInfo(version);
        _assetsUpdate->GetGameResUpdataInfo(VornSDKUrls::Get_Hotupdate_Info_Url, version);
    });
}

void VornSDKImpl::StartDownloadGameRes() {
    Log::i("StartDownloadGameRes");
    Base::StartDownloadGameRes();
    _assetsUpdate->StartDownloadGameRes();
}

void VornSDKImpl::GetDownloadInfo(const std::string& cdn, const std::string& dir) {
    Log::i("GetDownloadInfo");
    Base::GetDownloadInfo(cdn, dir);
    _assetsUpdate->GetDownloadInfo(cdn, dir);
}

void VornSDKImpl::StartDownload(int threads) {
    Log::i("StartDownload");
    Base::StartDownload(threads);
    _assetsUpdate->StartDownload(threads);
}

// The base class has no body for this operation or for the two cache calls below, so none of them
// reports an analytics step here.
void VornSDKImpl::ClearDownloadCache(const std::string& dir) {
    Log::i("ClearDownloadCache");
    _assetsUpdate->ClearDownloadCache(dir);
}

void VornSDKImpl::ClearCache() { _assetsUpdate->ClearCache(); }

void VornSDKImpl::ClearCache2() { _assetsUpdate->ClearCache2(); }

void VornSDKImpl::LoginChannel() {
    Throttled("LoginChannel", [this] {
        Log::i("Login");
        Base::LoginChannel();
        _userAuth->LoginChannel();
    });
}

void VornSDKImpl::Pay(const VornPayInfo& payInfo) {
    // The key does not include the product, so payments for different products share one window.
    // The record is captured by value, so the action does not depend on the caller's object.
    Throttled("Pay", [this, payInfo] {
        Log::i("Pay " + TextOr(payInfo.Id));
        _payment->Pay(payInfo);
    });
}

// Decoding happens before the throttle, so malformed text throws even while the window is closed.
void VornSDKImpl::Pay(const std::string& jsonData) { Pay(EncodePayInfo(jsonData)); }

void VornSDKImpl::GetProductList(const std::optional<std::string>& langCode, const std::optional<std::string>& currencyCode) {
    Throttled("GetProductList", [this, langCode, currencyCode] {
        Log::i("GetProductList");
        // Comes before the dereferences and the base body, so a null langCode is refused without
        // reporting a step.
        if (!langCode) throw ArgumentNullException("langCode");
        WarnUndefinedLanguage(*langCode);
        // An absent currency is allowed: it raises no warning and is handed to the payment handler
        // as null.
        if (currencyCode && !VornCurrencyCode::IsValid(currencyCode, true))
            Log::w("传入了未预定义的币种类型(" + *currencyCode + ")，请确认接入是否正确！");
        Base::GetProductList(langCode, currencyCode);
        _payment->GetProductList(*langCode, currencyCode);
    });
}

void VornSDKImpl::GetRecentServerAndRole() {
    Throttled("GetRecentServerAndRole", [this] {
        Log::i("GetRecentServerAndRole");
        Base::GetRecentServerAndRole();
        _serverInfo->GetRecentServerAndRole();
    });
}

void VornSDKImpl::GetServerList(bool getRoleInfo) {
    Throttled("GetServerList", [this, getRoleInfo] {
        Log::i("GetServerList");
        Base::GetServerList(getRoleInfo);
        _serverInfo->GetServerList(getRoleInfo);
    });
}

void VornSDKImpl::UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath) {
    // The checks stop at the first failure, so one call reports one bad argument: with serverId
    // and roleId both empty, only serverId is named.
    if (VornUtils::IsInvalid("UnbindCharacter", C::Unbind_Char_Fail, "serverId", serverId) ||
        VornUtils::IsInvalid("UnbindCharacter", C::Unbind_Char_Fail, "roleId", roleId) ||
        VornUtils::IsInvalid("UnbindCharacter", C::Unbind_Char_Fail, "serverPath", serverPath))
        return;
    Throttled("UnbindCharacter", [this, serverId, roleId, serverPath] {
        Log::i("UnbindCharacter");
        _userAuth->UnbindCharacter(serverId, roleId, serverPath);
    });
}

void VornSDKImpl::GetServer(const std::string& serverId, const std::vector<std::string>& otherIds) {
    if (VornUtils::IsInvalid("GetServer", C::Refresh_Server_Info_Fail, "serverId", serverId) ||
        VornUtils::IsInvalid("GetServer", C::Refresh_Server_Info_Fail, "otherIds", otherIds))
        return;
    Throttled("GetServer", [this, serverId, otherIds] {
        Log::i("GetServer");
        Base::GetServer(serverId, otherIds);
        _serverInfo->GetServer(serverId, otherIds);
    });
}

void VornSDKImpl::GetServerCharNum(const std::vector<std::string>& serverIds) {
    if (VornUtils::IsInvalid("GetServerCharNum", C::Get_CharNum_Of_Server_Fail, "serverIds", serverIds)) return;
    // Neither throttled nor given a step; each valid call goes straight to the handler.
    Log::i("getCharNumOfServer");
    _serverInfo->GetServerCharNum(serverIds);
}

void VornSDKImpl::LoginServer(const std::string& serverId) {
    if (VornUtils::IsInvalid("LoginServer", C::Login_Game_Server_Fail, "serverId", serverId)) return;
    Throttled("LoginServer", [this, serverId] {
        Log::i("LoginServer");
        Base::LoginServer(serverId);
        _gameService->LoginServer(serverId);
    });
}

void VornSDKImpl::ReportRoleInfo(const VornRoleInfo& roleInfo) {
    Log::i("ReportRoleInfo");
    // The debounced action may run after this method has returned, so it holds its own reference
    // to the service and a copy of the role instead of this. Three reports in quick succession
    // give the back end one, with the third's data, while the direct call below gives the channel
    // all three.
    auto service = _gameService;
    DebounceExecutor("ReportRoleInfo", [service, roleInfo] { service->ReportRoleInfo(roleInfo); }, false, 2, 4);
    if (auto channel = _vornCore->GetChannelSDK()) channel->ReportRoleInfoToChannel(roleInfo);
}

void VornSDKImpl::ReportRoleInfo(const std::string& jsonData) { ReportRoleInfo(EncodeRoleInfo(jsonData, true)); }

bool VornSDKImpl::Logout() {
    Log::i("Logout");
    // The result says who handles the logout, not whether it worked: on false the listener still
    // gets Logout_Suc from here, and on true nothing is delivered from here.
    bool ownFlow = _userAuth->Logout();
    if (!ownFlow) VornListenerHandler::Instance().OnResult(C::Logout_Suc, "LOGOUT_SUC", false);
    return ownFlow;
}

bool VornSDKImpl::SwitchLogin() {
    Log::i("SwitchLogin");
    return _userAuth->SwitchLogin();
}

bool VornSDKImpl::Exit() {
    Log::i("Exit");
    return _vornCore->Exit();
}

void VornSDKImpl::GetGameNotices(const std::optional<std::string>& langCode) {
    Throttled("GetGameNotices", [this, langCode] {
        Log::i("GetGameNotices");
        if (!langCode) throw ArgumentNullException("langCode");
        WarnUndefinedLanguage(*langCode);
        Base::GetGameNotices(langCode);
        _gameService->GetGameNotices(*langCode);
    });
}

void VornSDKImpl::GetAppInfo() {
    Log::i("GetAppInfo");
    Base::GetAppInfo();
    _vornConfiguration->GetAppInfo();
}

void VornSDKImpl::ShowExitDialog() { _vornCore->ShowExitDialog(); }

void VornSDKImpl::SetLanguage(const std::optional<std::string>& language) { _vornConfiguration->SetLanguage(language); }

std::string VornSDKImpl::GetLanguage() { return _vornConfiguration->GetLanguage(); }

Json VornSDKImpl::GetUserInfo() { return _vornConfiguration->GetUserInfo(); }

std::optional<std::string> VornSDKImpl::GetChannelId() {
    return _vornConfiguration->GetChannelId(_vornCore->GetChannelSDK());
}

std::optional<std::string> VornSDKImpl::GetSubChannelId() {
    return _vornConfiguration->GetSubChannelId(_vornCore->GetChannelSDK());
}

void VornSDKImpl::DeleteAccount() { _vornConfiguration->DeleteAccount(); }

std::optional<std::string> VornSDKImpl::ExtendFunc(const std::string& funcName, const Json& dictionary) {
    if (VornUtils::IsInvalid("ExtendFunc", C::Extend_Fuc_Fail, "funcName", funcName)) return "{}";
    Log::i("ExtendFuc:" + funcName);
    return _vornCore->ExtendFuc(funcName, dictionary);
}

std::optional<std::string> VornSDKImpl::ExtendFuncWithJson(const std::string& extendData) {
    Log::i("ExtendFuc:" + Log::RedactText(extendData));
    // Null means the text could not be read. Text that is readable but lacks funcName decodes to
    // an empty name, which ExtendFunc then reports and answers with "{}".
    auto call = DecodeExtendCall(extendData);
    if (!call) return std::nullopt;
    return ExtendFunc(call->funcName, call->dictionary);
}

void VornSDKImpl::SetVornSDK(std::shared_ptr<IChannel> channelSDK) { _vornCore->SetChannelSDK(std::move(channelSDK)); }

void VornSDKImpl::InitOperation() {
    const std::filesystem::path file = std::filesystem::path(Platform::Application::streamingAssetsPath()) / OPERATION_CONFIG_FILE;
    std::optional<std::string> text;
    // A read error must not reach the caller. It is logged with its reason, and text stays empty,
    // so the check below handles it like a missing file.
    try {
        text = Platform::Files::TryReadAllText(file);
    } catch (const std::exception& e) {
        Log::w(std::string("InitOperation: ") + e.what());
    }
    // After a read error this adds a second warning. In either case cps is not touched and keeps
    // the value it had.
    if (!text) {
        Log::w(std::string("InitOperation: no ") + OPERATION_CONFIG_FILE + " in " + Platform::Application::streamingAssetsPath());
        return;
    }
    // Stored without trimming, so a line break at the end of the file becomes part of the value.
    VornSDKCache::cps = std::move(*text);
}

std::optional<std::string> VornSDKImpl::GetVornSDKParam(const std::string& key) {
    auto channel = _vornCore->GetChannelSDK();
    return channel ? channel->GetVornSDKParam(key) : std::nullopt;
}

bool VornSDKImpl::IsTestChannel() {
    // Being static, this can be called before an instance exists, when _vornCore is still null. No
    // core and no channel both lead to an absent id, which IsTestChannelId then judges.
    auto channel = _vornCore ? _vornCore->GetChannelSDK() : nullptr;
    return VornCore::IsTestChannelId(channel ? channel->GetChannelId() : std::nullopt);
}

VornRoleInfo VornSDKImpl::EncodeRoleInfo(const std::string& jsonData, bool isReport) {
    Json j = ParseObject(jsonData, "the role");
    auto text = [&j](const char* key) { return VornUtils::GetValueFromDic(j, key); };
    VornRoleInfo r;
    // For a role inside a payment the key is not read at all, so the field keeps its default and a
    // missing ReportType is no error there.
    if (isReport) r.ReportType = IntegerOf(j, "ReportType");
    r.RoleId = text("RoleId");
    r.RoleName = text("RoleName");
    r.RoleLevel = text("RoleLevel");
    r.ServerId = text("ServerId");
    r.ServerName = text("ServerName");
    r.VipLevel = text("VipLevel");
    r.Power = text("Power");
    // Required in both uses, so a payment whose role has no integer MoneyNum fails as a whole with
    // FormatException.
    r.MoneyNum = IntegerOf(j, "MoneyNum");
    r.CreateRoleTime = text("CreateRoleTime");
    r.Extra = text("Extra");
    return r;
}

VornPayInfo VornSDKImpl::EncodePayInfo(const std::string& jsonData) {
    Json j = ParseObject(jsonData, "the payment");
    // Runs before any field is read, because indexing a missing key would quietly insert a null.
    // The exception names the first missing key in this order: a text without CoinNum and RoleInfo
    // names CoinNum.
    for (const char* key : {"Id", "CoinNum", "CpExtra", "CpOrderId", "RoleInfo"})
        if (!j.contains(key)) throw ArgumentException(std::string("the payment lacks ") + key);
    VornPayInfo pay;
    pay.Id = VornUtils::ValueText(j["Id"]);
    pay.CoinNum = IntegerOf(j, "CoinNum");
    pay.CpExtra = VornUtils::ValueText(j["CpExtra"]);
    pay.CpOrderId = VornUtils::ValueText(j["CpOrderId"]);
    // The role is text inside the payment and is parsed a second time, with its own depth and
    // object checks. Its errors therefore speak of "the role", not "the payment".
    pay.RoleInfo = std::make_shared<VornRoleInfo>(EncodeRoleInfo(VornUtils::ValueText(j["RoleInfo"]), false));
    // Fixed, not read from the input, so a BuyNum key in the text has no effect.
    pay.BuyNum = 1;
    return pay;
}

std::optional<VornSDKImpl::ExtendCall> VornSDKImpl::DecodeExtendCall(const std::string& extendData) {
    // Covers the outer text and the nested data alike, so a failure in either gives up the whole
    // call and never returns a half-filled one.
    try {
        Json j = ParseObject(extendData, "the extension call");
        ExtendCall call;
        call.funcName = VornUtils::GetValueFromDic(j, "funcName");
        auto data = j.find("data");
        if (data == j.end()) {
            // A null map marks that "data" was absent, which keeps it apart from "data":{}, where
            // the map is an empty object.
            call.dictionary = nullptr;
            return call;
        }
        // Data may be an object or a text that holds one, so {"a":1} and "{\"a\":1}" decode to the
        // same map. The loop below turns the values into texts, so the channel receives "1" and
        // not the number.
        Json entries = data->is_object() ? *data : ParseObject(VornUtils::ValueText(*data), "its data");
        call.dictionary = Json::object();
        for (auto it = entries.begin(); it != entries.end(); ++it) call.dictionary[it.key()] = VornUtils::ValueText(it.value());
        return call;
    } catch (const std::exception& e) {
        Log::e(std::string("调用 ExtendFuc 解析参数出错！请检查传入参数是否正确！") + Log::RedactText(e.what()));
        return std::nullopt;
    }
}

}  // namespace VornSpace
