// The default channel against the in-process dev server: its channel answers, the payment
// confirmation and the pay callback, the debug panels and the logout and exit dialogs, driven
// by presses at the buttons' screen points.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/App/Application.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"
#include "Root/account/OVSDK/OVConstants.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/account/OVSDK/OVViews.h"
#include "Root/account/VornSDKDefault.h"
#include "Root/account/tests/OVSDKWorld.h"
#include "Root/account/tests/ServerWorld.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Kit/VornConfirmDialog.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Utils/VornUtils.h"

using namespace AccountTest;
using VornSpace::DefaultSDKImp;
using VornSpace::VornSDKDefault;

namespace {

const char* kPaybackPath = "/api/p1/payback/o_system/android";

// The SDK started on the account library's own default channel.
struct DefaultScene : AccountScene {
    VornTest::LogCapture engine;
    // Set up on the base scene's server, so the account logins and the SDK's own requests reach
    // the same dev server.
    DevServer::AccountServer accounts{server};
    VornSDKDefault channel;

    DefaultScene() {
        namespace fs = std::filesystem;
        // The account screens are loaded from the scratch folder's resources, so their content is
        // copied there first. UnloadAll then drops what an earlier test may have loaded.
        fs::copy(fs::path(ORVANE_SOURCE_DIR) / "content/Resources/OVSDK", world.scope.dir / "Resources/OVSDK",
                 fs::copy_options::recursive);
        Platform::Resources::UnloadAll();
        // These four are static or belong to singletons and outlive a scene. They are cleared
        // before Ready(), because that runs the channel's first init, which has to find things as
        // on a first launch.
        OVSDKSpace::OVSDK::GetInstance().isInited = false;
        OVSDKSpace::OVSDK::sdkCallback = {};
        OVSDKSpace::OVUI::GetInstance().parent = {};
        OVSDKSpace::OVConstants::BaseUrl.clear();
        InstallServices(VornSpace::VornAccount::Factory());
        Ready();
    }
    // Puts the shared state back for the tests that follow, including the debug switch that one of
    // the tests here turns on.
    ~DefaultScene() {
        OVSDKSpace::OVConstants::BaseUrl.clear();
        OVSDKSpace::OVSDK::GetInstance().isInited = false;
        OVSDKSpace::OVSDK::sdkCallback = {};
        VornSpace::VornSDK::IsDebug = false;
    }

    // Counts results whose code and data both match exactly, so a wrong text counts as not heard.
    // events->Count looks at the code alone and suits checks that nothing came.
    size_t Heard(int code, const std::string& data) {
        size_t n = 0;
        for (const auto& e : events->events) n += e.first == code && e.second == data;
        return n;
    }
    static VornSpace::VornPayInfo Order(const std::string& id = "order-7", int price = 600) {
        VornSpace::VornPayInfo p;
        p.OrderId = id;
        p.CpOrderId = "cp-1";
        p.Price = price;
        p.ProductId = "gem_60";
        p.ProductName = "60 gems";
        return p;
    }
    static Json Product(const Json& price, const std::string& name = "60 gems") { return {{"price", price}, {"name", name}}; }

