// The default channel's account screens driven as a player would: typing into the fields, Tab,
// presses at the buttons' screen points, against the in-process account server on a test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Input/Event.h"
#include "Platform/IO/Settings.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/account/OVSDK/OVViews.h"
#include "Root/account/tests/OVSDKWorld.h"

using namespace AccountTest;
using namespace OVSDKSpace;

namespace {

// Eleven digits, and a password of ten characters below, so both pass the screens' own checks.
const char* kPhone = "13800000001";
const char* kPassword = "Pw_secret9";

// What the callbacks reported, in order of arrival. Each success holds the phone, the user id and
// the token, in that order.
struct Outcomes {
    std::vector<std::vector<std::string>> suc;
    std::vector<std::string> fail;
};

// The account UI initialised (landscape unless asked), its callbacks recorded.
struct Screens : OVScene {
    Outcomes out;
    explicit Screens(bool landscape = true) {
        // The orientation is set before init and before a screen is built. The agreement panel's
        // size depends on it.
        VornSpace::VornConfigManager::Instance().GetConfig().isLandscape = landscape;
        OVSDKCallback cb;
        // The callbacks hold this object's address, so it must stay where it is while the SDK can
        // still call them.
        cb.onLoginSuc = [this](const std::string& p, const std::string& u, const std::string& t) {
            out.suc.push_back({p, u, t});
        };
        cb.onLoginFail = [this](const std::string& m) { out.fail.push_back(m); };
        OVSDKInterface::Instance().init("pid-1", "", cb);
    }
    // The configuration is shared by all tests, so a portrait test puts landscape back.
    ~Screens() { VornSpace::VornConfigManager::Instance().GetConfig().isLandscape = true; }

    // The login screen, started.
    Platform::Ref<OVLoginView> OpenLogin() {
        // A frame of zero length lets the new view start without moving the clock. The result is
        // null if no screen opened, so callers check it before use.
        OVSDKInterface::Instance().login();
        Platform::Player::Step(0);
        return OVLoginView::instance;
    }
    // A press and release at the middle of the element, through the event system.
    template <typename C>
    static void Press(const Platform::Ref<C>& element) {
        // A failed ASSERT leaves this helper only, and the calling test runs on.
        ASSERT_TRUE(element);
        // Positions are read next, so pending layout has to be applied first.
        Platform::Canvas::ForceUpdateCanvases();
        Platform::Vec3 c[4];
        // Corners 0 and 2 lie opposite each other, so half their sum is the middle.
        element->template GetComponent<Platform::RectTransform>()->GetWorldCorners(c);
        // Canvas space to pixels, as an overlay canvas maps them.
        auto canvas = element->gameObject()->template GetComponentInParent<Platform::Canvas>();
        ASSERT_TRUE(canvas);
        auto mid = canvas->transform()->InverseTransformPoint((c[0] + c[2]) * 0.5f);
        const Platform::Rect area = canvas->rect();
        const float f = canvas->scaleFactor();
        // Measures from the canvas's lower corner and scales to pixels. With a left edge of -400
        // and a scale of 2, a middle at x = -100 lands at (-100 + 400) * 2 = 600.
        Platform::Vec2 at((mid.x - area.x) * f, (mid.y - area.y) * f);
        // The element must be the topmost thing at that point. A covered or hidden button fails
        // here under its own name, and the press does not go to something else.
        ASSERT_EQ(Platform::PointerInput::HitTest(at), element->gameObject()) << element->gameObject()->name;
        Platform::PointerInput::Tap(at);
        Platform::Player::Step(0);
    }
    // A press on the field, then the text typed as key events.
    static void KeyIn(const Platform::Ref<Platform::InputField>& field, const std::string& text) {
        // Unlike Type, this needs the field to be reachable and focused, and it does not clear the
        // text that is already there.
        Press(field);
        ASSERT_TRUE(field->isFocused());
        Platform::Event::QueueTyping(Platform::Utf8ToUtf16(text));
        Platform::Player::Step(0);
    }
    // Fills the field directly, with no press and no queued events. The old text is cleared first,
    // so the rows of a table can reuse one field.
    static void Type(const Platform::Ref<Platform::InputField>& field, const std::string& text) {
        ASSERT_TRUE(field);
        field->SetText("");
        field->Type(text);
    }
    // Frames until the answer has been handled (the spinner is gone).
    static void Answered() { EXPECT_TRUE(Until([] { return !OVLoading::instance; })) << "no answer"; }
    // Gives "" both when no tip is shown and when a tip has no text. A test that must tell the two
    // apart looks at OVTips::instance.
    static std::string Tip() {
        auto t = OVTips::instance;
        return t && t->tipsContent ? t->tipsContent->GetText() : "";
    }
    // The tip's time run out.
    static void TipGone() { Platform::Player::Step(OVTips::SHOW_SECONDS + 0.01); }
    // The account screens alive under the canvas.
    static int AccountViews() {
        // Counts the views among the canvas's direct children rather than the static instance
        // pointers, so a screen left behind after a switch is noticed.
        int n = 0;
        auto canvas = OVUI::GetInstance().getCanvas();
        for (int i = 0; canvas && i < canvas->childCount(); ++i)
            if (auto c = canvas->GetChild(i))
                n += (c->GetComponent<OVLoginView>() ? 1 : 0) + (c->GetComponent<OVRegistView>() ? 1 : 0) +
                     (c->GetComponent<OVResetView>() ? 1 : 0);
        return n;
    }
};

}  // namespace

