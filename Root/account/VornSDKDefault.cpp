/*
 * Routes the SDK's channel calls to one screen object and reports login, payment and logout
 * outcomes as result codes. Awake finds the widgets, Start binds the buttons, and the click
 * handlers report a result before Hide destroys the object. Pay has two paths, chosen by
 * VornSDK::IsDebug: the pay panel, whose buttons read the cached request, or a confirmation dialog
 * that carries its own shared copy because the screen object is gone by the time the player
 * answers. Logout and exit open a dialog first; the work happens in that dialog's callback.
 */
#include "Root/account/VornSDKDefault.h"

#include <charconv>

#include "Platform/IO/Settings.h"
#include "Platform/Text/ToText.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/ScrollRect.h"
#include "Root/account/OVSDK/OVConstants.h"
#include "Root/account/OVSDK/OVSDK.h"
#include "Root/account/OVSDK/OVViews.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornConfirmDialog.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

namespace {

using C = VornSDKCode;
using Json = Platform::Json;

// Never returns normally: it logs the operation and throws. The optional return type only lets
// callers use it as their return expression.
std::optional<std::string> NotToBeCalled(const std::string& operation) {
    Log::e("此接口不应该被调用到，请检查代码。" + operation);
    throw NotImplementedException("The method or operation is not implemented.");
}

// The text of a product field: a text as it stands, anything else as its JSON.
std::string FieldText(const Json& product, const char* key) {
    // Text and number fields end up alike: a price of 600 and a price of "600" both give 600 as
    // text, so PayQuestion can parse either. A missing key, a null or a product that is no object
    // gives an empty text.
    if (!product.is_object()) return "";
    auto it = product.find(key);
    if (it == product.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // The replace handler swaps invalid UTF-8 for a substitute character; the default strict
    // handler would throw here.
    return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads the whole text as one decimal 32-bit number, allowing blanks around it and a leading plus:
// " +600 " gives 600, while "6.00", "12a" and "2147483648" give none.
std::optional<int32_t> ParseInt32(std::string text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // from_chars does not accept a leading plus, so it is taken off first.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects leftovers: for "6.00" the parse stops at the point with the value 6
    // and no error, which would otherwise pass as a price of 6.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Price is printed as it is stored, without the division by 100 that PayQuestion applies to the
// product's price.
std::string PayLines(const VornPayInfo& p) {
    return "CpOrderId=" + TextOr(p.CpOrderId) + "\n" + "CpExtra=" + TextOr(p.CpExtra) + "\n" +
           "BuyNum=" + std::to_string(p.BuyNum) + "\n" + "CoinNum=" + std::to_string(p.CoinNum) + "\n" +
           "OrderId=" + TextOr(p.OrderId) + "\n" + "Price=" + std::to_string(p.Price) + "\n" +
           "ProductId=" + TextOr(p.ProductId) + "\n" + "ProductName=" + TextOr(p.ProductName) + "\n" +
           "ProductDesc=" + TextOr(p.ProductDesc) + "\n";
}

// The ten role lines; without a role every value is empty.
std::string RoleLines(const VornRoleInfo* r) {
    // Takes a pointer to the member instead of its value, so the null test on the role happens
    // before the field is read. MoneyNum is a number and needs its own null test below.
    auto t = [r](std::optional<std::string> VornRoleInfo::*field) { return r ? TextOr(r->*field) : std::string(); };
    return "RoleId=" + t(&VornRoleInfo::RoleId) + "\n" + "RoleLevel=" + t(&VornRoleInfo::RoleLevel) + "\n" +
           "RoleName=" + t(&VornRoleInfo::RoleName) + "\n" + "ServerId=" + t(&VornRoleInfo::ServerId) + "\n" +
           "ServerName=" + t(&VornRoleInfo::ServerName) + "\n" + "VipLevel=" + t(&VornRoleInfo::VipLevel) + "\n" +
           "Power=" + t(&VornRoleInfo::Power) + "\n" + "CreateRoleTime=" + t(&VornRoleInfo::CreateRoleTime) + "\n" +
           "Extra=" + t(&VornRoleInfo::Extra) + "\n" + "MoneyNum=" + (r ? std::to_string(r->MoneyNum) : std::string()) +
           "\n";
}

void ScrollToTop(const Platform::Ref<Platform::SceneObject>& panel) {
    if (!panel) return;
    // The panel was just shown: its content's bounds must be laid out before they are scrolled.
    Platform::Canvas::ForceUpdateCanvases();
    // 1 is the top end of the scroll range. A panel without a ScrollRect is left as it is.
    if (auto scroll = panel->GetComponent<Platform::ScrollRect>()) scroll->verticalNormalizedPosition(1);
}

// Accepts a null object, which is what Awake leaves behind when the prefab lacks a child.
void Show(const Platform::Ref<Platform::SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// Adds a listener and does not replace earlier ones, so binding the same button twice would run
// its handler twice per click.
void Bind(const Platform::Ref<Platform::Button>& button, std::function<void()> handler) {
    if (button) button->onClick.AddListener(std::move(handler));
}

}  // namespace

// The channel

bool VornSDKDefault::CheckChannelNative() { return true; }

// With channel id 1 and system tag "android" the path after the domain is
// "/api/p1/init/o_system/android".
std::optional<std::string> VornSDKDefault::GetInitUrl() {
    return VornConfigManager::Instance().GetDomain() + "/api/p" + VornConfigManager::Instance().GetChannelId() +
           "/init/o_system/" + VornGlobal::GetSysTemTag();
}

// Both domain queries throw NotImplementedException rather than answer with none, so testing the
// returned optional is not enough for a caller.
std::optional<std::string> VornSDKDefault::GetVornCenterDomain() { return NotToBeCalled("GetVornCenterDomain"); }
std::optional<std::string> VornSDKDefault::GetVornRoleDomain() { return NotToBeCalled("GetVornRoleDomain"); }

// The account UI answers its first init (101 through ChannelSDKInitSuc); later ones say nothing.
void VornSDKDefault::InitSDK() { DefaultSDKImp::Init(); }

void VornSDKDefault::Login() { DefaultSDKImp::Login(); }
void VornSDKDefault::SetLoginExtension(const std::string&) {}
Json VornSDKDefault::GetSDKExtension() { return Json::object(); }

void VornSDKDefault::Pay(const VornPayInfo& payInfo, const Json& productDic) {
    if (auto imp = DefaultSDKImp::Instance()) imp->Pay(payInfo, productDic);
}

// Logs the role and answers success at once, without opening the report panel or waiting for the
// player.
void VornSDKDefault::ReportRoleInfoToChannel(const VornRoleInfo& r) {
    EngineLog::Info("您正在进行数据提交，数据内容：RoleId=" + TextOr(r.RoleId) + " RoleLevel=" + TextOr(r.RoleLevel) +
                    " RoleName=" + TextOr(r.RoleName) + " ServerId=" + TextOr(r.ServerId) +
                    " ServerName=" + TextOr(r.ServerName) + " VipLevel=" + TextOr(r.VipLevel) +
                    " Power=" + TextOr(r.Power) + " CreateRoleTime=" + TextOr(r.CreateRoleTime) +
                    " Extra=" + TextOr(r.Extra) + " MoneyNum=" + std::to_string(r.MoneyNum) + " ");
    VornSDKBridge::OnPCResult(C::Report_Game_Role_Info_Suc, "提交游戏数据成功！");
}

// True comes back while the dialog is still open, so it does not mean the player has logged out;
// Logout_Suc follows from OnLogout if the player confirms.
bool VornSDKDefault::Logout() {
    DefaultSDKImp::ShowLogoutDialog();
    return true;
}

bool VornSDKDefault::SwitchLogin() { return false; }

// As with Logout, the return value comes before the player's choice; the quit itself runs from
// OnExit.
bool VornSDKDefault::Exit() {
    DefaultSDKImp::ShowExitDialog();
    return true;
}

std::optional<std::string> VornSDKDefault::GetChannelId() { return VornConfigManager::Instance().GetChannelId(); }
std::optional<std::string> VornSDKDefault::GetSubChannelId() { return "SubChannelId"; }

// The mock's text travels through the listener, so the direct return value is none for every
// function name.
std::optional<std::string> VornSDKDefault::ExtendFunc(const std::string& funcName, const Json& dictionary) {
    VornSDKDefaultExtend::ExtendFunc(funcName, dictionary);
    return std::nullopt;
}

void VornSDKDefault::NotifyNative(int, const std::optional<std::string>&) {}
// The product list is passed on unchanged as the data of the success result.
void VornSDKDefault::DealProductList(const std::string& data) { VornSDKBridge::OnPCResult(C::Get_Product_List_Suc, data); }
std::optional<std::string> VornSDKDefault::GetVornSDKParam(const std::string&) { return ""; }

std::optional<std::string> VornSDKDefaultExtend::ExtendFunc(const std::string& funcName, const Json& dictionary) {
    // One fixed name gets a fixed answer; any other name is echoed together with its parameters as
    // JSON.
    std::string text = funcName == "此处是扩展方法名"
                           ? std::string("此处是该扩展方法的模拟返回值")
                           : "调用扩展方法【" + funcName + "】成功，参数列表：" +
                                 dictionary.dump(-1, ' ', false, Json::error_handler_t::replace);
    VornListenerHandler::Instance().OnResult(C::Extend_Fuc_Suc, text, false);
    return std::nullopt;
}

// The screen object

void DefaultSDKImp::Awake() {
    // A missing child is logged and stays a null reference. Show, Bind and ScrollToTop test for
    // that, so an incomplete prefab loses a panel instead of crashing.
    auto child = [this](const std::string& path) {
        auto o = gameObject()->FindChild(path);
        if (!o) Log::e("DefaultSDKImp: 界面缺少子物体 " + path);
        return o;
    };
    loginPanel = child("LoginPanel");
    phoneText = FindChildComponent<Platform::InputField>("LoginPanel/PhoneLine/PhoneInput");
    pwdText = FindChildComponent<Platform::InputField>("LoginPanel/PwdLine/PwdInput");
    loginBt = FindChildComponent<Platform::Button>("LoginPanel/Button");
    payPanel = child("PayPanel");
    payTextPanel = child("PayPanel/TextPanel");
    reportTextPanel = child("ReportPanel/TextPanel");
    productInfo = FindChildComponent<Platform::Text>("PayPanel/TextPanel/Text");
    payBt = FindChildComponent<Platform::Button>("PayPanel/PayConfirm");
    cancelBt = FindChildComponent<Platform::Button>("PayPanel/CancelBt");
    reportPanel = child("ReportPanel");
    reportInfo = FindChildComponent<Platform::Text>("ReportPanel/TextPanel/Text");
    reportBt = FindChildComponent<Platform::Button>("ReportPanel/Button");
}

// Needs the references Awake filled in. The lambdas hold a plain `this`, which fits because the
// buttons are children of this same object.
void DefaultSDKImp::Start() {
    Bind(loginBt, [this] { OnClickLogin(); });
    Bind(payBt, [this] { OnClickPay(); });
    Bind(cancelBt, [this] { OnClickCancelPay(); });
    Bind(reportBt, [this] { OnClickReport(); });
}

// The callbacks are static functions, so they hold no pointer to a screen object and keep working
// after Hide has destroyed it.
void DefaultSDKImp::Init() {
    OVSDKSpace::OVSDKCallback callbacks;
    callbacks.onInitSuc = &ChannelSDKInitSuc;
    callbacks.onInitFail = &ChannelSDKInitFail;
    callbacks.onLoginSuc = &ChannelSDKLoginSuc;
    callbacks.onLoginFail = &ChannelSDKLoginFail;
    OVSDKSpace::OVSDKInterface::Instance().init(PID, "", callbacks);
}

void DefaultSDKImp::Login() {
    // An empty SY_Login_Url leaves the account library's BaseUrl untouched. The override has to be
    // in place before login() starts.
    if (!VornSDKUrls::SY_Login_Url.empty()) OVSDKSpace::OVConstants::BaseUrl = VornSDKUrls::SY_Login_Url;
    OVSDKSpace::OVSDKInterface::Instance().login();
}

void DefaultSDKImp::ChannelSDKInitSuc() { VornSDKBridge::OnPCResult(C::Init_Suc, "INIT_SUC"); }
void DefaultSDKImp::ChannelSDKInitFail() { VornSDKBridge::OnPCResult(C::Init_Fail, "INIT_FAIL"); }

// Adds the phone as "username", a field the debug panel's login in OnClickLogin leaves out.
void DefaultSDKImp::ChannelSDKLoginSuc(const std::string& phone, const std::string& uid, const std::string& token) {
    Json data = Json::object();
    data["username"] = phone;
    data["uid"] = uid;
    data["token"] = token;
    VornSDKBridge::OnPCResult(C::Login_Suc, data.dump());
}

void DefaultSDKImp::ChannelSDKLoginFail(const std::string& msg) { VornSDKBridge::OnPCResult(C::Login_Fail, msg); }

// The product's price counts hundredths: 650 becomes 6.5 in the question. The name may be missing
// and then stays empty, but an unreadable price gives no question at all.
std::optional<std::string> DefaultSDKImp::PayQuestion(const Json& productDic) {
    auto cents = ParseInt32(FieldText(productDic, "price"));
    if (!cents) return std::nullopt;
    const float amount = static_cast<float>(*cents) / 100.0f;
    return "确定花费" + Platform::ToText(amount) + "元购买" + FieldText(productDic, "name") + "？";
}

void DefaultSDKImp::Pay(const VornPayInfo& payInfo, const Json& productDic) {
    // Copied before the paths split, since the debug panel's OnClickPay and the dialog's
    // confirmation both need the request later.
    cachePayInfo = std::make_shared<const VornPayInfo>(payInfo);
    // The debug path shows the request as it is and does not check the product's price.
    if (VornSDK::IsDebug) {
        ShowPay(payInfo, productDic);
        return;
    }
    auto question = PayQuestion(productDic);
    // Without a readable price there is nothing to ask the player, so the payment fails here,
    // before a dialog opens.
    if (!question) {
        Log::e("DefaultSDKImp: 商品价格无效 " + FieldText(productDic, "price"));
        VornSDKBridge::OnPCResult(C::Pay_Fail, "PRODUCT_INVALID");
        Hide();
        return;
    }
    // A local pointer the lambda can hold by value. Using the member there would capture `this`,
    // which Hide destroys while the dialog is still open.
    auto request = cachePayInfo;
    if (auto dialog = VornConfirmDialog::Instance()) {
        dialog->SetTips(*question, [] { OnSecondPayCancel(); }, [request] { OnSecondPayConfirm(request); });
    }
    // Runs right after the dialog is set up, not after the answer; this is why both dialog
    // callbacks are static functions.
    Hide();
}

// The product is ignored; the text comes from the pay request. RoleInfo may be null, in which case
// RoleLines prints its keys with empty values.
void DefaultSDKImp::ShowPay(const VornPayInfo& payInfo, const Json&) {
    Show(loginPanel, false);
    Show(payPanel, true);
    Show(reportPanel, false);
    if (productInfo) {
        productInfo->SetText("您正在进行购买操作，购买商品信息如下：\n" + PayLines(payInfo) + "\n" + "角色信息如下：\n" +
                             RoleLines(payInfo.RoleInfo.get()));
    }
    // Comes after the panel is shown and the text is set, because both change the content height
    // that the scroll position depends on.
    ScrollToTop(payTextPanel);
}

void DefaultSDKImp::ShowReport(const VornRoleInfo& roleInfo) {
    Show(reportPanel, true);
    Show(loginPanel, false);
    Show(payPanel, false);
    if (reportInfo) reportInfo->SetText("您正在进行数据提交，数据内容如下：：\n" + RoleLines(&roleInfo));
    ScrollToTop(reportTextPanel);
}

// Ends the object as well as hiding its panels, so callers make it their last step and touch no
// member afterwards.
void DefaultSDKImp::Hide() {
    Show(loginPanel, false);
    Show(payPanel, false);
    Show(reportPanel, false);
    DestroySelf();
}

// Static, because the dialog's confirmation calls it after the screen object is gone. It returns
// before the server answers, and the pay result its callers report does not depend on that answer.
void DefaultSDKImp::PostPayback(const VornPayInfo& payInfo) {
    auto net = VornNetwork::Instance();
    if (!net) {
        EngineLog::Error("DefaultSDKImp: payback not sent: no HTTP client");
        return;
    }
    Json form = Json::object();
    form["order_id"] = TextOr(payInfo.OrderId);
    form["money"] = payInfo.Price;
    net->DoPost(
        VornSDKUrls::Pay_Callback_Url, form,
        [](const std::string& result) { EngineLog::Info("DefaultSDKImp: payback answer " + Log::RedactText(result)); },
        [](const std::string& error) { EngineLog::Error("DefaultSDKImp: payback failed " + Log::RedactText(error)); },
        true, true);
}

void DefaultSDKImp::OnSecondPayConfirm(const std::shared_ptr<const VornPayInfo>& payInfo) {
    if (payInfo) PostPayback(*payInfo);
    VornSDKBridge::OnPCResult(C::Pay_Suc, "PAY_SUC");
    VornTips::ShowTips("PAY_SUC");
}

// Shares the Pay_Fail code with an invalid product; the text PAY_CANCEL tells the two apart from
// PRODUCT_INVALID.
void DefaultSDKImp::OnSecondPayCancel() {
    VornSDKBridge::OnPCResult(C::Pay_Fail, "PAY_CANCEL");
    VornTips::ShowTips("PAY_CANCEL");
}

void DefaultSDKImp::OnClickPay() {
    // Holds a reference to this object until the handler ends, since Hide destroys it while its
    // own button's click is still being handled.
    auto keep = Self();
    if (cachePayInfo) PostPayback(*cachePayInfo);
    VornSDKBridge::OnPCResult(C::Pay_Suc, "PAY_SUC");
    Hide();
}

void DefaultSDKImp::OnClickCancelPay() {
    auto keep = Self();
    VornSDKBridge::OnPCResult(C::Pay_Fail, "PAY_CANCEL");
    Hide();
}

void DefaultSDKImp::OnClickReport() {
    auto keep = Self();
    VornSDKBridge::OnPCResult(C::Report_Game_Role_Info_Suc, "提交游戏数据成功！");
    Hide();
}

// The debug panel's login: it asks no account service and builds the login answer from the two
// typed texts.
void DefaultSDKImp::OnClickLogin() {
    auto keep = Self();
    const std::string phone = phoneText ? phoneText->GetText() : "";
    const std::string pwd = pwdText ? pwdText->GetText() : "";
    // An empty text counts as blank too, since the search finds nothing in it. A missing input
    // field reads as empty and so ends in the same prompt.
    auto blank = [](const std::string& s) { return s.find_first_not_of(" \t\r\n\v\f") == std::string::npos; };
    if (blank(phone) || blank(pwd)) {
        if (auto dialog = VornDialog::Instance()) {
            dialog->SetAll("提示", "账号或密码不能为空！", "取消", "确定");
            dialog->SetCallback({}, {}, {});
            dialog->Show();
        }
        // Leaves without Hide, so the panel stays open for another try.
        return;
    }
    Json data = Json::object();
    // The hash makes the uid depend on the phone text alone, so the same phone gives the same uid
    // at each login.
    data["uid"] = VornUtils::MD5(phone);
    data["token"] = VornUtils::MD5(pwd);
    VornSDKBridge::OnPCResult(C::Login_Suc, data.dump());
    Hide();
}

void DefaultSDKImp::ShowLogoutDialog() {
    auto dialog = VornDialog::Instance();
    if (!dialog) return;
    dialog->SetAll("EXIT_TITTLE", "确定要登出当前账号吗？", "去意已决", "留下看看");
    // Only the first of the three callbacks acts; the other two are empty, so staying sends no
    // result code.
    dialog->SetCallback([] { OnLogout(); }, {}, {});
    dialog->Show();
}

void DefaultSDKImp::ShowExitDialog() {
    auto dialog = VornDialog::Instance();
    if (!dialog) return;
    dialog->SetAll("退出", "游戏很好玩，为什么要走呢？", "去意已决", "留下看看");
    dialog->SetCallback([] { OnExit(); }, {}, {});
    dialog->Show();
}

void DefaultSDKImp::OnLogout() {
    // Removed before the result goes out, so a game that logs in again from its logout handler
    // finds the key already gone.
    Platform::Settings::DeleteKey(OVSDKSpace::OVLoginView::AUTO_LOGIN_KEY);
    VornSDKBridge::OnPCResult(C::Logout_Suc, "LOGOUT_SUC");
}

void DefaultSDKImp::OnExit() { VornUtils::Exit(); }

}  // namespace VornSpace
