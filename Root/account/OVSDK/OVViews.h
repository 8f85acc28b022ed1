#pragma once
// The default channel's account screens: login (with the automatic-login switch), registration
// (verification code, user agreement), password reset, and the spinner, tip and two-button
// confirmation they share. Each is made from its template under the account canvas
// (OVUI::initPrefab) on the first GetInstance() while none lives, and destroyed when left; at
// most one of the three account screens lives at a time. Every message is a 0.5 s tip. No line
// carries a password, its digest, a token or the saved account. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Widgets.h"
#include "Root/account/OVSDK/OVSDK.h"
#include "Root/sdk/Log/EngineLog.h"

namespace OVSDKSpace {

// The marker of the three account screens.
class OVViewInterface {
public:
    virtual ~OVViewInterface() = default;
};

// One account-server answer as the screens read it.
struct OVAnswerCheck {
    enum class Kind { NotObject, NoStatus, Success, Refused };
    Kind kind = Kind::NotObject;
    std::string message;  // a refusal's "m"; empty when it had none
    bool hasMessage = false;
    std::string userId, token;  // a success's "d" members, as text
    bool hasUser = false;       // "d" an object with "user_id" and "token" as texts or numbers

    // "s" 1 (the integer, or a text that reads as it) is success; an "s" of any other kind or
    // value is a refusal.
    static OVAnswerCheck Read(const std::string& body);
    // The tip of an answer that is no success: "网络请求出错！", "服务器返回格式不正确", the
    // refusal's "m", or "" (a refusal without one shows nothing).
    std::string Tip() const;
    // The answer for a log line: an object without its "d"; other text through the log's redaction.
    static std::string Loggable(const std::string& body);
};

// What every screen shares: the single live view, its removal, tips and the spinner.
template <typename T>
class OVView : public Platform::Behaviour {
public:
    static inline Platform::Ref<T> instance;

    static Platform::Ref<T> GetInstance() {
        if (!instance) instance = OVUI::GetInstance().initPrefab<T>(T::PREFAB, false);
        return instance;
    }
    void remove() {
        if (instance.get() == this) instance = {};
        if (auto o = gameObject()) Platform::DestroyNow(o);
    }
    static void showTips(const std::string& tips);
    static void showTips(const std::string& tips, std::function<void()> callback);
    static void switchLoading(bool show);

protected:
    // The component C on the child at path; a platform error naming the path when it is missing.
    template <typename C>
    Platform::Ref<C> Child(const std::string& path) {
        auto child = gameObject()->FindChild(path);
        auto c = child ? child->template GetComponent<C>() : Platform::Ref<C>{};
        if (!c) VornSpace::EngineLog::Error(std::string(T::CLASS_NAME) + ": 界面缺少子物体 " + path);
        return c;
    }
    Platform::Ref<T> Self() { return Platform::Ref<T>(std::dynamic_pointer_cast<T>(self_.lock())); }
};

class OVTips : public OVView<OVTips> {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OV_Tips";
    static constexpr const char* CLASS_NAME = "OVTips";
    static constexpr double SHOW_SECONDS = 0.5;

    Platform::Ref<Platform::SceneObject> tipsRoot;
    Platform::Ref<Platform::Text> tipsContent;
    bool isShow = false;
    std::function<void()> tipsCallback;

    void Awake() override;
    // Keeps the callback, shows the text and starts the hide routine (scaled seconds); when it
    // ends the callback runs once and the tip is destroyed. A tip shown again restarts it.
    void showTips(const std::string& tips, std::function<void()> callback, double showTime);

private:
    Platform::Routine Hide(double showTime);
    Platform::RoutineHandle hide_;
};

class OVLoading : public OVView<OVLoading> {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OVLoading";
    static constexpr const char* CLASS_NAME = "OVLoading";

    Platform::Ref<Platform::Image> image;

    void Awake() override;
    // The image turns -200 degrees per second of frame time about the screen's depth axis.
    void Update() override;
    void show();
    // Hides and destroys the spinner.
    void hide();
};

// A two-button confirmation offered to callers; nothing in this system opens it.
class OVPaySecondConfirm : public OVView<OVPaySecondConfirm> {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OVSecondConfirmView";
    static constexpr const char* CLASS_NAME = "OVPaySecondConfirm";

    Platform::Ref<Platform::Text> tips;
    Platform::Ref<Platform::Button> cancelBt;
    Platform::Ref<Platform::Button> confirmBt;
    std::function<void()> onClickLeft;
    std::function<void()> onClickRight;