TEST(OVSDKScreens, BeforeInitNothingOpens) {
    OVScene scene;
    // An earlier test may have initialised the SDK, so the instance is dropped. The plain OVScene
    // is used because Screens would call init.
    OVSDKInterface::ovsdk = nullptr;
    OVSDKInterface::Instance().login();
    Platform::Player::Step(0);
    EXPECT_TRUE(scene.engine.Contains("Please call init first!"));
    EXPECT_FALSE(OVLoginView::instance);
}

TEST(OVSDKScreens, AnswerCheckTable) {
    Screens s;
    auto view = s.OpenLogin();
    ASSERT_TRUE(view);
    using R = OVRoute;
    struct Row {
        const char* what;
        DevServer::AccountServer::Reply reply;
        std::string tip;
    };
    using Reply = DevServer::AccountServer::Reply;
    // A body that can't be read as an object gets the network tip, and so does an HTTP error. A
    // missing s, or a success whose d lacks usable fields, gets the format tip. Any other s than 1
    // is a refusal that shows m. The text "1" counts as success, while 1.0, true and a number
    // beyond 64 bits do not.
    const std::vector<Row> rows = {
        {"not JSON", Reply::Raw("<html>"), "网络请求出错！"},
        {"an array", Reply::Raw("[1]"), "网络请求出错！"},
        {"no s", Reply::Raw(R"({"m":"x"})"), "服务器返回格式不正确"},
        {"a refusal", Reply::Raw(R"({"s":0,"m":"账号或密码错误"})"), "账号或密码错误"},
        {"a refusal without m", Reply::Raw(R"({"s":0})"), ""},
        {"s a text, no integer", Reply::Raw(R"({"s":"one","m":"no"})"), "no"},
        {"s a float", Reply::Raw(R"({"s":1.0,"m":"float"})"), "float"},
        {"s true", Reply::Raw(R"({"s":true,"m":"bool"})"), "bool"},
        {"s huge", Reply::Raw(R"({"s":100000000000000000001,"m":"huge"})"), "huge"},
        {"success, d no object", Reply::Raw(R"({"s":1,"d":[1]})"), "服务器返回格式不正确"},
        {"success, user_id an object", Reply::Raw(R"({"s":"1","d":{"user_id":{},"token":"t0ken-abc"}})"), "服务器返回格式不正确"},
        {"success, no token", Reply::Raw(R"({"s":1,"d":{"user_id":7}})"), "服务器返回格式不正确"},
        {"HTTP 500", Reply::Status(500), "网络请求出错！"},
    };
    // The same view serves all rows, since a failed login leaves it open. No phone or password is
    // typed: the login button sends its request without checking the fields.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The log is emptied so that the count of one below belongs to this row.
        s.engine.Clear();
        s.accounts.Queue(R::Login, row.reply);
        Screens::Press(view->loginBt);
        EXPECT_TRUE(OVLoading::instance);  // the spinner while it waits
        Screens::Answered();
        EXPECT_EQ(Screens::Tip(), row.tip);
        // Only the HTTP error is logged as failed. An answer that arrives but can't be read, such
        // as "<html>", still counts as a successful transfer in the log.
        bool failed = row.reply.kind == Reply::Kind::Status;
        EXPECT_EQ(s.engine.Count(failed ? "OV Respond Err: " : "OV Respond Suc: "), 1u);
        // One row carries this token inside a malformed answer, and it must stay out of the log
        // even then.
        EXPECT_FALSE(s.engine.Contains("t0ken-abc"));
        Screens::TipGone();
        EXPECT_FALSE(OVTips::instance);
    }
    EXPECT_TRUE(s.out.suc.empty());
    // A refused login is shown as a tip and not reported to onLoginFail, because the player can
    // try again.
    EXPECT_TRUE(s.out.fail.empty());
    EXPECT_TRUE(OVLoginView::instance);  // the screen stays

    // The reset screen checks the same way and logs nothing.
    Screens::Press(view->resetBt);
    auto reset = OVResetView::instance;
    ASSERT_TRUE(reset);
    Platform::Player::Step(0);
    // Clears the login screen's lines, so the check at the end sees the reset screen's alone.
    s.engine.Clear();
    s.accounts.Queue(R::Code, Reply::Raw(R"({"s":0,"m":"太频繁"})"));
    Screens::Type(reset->phoneInput, kPhone);
    Screens::Press(reset->captchaBt);
    Screens::Answered();
    EXPECT_EQ(Screens::Tip(), "太频繁");
    EXPECT_FALSE(s.engine.Contains("OV Respond"));
}

