/*
 * Carries a login from the first attempt to the result the game sees. A stored token that is still
 * valid goes to the auto-login address; otherwise the channel logs in and its data is exchanged at
 * the login server. Both answers meet in HandleLoginAnswer, which fills the SDK cache and passes
 * the real-name gate and then the anti-addiction gate. Steps report through VornListenerHandler,
 * where this class's own interceptor holds back intermediate codes and turns internal ones into
 * public ones. Network and window callbacks that need the handler hold it weakly.
 */
#include "Root/account/UserAuthHandler.h"

#include <stdexcept>

#include "Platform/IO/ProtectedStore.h"
#include "Platform/Net/Url.h"
#include "Platform/Text/Strings.h"
#include "Root/account/VornRealName.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;
using I = VornSDKInnerCode;

// Seconds a stored token must still have to live before auto login is tried.
constexpr int64_t kMinimumLifetime = 300;

// A member of the login answer that cannot be read; ends the login in 50102 "LOGIN_FAIL".
struct LoginDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The code passes UserAuthInterceptor on its way, so an internal failure reported here comes out
// as Login_Fail.
void Report(int code, const std::string& data) { VornListenerHandler::Instance().OnResult(code, data); }

// An outside JSON text as a value; discarded (null) when it is no JSON or nests past the cap.
Json ParseOutside(const std::string& text) {
    // Too deep gives null and bad JSON gives a discarded value; callers test is_object(), which
    // rejects both.
    if (VornNetworkBean::TooDeep(text)) return Json();
    return Json::parse(text, nullptr, false);
}

// A text member: strings as they are, numbers as their text; anything else cannot be read.
std::string TextMember(const Json& object, const char* key) {
    auto it = object.find(key);
    // An empty string passes; a missing member, null, a boolean, an array or an object throws.
    if (it == object.end() || !(it->is_string() || it->is_number()))
        throw LoginDataError(std::string("the member ") + key + " is missing or no text");
    return VornUtils::ValueText(*it);
}

// Empty when absent or null.
std::string OptionalText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return "";
    // A member that is present with an unusable type still throws; optional covers only absent and
    // null.
    return TextMember(object, key);
}

// An integer text (a JSON integer is taken too).
int IntegerMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it != object.end()) {
        // "1" and 1 both give 1. A fraction such as 1.5 or a value such as 3000000000, beyond 32
        // bits, falls through to the throw.
        if (it->is_string()) {
            if (auto v = Platform::Strings::ParseInteger<int32_t>(it->get<std::string>())) return *v;
        } else if (it->is_number_integer()) {
            auto v = it->get<int64_t>();
            if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int>(v);
        }
    }
    throw LoginDataError(std::string("the switch ") + key + " is missing or no integer");
}

