/*
 * Fetches the product list, checks it, caches its text and hands it to the channel, then turns a
 * purchase into a back-end order and passes the completed record on. Pay reads the cached text, so
 * a list must have arrived before a product can be found. A shared Purchase travels through the
 * order request and back, gathering price, product texts, order id and extension. A refused or
 * unusable answer is reported and ends the flow there.
 */
#include "Root/account/PaymentHandler.h"

#include <charconv>

#include "Root/account/AccountRequests.h"
#include "Root/account/GameServiceHandler.h"
#include "Root/account/ServerListData.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;
using AccountRequests::Post;
using AccountRequests::Report;
using D = ServerListData;

constexpr const char* kProductInvalid = "PRODUCT_INVALID";
constexpr const char* kOrderFail = "CREATE_ORDER_FAIL";
// Records handed to the channel stay alive for the next purchases too: its 121 and 122 name no
// purchase, so the handler cannot tell when the channel is done with one.
constexpr size_t kKeptPayments = 16;

// Gives the text reported with Pay_Fail for a refused order. A status not listed, such as 1103,
// becomes CREATE_ORDER_FAIL; an empty text would read as success in OnCreateOrderSuc.
std::string Refusal(int status) {
    switch (status) {
        case 1000: return "REAL_NAME_INCOMPLETE";
        case 1001: return "LOGIN_DISABLE";
        case 1100: return "PAY_FAIL_8";
        case 1101: return "PAY_FAIL_16";
        case 1102: return "PAY_FAIL_18";
        case 1201: return "PAY_FAIL_16_TOTAL";
        case 1202: return "PAY_FAIL_18_TOTAL";
        default: return kOrderFail;
    }
}

