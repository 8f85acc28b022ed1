#pragma once
// The default channel's built-in account server on a Server (the SDK profile), under
// "/index.php/PellumAccount": GET "/login", "/regbyacc", "/code" and "/getpwdbyphone", answers
// {"s", "d", "m"}. Accounts hold a phone, the password's MD5 digest and a user id; a code is kept
// per phone and kind ("reg", "pwdcode") for tests to read back; each login issues a random token,
// kept for the account's later checks. "s" goes as a number, or as a text when asked.
//
// Tests queue answers per route, taken one per request before the server's own (SdkBackend's
// Reply: an envelope, a raw body, an HTTP status, a stall, or one held until Release); faults per
// path are the Server's. Thread-safe.
#include <memory>
#include <string>

#include "apps/devserver/DevServer.h"
#include "apps/devserver/SdkBackend.h"

namespace DevServer {

class AccountServer {
public:
    static constexpr const char* BASE_PATH = "/index.php/PellumAccount";
    enum class Route { Login, Register, Code, ResetPassword };
    using Reply = SdkBackend::Reply;

    explicit AccountServer(Server& server);
    // Releases every held answer.
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    std::string Path(Route route) const;
    // BaseUrl() of the server + BASE_PATH.
    std::string BaseUrl() const;

    // An account with the password's digest; an empty user id gets the next free one. Returns it.
    std::string AddAccount(const std::string& phone, const std::string& passwordDigest, std::string userId = "");
    // The accounts of a dev-server script's "ovsdk_accounts" ([{"phone", "pwd_md5", "user_id"}]).
    void LoadAccounts(const Json& script);
    std::string UserId(const std::string& phone) const;
    std::string PasswordDigest(const std::string& phone) const;
    // The last code sent to the phone for the kind ("" when none is open).
    std::string Code(const std::string& phone, const std::string& kind) const;
    // The token of the account's last login ("" before one).
    std::string Token(const std::string& userId) const;
    bool IsIssuedToken(const std::string& userId, const std::string& token) const;

    void SetStatusAsText(bool asText);
    void Queue(Route route, Reply reply);
    bool Release(Route route);
    int HeldCount(Route route) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace DevServer