// The reference points into data, which must outlive it.
const Json& Info(const Json& data) {
    auto it = data.find("info");
    if (it == data.end() || !it->is_object()) throw LoginDataError("the member info is missing or no object");
    return *it;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and a text without a dot gives one part.
std::vector<std::string> SplitDots(const std::string& token) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = token.find('.', start);
        parts.push_back(token.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

const std::string& TokenKey() { return VornSDKCache::login_token_cache_key; }

}  // namespace

// Reads only the expiry from the token's second dot-separated part. exp may be null; it is written
// only once an integer expiry was read, so for Expired and AutoLogin.
TokenDecision DecideToken(const std::string& token, int64_t nowSeconds, std::optional<int64_t>* exp) {
    if (token.empty()) return TokenDecision::Empty;
    auto parts = SplitDots(token);
    if (parts.size() < 2) return TokenDecision::Malformed;
    std::string payload = VornUtils::Base64Decode(parts[1]);
    // Kept apart from Malformed because CheckAutoLogin deletes the stored token for this one and
    // keeps it for the other.
    if (payload.empty()) return TokenDecision::Undecodable;
    Json claims = ParseOutside(payload);
    if (!claims.is_object()) return TokenDecision::Malformed;
    auto it = claims.find("exp");
    if (it == claims.end() || !it->is_number_integer()) return TokenDecision::Malformed;
    // Converted to int64_t, such a value would turn negative and look expired.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return TokenDecision::Malformed;
    int64_t e = it->get<int64_t>();
    if (exp) *exp = e;
    // With now at 1000 the limit is 1300: an expiry of 1299 is Expired, 1300 is AutoLogin.
    return e < nowSeconds + kMinimumLifetime ? TokenDecision::Expired : TokenDecision::AutoLogin;
}

UserAuthHandler::UserAuthHandler(std::shared_ptr<IChannel> channel) : _iChannel(std::move(channel)) {
    // The hook gets the handler as an argument and gives the window weak pointers, so an open
    // window does not keep the handler alive.
    openRealName = [](const std::shared_ptr<UserAuthHandler>& handler) {
        std::weak_ptr<UserAuthHandler> weak = handler;
        auto window = VornRealName::Instance();
        if (!window) {
            Log::e("UserAuthHandler: the real-name window cannot be made");
            return;
        }
        window->show(
            [weak](int32_t flag, const std::string& crc) {
                if (auto h = weak.lock()) h->OnRealNameSuc(flag, crc);
            },
            [weak](const std::string& msg) {
                if (auto h = weak.lock()) h->OnRealNameFail(msg);
            },
            [weak] {
                if (auto h = weak.lock()) h->OnRealNameClose();
            });
    };
    // The interceptor captures a plain this, so the destructor has to remove it.
    VornListenerHandler::Instance().SetInterceptor(
        {this, "UserAuthInterceptor", [this](int code, const std::string& data) { return UserAuthInterceptor(code, data); }},
        VornServiceCodes::UserAuth());
}

UserAuthHandler::~UserAuthHandler() {
    // Removal repeats the owner and name used at registration; the function is left empty.
    VornListenerHandler::Instance().RemoveInterceptor({this, "UserAuthInterceptor", {}});
}

VornListenerHandler::InterceptResult UserAuthHandler::UserAuthInterceptor(int code, const std::string& data) {
    switch (code) {
        case C::Login_Suc:
        // The channel's success is not yet the game's: it is held back while the server exchange
        // runs, and the game's success comes later from Login_Suc_To_Game.
        case C::Switch_Account_Suc: GetVornSDKUidAndToken(data); return {false, code, data};
        case C::Login_Fail:
            // A failure while a token is stored is held back and login starts over. The key is
            // deleted first, so the next failure finds none and goes through instead of looping.
            if (Platform::ProtectedStore::HasKey(TokenKey())) {
                Platform::ProtectedStore::DeleteKey(TokenKey());
                VornSDK::Impl().LoginChannel();
                return {false, code, data};
            }
            return {true, code, data};
        case I::Login_Three_SDK_Fail:
        case I::Login_Three_Fail:
        case I::Login_Three_Server_Check_Fail:
        // These four reach the game as one Login_Fail; only the data text still tells them apart.
        case I::Login_Block_With_FCM: return {true, C::Login_Fail, data};
        case C::Login_Suc_To_Game: return {true, C::Login_Suc, data};
        case C::Logout_Suc: VornSDKCache::ClearUserInfoCache(); return {true, code, data};
        default: return {true, code, data};
    }
}

void UserAuthHandler::LoginChannel() { _loginNormal(); }

void UserAuthHandler::_loginNormal() {
    // AutoLogin's fallback comes back here after deleting the token, so the second pass takes the
    // channel branch. Without a channel nothing happens.
    if (CheckAutoLogin()) AutoLogin();
    else if (_iChannel) _iChannel->Login();
}

bool UserAuthHandler::CheckAutoLogin() {
    std::string allowed = _iChannel ? _iChannel->GetVornSDKParam(VornSDKCache::auto_login_switch).value_or("") : "";
    Log::i("auto_login_switch==" + allowed);
    // The switch must be exactly "1"; a missing channel or parameter counts as off.
    if (allowed != "1" || !Platform::ProtectedStore::HasKey(TokenKey())) return false;
    std::string token = Platform::ProtectedStore::GetString(TokenKey()).value_or("");
    std::optional<int64_t> exp;
    auto decision = DecideToken(token, VornUtils::GetTimestampWithSeconds(), &exp);
    if (exp) Log::i("AutoLogin exp=" + std::to_string(*exp));
    switch (decision) {
        case TokenDecision::AutoLogin:
            Log::i("AutoLogin login_token 未过期，将进行自动登录");
            // Handed to AutoLogin, which copies it into the request and clears it.
            autoLoginToken_ = token;
            return true;
        case TokenDecision::Expired: Log::i("AutoLogin login_token 过期"); [[fallthrough]];
        case TokenDecision::Empty:
        case TokenDecision::Undecodable: Platform::ProtectedStore::DeleteKey(TokenKey()); return false;
        // The stored token stays; a Login_Fail that follows still finds it, deletes it and starts
        // login again.
        case TokenDecision::Malformed: Log::e("CheckAutoLogin 出错！"); return false;
    }
    return false;
}

void UserAuthHandler::AutoLogin() {
    auto network = VornSingleUI<VornNetwork>::Instance();
    auto weak = Weak();
    // Shared by every way auto login can fail. The token must go before _loginNormal, or
    // CheckAutoLogin would accept it again and the two would loop.
    auto fallBack = [weak](const char* line) {
        auto self = weak.lock();
        if (!self) return;
        Log::i(line);
        Platform::ProtectedStore::DeleteKey(TokenKey());
        self->_loginNormal();
    };
    if (!network) return fallBack("自动登录失败3，将尝试常规登录。");
    Json params = {{"device_id", VornUtils::GetDeviceId()}, {"login_token", autoLoginToken_}};
    autoLoginToken_.clear();
    network->DoPost(
        VornSDKUrls::Auto_Login_Url, params,
        [weak, fallBack](const std::string& result) {
            auto self = weak.lock();
            if (!self) return;
            auto bean = VornNetworkBean::Parse(result);
            if (!bean.IsSuccess()) return fallBack("自动登录失败1，将尝试常规登录。");
            // False means the answer could not be read, so normal login may start. A player
            // blocked by the anti-addiction gate gives true and gets no second attempt.
            if (!self->HandleLoginAnswer(bean)) fallBack("自动登录失败2，将尝试常规登录。");
        },
        [fallBack](const std::string&) { fallBack("自动登录失败3，将尝试常规登录。"); }, true, true);
}

void UserAuthHandler::GetVornSDKUidAndToken(const std::string& data) {
    // Kept so that OnRealNameSuc can repeat this exchange when the server gave no direct token.
    cacheLoginData = data;
    Json login = ParseOutside(data);
    if (!login.is_object()) {
        Log::e("GetVornSDKUidAndToken: the channel's login data is no JSON object");
        Report(I::Login_Three_Fail, "LOGIN_FAIL");
        return;
    }
    Json params = Json::object();
    std::vector<std::string> credentials;
    for (auto it = login.begin(); it != login.end(); ++it) {
        params[it.key()] = VornUtils::ValueText(it.value());
        // Names already counted as sensitive are skipped, so later logins do not register them
        // again. "device_id" is left out because its value is this SDK's own.
        if (it.key() != "device_id" && !it.key().empty() && !Log::IsSensitiveKey(it.key())) credentials.push_back(it.key());
    }
    // Set after the loop so that it replaces a "device_id" sent by the channel.
    params["device_id"] = VornUtils::GetDeviceId();
    // The channel's credentials come under names only the channel knows: every member counts as
    // secret in the logs from now on (the request line of the HTTP client included).
    if (!credentials.empty()) Log::AddSensitiveKeySuffixes(credentials);
    PostLogin(VornSDKUrls::Login_Channel_Url, params);
}

void UserAuthHandler::PostLogin(const std::string& url, const Json& params) {
    auto network = VornSingleUI<VornNetwork>::Instance();
    // Takes the same path as a failed request, so the caller still gets a login result.
    if (!network) return OnChannelLoginFail("no network client");
    auto weak = Weak();
    network->DoPost(
        url, params,
        [weak](const std::string& result) {
            if (auto self = weak.lock()) self->OnChannelLoginSuc(result);
        },
        [weak](const std::string& error) {
            if (auto self = weak.lock()) self->OnChannelLoginFail(error);
        },
        true, true);
}

void UserAuthHandler::OnChannelLoginSuc(const std::string& result) {
    auto bean = VornNetworkBean::Parse(result);
    // Tested before the general failure so that this status keeps its own internal code.
    if (bean.Status == 1300) return Report(I::Login_Three_Server_Check_Fail, bean.Msg);
    if (!bean.IsSuccess()) return Report(I::Login_Three_Fail, bean.Msg);
    // False comes back without a result having been reported, so the failure has to be reported
    // here.
    if (!HandleLoginAnswer(bean)) Report(I::Login_Three_Fail, "LOGIN_FAIL");
}

void UserAuthHandler::OnChannelLoginFail(const std::string& errorMsg) {
    Log::i("OnLoginError in ChannelSDK,errorMsg=" + Log::RedactText(errorMsg));
    Report(I::Login_Three_Fail, errorMsg);
}

bool UserAuthHandler::HandleLoginAnswer(const VornNetworkBean& bean) {
    // Every gate reads all it needs before it reports, so a member that cannot be read ends the
    // chain before anything was reported.
    try {
        if (!bean.Data.is_object()) throw LoginDataError("the member data is no object");
        // A copy, because the tokens are erased from it below while the caller's bean stays whole.
        Json data = bean.Data;
        VornSDKCache::gid = TextMember(data, "game_id");
        VornSDKCache::vorn_uid = TextMember(data, "vorn_uid");
        VornSDKCache::channel_uid = TextMember(data, "channel_uid");
        VornSDKCache::vorn_token = TextMember(data, "vorn_token");
        VornSDKCache::login_token = OptionalText(data, "login_token");
        // An answer without a login token leaves the one already stored untouched.
        if (!VornSDKCache::login_token.empty())
            Platform::ProtectedStore::SetString(TokenKey(), VornSDKCache::login_token);
        cacheLoginToken = OptionalText(data, "direct_login_token");
        // What remains of data is sent to the game by DealFCM, so the three tokens are taken out
        // first.
        data.erase("login_token");
        data.erase("vorn_token");
        data.erase("direct_login_token");
        if (auto ext = data.find("extension"); ext != data.end() && _iChannel)
            _iChannel->SetLoginExtension(VornUtils::ValueText(*ext));
        // Comes last because it can report success at once, and the cache must be filled by then.
        CheckRealName(data);
    } catch (const LoginDataError& e) {
        Log::e(std::string("OnChannelLoginSuc: the login answer cannot be handled: ") + e.what());
        return false;
    }
    // True means the gates reported an end or the real-name step has begun, not that the login
    // succeeded.
    return true;
}

bool UserAuthHandler::IsUsableRealNameUrl(const std::string& url) {
    auto parts = Platform::Url::Split(url);
    // https is accepted on any host; plain http needs the host of the channel login address,
    // compared without regard to case.
    if (parts && parts->scheme == "https") return true;
    auto login = Platform::Url::Split(VornSDKUrls::Login_Channel_Url);
    if (parts && parts->scheme == "http" && login && Platform::Strings::EqualsNoCase(parts->host, login->host)) return true;
    Log::e("the real-name address on host " + (parts ? parts->host : std::string("(none)")) + " is refused");
    return false;
}

void UserAuthHandler::CheckRealName(const Json& data) {
    const Json& info = Info(data);
    // An answer without the switch skips this gate and leaves the cached real-name values as they
    // were.
    if (!info.contains("realname_switch")) return DealFCM(data);
    Log::i("处理实名认证逻辑");
    VornSDKCache::realname_switch = IntegerMember(info, "realname_switch");
    // Read before the switch is tested, so a missing crc ends the login even with the switch at 0.
    VornSDKCache::crc = TextMember(info, "crc");
    if (VornSDKCache::realname_switch == 0) {
        Log::i("实名认证系统关闭");
        return DealFCM(data);
    }
    Log::i("实名认证系统开启");
    VornSDKCache::fangchenmi_flag = IntegerMember(info, "fangchenmi_flag");
    // Any positive state counts as verified; 0 or a negative one asks for verification.
    if (VornSDKCache::fangchenmi_flag > 0) {
        Log::i("已完成实名认证! state:" + std::to_string(VornSDKCache::fangchenmi_flag));
        return DealFCM(data);
    }
    std::string verify = TextMember(info, "real_name_url"), status = TextMember(info, "real_name_status_url");
    // The addresses carry personal data: only over TLS, or to the login service's own host.
    if (!IsUsableRealNameUrl(verify) || !IsUsableRealNameUrl(status))
        throw LoginDataError("a real-name address is refused");
    VornSDKUrls::Real_Name_URL = verify;
    VornSDKUrls::Query_Real_Name_Status_URL = status;
    // The chain pauses here without a login result; OnRealNameSuc or OnRealNameClose takes it
    // further.
    Report(I::Real_Name_Start, "");
    // shared_from_this needs the handler to be owned by a shared_ptr.
    if (openRealName) openRealName(shared_from_this());
}

void UserAuthHandler::DealFCM(const Json& data) {
    const Json& info = Info(data);
    Log::i("开始处理防沉迷逻辑");
    // Only 1 turns the gate on; an absent switch or a 2 counts as off. The block member is read
    // only when it is on, so it may be missing otherwise.
    if (info.contains("fangchenmi_switch") && IntegerMember(info, "fangchenmi_switch") == 1) {
        Log::i("防沉迷系统开启");
        if (IntegerMember(info, "fangchenmi_block") == 1) {
            Log::i("被防沉迷系统阻挡");
            return Report(I::Login_Block_With_FCM, "LOGIN_DISABLE");
        }
        Log::i("未被防沉迷系统阻挡");
    } else {
        Log::i("防沉迷系统未开启");
    }
    // Invalid UTF-8 is replaced, since a strict dump would throw. The interceptor hands this on as
    // Login_Suc.
    Report(C::Login_Suc_To_Game, data.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void UserAuthHandler::OnRealNameSuc(int32_t, const std::string&) {
    Report(I::Real_Name_Suc, "");
    // Both ways end in PostLogin, so the new answer passes all gates again and must now show a
    // positive real-name state.
    if (cacheLoginToken.empty()) return GetVornSDKUidAndToken(cacheLoginData);
    PostLogin(VornSDKUrls::Direct_Login_Url,
              {{"device_id", VornUtils::GetDeviceId()}, {"direct_login_token", cacheLoginToken}});
}

// No result is reported: the login stays pending until verification succeeds or the window closes.
void UserAuthHandler::OnRealNameFail(const std::string&) { Log::i("实名认证失败，继续等待用户实名成功"); }

// Closing the window ends the login; the game gets Login_Fail with this text.
void UserAuthHandler::OnRealNameClose() { Report(I::Login_Block_With_FCM, "REAL_NAME_FAIL"); }

void UserAuthHandler::UnbindCharacter(const std::string& serverId, const std::string& roleId,
                                      const std::string& serverPath) {
    auto network = VornSingleUI<VornNetwork>::Instance();
    // Captures nothing, so the result is reported even after the handler is gone. The reason goes
    // only to the log, while the game gets a fixed text.
    auto fail = [](const std::string& why) {
        Log::w("unbind fail: " + Log::RedactText(why));
        Report(C::Unbind_Char_Fail, "UNBIND_CHARACTER_FAIL");
    };
    if (!network) return fail("no network client");
    Json params = {{"server_id", serverId},
                   {"role_id", roleId},
                   {"notify_path", serverPath},
                   {"channel_id", VornSDKCache::channel_id}};
    network->DoPost(
        VornSDKUrls::Unbind_Char_Url, params,
        [fail](const std::string& result) {
            auto bean = VornNetworkBean::Parse(result);
            if (bean.IsSuccess()) return Report(C::Unbind_Char_Suc, "UNBIND_CHARACTER_SUC");
            fail(bean.Msg);
        },
        fail, true, true);
}

// False without a channel. Cached user data is not cleared here but when Logout_Suc passes the
// interceptor.
bool UserAuthHandler::Logout() { return _iChannel && _iChannel->Logout(); }

// A successful switch comes back as Switch_Account_Suc and takes the same server exchange as a
// login.
bool UserAuthHandler::SwitchLogin() { return _iChannel && _iChannel->SwitchLogin(); }

}  // namespace VornSpace
