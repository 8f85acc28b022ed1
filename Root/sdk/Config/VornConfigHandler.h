#pragma once
// The service handler for user info, app information, language, channel ids and account
// deletion. Its interceptor (all codes) delivers 1701, 1702, 2601 and 2602 and nothing else.
// Main thread.
#include <memory>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class VornConfigHandler : public IVornConfiguration {
public:
    // The settings key under which the hot update keeps the installed patch version.
    static constexpr const char* LOCAL_HOT_VERSION_KEY = "vorn-local-hot-version";

    VornConfigHandler();
    ~VornConfigHandler() override;
    VornConfigHandler(const VornConfigHandler&) = delete;
    VornConfigHandler& operator=(const VornConfigHandler&) = delete;

    Platform::Json GetUserInfo() override;
    // 1701 with the JSON text of twelve texts in a fixed order (AppInfo); any failure while
    // collecting them: an SDK error and 1702 with its message.
    void GetAppInfo() override;
    void SetLanguage(const std::optional<std::string>& language) override;
    std::string GetLanguage() override;
    std::optional<std::string> GetChannelId(const std::shared_ptr<IChannel>& channelSDK) override;
    std::optional<std::string> GetSubChannelId(const std::shared_ptr<IChannel>& channelSDK) override;
    // Without a channel login 2602 "NEED_LOGIN" and nothing sent; else the form POST to
    // Delete_Account_Url: 2601 "DELETE_ACCOUNT_SUC" then the login cache cleared, or a warning
    // and 2602 "DELETE_ACCOUNT_FAIL" with the cache kept.
    void DeleteAccount() override;

    // The app facts GetAppInfo reports. Throws what the facts' sources throw.
    static Platform::Json AppInfo();

    static VornListenerHandler::InterceptResult Intercept(int code, const std::string& data);
};

}  // namespace VornSpace