TEST(OVSDKScreens, LoginSucceedsOnceAfterItsTip) {
    Screens s;
    Platform::LogCapture platform(false);
    // The server holds the MD5 digest of the password and not the password itself.
    std::string uid = s.accounts.AddAccount(kPhone, OVEncrypts::md5(kPassword));
    auto view = s.OpenLogin();
    ASSERT_TRUE(view);
    Screens::KeyIn(view->phoneInput, kPhone);
    // One character too many is typed, and the Backspace queued below takes it away again. This
    // shows that editing keys reach the focused field.
    Screens::KeyIn(view->pwdInput, std::string(kPassword) + "x");
    Platform::Event back;
    back.keyCode = Platform::KeyCode::Backspace;
    Platform::Event::Queue(back);
    Platform::Player::Step(0);
    EXPECT_EQ(view->pwdInput->GetText(), kPassword);
    Screens::Press(view->loginBt);
    Screens::Answered();
    EXPECT_EQ(Screens::Tip(), "登录成功");
    EXPECT_TRUE(s.out.suc.empty());  // not before the tip has gone
    // The account is saved as soon as the answer is accepted, while the tip is still showing.
    EXPECT_EQ(OVUtils::getUser(), std::string(kPhone) + "," + kPassword);

    // A cancel and a second login during the tip change nothing.
    Platform::Player::Step(0.2);
    Screens::Press(view->cancelBt);
    Screens::Press(view->loginBt);
    // Both presses reach their buttons, as Press checks, yet no second request goes out.
    EXPECT_EQ(s.Requests(OVRoute::Login), 1u);
    Screens::TipGone();
    ASSERT_EQ(s.out.suc.size(), 1u);
    EXPECT_EQ(s.out.suc[0][0], kPhone);
    EXPECT_EQ(s.out.suc[0][1], uid);
    EXPECT_TRUE(s.accounts.IsIssuedToken(uid, s.out.suc[0][2]));
    EXPECT_TRUE(s.out.fail.empty());
    EXPECT_FALSE(OVLoginView::instance);
    // A further second shows that the callback does not repeat.
    Platform::Player::Step(1);
    EXPECT_EQ(s.out.suc.size(), 1u);

    // No line holds the password, its digest, the token or the saved account's key.
    std::string all = s.engine.All();
    for (auto& t : platform.Texts()) all += t + "\n";
    for (const std::string& secret : {std::string(kPassword), OVEncrypts::md5(kPassword), s.out.suc[0][2], std::string("UserInfo")})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
    // The answer was logged, so the searches above did not pass merely because the log was empty.
    EXPECT_TRUE(s.engine.Contains("OV Respond Suc: "));
}