    // A press and release at the middle of the element, through the event system.
    template <typename C>
    static void Press(const Platform::Ref<C>& element) {
        // The ASSERTs leave Press only, not the test that called it; the failure is recorded and
        // the test goes on.
        ASSERT_TRUE(element);
        // Brings the layout up to date; a panel that has just been shown could otherwise still
        // report old corners.
        Platform::Canvas::ForceUpdateCanvases();
        Platform::Vec3 c[4];
        element->template GetComponent<Platform::RectTransform>()->GetWorldCorners(c);
        auto canvas = element->gameObject()->template GetComponentInParent<Platform::Canvas>();
        ASSERT_TRUE(canvas);
        // The middle of two opposite corners is brought into the canvas's own space, measured from
        // the canvas's corner and scaled to screen pixels. With area.x at -400, mid.x at 100 and a
        // factor of 2, the press lands at (100 + 400) * 2 = 1000.
        auto mid = canvas->transform()->InverseTransformPoint((c[0] + c[2]) * 0.5f);
        const Platform::Rect area = canvas->rect();
        const float f = canvas->scaleFactor();
        Platform::Vec2 at((mid.x - area.x) * f, (mid.y - area.y) * f);
        // Makes sure that the press would reach this element. Something lying over the button is
        // reported by the button's name and does not receive the press.
        ASSERT_EQ(Platform::PointerInput::HitTest(at), element->gameObject()) << element->gameObject()->name;
        Platform::PointerInput::Tap(at);
        Platform::Player::Step(0);
    }
    static std::string Question() {
        auto d = VornSpace::VornConfirmDialog::instance;
        // Gives an empty text when no dialog is open, so a comparison fails cleanly and does not
        // read through null.
        return d && d->tips ? d->tips->GetText() : "";
    }
    // The dialog shown (its first frame runs the click bindings).
    static Platform::Ref<VornSpace::VornDialog> Dialog() {
        Platform::Player::Step(0);
        return VornSpace::VornDialog::m_instance;
    }
};

}  // namespace

TEST(DefaultChannel, ChannelAnswers) {
    DefaultScene s;
    EXPECT_EQ(s.channel.GetInitUrl(), s.server.BaseUrl() + "/api/p1/init/o_system/android");
    // Two questions this channel does not answer: each throws and also logs a line with the name
    // of the call.
    EXPECT_THROW(s.channel.GetVornCenterDomain(), VornSpace::NotImplementedException);
    EXPECT_THROW(s.channel.GetVornRoleDomain(), VornSpace::NotImplementedException);
    EXPECT_TRUE(s.engine.Contains("此接口不应该被调用到，请检查代码。GetVornCenterDomain"));
    EXPECT_TRUE(s.engine.Contains("此接口不应该被调用到，请检查代码。GetVornRoleDomain"));
    EXPECT_EQ(s.channel.GetSDKExtension(), Json::object());
    EXPECT_EQ(s.channel.GetSubChannelId(), "SubChannelId");
    EXPECT_EQ(s.channel.GetChannelId(), "1");
    // Any key gets an empty answer, the empty key included.
    for (const char* key : {"isAutoLogin", "appId", ""}) EXPECT_EQ(s.channel.GetVornSDKParam(key), "") << key;
    EXPECT_FALSE(s.channel.SwitchLogin());
    EXPECT_TRUE(s.channel.CheckChannelNative());

    s.channel.DealProductList(R"([{"id":1}])");
    EXPECT_EQ(s.Heard(1501, R"([{"id":1}])"), 1u);

    // The SDK's start already ran the first init; another one says nothing.
    s.channel.InitSDK();
    Settle();
    EXPECT_EQ(s.events->Count(101), 0u);

    VornSpace::VornRoleInfo role;
    role.RoleId = "r1";
    role.RoleLevel = "3";
    role.RoleName = "Ann";
    role.ServerId = "s1";
    role.ServerName = "One";
    role.CreateRoleTime = "100";
    role.MoneyNum = 42;
    s.channel.ReportRoleInfoToChannel(role);
    // Fields that were not set still appear, numbers as 0 and texts as nothing, and each pair ends
    // with a blank, the last one too.
    EXPECT_TRUE(s.engine.Contains("您正在进行数据提交，数据内容：RoleId=r1 RoleLevel=3 RoleName=Ann ServerId=s1 ServerName=One "
                                  "VipLevel=0 Power=0 CreateRoleTime=100 Extra= MoneyNum=42 "));
    EXPECT_EQ(s.Heard(1601, "提交游戏数据成功！"), 1u);

    // The return value stays empty. The answer comes as result 151, which names the method and its
    // parameters.
    EXPECT_EQ(s.channel.ExtendFunc("x", Json::object()), std::nullopt);
    EXPECT_EQ(s.Heard(151, "调用扩展方法【x】成功，参数列表：{}"), 1u);
    // This one name is treated apart and gets a simulated return value in place of the usual
    // report.
    s.channel.ExtendFunc("此处是扩展方法名", Json::object());
    EXPECT_EQ(s.Heard(151, "此处是该扩展方法的模拟返回值"), 1u);
}

