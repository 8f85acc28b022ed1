// The role and payment records' text and map forms.
#include <gtest/gtest.h>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Services/VornPayInfo.h"

using namespace VornSpace;
using Json = Platform::Json;

// Pins the exact text of the role and payment records and the payment's map, so a renamed,
// reordered or differently defaulted property fails here. The records are plain values: a test
// sets fields, then compares the whole string or chosen parts. The payment nests a role, so its
// text and map depend on the role's own forms.
TEST(SdkRecords, RoleTextHasOneLinePerPropertyWithNulls) {
    VornRoleInfo role;
    EXPECT_EQ(role.ToString(),
              "RoleId: null\nRoleLevel: null\nRoleName: null\nServerId: null\nServerName: null\nVipLevel: 0\nPower: 0\n"
              "CreateRoleTime: null\nExtra: null\nReportType: 0\nMoneyNum: 0\nProfession: \nProfessionID: \nGender: \n"
              "PartyID: \nPartyName: \nPartyRoleID: \nPartyRoleName: \nFriendList: \n");
    role.RoleId = "r1";
    role.ReportType = VornRoleInfo::REFRESH_INFO;
    role.MoneyNum = -3;
    // FriendList starts as an empty string, printed as nothing after the colon; only after reset
    // does it print null.
    role.FriendList.reset();
    const std::string text = role.ToString();
    EXPECT_EQ(text.rfind("RoleId: r1\nRoleLevel: null\n", 0), 0u);
    EXPECT_NE(text.find("\nReportType: 11\nMoneyNum: -3\n"), std::string::npos);
    // The tail compared is 18 characters long: two newlines, the 10 letters of FriendList, a colon
    // with its space, and null.
    EXPECT_EQ(text.substr(text.size() - 18), "\nFriendList: null\n");
}

TEST(SdkRecords, PaymentTextAndMap) {
    VornPayInfo pay;
    const std::string empty =
        "CpOrderId: null\nCpExtra: null\nBuyNum: 0\nCoinNum: 0\nOrderId: null\nPrice: 0\nCurrency: null\nId: null\n"
        "ProductId: null\nProductName: null\nProductDesc: null\nRatio: 0\nExtension: null\nRoleInfo: null\n";
    EXPECT_EQ(pay.ToString(), empty);
    // An empty Extension object prints as null, just like an unset one.
    pay.Extension = Json::object();
    EXPECT_EQ(pay.ToString(), empty);
    // The text form accepts a blank payment but the map form throws; with the fields below set it
    // succeeds.
    EXPECT_THROW(pay.ToDict(), ArgumentNullException);

    pay.Id = "p1";
    pay.Currency = "CNY";
    pay.Price = 600;
    pay.BuyNum = 1;
    pay.Extension = {{"sign", "s"}, {"n", 2}, {"b", true}};
    pay.RoleInfo = std::make_shared<VornRoleInfo>();
    pay.RoleInfo->RoleId = "r1";
    pay.RoleInfo->ReportType = 3;
    // The role's text already ends in a newline, so the payment's text ends in two.
    EXPECT_EQ(pay.ToString(),
              "CpOrderId: null\nCpExtra: null\nBuyNum: 1\nCoinNum: 0\nOrderId: null\nPrice: 600\nCurrency: CNY\nId: p1\n"
              "ProductId: null\nProductName: null\nProductDesc: null\nRatio: 0\nExtension: sign: s, n: 2, b: True\n"
              "RoleInfo: " + pay.RoleInfo->ToString() + "\n");
    // The map differs from the text: Currency is left out, Extension comes after RoleInfo, the
    // role stops at MoneyNum, and VipLevel and Power are strings while ReportType stays a number.
    EXPECT_EQ(pay.ToDict().dump(),
              R"({"CpOrderId":null,"CpExtra":null,"BuyNum":1,"CoinNum":0,"OrderId":null,"Price":600,"Id":"p1",)"
              R"("ProductId":null,"ProductName":null,"ProductDesc":null,"Ratio":0,"RoleInfo":{"RoleId":"r1","RoleLevel":null,)"
              R"("RoleName":null,"ServerId":null,"ServerName":null,"VipLevel":"0","Power":"0","CreateRoleTime":null,)"
              R"("Extra":null,"ReportType":3,"MoneyNum":0},"Extension":{"sign":"s","n":2,"b":true}})");
}
