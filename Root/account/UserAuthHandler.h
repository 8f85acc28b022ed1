#pragma once
// The channel login turned into an SDK account: the channel's credentials go to the back end's
// "login_three", the answer fills the login state, two gates the back end switches per account
// (real-name verification, anti-addiction blocking) run on it, and the game hears 111 with the
// account data. A stored login token with at least 300 s left logs in without the channel. The
// interceptor decides which codes reach the game, and as what. Main thread.
//
// No token, credential or channel login data reaches a log line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class UserAuthHandler : public IUserAuth, public std::enable_shared_from_this<UserAuthHandler> {
public:
    // Registers the interceptor; a null channel makes the channel operations do nothing.
    explicit UserAuthHandler(std::shared_ptr<IChannel> channel);
    ~UserAuthHandler() override;

    std::shared_ptr<IChannel> _iChannel;
    // The channel's last login data, kept to repeat the login after real-name verification.
    std::string cacheLoginData;
    // "direct_login_token" of the last login answer ("" when it had none).
    std::string cacheLoginToken;

    void LoginChannel() override;
    void UnbindCharacter(const std::string& serverId, const std::string& roleId, const std::string& serverPath) override;
    bool Logout() override;
    bool SwitchLogin() override;

    // The automatic login or the channel's own.
    void _loginNormal();
    // Whether the stored token allows the automatic login now (deletes it when it is empty,
    // undecodable or has less than 300 s left; keeps a malformed one).
    bool CheckAutoLogin();
    void AutoLogin();
    // 111 / 171: posts the channel's login data to "login_three".
    void GetVornSDKUidAndToken(const std::string& data);
    void OnChannelLoginSuc(const std::string& result);
    void OnChannelLoginFail(const std::string& errorMsg);
    // The gates on the login data ("info" inside). Throw on a member they cannot read.
    void CheckRealName(const Platform::Json& data);
    void DealFCM(const Platform::Json& data);
    // The real-name window's three answers.
    void OnRealNameSuc(int32_t flag, const std::string& crc);
    void OnRealNameFail(const std::string& msg);
    void OnRealNameClose();

    VornListenerHandler::InterceptResult UserAuthInterceptor(int code, const std::string& data);

    // Whether a real-name address may be used: https, or http on the host of Login_Channel_Url.
    static bool IsUsableRealNameUrl(const std::string& url);
    // Opens the real-name window with the three answers (default: VornRealName::show).
    using RealNameOpener = std::function<void(const std::shared_ptr<UserAuthHandler>& handler)>;
    RealNameOpener openRealName;

    // Step 4 of the login on one answer: false when it cannot be handled (nothing reported
    // then; what was stored before the failing member stays).
    bool HandleLoginAnswer(const VornNetworkBean& bean);

private:
    // A login request whose answer goes to OnChannelLoginSuc, its failure to OnChannelLoginFail.
    void PostLogin(const std::string& url, const Platform::Json& params);
    std::weak_ptr<UserAuthHandler> Weak() { return weak_from_this(); }
    std::string autoLoginToken_;
};

// What the stored token allows (the decision of CheckAutoLogin without the store).
enum class TokenDecision { AutoLogin, Expired, Empty, Undecodable, Malformed };
// nowSeconds: whole seconds since 1970. exp (when read) is set.
TokenDecision DecideToken(const std::string& token, int64_t nowSeconds, std::optional<int64_t>* exp = nullptr);


}  // namespace VornSpace
