/*
 * Runs the account screens: login, registration and password reset, along with the tip, the
 * spinner and the payment confirmation. A button handler reads its fields, shows the spinner and
 * calls Send; the answer goes through OVAnswerCheck, which hides nothing from the screen but sorts
 * it into a success step or a tip. Screens replace one another through MoveTo, and the saved
 * account carries phone and password from registration or reset to the login screen. Handlers and
 * answers hold a reference to their view and test it before use, since the view may be gone by
 * then.
 */
#include "Root/account/OVSDK/OVViews.h"

#include "Platform/IO/Settings.h"
#include "Platform/Input/Input.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Text/Strings.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"
#include "Root/account/OVSDK/OVConstants.h"
#include "Root/account/OVSDK/OVNetUtils.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"

namespace OVSDKSpace {
namespace {

using Json = Platform::Json;
using VornSpace::EngineLog;

// Shown for a failed request and also for an answer that is not a JSON object.
constexpr const char* kNetError = "网络请求出错！";
constexpr const char* kBadFormat = "服务器返回格式不正确";
constexpr const char* kBadPhone = "手机号码非法";

// A member as text when it is a text or a number.
std::optional<std::string> TextOf(const Json& object, const char* key) {
    // A number is given as its JSON text, so a user_id of 42 and one of "42" both read as "42". A
    // missing member, null, boolean, array or object gives no value.
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

std::string TextOf(const Platform::Ref<Platform::InputField>& field) { return field ? field->GetText() : ""; }

template <typename F>
void Bind(const Platform::Ref<Platform::Button>& button, F handler) {
    // A button missing from the layout is passed over, so the rest of the screen still gets its
    // handlers.
    if (button) button->onClick.AddListener(std::move(handler));
}

// How a screen logs its answers: the login and registration screens log, the reset screen not.
enum class Logging { Lines, Quiet };

// The answer check shared by the screens: the line, the spinner hidden, then the tip or the
// success step. The success step gets the checked answer.
template <typename V>
void CheckAnswer(const std::string& body, Logging logging, const std::function<void(const OVAnswerCheck&)>& success) {
    if (logging == Logging::Lines) EngineLog::Info("OV Respond Suc: " + OVAnswerCheck::Loggable(body));
    // The spinner goes before the body is examined, so a malformed answer cannot leave it
    // standing.
    V::switchLoading(false);
    auto answer = OVAnswerCheck::Read(body);
    if (answer.kind == OVAnswerCheck::Kind::Success) return success(answer);
    // A refusal without a message has an empty tip, and then nothing is shown.
    if (auto tip = answer.Tip(); !tip.empty()) V::showTips(tip);
}

template <typename V>
void AnswerFailed(const std::string& error, Logging logging) {
    if (logging == Logging::Lines) EngineLog::Info("OV Respond Err: " + VornSpace::Log::RedactText(error));
    V::switchLoading(false);
    V::showTips(kNetError);
}

// One request of view `self`; an answer reaching a removed view shows and reports nothing.
template <typename V>
void Send(const Platform::Ref<V>& self, const std::string& url, Logging logging,
          std::function<void(V&, const OVAnswerCheck&)> success) {
    auto net = OVNetUtils::Instance();
    if (!net) return;
    net->doGET(
        url,
        [self, logging, success](const std::string& body) {
            // A removed screen takes no answer; only its spinner goes, which would block the canvas.
            if (!self) return V::switchLoading(false);
            // CheckAnswer runs this step before it returns, so capturing by reference is valid
            // here. The outer callbacks wait for the network and therefore capture by value.
            CheckAnswer<V>(body, logging, [&](const OVAnswerCheck& a) {
                if (self) success(*self, a);
            });
        },
        [self, logging](const std::string& error) {
            if (!self) return V::switchLoading(false);
            AnswerFailed<V>(error, logging);
        });
}

// Moves from the current account screen to T: the new one first, then the current one goes.
template <typename T, typename V>
void MoveTo(V& current) {
    // current is not touched after remove(), and callers should likewise leave the old view alone
    // once this returns.
    T::GetInstance();
    current.remove();
}

}  // namespace

// --- answers ---------------------------------------------------------------------------------

OVAnswerCheck OVAnswerCheck::Read(const std::string& body) {
    // The early returns below leave kind at its initial value, and nesting depth is checked before
    // the parser sees the text.
    OVAnswerCheck a;
    if (VornSpace::VornNetworkBean::TooDeep(body)) return a;
    // The last argument turns parse exceptions off; broken text then gives a value that is not an
    // object and fails the next test.
    Json j = Json::parse(body, nullptr, false);
    if (!j.is_object()) return a;
    auto s = j.find("s");
    if (s == j.end()) {
        a.kind = Kind::NoStatus;
        return a;
    }
    // The status may be the integer 1 or a text that parses to 1. Other values count as a refusal,
    // including 0, true and the fraction form 1.0.
    bool one = false;
    if (s->is_number_integer()) {
        one = s->is_number_unsigned() ? s->get<uint64_t>() == 1 : s->get<int64_t>() == 1;
    } else if (s->is_string()) {
        one = Platform::Strings::ParseInteger<int64_t>(s->get<std::string>()) == std::optional<int64_t>(1);
    }
    if (!one) {
        a.kind = Kind::Refused;
        if (auto m = j.find("m"); m != j.end()) {
            a.hasMessage = true;
            // A message that is not text is shown as its JSON form, so the number 5 becomes "5".
            a.message = m->is_string() ? m->get<std::string>() : m->dump();
        }
        return a;
    }
    a.kind = Kind::Success;
    // Missing user data does not undo the success: the code, registration and reset requests need
    // none. Only the login screen insists on hasUser. Both members must be readable, or neither is
    // taken.
    if (auto d = j.find("d"); d != j.end() && d->is_object()) {
        auto uid = TextOf(*d, "user_id");
        auto token = TextOf(*d, "token");
        if (uid && token) {
            a.hasUser = true;
            a.userId = *uid;
            a.token = *token;
        }
    }
    return a;
}

// An empty result means that there is nothing to show, which CheckAnswer relies on.
std::string OVAnswerCheck::Tip() const {
    switch (kind) {
        case Kind::NotObject: return kNetError;
        case Kind::NoStatus: return kBadFormat;
        case Kind::Refused: return hasMessage ? message : "";
        case Kind::Success: return "";
    }
    return "";
}

std::string OVAnswerCheck::Loggable(const std::string& body) {
    if (!VornSpace::VornNetworkBean::TooDeep(body)) {
        Json j = Json::parse(body, nullptr, false);
        if (j.is_object()) {
            // The whole "d" member is dropped because that is where the login token arrives; what
            // is left is still redacted. A body that is too deep or not an object is redacted as
            // plain text instead.
            j.erase("d");
            return VornSpace::Log::Redact(j).dump();
        }
    }
    return VornSpace::Log::RedactText(body);
}

// --- tip, spinner, confirmation ----------------------------------------------------------------

void OVTips::Awake() {
    tipsRoot = gameObject();
    tipsContent = Child<Platform::Text>("OV_Tips_Content");
}

void OVTips::showTips(const std::string& tips, std::function<void()> callback, double showTime) {
    // A tip shown while another is up takes over its place, and the earlier tip's callback is
    // dropped without being called.
    tipsCallback = std::move(callback);
    if (tipsContent) tipsContent->SetText(tips);
    if (tipsRoot) tipsRoot->SetActive(true);
    isShow = true;
    // The old countdown must stop, or it would close the new tip early: with 2 seconds each and
    // the second tip shown after 1, the old one would end it after only 1 second.
    if (hide_) StopRoutine(hide_);
    hide_ = StartRoutine(Hide(showTime));
}

Platform::Routine OVTips::Hide(double showTime) {
    co_await Platform::WaitSeconds(showTime);
    // Taken into a local first, so the callback no longer depends on the tip's own fields once the
    // object is destroyed. A moved-from std::function has no guaranteed state, hence the explicit
    // null.
    auto callback = std::move(tipsCallback);
    tipsCallback = nullptr;
    // The tip is gone before its callback runs, so a tip the callback shows is a new one.
    if (instance.get() == this) instance = {};
    isShow = false;
    if (tipsRoot) tipsRoot->SetActive(false);
    Platform::Destroy(gameObject());
    if (callback) {
        try {
            callback();
        } catch (const std::exception& e) {
            EngineLog::Exception(e);
        }
    }
}

void OVLoading::Awake() { image = Child<Platform::Image>("Image"); }

void OVLoading::Update() {
    if (!image) return;
    auto* t = image->transform();
    // Scaling by the frame time keeps the speed at 200 degrees a second at any frame rate; a frame
    // of 0.02 seconds turns the image by 4 degrees.
    float degrees = -200.f * static_cast<float>(Platform::Time::deltaTime());
    t->rotation(Platform::Quat::AngleAxis(degrees, Platform::Vec3::forward) * t->rotation());
}

void OVLoading::show() { gameObject()->SetActive(true); }

void OVLoading::hide() {
    gameObject()->SetActive(false);
    remove();
}

void OVPaySecondConfirm::Awake() {
    tips = Child<Platform::Text>("Tips");
    cancelBt = Child<Platform::Button>("Cancel");
    confirmBt = Child<Platform::Button>("Confirm");
}

// The left callback belongs to Cancel and the right one to Confirm. Either may be empty; the
// button then just closes the dialog.
void OVPaySecondConfirm::SetTips(const std::string& tipContent, std::function<void()> onClickLeftBtn,
                                 std::function<void()> onClickRightBtn) {
    if (tips) tips->SetText(tipContent);
    onClickLeft = std::move(onClickLeftBtn);
    onClickRight = std::move(onClickRightBtn);
    auto self = Self();
    if (cancelBt) {
        // Old listeners go first, since a second SetTips would otherwise leave two on the button
        // and one click would run the handler twice.
        cancelBt->onClick.RemoveAllListeners();
        cancelBt->onClick.AddListener([self] { if (self) self->OnClickLeft(); });
    }
    if (confirmBt) {
        confirmBt->onClick.RemoveAllListeners();
        confirmBt->onClick.AddListener([self] { if (self) self->OnClickRight(); });
    }
}

void OVPaySecondConfirm::OnClickLeft() {
    // The callback runs while the dialog still exists; removal comes last.
    if (onClickLeft) onClickLeft();
    remove();
}

void OVPaySecondConfirm::OnClickRight() {
    if (onClickRight) onClickRight();
    remove();
}

// --- login -----------------------------------------------------------------------------------

void OVLoginView::Awake() {
    // A control missing from the layout leaves an empty reference. The code below tests for that,
    // and TextOf reads an absent field as "".
    phoneInput = Child<Platform::InputField>("bg/OV_Login_AccountItem/Input");
    pwdInput = Child<Platform::InputField>("bg/OV_Login_PwdItem/Input");
    registBt = Child<Platform::Button>("bg/OV_Login_RegistBt");
    loginBt = Child<Platform::Button>("bg/OV_Login_LoginBt");
    resetBt = Child<Platform::Button>("bg/OV_Login_ResetBt");
    cancelBt = Child<Platform::Button>("bg/OV_Cancel");
    autoLoginTog = Child<Platform::Toggle>("bg/OV_Login_AutoLoginTog");
}

void OVLoginView::Start() {
    auto self = Self();
    Bind(registBt, [self] { if (self) self->onRegistClick(); });
    Bind(loginBt, [self] { if (self) self->onLoginClick(); });
    Bind(resetBt, [self] { if (self) self->onResetClick(); });
    Bind(cancelBt, [self] { if (self) self->onCancelClick(); });
    if (autoLoginTog) autoLoginTog->onValueChanged.AddListener([self](bool on) { if (self) self->onAutoLoginChanged(on); });
    // Must come before the automatic login below, which reads phone and password from the fields
    // filled here.
    refreshAccount();
    inputs = OVUtils::FindAllInputField<Platform::InputField>(Self());
    // The key's presence alone is the switch; its value is not read. Setting the toggle may call
    // onAutoLoginChanged, which would merely store the same 1 again.
    if (Platform::Settings::HasKey(AUTO_LOGIN_KEY)) {
        if (autoLoginTog) autoLoginTog->isOn(true);
        onLoginClick();
    }
}

void OVLoginView::Update() {
    if (Platform::Input::GetKeyDown(Platform::KeyCode::Tab)) OVUtils::SwitchFocus(inputs);
}

void OVLoginView::refreshAccount() {
    std::string user = OVUtils::getUser();
    if (user.empty()) return;
    // The first comma is the divider: "p,a,b" gives phone "p" and password "a,b". A record without
    // a comma is ignored and the fields stay as they are.
    auto comma = user.find(',');
    if (comma == std::string::npos) return;
    if (phoneInput) phoneInput->SetText(user.substr(0, comma));
    if (pwdInput) pwdInput->SetText(user.substr(comma + 1));
}

void OVLoginView::onLoginClick() {
    // After a successful login the screen stays up until its tip ends. This flag makes the buttons
    // inert meanwhile, so no second login, cancel or change of screen can cut in.
    if (succeeded) return;
    std::string phone = TextOf(phoneInput), pwd = TextOf(pwdInput);
    switchLoading(true);
    Send<OVLoginView>(Self(), OVProtocol::Login(phone, pwd), Logging::Lines, [](OVLoginView& view, const OVAnswerCheck& a) {
        // Two clicks before the first answer send two requests; the later success is dropped here,
        // so saving and reporting happen once.
        if (view.succeeded) return;
        // A success without user id and token cannot be reported to the caller. succeeded stays
        // false, so the user can try again.
        if (!a.hasUser) return showTips(kBadFormat);
        view.succeeded = true;
        OVUtils::saveUser(TextOf(view.phoneInput), TextOf(view.pwdInput));
        auto self = view.Self();
        showTips("登录成功", [self] { if (self) self->onTipsEnd(); });
        // Kept for onTipsEnd, which hands these three values to onLoginSuc when the tip has
        // closed.
        OVUser::phone = TextOf(view.phoneInput);
        OVUser::uid = a.userId;
        OVUser::token = a.token;
    });
}

void OVLoginView::onTipsEnd() {
    auto& cb = OVSDK::sdkCallback.onLoginSuc;
    // The exception is caught so that a failing callback cannot keep the login screen from being
    // removed below.
    try {
        if (cb) cb(OVUser::phone, OVUser::uid, OVUser::token);
    } catch (const std::exception& e) {
        EngineLog::Exception(e);
    }
    remove();
}

void OVLoginView::onRegistClick() {
    if (succeeded) return;
    MoveTo<OVRegistView>(*this);
}

void OVLoginView::onResetClick() {
    if (succeeded) return;
    MoveTo<OVResetView>(*this);
}

void OVLoginView::onCancelClick() {
    if (succeeded) return;
    // Cancelling is reported through the failure callback with a fixed text; there is no separate
    // cancel slot.
    auto& cb = OVSDK::sdkCallback.onLoginFail;
    try {
        if (cb) cb("登录取消");
    } catch (const std::exception& e) {
        EngineLog::Exception(e);
    }
    remove();
}

void OVLoginView::onAutoLoginChanged(bool isOn) {
    if (isOn) {
        Platform::Settings::SetInt(AUTO_LOGIN_KEY, 1);
    } else {
        // The key is deleted rather than set to 0, because Start looks only at whether it exists.
        Platform::Settings::DeleteKey(AUTO_LOGIN_KEY);
    }
}

// --- registration ------------------------------------------------------------------------------

void OVRegistView::Awake() {
    closeBt = Child<Platform::Button>("bg/OV_Regist_CloseBt");
    phoneInput = Child<Platform::InputField>("bg/OV_Regist_PhoneItem/Input");
    captchaBt = Child<Platform::Button>("bg/OV_Regist_PhoneItem/CaptchaBT");
    pwdInput = Child<Platform::InputField>("bg/OV_Regist_PwdItem/Input");
    // In this screen the field holds the repeated password, not a code: onRegistClick compares it
    // with pwdInput.
    captchaInput = Child<Platform::InputField>("bg/OV_Regist_CaptchaItem/Input");
    protocolCheckBox = Child<Platform::Toggle>("bg/OV_Regist_ProtocolCheck");
    protocolBt = Child<Platform::Button>("bg/OV_Regist_ProtocolCheck/Button");
    registBt = Child<Platform::Button>("bg/OV_Regist_RegistBt");
    protocolRoot = gameObject()->FindChild("OV_Regist_ProtocolRoot");
    if (!protocolRoot) EngineLog::Error(std::string(CLASS_NAME) + ": 界面缺少子物体 OV_Regist_ProtocolRoot");
    protocolCloseBt = Child<Platform::Button>("bg/OV_Regist_CloseBt");
    registCancelBt = Child<Platform::Button>("bg/OV_Regist_CancelBt");
    protocalCloseBt = Child<Platform::Button>("OV_Regist_ProtocolRoot/OV_Regist_Protocal_CloseBt");
    protocalConfirmBt = Child<Platform::Button>("OV_Regist_ProtocolRoot/OV_Regist_Protocal_ConfirmBt");
}

void OVRegistView::Start() {
    auto self = Self();
    Bind(closeBt, [self] { if (self) self->onCloseClick(); });
    Bind(captchaBt, [self] { if (self) self->onCaptchaClick(); });
    Bind(protocolBt, [self] { if (self) self->onProtocolClick(); });
    Bind(registBt, [self] { if (self) self->onRegistClick(); });
    Bind(registCancelBt, [self] { if (self) self->onCancelClick(); });
    Bind(protocalCloseBt, [self] { if (self) self->onProtocolCloseClick(); });
    // Confirming closes the agreement and also ticks the consent box; the close button leaves the
    // box as it was.
    Bind(protocalConfirmBt, [self] {
        if (!self) return;
        self->onProtocolCloseClick();
        if (self->protocolCheckBox) self->protocolCheckBox->isOn(true);
    });
    // Hidden only after Awake has looked it up and the buttons inside it have been bound.
    if (protocolRoot) protocolRoot->SetActive(false);
    inputs = OVUtils::FindAllInputField<Platform::InputField>(Self());
}

void OVRegistView::Update() {
    if (Platform::Input::GetKeyDown(Platform::KeyCode::Tab)) OVUtils::SwitchFocus(inputs);
}

void OVRegistView::onCloseClick() { MoveTo<OVLoginView>(*this); }

void OVRegistView::onCancelClick() { MoveTo<OVLoginView>(*this); }

void OVRegistView::onProtocolClick() {
    if (!protocolRoot) return;
    protocolRoot->SetActive(true);
    if (auto panel = protocolRoot->FindChild("ContentPanel")) {
        // Sets a fixed scroll position at each opening, so the text does not reopen where the last
        // reading stopped.
        if (auto scroll = panel->GetComponent<Platform::ScrollRect>()) scroll->normalizedPosition({1, 1});
    }
    // Landscape keeps the size from the template; only portrait overrides it.
    if (!VornSpace::VornConfigManager::Instance().IsLandscape()) {
        if (auto rect = protocolRoot->GetComponent<Platform::RectTransform>())
            rect->sizeDelta = {PORTRAIT_PROTOCOL_WIDTH, PORTRAIT_PROTOCOL_HEIGHT};
    }
}

void OVRegistView::onProtocolCloseClick() {
    if (protocolRoot) protocolRoot->SetActive(false);
}

void OVRegistView::onCaptchaClick() {
    std::string phone = TextOf(phoneInput);
    // Checked before the spinner is shown, so a bad number costs no request and leaves no spinner
    // to hide.
    if (!OVUtils::checkPhone(phone)) return showTips(kBadPhone);
    switchLoading(true);
    Send<OVRegistView>(Self(), OVProtocol::Code(OVProtocol::CODE_REGISTER, phone), Logging::Lines,
                       [](OVRegistView&, const OVAnswerCheck&) { showTips("验证码发送成功"); });
}

void OVRegistView::onRegistClick() {
    // Consent is tested first, then the two passwords; each failure returns with its own tip
    // before anything is sent.
    if (!protocolCheckBox || !protocolCheckBox->isOn()) return showTips("请勾选同意用户协议");
    std::string phone = TextOf(phoneInput), pwd = TextOf(pwdInput);
    if (pwd != TextOf(captchaInput)) return showTips("两次密码不一致");
    switchLoading(true);
    Send<OVRegistView>(Self(), OVProtocol::Register(phone, pwd), Logging::Lines, [](OVRegistView& view, const OVAnswerCheck&) {
        // Saved before the move to the login screen, whose refreshAccount fills its fields from
        // this record. If automatic login is switched on, that screen then logs in with them at
        // once.
        OVUtils::saveUser(TextOf(view.phoneInput), TextOf(view.pwdInput));
        auto self = view.Self();
        showTips("注册成功", [self] { if (self) MoveTo<OVLoginView>(*self); });
    });
}

// --- reset -------------------------------------------------------------------------------------

void OVResetView::Awake() {
    closeBt = Child<Platform::Button>("bg/OV_Reset_CloseBt");
    phoneInput = Child<Platform::InputField>("bg/OV_Reset_PhoneItem/Input");
    captchaBt = Child<Platform::Button>("bg/OV_Reset_PhoneItem/CaptchaBT");
    pwdInput = Child<Platform::InputField>("bg/OV_Reset_PwdItem/Input");
    captchaInput = Child<Platform::InputField>("bg/OV_Reset_CaptchaItem/Input");
    resetBt = Child<Platform::Button>("bg/OV_Reset_ResetBt");
    cancelBt = Child<Platform::Button>("bg/OV_Reset_CancelBt");
}

void OVResetView::Start() {
    auto self = Self();
    Bind(closeBt, [self] { if (self) self->onCloseClick(); });
    // Cancel and close share one handler: both lead back to the login screen without changing the
    // saved account.
    Bind(cancelBt, [self] { if (self) self->onCloseClick(); });
    Bind(captchaBt, [self] { if (self) self->onCaptchaClick(); });
    Bind(resetBt, [self] { if (self) self->onResetClick(); });
    inputs = OVUtils::FindAllInputField<Platform::InputField>(Self());
}

void OVResetView::Update() {
    if (Platform::Input::GetKeyDown(Platform::KeyCode::Tab)) OVUtils::SwitchFocus(inputs);
}

void OVResetView::onCloseClick() { MoveTo<OVLoginView>(*this); }

void OVResetView::onCaptchaClick() {
    std::string phone = TextOf(phoneInput);
    if (!OVUtils::checkPhone(phone)) return showTips(kBadPhone);
    switchLoading(true);
    Send<OVResetView>(Self(), OVProtocol::Code(OVProtocol::CODE_RESET, phone), Logging::Quiet,
                      [](OVResetView&, const OVAnswerCheck&) { showTips("验证码发送成功"); });
}

void OVResetView::onResetClick() {
    std::string phone = TextOf(phoneInput), pwd = TextOf(pwdInput), code = TextOf(captchaInput);
    // The checks stop at the first failure, so one tip appears at a time: eleven digits for the
    // phone, four for the code, then six to twelve word characters for the password.
    if (!OVUtils::checkPhone(phone)) return showTips(kBadPhone);
    if (!OVUtils::checkCaptcha(code)) return showTips("验证码格式有误");
    if (!OVUtils::checkPwd(pwd)) return showTips("密码不符合要求，请使用6-12位数字或字母");
    switchLoading(true);
    Send<OVResetView>(Self(), OVProtocol::ResetPassword(phone, pwd, code), Logging::Quiet,
                      [phone, pwd](OVResetView& view, const OVAnswerCheck&) {
                          OVUtils::saveUser(phone, pwd);
                          auto self = view.Self();
                          // The move waits for the tip to end and tests the view again, as it may
                          // have been closed in the meantime.
                          showTips("重置密码成功", [self] { if (self) MoveTo<OVLoginView>(*self); });
                      });
}

}  // namespace OVSDKSpace