TEST(DefaultChannel, PayQuestionShowsTheAmountOrRefusesABadPrice) {
    DefaultScene s;
    // With debugging off, Pay asks through the confirmation dialog; with it on, the debug panel
    // opens.
    VornSpace::VornSDK::IsDebug = false;
    // Prices are whole hundredths: 99 is shown as 0.99, 600 as 6 and "1250" as 12.5, without
    // trailing zeros. Digits in a string are accepted. Fractions are refused both as text and as
    // number, and so are letters, null and 99999999999, which does not fit a 32-bit integer.
    struct Row {
        Json price;
        const char* question;  // nullptr: refused
    } rows[] = {{99, "确定花费0.99元购买60 gems？"},  {600, "确定花费6元购买60 gems？"},
                {"1250", "确定花费12.5元购买60 gems？"}, {"abc", nullptr},
                {"1.5", nullptr},                     {"99999999999", nullptr},
                {Json(), nullptr},                     {1.5, nullptr}};
    for (const auto& row : rows) {
        // Cleared for each row, so the single refusal counted below is this row's.
        s.events->events.clear();
        // The order's price stays at 600 while the product's price varies, and the question
        // follows the product.
        s.channel.Pay(DefaultScene::Order(), DefaultScene::Product(row.price));
        EXPECT_FALSE(DefaultSDKImp::m_instance) << row.price;  // the screen object lives for the call only
        if (row.question) {
            EXPECT_EQ(DefaultScene::Question(), row.question);
            EXPECT_TRUE(s.events->events.empty()) << row.price;
        } else {
            EXPECT_FALSE(VornSpace::VornConfirmDialog::instance) << row.price;
            // A bad price is answered at once with 122 and no dialog, so the game is not left
            // waiting for a result.
            EXPECT_EQ(s.Heard(122, "PRODUCT_INVALID"), 1u) << row.price;
        }
        // The next row checks whether a dialog is open, so this one has to be gone, and the frame
        // lets the removal finish.
        if (auto d = VornSpace::VornConfirmDialog::instance) d->remove();
        Platform::Player::Step(0);
    }
}

TEST(DefaultChannel, ConfirmPostsTheShownOrderAfterTheScreenAndRecordAreGone) {
    DefaultScene s;
    VornSpace::VornSDK::IsDebug = false;
    {
        // The inner block ends the order's life before the press. The confirmation must therefore
        // work on its own copy and not on a reference to the caller's record.
        auto order = DefaultScene::Order("order-9", 1250);
        s.channel.Pay(order, DefaultScene::Product(1250));
    }  // the caller's record is gone
    ASSERT_FALSE(DefaultSDKImp::m_instance);
    auto dialog = VornSpace::VornConfirmDialog::instance;
    ASSERT_TRUE(dialog);
    DefaultScene::Press(dialog->confirmBt);
    // Success is reported by the press itself, before anything has been heard from the back end.
    EXPECT_EQ(s.Heard(121, "PAY_SUC"), 1u);
    EXPECT_EQ(DefaultScene::Toast(), VornTest::SdkScene::Text("PAY_SUC"));
    ASSERT_TRUE(Until([&] { return !s.server.RequestsFor(kPaybackPath).empty(); }));
    Json form = s.server.RequestsFor(kPaybackPath).back().value("form", Json());
    EXPECT_EQ(FormValue(form, "order_id"), "order-9");
    // The callback carries the amount in hundredths, as it came, and not the 12.5 shown in the
    // question.
    EXPECT_EQ(FormValue(form, "money"), "1250");
    // A second wait, because the request can be recorded before the back end has booked it.
    ASSERT_TRUE(Until([&] { return s.backend.Paybacks().count("order-9") > 0; }));
    EXPECT_EQ(s.backend.Paybacks().at("order-9"), "1250");
}

