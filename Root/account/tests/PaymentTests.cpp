// Product lists and purchases against the back end's product table.
#include <gtest/gtest.h>

#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Root/account/tests/ServerWorld.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Utils/VornUtils.h"

using namespace AccountTest;
using VornSpace::VornPayInfo;
using VornSpace::VornRoleInfo;
using VornSpace::VornSDK;
using VornSpace::VornSDKCache;

namespace {

// Builds one row of the back end's table. The tests also use it as the expected value, for the
// list and for the product the channel gets. The fields derive from the id, so a mixed-up field
// shows: "p1" gives product_id "com.game.p1" and desc "desc p1". The price is a string, as in the
// form.
Json Product(const std::string& id, const std::string& price) {
    return {{"id", id}, {"price", price}, {"product_id", "com.game." + id}, {"name", "宝石" + id},
            {"desc", "desc " + id}, {"currency", "CNY"}, {"icon", "i.png"}};
}

// The price of 1 differs on purpose from the table's "600", so an assertion on 600 proves where
// the price came from. CpExtra stays empty, and the order test expects an empty field to be left
// out of the form. The role is allocated anew on each call, so purchases don't share it.
VornPayInfo Purchase(const std::string& id, const std::string& cpOrderId = "cp-1") {
    VornPayInfo pay;
    pay.Id = id;
    pay.CpOrderId = cpOrderId;
    pay.CpExtra = "";
    pay.BuyNum = 1;
    pay.Price = 1;  // the game's price is never used
    pay.RoleInfo = std::make_shared<VornRoleInfo>();
    pay.RoleInfo->RoleId = "r1";
    pay.RoleInfo->RoleName = "勇者";
    pay.RoleInfo->ServerId = "2";
    return pay;
}

struct ShopScene : ServerScene {
    // Brings the scene to the point where a list can be fetched: channel login, product table,
    // then the game server login (1401). It does not fetch the list, so a test must call List()
    // before a purchase can find its product. A failed ASSERT here leaves only Open, not the
    // calling test.
    void Open() {
        LoggedIn();
        backend.SetProducts(Json::array({Product("p1", "600"), Product("p0", "0")}));
        ASSERT_EQ(Call([] { VornSDK::LoginServer("2"); }).code, 1401);
    }
    // For purchases that end in an answer to the game, here the refusals with 122. An accepted
    // order goes to the channel first, so those tests call VornSDK::Pay themselves and wait for
    // channel->paid.
    VornTest::Received Pay(const VornPayInfo& pay) {
        return Call([pay] { VornSDK::Pay(pay); });
    }
    // The language is fixed to zh-CN. With no currency the form carries no currency field at all,
    // which the list test reads as "(absent)".
    VornTest::Received List(std::optional<std::string> currency = std::nullopt) {
        return Call([currency] { VornSDK::GetProductList(std::optional<std::string>("zh-CN"), currency); });
    }
};

}  // namespace

