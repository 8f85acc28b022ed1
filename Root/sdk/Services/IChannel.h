#pragma once
// The distribution channel's SDK as the SDK layer talks to it. Operations in slot order.
// Maps are JSON objects (string-keyed, insertion order kept).
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Services/VornPayInfo.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

class IChannel {
public:
    virtual ~IChannel() = default;
    virtual bool CheckChannelNative() = 0;
    virtual std::optional<std::string> GetInitUrl() = 0;
    virtual std::optional<std::string> GetVornCenterDomain() = 0;
    virtual std::optional<std::string> GetVornRoleDomain() = 0;
    virtual void InitSDK() = 0;
    virtual void Login() = 0;
    virtual void SetLoginExtension(const std::string& data) = 0;
    // null (a JSON null) when the channel has no usable answer
    virtual Platform::Json GetSDKExtension() = 0;
    virtual void Pay(const VornPayInfo& payInfo, const Platform::Json& productDic) = 0;
    virtual void ReportRoleInfoToChannel(const VornRoleInfo& roleInfo) = 0;
    virtual bool Logout() = 0;
    virtual bool SwitchLogin() = 0;
    virtual bool Exit() = 0;
    virtual std::optional<std::string> GetChannelId() = 0;
    virtual std::optional<std::string> GetSubChannelId() = 0;
    virtual std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) = 0;
    virtual void NotifyNative(int code, const std::optional<std::string>& data) = 0;
    virtual void DealProductList(const std::string& data) = 0;
    virtual std::optional<std::string> GetVornSDKParam(const std::string& key) = 0;
};

}  // namespace VornSpace