TEST(DefaultChannel, CancelAndAnUnreachableBackEnd) {
    DefaultScene s;
    VornSpace::VornSDK::IsDebug = false;
    s.channel.Pay(DefaultScene::Order(), DefaultScene::Product(600));
    DefaultScene::Press(VornSpace::VornConfirmDialog::instance->cancelBt);
    EXPECT_EQ(s.Heard(122, "PAY_CANCEL"), 1u);
    EXPECT_EQ(s.events->Count(121), 0u);
    EXPECT_EQ(DefaultScene::Toast(), VornTest::SdkScene::Text("PAY_CANCEL"));
    EXPECT_FALSE(VornSpace::VornConfirmDialog::instance);

    // Points the callback at a port where no server is expected, so that the request fails.
    VornSpace::VornSDKUrls::Pay_Callback_Url = "http://127.0.0.1:1/payback";
    s.channel.Pay(DefaultScene::Order(), DefaultScene::Product(600));
    DefaultScene::Press(VornSpace::VornConfirmDialog::instance->confirmBt);
    EXPECT_EQ(s.Heard(121, "PAY_SUC"), 1u);
    EXPECT_TRUE(Until([&] { return s.engine.Contains("DefaultSDKImp: payback failed"); }));
    // Leaves time for a repeated attempt or a late second result. The checks below show neither:
    // one failure line and still one 121, so a lost callback does not take back the success.
    Settle();
    EXPECT_EQ(s.engine.Count("DefaultSDKImp: payback failed"), 1u);
    EXPECT_EQ(s.Heard(121, "PAY_SUC"), 1u);
}

TEST(DefaultChannel, DebugPayPanel) {
    DefaultScene s;
    VornSpace::VornSDK::IsDebug = true;
    auto order = DefaultScene::Order("order-3", 99);
    s.channel.Pay(order, DefaultScene::Product(99));
    // In debug mode the screen object outlives the call, because its panel now waits for a button.
    auto imp = DefaultSDKImp::m_instance;
    ASSERT_TRUE(imp);
    Platform::Player::Step(0);
    EXPECT_FALSE(VornSpace::VornConfirmDialog::instance);
    EXPECT_TRUE(imp->payPanel->activeSelf());
    EXPECT_FALSE(imp->loginPanel->activeSelf());
    // The order has no role, so the role's fields are listed with nothing behind them. MoneyNum is
    // blank here too, while the order's own numbers show 0.
    EXPECT_EQ(imp->productInfo->GetText(),
              "您正在进行购买操作，购买商品信息如下：\nCpOrderId=cp-1\nCpExtra=\nBuyNum=0\nCoinNum=0\nOrderId=order-3\n"
              "Price=99\nProductId=gem_60\nProductName=60 gems\nProductDesc=\n\n角色信息如下：\nRoleId=\nRoleLevel=\n"
              "RoleName=\nServerId=\nServerName=\nVipLevel=\nPower=\nCreateRoleTime=\nExtra=\nMoneyNum=\n");
    EXPECT_FLOAT_EQ(imp->payTextPanel->GetComponent<Platform::ScrollRect>()->verticalNormalizedPosition(), 1.0f);
    DefaultScene::Press(imp->payBt);
    EXPECT_EQ(s.Heard(121, "PAY_SUC"), 1u);
    EXPECT_FALSE(DefaultSDKImp::m_instance);
    // The debug panel reports success without the toast that the confirmation dialog shows.
    EXPECT_NE(DefaultScene::Toast(), VornTest::SdkScene::Text("PAY_SUC"));
    ASSERT_TRUE(Until([&] { return !s.server.RequestsFor(kPaybackPath).empty(); }));
    EXPECT_EQ(FormValue(s.server.RequestsFor(kPaybackPath).back().value("form", Json()), "order_id"), "order-3");

    // The first press destroyed the screen object, so this Pay has to build a new one.
    s.channel.Pay(order, DefaultScene::Product(99));
    Platform::Player::Step(0);
    DefaultScene::Press(DefaultSDKImp::m_instance->cancelBt);
    EXPECT_EQ(s.Heard(122, "PAY_CANCEL"), 1u);
    EXPECT_FALSE(DefaultSDKImp::m_instance);

    // Instance() makes the object when there is none; the cancel just above has removed the last.
    auto report = DefaultSDKImp::Instance();
    VornSpace::VornRoleInfo role;
    role.RoleId = "r1";
    role.MoneyNum = 5;
    report->ShowReport(role);
    Platform::Player::Step(0);
    // rfind with position 0 can match only at the start, so this checks how the text begins.
    EXPECT_EQ(report->reportInfo->GetText().rfind("您正在进行数据提交，数据内容如下：：\nRoleId=r1\n", 0), 0u);
    EXPECT_NE(report->reportInfo->GetText().find("MoneyNum=5\n"), std::string::npos);
    DefaultScene::Press(report->reportBt);
    EXPECT_EQ(s.Heard(1601, "提交游戏数据成功！"), 1u);
    EXPECT_FALSE(DefaultSDKImp::m_instance);
}

