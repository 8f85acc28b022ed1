#pragma once
// The default channel's account server: its addresses and its protocol. Every request is a GET
// of BaseUrl + path + query (OVNetUtils); every answer a JSON object {"s", "m", "d"}. Main thread.
#include <string>
#include <utility>
#include <vector>

namespace OVSDKSpace {

// Query fields in the order they stand in the address.
using OVParams = std::vector<std::pair<std::string, std::string>>;

class OVConstants {
public:
    // The account server's base address; empty: the setting VornConfig::OVSDK::BASE_URL. The
    // default channel sets it at login from the init answer's login address.
    static inline std::string BaseUrl;
    // BaseUrl, or the setting when BaseUrl is empty.
    static std::string CurrentBaseUrl();
    static std::string loginUrl() { return CurrentBaseUrl() + "/login"; }
    static std::string registerUrl() { return CurrentBaseUrl() + "/regbyacc"; }
    static std::string codeUrl() { return CurrentBaseUrl() + "/code"; }
    static std::string changePwdUrl() { return CurrentBaseUrl() + "/getpwdbyphone"; }
};

// The four requests, as addresses (OVUtils::GetRequestURL). Passwords go as their MD5 digest
// (the server's protocol); "pwd" is left out for an empty password where the protocol says so.
struct OVProtocol {
    static constexpr const char* CODE_REGISTER = "reg";
    static constexpr const char* CODE_RESET = "pwdcode";

    // acc, type "account", pwd, channel_id
    static std::string Login(const std::string& phone, const std::string& password);
    // account, pwd, channel_id
    static std::string Register(const std::string& phone, const std::string& password);
    // type (CODE_REGISTER or CODE_RESET), phone
    static std::string Code(const std::string& type, const std::string& phone);
    // phone, pwd, code
    static std::string ResetPassword(const std::string& phone, const std::string& password, const std::string& code);

    // An answer: "s" 1 (a number or a number in text) is success; "m" the refusal's text, shown
    // unchanged; from "d" the login's "user_id" and "token", read as text (numbers too).
    struct Answer {
        bool readable = false;  // a JSON object
        bool success = false;
        std::string message;
        std::string userId, token;
    };
    static Answer Read(const std::string& body);
};

}  // namespace OVSDKSpace