// Runs in stages on one scene: no game server yet, a good list, then four bad answers. The order
// matters, because the last check needs the good list to be cached before the faults arrive.
TEST(AccountShop, ProductListNeedsBothLoginsAndIsKeptAndHandedOn) {
    ShopScene scene;
    scene.LoggedIn();
    auto r = scene.List();
    EXPECT_EQ(r.code, 1502);  // a channel login, but no game server yet
    EXPECT_EQ(r.data, VornTest::SdkScene::Text("NEED_LOGIN"));
    // The refusal is decided locally: no request went out.
    EXPECT_EQ(scene.Requests(Route::GoodsList), 0u);

    scene.backend.SetProducts(Json::array({Product("p1", "600")}));
    ASSERT_EQ(scene.Call([] { VornSDK::LoginServer("2"); }).code, 1401);
    r = scene.List();
    ASSERT_EQ(r.code, 1501) << r.data;
    const Json list = Json::array({Product("p1", "600")});
    // The game gets an object with the rows under "product_list" and the channel gets the very
    // same string, while the cache keeps only the bare array.
    EXPECT_EQ(Json::parse(r.data), (Json{{"product_list", list}}));
    EXPECT_EQ(scene.channel->productLists.back(), r.data);
    EXPECT_EQ(Json::parse(VornSDKCache::Product_List), list);
    Json form = scene.LastForm(Route::GoodsList);
    EXPECT_EQ(FormValue(form, "server_id"), "2");
    EXPECT_EQ(FormValue(form, "lang_code"), "zh-CN");
    EXPECT_EQ(FormValue(form, "currency"), "(absent)");
    ASSERT_EQ(scene.List("CNY").code, 1501);
    EXPECT_EQ(FormValue(scene.LastForm(Route::GoodsList), "currency"), "CNY");

    struct Row {
        const char* name;
        Reply reply;
        std::string data;  // "" : any error text
    };
    // A refusal hands the back end's message on. A failed request gives some text that is not
    // pinned down. An accepted answer without a usable array gives the key GET_PRODUCT_LIST_FAIL
    // itself, compared here without a lookup through Text().
    const std::vector<Row> faults = {
        {"refused", Reply::Envelope(Envelope(Json::object(), 0, "无商品")), "无商品"},
        {"failed", Reply::Status(502), ""},
        {"no product_list", Reply::Envelope(Envelope({{"other", 1}})), "GET_PRODUCT_LIST_FAIL"},
        {"list no array", Reply::Envelope(Envelope({{"product_list", "p1"}})), "GET_PRODUCT_LIST_FAIL"},
    };
    for (const auto& row : faults) {
        SCOPED_TRACE(row.name);
        // One reply is queued for the one List() that follows, so each row meets its own fault.
        scene.backend.Queue(Route::GoodsList, row.reply);
        r = scene.List();
        EXPECT_EQ(r.code, 1502);
        if (row.data.empty()) {
            EXPECT_FALSE(r.data.empty());
        }
        else EXPECT_EQ(r.data, row.data);
    }
    EXPECT_EQ(Json::parse(VornSDKCache::Product_List), list);  // the last good list stays
}

// Each refusal gives the game the same code and text; only the log line tells the cases apart. It
// ends in 2 when the id is not found and in 1 when the id is blank or unset.
TEST(AccountShop, PurchasesOfNoUsableProductSendNothing) {
    ShopScene scene;
    scene.Open();
    VornTest::LogCapture sdk;
    const std::string invalid = VornTest::SdkScene::Text("PRODUCT_INVALID");
    auto r = scene.Pay(Purchase("p1"));  // before any list
    EXPECT_EQ(r.code, 122);
    EXPECT_EQ(r.data, invalid);
    EXPECT_TRUE(sdk.Contains("支付失败，商品id不存在2"));

    Json incomplete = Product("bad", "600");
    incomplete.erase("desc");
    // The unusable rows: no desc, a fractional price, a price beyond a 32-bit int (99999999999
    // against 2147483647), a numeric id and a plain string. They must not spoil the list as a
    // whole, which still answers 1501.
    Json list = Json::array({Product("p1", "600"), incomplete, Product("frac", "12.5"), Product("big", "99999999999"),
                             {{"id", 7}, {"price", "1"}}, "not a product"});
    list.push_back(Product("p1 ", "1"));
    scene.backend.SetProducts(list);
    ASSERT_EQ(scene.List().code, 1501);
    // "P1" shows that ids match by case, and "7" that a numeric id in the table is not matched by
    // its text.
    for (const char* id : {"   ", "", "unknown", "P1", "7", "bad", "frac", "big"}) {
        SCOPED_TRACE(id);
        r = scene.Pay(Purchase(id));
        EXPECT_EQ(r.code, 122);
        EXPECT_EQ(r.data, invalid);
    }
    VornPayInfo noId = Purchase("x");
    noId.Id.reset();
    EXPECT_EQ(scene.Pay(noId).data, invalid);
    // The three are "   ", "" and the unset id. The exact count shows that the other ids did not
    // take this branch.
    EXPECT_EQ(sdk.Count("支付失败，商品id不存在1"), 3u);
    // Lets some frames pass first, so a request sent late would still be counted.
    Settle();
    EXPECT_EQ(scene.Requests(Route::CreateOrder), 0u);
}