TEST(DefaultChannel, DebugLoginPanel) {
    DefaultScene s;
    auto imp = DefaultSDKImp::Instance();
    ASSERT_TRUE(imp);
    // The panel is opened by hand, since this test is about its buttons and not about the way a
    // login reaches it.
    imp->loginPanel->SetActive(true);
    Platform::Player::Step(0);

    // A single blank has to count as an empty account, so the check ignores white space.
    imp->phoneText->SetText(" ");
    imp->pwdText->SetText("pw");
    DefaultScene::Press(imp->loginBt);
    auto dialog = DefaultScene::Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText->GetText(), VornTest::SdkScene::Text("提示"));
    EXPECT_EQ(dialog->messageText->GetText(), VornTest::SdkScene::Text("账号或密码不能为空！"));
    EXPECT_EQ(s.events->Count(111), 0u);
    // The refused input leaves the screen open for another try. Without a 111 the pipeline has not
    // noticed anything.
    EXPECT_TRUE(DefaultSDKImp::m_instance);
    DefaultScene::Press(dialog->rightBtn);
    EXPECT_FALSE(VornSpace::VornDialog::m_instance);

    // The blank at the end is kept: the expected uid is the MD5 of the text with it. White space
    // is ignored when testing for empty input, but not removed from what is hashed.
    imp->phoneText->SetText("13800000001 ");
    imp->pwdText->SetText("Pw_secret9");
    DefaultScene::Press(imp->loginBt);
    const Json want = {{"uid", VornSpace::VornUtils::MD5("13800000001 ")}, {"token", VornSpace::VornUtils::MD5("Pw_secret9")}};
    ASSERT_EQ(s.events->Count(111), 1u);
    // The raw text is looked at because comparing parsed JSON ignores the order of members. The
    // first eight characters show that uid comes first.
    EXPECT_EQ(s.events->events.back().second.substr(0, 8), R"({"uid":")");
    EXPECT_EQ(Json::parse(s.events->events.back().second), want);
    EXPECT_FALSE(DefaultSDKImp::m_instance);
}