    void Awake() override;
    // Sets the text and both callbacks; the buttons' earlier handlers are replaced, so one
    // click calls back once however often this ran.
    void SetTips(const std::string& tipContent, std::function<void()> onClickLeftBtn, std::function<void()> onClickRightBtn);
    void OnClickLeft();
    void OnClickRight();
};

class OVLoginView : public OVView<OVLoginView>, public OVViewInterface {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OVLoginView";
    static constexpr const char* CLASS_NAME = "OVLoginView";
    static constexpr const char* AUTO_LOGIN_KEY = "OV_AUTO_LOGIN";

    Platform::Ref<Platform::InputField> phoneInput;
    Platform::Ref<Platform::InputField> pwdInput;
    Platform::Ref<Platform::Button> registBt;
    Platform::Ref<Platform::Button> loginBt;
    Platform::Ref<Platform::Button> resetBt;
    Platform::Ref<Platform::Button> cancelBt;
    Platform::Ref<Platform::Toggle> autoLoginTog;
    std::vector<Platform::Ref<Platform::InputField>> inputs;

    void Awake() override;
    // Binds the buttons, fills in the saved account, collects the inputs and, with automatic
    // login on, logs in at once.
    void Start() override;
    // Tab moves the focus to the next input field.
    void Update() override;

    // The saved account, split at its first comma (a phone holds none; a password may).
    void refreshAccount();
    void onLoginClick();
    void onTipsEnd();
    void onRegistClick();
    void onResetClick();
    void onCancelClick();
    void onAutoLoginChanged(bool isOn);

    // After a success answer, until its tip has gone, the flow is decided: buttons and further
    // answers do nothing.
    bool succeeded = false;

private:
    void OnLoginAnswer(const std::string& body);
};

class OVRegistView : public OVView<OVRegistView>, public OVViewInterface {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OVRegistView";
    static constexpr const char* CLASS_NAME = "OVRegistView";
    static constexpr float PORTRAIT_PROTOCOL_WIDTH = 620, PORTRAIT_PROTOCOL_HEIGHT = 580;

    Platform::Ref<Platform::Button> closeBt;
    Platform::Ref<Platform::InputField> phoneInput;
    Platform::Ref<Platform::Button> captchaBt;
    Platform::Ref<Platform::InputField> pwdInput;
    Platform::Ref<Platform::InputField> captchaInput;
    Platform::Ref<Platform::Toggle> protocolCheckBox;
    Platform::Ref<Platform::Button> protocolBt;
    Platform::Ref<Platform::Button> registBt;
    Platform::Ref<Platform::SceneObject> protocolRoot;
    Platform::Ref<Platform::Button> protocolCloseBt;  // the close button again; bound as closeBt only
    Platform::Ref<Platform::Button> registCancelBt;
    Platform::Ref<Platform::Button> protocalCloseBt;
    Platform::Ref<Platform::Button> protocalConfirmBt;
    std::vector<Platform::Ref<Platform::InputField>> inputs;

    void Awake() override;
    void Start() override;
    void Update() override;

    void onCloseClick();
    void onCancelClick();
    void onProtocolClick();
    void onProtocolCloseClick();
    void onCaptchaClick();
    void onRegistClick();
};

class OVResetView : public OVView<OVResetView>, public OVViewInterface {
public:
    static constexpr const char* PREFAB = "OVSDK/Prefabs/OVResetView";
    static constexpr const char* CLASS_NAME = "OVResetView";

    Platform::Ref<Platform::Button> closeBt;
    Platform::Ref<Platform::InputField> phoneInput;
    Platform::Ref<Platform::Button> captchaBt;
    Platform::Ref<Platform::InputField> pwdInput;
    Platform::Ref<Platform::InputField> captchaInput;
    Platform::Ref<Platform::Button> resetBt;
    Platform::Ref<Platform::Button> cancelBt;
    std::vector<Platform::Ref<Platform::InputField>> inputs;

    void Awake() override;
    void Start() override;
    void Update() override;

    void onCloseClick();
    void onCaptchaClick();
    void onResetClick();
};

template <typename T>
void OVView<T>::showTips(const std::string& tips) {
    showTips(tips, {});
}

template <typename T>
void OVView<T>::showTips(const std::string& tips, std::function<void()> callback) {
    if (auto tip = OVTips::GetInstance()) tip->showTips(tips, std::move(callback), OVTips::SHOW_SECONDS);
}

template <typename T>
void OVView<T>::switchLoading(bool show) {
    auto spinner = OVLoading::GetInstance();
    if (!spinner) return;
    if (show) {
        spinner->show();
    } else {
        spinner->hide();
    }
}

}  // namespace OVSDKSpace