TEST(AccountShop, OrderFieldsAndASuccessReachingTheChannel) {
    ShopScene scene;
    scene.Open();
    ASSERT_EQ(scene.List().code, 1501);
    // Three captures cover the engine log, the console and the SDK's log, and the check at the end
    // searches them together. They start before the purchase so that its whole course is recorded.
    Platform::LogCapture engine(false);
    Platform::ConsoleCapture console;
    VornTest::LogCapture sdk;
    const std::string planted = "PlantedOrderNote-6W";
    // Of the channel's three entries only order_note may reach sdk_extension, joined by the device
    // id; ls_zone and tgs_key must be dropped.
    scene.channel->extension = {{"ls_zone", "east"}, {"tgs_key", "t"}, {"order_note", planted}};
    scene.listener->calls.clear();
    VornPayInfo pay = Purchase("p1");
    scene.world.clock.Advance(2);
    VornSDK::Pay(pay);
    ASSERT_TRUE(Until([&] { return !scene.channel->paid.empty(); }));
    Json form = scene.LastForm(Route::CreateOrder);
    // The form is a list of name and value pairs, so the order of the fields can be checked as
    // well as their values.
    std::vector<std::string> keys;
    for (const auto& pair : form) keys.push_back(pair[0]);
    // The min keeps a shorter form from being padded with empty names by resize.
    keys.resize(std::min<size_t>(keys.size(), 12));
    // No "server_name" and "cp_extra": empty; the common fields follow.
    EXPECT_EQ(keys, (std::vector<std::string>{"server_id", "vorn_uid", "channel_uid", "id", "product_name", "product_desc",
                                              "price", "currency", "cp_orderid", "role_id", "role_name", "sdk_extension"}));
    EXPECT_EQ(FormValue(form, "price"), "600");
    EXPECT_EQ(FormValue(form, "currency"), "CNY");
    const std::string extension = FormValue(form, "sdk_extension");
    EXPECT_EQ(Json::parse(extension), (Json{{"order_note", planted}, {"vorn_phone_device", VornSpace::VornUtils::GetDeviceId()}}));
    scene.delivered.push_back(extension);

    // These names refer into channel->paid, which grows with the second purchase. payData is a
    // copy, so the log check at the end can still use it.
    const auto& [record, product] = scene.channel->paid.back();
    EXPECT_EQ(record.OrderId, "order-1");
    ASSERT_TRUE(record.Extension.is_object());
    const std::string payData = record.Extension["pay_data"];
    // The table's "600" as a number, not the 1 the game passed in.
    EXPECT_EQ(record.Price, 600);
    EXPECT_EQ(record.ProductId, "com.game.p1");
    EXPECT_EQ(record.ProductName, "宝石p1");
    EXPECT_EQ(record.ProductDesc, "desc p1");
    EXPECT_EQ(record.Currency, "CNY");
    EXPECT_EQ(record.CpOrderId, "cp-1");
    EXPECT_EQ(product, Product("p1", "600"));
    scene.delivered.push_back(record.ToDict().dump());
    scene.ExpectPythonReadsDelivered();
    // The channel's answer reaches the game unchanged.
    AccountScene::ChannelResult(121, "PAY_SUC");
    ASSERT_TRUE(scene.HeardCode(121));

    // A price of 0 is sent; the channel gives no map: only the device.
    scene.channel->extension = nullptr;
    scene.world.clock.Advance(2);
    VornSDK::Pay(Purchase("p0"));
    ASSERT_TRUE(Until([&] { return scene.channel->paid.size() == 2; }));
    form = scene.LastForm(Route::CreateOrder);
    EXPECT_EQ(FormValue(form, "price"), "0");
    EXPECT_EQ(Json::parse(FormValue(form, "sdk_extension")), (Json{{"vorn_phone_device", VornSpace::VornUtils::GetDeviceId()}}));

    // Neither the channel's note nor the order's pay_data may appear in the joined logs. On
    // failure the message shows 400 characters, starting up to 300 before the hit.
    std::string lines = sdk.All() + console.Text();
    for (const auto& t : engine.Texts()) lines += t + "\n";
    for (const std::string& secret : {planted, payData}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(lines.find(secret), std::string::npos) << lines.substr(lines.find(secret) > 300 ? lines.find(secret) - 300 : 0, 400);
    }
}