TEST(DefaultChannel, LogoutAndExitDialogs) {
    DefaultScene s;
    // Both stored entries are put in place so that the test can tell which of them a logout
    // removes.
    Platform::Settings::SetInt(OVSDKSpace::OVLoginView::AUTO_LOGIN_KEY, 1);
    Platform::ProtectedStore::SetString(OVSDKSpace::OVUtils::USER_INFO_KEY, "13800000001,pw");

    // True says that the dialog was taken on, not that the user is logged out; the result comes
    // with the button.
    EXPECT_TRUE(s.channel.Logout());
    auto dialog = DefaultScene::Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->messageText->GetText(), VornTest::SdkScene::Text("确定要登出当前账号吗？"));
    // The right button declines. After it the auto-login entry is still there and no 161 has been
    // sent.
    DefaultScene::Press(dialog->rightBtn);
    Settle();
    EXPECT_EQ(s.events->Count(161), 0u);
    EXPECT_TRUE(Platform::Settings::HasKey(OVSDKSpace::OVLoginView::AUTO_LOGIN_KEY));

    s.channel.Logout();
    DefaultScene::Press(DefaultScene::Dialog()->leftBtn);
    EXPECT_EQ(s.Heard(161, "LOGOUT_SUC"), 1u);
    // Confirming removes the auto-login entry but keeps the saved credentials, so the next login
    // is not automatic though the stored account remains.
    EXPECT_FALSE(Platform::Settings::HasKey(OVSDKSpace::OVLoginView::AUTO_LOGIN_KEY));
    EXPECT_TRUE(Platform::ProtectedStore::HasKey(OVSDKSpace::OVUtils::USER_INFO_KEY));

    // The counter belongs to the process, so the checks compare with its value at this point and
    // not with zero.
    const int quits = Platform::Application::quitCount();
    EXPECT_TRUE(s.channel.Exit());
    dialog = DefaultScene::Dialog();
    EXPECT_EQ(dialog->titleText->GetText(), VornTest::SdkScene::Text("退出"));
    DefaultScene::Press(dialog->rightBtn);
    EXPECT_FALSE(VornSpace::VornDialog::m_instance);
    EXPECT_EQ(Platform::Application::quitCount(), quits);
    s.channel.Exit();
    DefaultScene::Press(DefaultScene::Dialog()->leftBtn);
    EXPECT_EQ(Platform::Application::quitCount(), quits + 1);
}