TEST(OVSDKScreens, AnAnswerReachingARemovedScreenDoesNothing) {
    Screens s;
    s.accounts.AddAccount(kPhone, OVEncrypts::md5(kPassword));
    auto view = s.OpenLogin();
    Screens::Type(view->phoneInput, kPhone);
    Screens::Type(view->pwdInput, kPassword);
    // The server keeps this answer back until Release, which fixes the order of events: request
    // received, screen removed, answer delivered.
    s.accounts.Queue(OVRoute::Login, DevServer::AccountServer::Reply::Held());
    Screens::Press(view->loginBt);
    // Without this wait the screen could be removed before the request had reached the server.
    ASSERT_TRUE(Until([&] { return s.accounts.HeldCount(OVRoute::Login) == 1; }));
    view->remove();
    ASSERT_TRUE(s.accounts.Release(OVRoute::Login));
    Screens::Answered();  // the spinner goes all the same
    EXPECT_EQ(Screens::Tip(), "");
    Screens::TipGone();
    EXPECT_TRUE(s.out.suc.empty());
    EXPECT_TRUE(s.out.fail.empty());
    // The login was correct, yet nothing is saved, because the screen that would have handled it
    // is gone.
    EXPECT_EQ(OVUtils::getUser(), "");
}

TEST(OVSDKScreens, CancelAutoLoginAndTheSavedAccount) {
    {  // cancel
        Screens s;
        auto view = s.OpenLogin();
        Screens::Press(view->cancelBt);
        // Cancelling reports exactly one failure and sends no request.
        EXPECT_EQ(s.out.fail, (std::vector<std::string>{"登录取消"}));
        EXPECT_FALSE(OVLoginView::instance);
        EXPECT_EQ(s.Requests(OVRoute::Login), 0u);
    }
    {  // automatic login without a saved account: acc empty, no pwd, at once
        Screens s;
        // The setting is written before the screen opens, because the view acts on it when it
        // starts.
        Platform::Settings::SetInt(OVLoginView::AUTO_LOGIN_KEY, 1);
        auto view = s.OpenLogin();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->autoLoginTog->isOn());
        ASSERT_TRUE(Until([&] { return s.Requests(OVRoute::Login) == 1; }));
        std::string target = s.LastTarget(OVRoute::Login);
        // With acc directly followed by type, the account is empty. The next check makes sure that
        // no password parameter stands elsewhere in the address.
        EXPECT_NE(target.find("acc=&type=account"), std::string::npos) << target;
        EXPECT_EQ(target.find("pwd="), std::string::npos) << target;
        Screens::Answered();
        // Switching it off deletes the key.
        Screens::TipGone();
        Screens::Press(view->autoLoginTog);
        EXPECT_FALSE(view->autoLoginTog->isOn());
        EXPECT_FALSE(Platform::Settings::HasKey(OVLoginView::AUTO_LOGIN_KEY));
        Screens::Press(view->autoLoginTog);
        EXPECT_EQ(Platform::Settings::GetInt(OVLoginView::AUTO_LOGIN_KEY), 1);
    }
    {  // a saved password with commas comes back whole and logs in
        Screens s;
        const std::string pwd = "pa,ss,word";
        std::string uid = s.accounts.AddAccount(kPhone, OVEncrypts::md5(pwd));
        // The record becomes "13800000001,pa,ss,word". The phone ends at the first comma and the
        // rest is the password, so cutting at every comma would leave just "pa".
        OVUtils::saveUser(kPhone, pwd);
        Platform::Settings::SetInt(OVLoginView::AUTO_LOGIN_KEY, 1);
        auto view = s.OpenLogin();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->phoneInput->GetText(), kPhone);
        EXPECT_EQ(view->pwdInput->GetText(), pwd);
        // Nothing was pressed: the automatic login sent the saved account.
        Screens::Answered();
        EXPECT_EQ(Screens::Tip(), "登录成功");
        Screens::TipGone();
        ASSERT_EQ(s.out.suc.size(), 1u);
        EXPECT_EQ(s.out.suc[0][1], uid);
    }
}