TEST(AccountShop, RefusedFailedAndUnusableOrders) {
    ShopScene scene;
    scene.Open();
    ASSERT_EQ(scene.List().code, 1501);
    VornTest::LogCapture sdk;
    // Back end status and the text key the game must get. 1500 and 0 share the general text; for 0
    // the back end's own message "no" is not passed on, unlike in the product list.
    const std::vector<std::pair<int, const char*>> refusals = {
        {1000, "REAL_NAME_INCOMPLETE"}, {1001, "LOGIN_DISABLE"},     {1100, "PAY_FAIL_8"},
        {1101, "PAY_FAIL_16"},          {1102, "PAY_FAIL_18"},       {1201, "PAY_FAIL_16_TOTAL"},
        {1202, "PAY_FAIL_18_TOTAL"},    {1500, "CREATE_ORDER_FAIL"}, {0, "CREATE_ORDER_FAIL"}};
    for (const auto& [status, key] : refusals) {
        SCOPED_TRACE(status);
        if (status) scene.backend.RefuseNextOrder(status);
        else scene.backend.Queue(Route::CreateOrder, Reply::Envelope(Envelope(Json::object(), 0, "no")));
        auto r = scene.Pay(Purchase("p1"));
        EXPECT_EQ(r.code, 122);
        EXPECT_EQ(r.data, VornTest::SdkScene::Text(key));
    }
    const std::string orderFail = VornTest::SdkScene::Text("CREATE_ORDER_FAIL");
    // Accepted answers whose data can't be used: a numeric order_id, an extension that is no
    // object, either field absent, and an array in place of the object.
    for (const Json& data : {Json{{"order_id", 5}, {"extension", Json::object()}}, Json{{"order_id", "o"}, {"extension", "x"}},
                             Json{{"order_id", "o"}}, Json{{"extension", Json::object()}}, Json::array()}) {
        SCOPED_TRACE(data.dump());
        scene.backend.Queue(Route::CreateOrder, Reply::Envelope(Envelope(data)));
        auto r = scene.Pay(Purchase("p1"));
        EXPECT_EQ(r.code, 122);
        EXPECT_EQ(r.data, orderFail);
    }
    scene.backend.Queue(Route::CreateOrder, Reply::Raw("<html>"));
    EXPECT_EQ(scene.Pay(Purchase("p1")).data, orderFail);
    scene.backend.Queue(Route::CreateOrder, Reply::Status(500));
    auto r = scene.Pay(Purchase("p1"));
    EXPECT_EQ(r.code, 122);
    // A failed request gives its own text, while a body that is not JSON counts as an unusable
    // order.
    EXPECT_NE(r.data, orderFail);
    EXPECT_TRUE(sdk.Contains("Pay failed"));
    EXPECT_TRUE(scene.channel->paid.empty());
}

// Answers arrive in reverse order, so an implementation that kept only the latest purchase would
// pair an order with the wrong product.
TEST(AccountShop, EachOrderAnswerCompletesThePurchaseThatSentIt) {
    ShopScene scene;
    scene.Open();
    scene.backend.SetProducts(Json::array({Product("p1", "600"), Product("p2", "1200")}));
    ASSERT_EQ(scene.List().code, 1501);
    scene.backend.Queue(Route::CreateOrder, Reply::Held());
    scene.world.clock.Advance(2);
    VornSDK::Pay(Purchase("p1", "cp-first"));
    // The first request must have taken the held reply before the second purchase is sent;
    // otherwise the second could be the one held.
    ASSERT_TRUE(Until([&] { return scene.backend.HeldCount(Route::CreateOrder) == 1; }));
    scene.world.clock.Advance(2);
    VornSDK::Pay(Purchase("p2", "cp-second"));
    ASSERT_TRUE(Until([&] { return scene.channel->paid.size() == 1; }));
    ASSERT_TRUE(scene.backend.Release(Route::CreateOrder));
    ASSERT_TRUE(Until([&] { return scene.channel->paid.size() == 2; }));
    // Index 0 is the second purchase, because its answer came first.
    const auto& second = scene.channel->paid[0];
    const auto& first = scene.channel->paid[1];
    EXPECT_EQ(second.first.CpOrderId, "cp-second");
    EXPECT_EQ(second.first.Price, 1200);
    EXPECT_EQ(second.second["id"], "p2");
    EXPECT_EQ(first.first.CpOrderId, "cp-first");
    EXPECT_EQ(first.first.Price, 600);
    EXPECT_EQ(first.second["id"], "p1");
    EXPECT_NE(first.first.OrderId, second.first.OrderId);
}