TEST(DefaultChannel, TheRoadFromTheLoginScreenToTheGame) {
    DefaultScene s;
    // Ties the two servers together: the back end accepts a login only if the account server
    // really issued that token for that uid.
    s.backend.CheckDefaultChannelLogins(
        [&](const std::string& uid, const std::string& token) { return s.accounts.IsIssuedToken(uid, token); });
    const std::string phone = "13800000001", password = "Pw_secret9";
    // The account is registered with the MD5 of the password, while the plain password is typed
    // into the login screen further down.
    const std::string uid = s.accounts.AddAccount(phone, OVSDKSpace::OVEncrypts::md5(password));

    // A cancel reaches the pipeline as 50101 and the game as 112.
    s.Login();
    Platform::Player::Step(0);
    auto view = OVSDKSpace::OVLoginView::instance;
    ASSERT_TRUE(view);
    EXPECT_EQ(OVSDKSpace::OVConstants::BaseUrl, s.accounts.BaseUrl()) << "the init answer's sy_login_url";
    DefaultScene::Press(view->cancelBt);
    ASSERT_TRUE(s.HeardCode(112));
    EXPECT_EQ(s.listener->calls.back().data, "登录取消");
    EXPECT_EQ(s.events->Count(50101), 1u);
    EXPECT_EQ(s.events->Count(112), 0u);
    // Without clearing, the 112 of the cancel would satisfy the wait for the refused login below.
    s.listener->calls.clear();

    // Credentials the account server never issued are refused at "login_three".
    AccountScene::ChannelResult(111, Json{{"username", phone}, {"uid", uid}, {"token", "forged-token-1"}}.dump());
    ASSERT_TRUE(s.HeardCode(112));
    EXPECT_EQ(s.Requests(Route::LoginThree), 1u);
    s.listener->calls.clear();

    s.Login();
    Platform::Player::Step(0);
    view = OVSDKSpace::OVLoginView::instance;
    ASSERT_TRUE(view);
    view->phoneInput->SetText(phone);
    view->pwdInput->SetText(password);
    DefaultScene::Press(view->loginBt);
    ASSERT_TRUE(Until([] { return !OVSDKSpace::OVLoading::instance; }));
    // Moves the time just beyond the tip's display span before the game's 111 is awaited.
    Platform::Player::Step(OVSDKSpace::OVTips::SHOW_SECONDS + 0.01);
    ASSERT_TRUE(s.HeardCode(111));
    // Two in all: the forged login and this one. The cancelled login never asked the back end.
    EXPECT_EQ(s.Requests(Route::LoginThree), 2u);
    EXPECT_EQ(FormValue(s.LastForm(Route::LoginThree), "uid"), uid);
    EXPECT_TRUE(s.accounts.IsIssuedToken(uid, FormValue(s.LastForm(Route::LoginThree), "token")));

    // The game goes on: the server list, the game server, the products and a purchase.
    auto call = [&](const std::function<void()>& f) {
        // Each call gets two seconds of test time and an empty listener, so the code returned is
        // the first result of this call. If nothing arrives the answer is 0, which matches none of
        // the expected codes.
        s.world.clock.Advance(2);
        s.listener->calls.clear();
        f();
        // The base is named because DefaultScene's own Heard, with other parameters, hides it.
        EXPECT_TRUE(s.AccountScene::Heard(1));
        return s.listener->calls.empty() ? 0 : s.listener->calls.front().code;
    };
    s.backend.SetServers(Servers());
    EXPECT_EQ(call([] { VornSpace::VornSDK::GetServerList(false); }), 1201);
    EXPECT_EQ(call([] { VornSpace::VornSDK::LoginServer("2"); }), 1401);
    s.backend.SetProducts(Json::array({{{"id", "p1"}, {"price", "600"}, {"product_id", "com.game.p1"}, {"name", "宝石"},
                                        {"desc", "d"}, {"currency", "CNY"}}}));
    EXPECT_EQ(call([] { VornSpace::VornSDK::GetProductList(std::optional<std::string>("zh-CN"), std::nullopt); }), 1501);
    VornSpace::VornSDK::IsDebug = false;
    VornSpace::VornPayInfo pay;
    // Only the product's id is given. The name and the price in the question come from the product
    // list fetched before: "600" is shown as 6.
    pay.Id = "p1";
    pay.CpOrderId = "cp-1";
    pay.BuyNum = 1;
    pay.RoleInfo = std::make_shared<VornSpace::VornRoleInfo>();
    pay.RoleInfo->RoleId = "r1";
    pay.RoleInfo->ServerId = "2";
    s.world.clock.Advance(2);
    s.listener->calls.clear();
    // Not made through `call`, because no result comes until the dialog has been answered.
    VornSpace::VornSDK::Pay(pay);
    ASSERT_TRUE(Until([] { return static_cast<bool>(VornSpace::VornConfirmDialog::instance); }));
    EXPECT_EQ(DefaultScene::Question(), "确定花费6元购买宝石？");
    DefaultScene::Press(VornSpace::VornConfirmDialog::instance->confirmBt);
    ASSERT_TRUE(s.HeardCode(121));
    ASSERT_TRUE(Until([&] { return !s.backend.Paybacks().empty(); }));
    // The order id is made on the way, so the test takes the single entry and does not look it up
    // by name.
    EXPECT_EQ(s.backend.Paybacks().begin()->second, "600");

    // The capture has run since the scene was made, so it covers the login, the refused attempt
    // and the purchase. Neither the password nor the issued token may appear in it.
    const std::string all = s.engine.All();
    EXPECT_EQ(all.find(password), std::string::npos);
    EXPECT_EQ(all.find(s.accounts.Token(uid)), std::string::npos);
}