TEST(OVSDKScreens, RegistrationAgreementCodeAndSuccess) {
    Screens s;
    Platform::LogCapture platform(false);
    auto login = s.OpenLogin();
    Screens::Press(login->registBt);
    // The login view gives up its instance at once, before the next frame runs.
    EXPECT_FALSE(OVLoginView::instance);
    auto view = OVRegistView::instance;
    ASSERT_TRUE(view);
    Platform::Player::Step(0);  // its start
    EXPECT_EQ(Screens::AccountViews(), 1);
    ASSERT_TRUE(view->protocolRoot);
    EXPECT_FALSE(view->protocolRoot->activeSelf());

    // The code: a bad phone is refused before sending; a good one gets a code.
    Screens::Type(view->phoneInput, "1380000");
    Screens::Press(view->captchaBt);
    EXPECT_EQ(Screens::Tip(), "手机号码非法");
    EXPECT_EQ(s.Requests(OVRoute::Code), 0u);
    Screens::TipGone();
    Screens::Type(view->phoneInput, kPhone);
    Screens::Press(view->captchaBt);
    Screens::Answered();
    EXPECT_EQ(Screens::Tip(), "验证码发送成功");
    // The server files codes by phone and purpose: "reg" here, "pwdcode" on the reset screen.
    EXPECT_NE(s.accounts.Code(kPhone, "reg"), "");
    Screens::TipGone();

    // The agreement first, then the repetition; neither sends anything.
    Screens::KeyIn(view->pwdInput, kPassword);
    // On this screen captchaInput holds the repeated password, whatever its name says: its text is
    // compared with pwdInput. The code fetched above is not typed in anywhere.
    Screens::KeyIn(view->captchaInput, "other1");
    // The box is unticked and the passwords differ, so the tip shows which check comes first.
    Screens::Press(view->registBt);
    EXPECT_EQ(Screens::Tip(), "请勾选同意用户协议");
    Screens::TipGone();
    // Kept before the panel opens, to show that landscape leaves the size alone.
    auto size = view->protocolRoot->GetComponent<Platform::RectTransform>()->sizeDelta;
    Screens::Press(view->protocolBt);
    EXPECT_TRUE(view->protocolRoot->activeSelf());
    EXPECT_EQ(view->protocolRoot->GetComponent<Platform::RectTransform>()->sizeDelta, size);  // landscape: as made
    auto scroll = view->protocolRoot->FindChild("ContentPanel")->GetComponent<Platform::ScrollRect>();
    // Position 1 is the top of the text, so the agreement opens at its beginning.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.f, 1e-4);
    Screens::Press(view->protocalCloseBt);
    EXPECT_FALSE(view->protocolRoot->activeSelf());
    // Closing the panel does not accept the agreement. Only the confirm button ticks the box.
    EXPECT_FALSE(view->protocolCheckBox->isOn());
    Screens::Press(view->protocolBt);
    Screens::Press(view->protocalConfirmBt);
    EXPECT_FALSE(view->protocolRoot->activeSelf());
    EXPECT_TRUE(view->protocolCheckBox->isOn());
    // With the box ticked, the same press now gets as far as comparing the passwords.
    Screens::Press(view->registBt);
    EXPECT_EQ(Screens::Tip(), "两次密码不一致");
    EXPECT_EQ(s.Requests(OVRoute::Register), 0u);
    Screens::TipGone();

    // Success: saved, the tip, then the login screen filled in; that account logs in.
    Screens::Type(view->captchaInput, kPassword);
    Screens::Press(view->registBt);
    Screens::Answered();
    EXPECT_EQ(Screens::Tip(), "注册成功");
    EXPECT_EQ(s.accounts.PasswordDigest(kPhone), OVEncrypts::md5(kPassword));
    Screens::TipGone();
    EXPECT_FALSE(OVRegistView::instance);
    auto again = OVLoginView::instance;
    ASSERT_TRUE(again);
    Platform::Player::Step(0);
    EXPECT_EQ(Screens::AccountViews(), 1);
    // Registration saved the account, and the new login screen fills its fields from it.
    EXPECT_EQ(again->phoneInput->GetText(), kPhone);
    EXPECT_EQ(again->pwdInput->GetText(), kPassword);
    Screens::Press(again->loginBt);
    Screens::Answered();
    Screens::TipGone();
    ASSERT_EQ(s.out.suc.size(), 1u);
    EXPECT_EQ(s.out.suc[0][1], s.accounts.UserId(kPhone));

    std::string all = s.engine.All();
    for (auto& t : platform.Texts()) all += t + "\n";
    for (const std::string& secret : {std::string(kPassword), OVEncrypts::md5(kPassword), s.out.suc[0][2]})
        EXPECT_EQ(all.find(secret), std::string::npos) << secret;
}