// The whole text must be one int32_t: "648" gives 648, while "6.48" stops at the point, " 648"
// fails at the space and "2147483648" is out of range, so these three give nullopt.
std::optional<int32_t> IntegerText(const std::string& text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

const std::string& TextMember(const Json& product, const char* key) {
    auto it = product.find(key);
    if (it == product.end() || !it->is_string()) throw UnusableAnswer(std::string(key) + " is missing or no text");
    return it->get_ref<const std::string&>();
}

Json Value(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

PaymentHandler::PaymentHandler(std::shared_ptr<IChannel> channel) : _channel(std::move(channel)) {
    // The callback holds a bare this, so the entry must be gone before the handler is; the
    // destructor removes it under the same owner and name.
    VornListenerHandler::Instance().SetInterceptor(
        {this, "PaymentInterceptor", [this](int code, const std::string& data) { return PaymentInterceptor(code, data); }},
        VornServiceCodes::Payment());
}

PaymentHandler::~PaymentHandler() { VornListenerHandler::Instance().RemoveInterceptor({this, "PaymentInterceptor", {}}); }

VornListenerHandler::InterceptResult PaymentHandler::PaymentInterceptor(int code, const std::string& data) {
    return {true, code, data};
}

// ---- product list

void PaymentHandler::GetProductList(const std::string& langCode, const std::optional<std::string>& currencyCode) {
    if (!VornSDKCache::IsChannelLogin() || Text::Trim(VornSDKCache::server_id).empty())
        return Report(C::Get_Product_List_Fail, "NEED_LOGIN");
    Json params = {{"server_id", VornSDKCache::server_id}, {"lang_code", langCode}};
    if (currencyCode) params["currency"] = *currencyCode;
    // An answer that comes after the handler has gone is dropped, as is one for a handler not
    // owned by a shared_ptr, where this pointer is empty. The error callback needs no handler and
    // still reports.
    auto weak = Weak();
    Post(VornSDKUrls::Get_Product_List_Url, params, true,
         [weak](const std::string& answer) {
             if (auto self = weak.lock()) self->OnGetProductListSuc(answer);
         },
         [](const std::string& error) { Report(C::Get_Product_List_Fail, error); });
}

void PaymentHandler::OnGetProductListSuc(const std::string& answer) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Report(C::Get_Product_List_Fail, bean.Msg);
    auto list = bean.Data.is_object() ? bean.Data.find("product_list") : bean.Data.end();
    if (!bean.Data.is_object() || list == bean.Data.end() || !list->is_array())
        return Report(C::Get_Product_List_Fail, "GET_PRODUCT_LIST_FAIL");
    // Reached only after the shape check, so a failed refresh leaves the earlier list usable for
    // purchases. The cache holds the bare array that FindProduct expects, while the channel gets
    // it wrapped under product_list.
    VornSDKCache::Product_List = D::Dump(*list);
    if (_channel) _channel->DealProductList(D::Dump(Json{{"product_list", *list}}));
}

// ---- purchase

Json PaymentHandler::FindProduct(const std::string& productList, const std::string& id) {
    Json list = D::ParseOutside(productList);
    if (!list.is_array()) return Json();
    for (const auto& product : list) {
        if (!product.is_object()) continue;
        auto key = product.find("id");
        // A numeric id 12 is passed over when "12" is asked for. The first match decides; a later
        // duplicate is not looked at.
        if (key == product.end() || !key->is_string() || key->get_ref<const std::string&>() != id) continue;
        // Only the matching product is checked in full, so a broken entry elsewhere in the list
        // does not block this purchase. Pay relies on these checks when it reads the same members
        // untested.
        if (!IntegerText(TextMember(product, "price"))) throw UnusableAnswer("price is no integer text");
        for (const char* member : {"product_id", "name", "desc", "currency"}) TextMember(product, member);
        return product;
    }
    return Json();
}

void PaymentHandler::Pay(const VornPayInfo& payInfo) {
    if (!_channel) return;
    if (!payInfo.Id || Text::Trim(*payInfo.Id).empty()) {
        Log::e("支付失败，商品id不存在1");
        return Report(C::Pay_Fail, kProductInvalid);
    }
    // Made anew for each call and held by the order's callback, so a second purchase started
    // before the first answer cannot change the first one's price or product.
    auto purchase = std::make_shared<Purchase>();
    try {
        purchase->product = FindProduct(VornSDKCache::Product_List, *payInfo.Id);
    } catch (const UnusableAnswer& e) {
        Log::e(std::string("支付失败，商品信息不完整：") + e.what());
        return Report(C::Pay_Fail, kProductInvalid);
    }
    if (purchase->product.is_null()) {
        Log::e("支付失败，商品id不存在2");
        return Report(C::Pay_Fail, kProductInvalid);
    }
    VornPayInfo& record = purchase->record;
    const Json& product = purchase->product;
    record = payInfo;
    // The dereference holds because FindProduct has already refused a price that IntegerText
    // cannot read.
    record.Price = *IntegerText(product["price"].get<std::string>());
    record.ProductId = product["product_id"].get<std::string>();
    record.ProductName = product["name"].get<std::string>();
    record.ProductDesc = product["desc"].get<std::string>();
    record.Currency = product["currency"].get<std::string>();
    vornPayInfo = record;
    productDic = product;
    CreateVornOrder(purchase);
}

Json PaymentHandler::OrderFields(const VornPayInfo& record, const Json& extension) {
    static const VornRoleInfo noRole{};
    const VornRoleInfo& role = record.RoleInfo ? *record.RoleInfo : noRole;
    // Anything but an object counts as no extension. The device id is written afterwards, so it
    // replaces a member of the same name.
    Json orderExtension = VornUtils::GetDataCreateOrder(extension.is_object() ? extension : Json::object());
    orderExtension["vorn_phone_device"] = VornUtils::GetDeviceId();
    Json fields = Json::object();
    fields["server_id"] = Value(role.ServerId);
    fields["server_name"] = Value(role.ServerName);
    fields["vorn_uid"] = VornSDKCache::vorn_uid;
    fields["channel_uid"] = VornSDKCache::channel_uid;
    fields["id"] = Value(record.Id);
    fields["product_name"] = Value(record.ProductName);
    fields["product_desc"] = Value(record.ProductDesc);
    fields["price"] = std::to_string(record.Price);
    fields["currency"] = Value(record.Currency);
    fields["cp_orderid"] = Value(record.CpOrderId);
    fields["cp_extra"] = Value(record.CpExtra);
    fields["role_id"] = Value(role.RoleId);
    fields["role_name"] = Value(role.RoleName);
    fields["sdk_extension"] = D::Dump(orderExtension);
    return VornUtils::DeleteEmpty(fields);
}

void PaymentHandler::CreateVornOrder(const std::shared_ptr<Purchase>& purchase) {
    Json fields = OrderFields(purchase->record, GameServiceHandler::ExtensionOf(_channel));
    auto weak = Weak();
    Post(VornSDKUrls::Create_Order_Url, fields, true,
         [weak, purchase](const std::string& answer) {
             if (auto self = weak.lock()) self->OnCreateOrderSuc(purchase, answer);
         },
         [](const std::string& error) {
             Log::e("Pay failed" + error);
             Report(C::Pay_Fail, error);
         });
}

std::string PaymentHandler::ReadOrderAnswer(const std::string& answer, VornPayInfo& record) {
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) return Refusal(bean.Status);
    if (!bean.Data.is_object()) return kOrderFail;
    auto id = bean.Data.find("order_id");
    auto extension = bean.Data.find("extension");
    if (id == bean.Data.end() || !id->is_string() || extension == bean.Data.end() || !extension->is_object()) return kOrderFail;
    // Written only once both members have passed, so a failing answer leaves the record as it was.
    record.OrderId = id->get<std::string>();
    record.Extension = *extension;
    return "";
}

void PaymentHandler::OnCreateOrderSuc(const std::shared_ptr<Purchase>& purchase, const std::string& answer) {
    std::string failure = ReadOrderAnswer(answer, purchase->record);
    if (!failure.empty()) return Report(C::Pay_Fail, failure);
    if (!_channel) return;
    paying_.push_back(purchase);
    // One record is added per call, so one removal is enough: the 17th pushes out the 1st. Storing
    // comes before the channel call, so the record is already held when the channel gets it.
    if (paying_.size() > kKeptPayments) paying_.pop_front();
    _channel->Pay(purchase->record, purchase->product);
}

}  // namespace VornSpace
