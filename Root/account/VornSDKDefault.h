#pragma once
// The default channel: the channel the SDK core picks when no native channel SDK answers. It logs
// players in through the built-in account screens (OVSDK), confirms payments itself and tells
// the SDK back end the order was paid, and answers the channel queries with fixed or configured
// values. Every outcome enters the result pipeline through VornSDKBridge::OnPCResult. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "Platform/UI/InputField.h"
#include "Platform/UI/Widgets.h"
#include "Root/sdk/Kit/VornSingleUI.h"
#include "Root/sdk/Services/IChannel.h"

namespace VornSpace {

class VornSDKDefault : public IChannel {
public:
    bool CheckChannelNative() override;
    std::optional<std::string> GetInitUrl() override;
    std::optional<std::string> GetVornCenterDomain() override;
    std::optional<std::string> GetVornRoleDomain() override;
    void InitSDK() override;
    void Login() override;
    void SetLoginExtension(const std::string& data) override;
    Platform::Json GetSDKExtension() override;
    void Pay(const VornPayInfo& payInfo, const Platform::Json& productDic) override;
    void ReportRoleInfoToChannel(const VornRoleInfo& roleInfo) override;
    bool Logout() override;
    bool SwitchLogin() override;
    bool Exit() override;
    std::optional<std::string> GetChannelId() override;
    std::optional<std::string> GetSubChannelId() override;
    std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary) override;
    void NotifyNative(int code, const std::optional<std::string>& data) override;
    void DealProductList(const std::string& data) override;
    std::optional<std::string> GetVornSDKParam(const std::string& key) override;
};

// A mock of the channel's extension functions.
class VornSDKDefaultExtend {
public:
    // 151 with the mock text straight to the listener handler (interceptors see it); no answer.
    static std::optional<std::string> ExtendFunc(const std::string& funcName, const Platform::Json& dictionary);
};

// The channel's screen object with the debug panels; its static operations bind the account
// screens to the result pipeline.
class DefaultSDKImp : public VornSingleUI<DefaultSDKImp> {
public:
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/DefaultChannel"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};
    // The application id handed to the account UI; nothing reads it back.
    static constexpr const char* PID = "vorn-default";

    Platform::Ref<Platform::SceneObject> loginPanel;
    Platform::Ref<Platform::InputField> phoneText;
    Platform::Ref<Platform::InputField> pwdText;
    Platform::Ref<Platform::Button> loginBt;
    Platform::Ref<Platform::SceneObject> payPanel;
    Platform::Ref<Platform::SceneObject> payTextPanel;
    Platform::Ref<Platform::SceneObject> reportTextPanel;
    Platform::Ref<Platform::Text> productInfo;
    Platform::Ref<Platform::Button> payBt;
    Platform::Ref<Platform::Button> cancelBt;
    Platform::Ref<Platform::SceneObject> reportPanel;
    Platform::Ref<Platform::Text> reportInfo;
    Platform::Ref<Platform::Button> reportBt;
    // A copy of the pay request being confirmed: the confirmation outlives this object and the
    // caller's record.
    std::shared_ptr<const VornPayInfo> cachePayInfo;

    void Awake() override;
    void Start() override;

    static void Init();
    static void Login();
    static void ChannelSDKInitSuc();
    static void ChannelSDKInitFail();
    static void ChannelSDKLoginSuc(const std::string& phone, const std::string& uid, const std::string& token);
    static void ChannelSDKLoginFail(const std::string& msg);

    void Pay(const VornPayInfo& payInfo, const Platform::Json& productDic);
    void ShowPay(const VornPayInfo& payInfo, const Platform::Json& productDic);
    void ShowReport(const VornRoleInfo& roleInfo);
    void Hide();

    void OnClickPay();
    void OnClickCancelPay();
    void OnClickReport();
    void OnClickLogin();
    // The confirmation's answers; they work on their own copy of the request.
    static void OnSecondPayConfirm(const std::shared_ptr<const VornPayInfo>& payInfo);
    static void OnSecondPayCancel();

    static void ShowLogoutDialog();
    static void ShowExitDialog();
    static void OnLogout();
    static void OnExit();

    // The pay callback's post for the request; its answer or error is only logged.
    static void PostPayback(const VornPayInfo& payInfo);
    // "确定花费" + amount + "元购买{name}？", or none when "price" is no decimal 32-bit integer.
    static std::optional<std::string> PayQuestion(const Platform::Json& productDic);
};

}  // namespace VornSpace