TEST(OVSDKScreens, AgreementPanelInPortrait) {
    Screens s(false);
    auto login = s.OpenLogin();
    ASSERT_TRUE(login);
    // The handlers are called directly, so the result does not depend on where the buttons lie in
    // portrait.
    login->onRegistClick();
    Platform::Player::Step(0);
    auto view = OVRegistView::instance;
    ASSERT_TRUE(view);
    view->onProtocolClick();
    // In portrait, opening the agreement sets the panel to 620 by 580. The landscape test above
    // finds the size unchanged.
    EXPECT_EQ(view->protocolRoot->GetComponent<Platform::RectTransform>()->sizeDelta, (Platform::Vec2{620, 580}));
}

TEST(OVSDKScreens, ResetChecksInOrderThenResets) {
    Screens s;
    s.accounts.AddAccount(kPhone, OVEncrypts::md5("old_pw1"));
    auto login = s.OpenLogin();
    Screens::Press(login->resetBt);
    auto view = OVResetView::instance;
    ASSERT_TRUE(view);
    Platform::Player::Step(0);
    struct Row {
        const char *phone, *code, *pwd, *tip;
    };
    // Each row puts right the field that failed before and leaves the later ones wrong, which
    // proves the order. The first row has three bad fields and names the phone, the second has a
    // code of three digits, and the third a password of three characters.
    const Row rows[] = {
        {"123", "123", "x", "手机号码非法"},
        {kPhone, "123", "x", "验证码格式有误"},
        {kPhone, "1234", "abc", "密码不符合要求，请使用6-12位数字或字母"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tip);
        Screens::Type(view->phoneInput, row.phone);
        Screens::Type(view->captchaInput, row.code);
        Screens::Type(view->pwdInput, row.pwd);
        Screens::Press(view->resetBt);
        EXPECT_EQ(Screens::Tip(), row.tip);
        Screens::TipGone();
    }
    // All three were refused on the screen, without a request.
    EXPECT_EQ(s.Requests(OVRoute::ResetPassword), 0u);

    Screens::Type(view->phoneInput, kPhone);
    Screens::Press(view->captchaBt);
    Screens::Answered();
    // Read from the server itself, in place of the message a player would receive.
    std::string code = s.accounts.Code(kPhone, "pwdcode");
    ASSERT_FALSE(code.empty());
    Screens::TipGone();
    Screens::Type(view->captchaInput, code);
    Screens::Type(view->pwdInput, "new_pw2");
    Screens::Press(view->resetBt);
    Screens::Answered();
    EXPECT_EQ(Screens::Tip(), "重置密码成功");
    EXPECT_EQ(s.accounts.PasswordDigest(kPhone), OVEncrypts::md5("new_pw2"));
    // The new password replaces the saved one, so the next login does not offer the old one.
    EXPECT_EQ(OVUtils::getUser(), std::string(kPhone) + ",new_pw2");
    Screens::TipGone();
    EXPECT_FALSE(OVResetView::instance);
    ASSERT_TRUE(OVLoginView::instance);
    EXPECT_EQ(Screens::AccountViews(), 1);
}

TEST(OVSDKScreens, TabWrapsAndMovesBackKeepTheFlowOpen) {
    Screens s;
    auto login = s.OpenLogin();
    ASSERT_EQ(login->inputs.size(), 2u);
    // The password is the last of the two fields, so the first Tab has to wrap round to the phone
    // and the second goes forward again.
    login->pwdInput->ActivateInputField();
    Platform::Input::QueueKeyDown(Platform::KeyCode::Tab);
    Platform::Player::Step(0);
    EXPECT_TRUE(login->phoneInput->isFocused());
    Platform::Input::QueueKeyDown(Platform::KeyCode::Tab);
    Platform::Player::Step(0);
    EXPECT_TRUE(login->pwdInput->isFocused());

    // To registration and back, to reset and back: one view at a time, nothing reported.
    Screens::Press(login->registBt);
    Platform::Player::Step(0);
    // Every switch makes a new view, so the current one is taken from its static instance and not
    // from the reference held since the start.
    Screens::Press(OVRegistView::instance->registCancelBt);
    Platform::Player::Step(0);
    EXPECT_EQ(Screens::AccountViews(), 1);
    Screens::Press(OVLoginView::instance->resetBt);
    Platform::Player::Step(0);
    EXPECT_EQ(OVResetView::instance->inputs.size(), 3u);
    Screens::Press(OVResetView::instance->cancelBt);
    Platform::Player::Step(0);
    EXPECT_EQ(Screens::AccountViews(), 1);
    EXPECT_TRUE(OVLoginView::instance);
    EXPECT_TRUE(s.out.suc.empty());
    // Moving between screens is no cancel. Only the login screen's own cancel button reports a
    // failure.
    EXPECT_TRUE(s.out.fail.empty());
}

TEST(OVSDKScreens, SpinnerTipAndConfirmation) {
    Screens s;
    // A hide without a spinner leaves none; a shown one turns -200 degrees per second.
    OVLoginView::switchLoading(false);
    EXPECT_FALSE(OVLoading::instance);
    OVUI::GetInstance().ShowLoading();
    auto spinner = OVLoading::instance;
    ASSERT_TRUE(spinner);
    Platform::Player::Step(0);
    Platform::Player::Step(0.25);
    // A quarter of a second at -200 degrees per second is -50 degrees, which reads as 310 because
    // angles are given from 0 to 360.
    EXPECT_NEAR(spinner->image->transform()->rotation().eulerAngles().z, 310, 0.5);
    OVLoginView::switchLoading(false);
    EXPECT_FALSE(OVLoading::instance);

    // A tip's callback runs once, when its time is up; the tip is gone then.
    int ended = 0;
    OVLoginView::showTips("hello", [&] { ++ended; });
    // Shorter than the tip's display time, so the callback must not have run yet.
    Platform::Player::Step(0.3);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(OVTips::instance->isShow);
    Screens::TipGone();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(OVTips::instance);
    Platform::Player::Step(1);
    EXPECT_EQ(ended, 1);

    // Two SetTips: one click calls back once, and the view goes.
    auto confirm = OVPaySecondConfirm::GetInstance();
    ASSERT_TRUE(confirm);
    int left = 0, right = 0;
    confirm->SetTips("first", [&] { ++left; }, [&] { ++right; });
    // The second call replaces the text and both handlers. If the handlers were added to the first
    // ones, the one click below would count 2.
    confirm->SetTips("支付确认", [&] { ++left; }, [&] { ++right; });
    EXPECT_EQ(confirm->tips->GetText(), "支付确认");
    Screens::Press(confirm->confirmBt);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(OVPaySecondConfirm::instance);
}

TEST(OVSDKScreens, MissingChildIsNamedAndItsHandlerDoesNothing) {
    Screens s;
    namespace fs = std::filesystem;
    // The prefab is changed in this test's own folder, before the screen is first loaded.
    auto file = s.world.scope.dir / "Resources/OVSDK/Prefabs/OVLoginView.json";
    auto tree = Platform::Json::parse(std::ifstream(file));
    auto& bg = tree["children"][0]["children"];
    for (auto it = bg.begin(); it != bg.end(); ++it)
        if ((*it)["name"] == "OV_Cancel") {
            // Erasing invalidates the iterator, so the loop has to end at once.
            bg.erase(it);
            break;
        }
    std::ofstream(file) << tree.dump();
    // Drops what is already loaded, so that the login screen is built from the changed file.
    Platform::Resources::UnloadAll();
    auto view = s.OpenLogin();
    ASSERT_TRUE(view);
    EXPECT_TRUE(s.engine.Contains("OVLoginView: 界面缺少子物体 bg/OV_Cancel"));
    EXPECT_FALSE(view->cancelBt);
    // The rest of the screen still works: a missing child costs its own button and no other.
    Screens::Press(view->registBt);
    EXPECT_TRUE(OVRegistView::instance);
}
