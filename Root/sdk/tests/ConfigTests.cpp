/*
 * Checks the URL fields, the login cache and the configuration manager, all of them process-wide
 * state. Addresses are built either from two domains or from the answer to the init request, and
 * both routes write the same fields. The configuration tests first register resources and then
 * create the manager, because the asset record and the deployment settings are read at that
 * moment. Since the state is shared, each test opens with a guard that resets it before and after.
 */
#include <gtest/gtest.h>

#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/tests/SdkTestSupport.h"

using namespace VornSpace;
using Json = Platform::Json;

namespace {

// The destructor matters as much as the constructor: a failed ASSERT returns early, and the fields
// would otherwise carry over into the next test.
struct ConfigReset {
    ConfigReset() { ResetAll(); }
    ~ConfigReset() { ResetAll(); }
    static void ResetAll() {
        VornConfig::ResetForTests();
        VornConfigManager::ResetForTests();
        VornSDKUrls::ResetForTests();
        VornSDKCache::ResetForTests();
    }
};

// Builds a new object on each call, so a test can erase keys without affecting later calls.
// channel_id is a number here, while the cache holds it as text.
Json InitAnswer() {
    return Json::parse(R"({
      "channel_id": 1001,
      "urls": [
        {"host": "https://c.example", "dynamic_update_url": "/du", "login_three_url": "/l3", "auto_login_url": "/al",
         "notice_list_url": "/nl", "server_list_url": "/sl", "server_url": "/s", "login_server_url": "/ls"},
        {"host": "https://r.example", "goods_list_url": "/g", "create_order_url": "/co", "payback_url": "/pb",
         "get_user_role_info_url": "/ri", "report_user_role_info_url": "/rr", "report_user_login_url": "/rl",
         "get_lately_login_url": "/ll", "delete_account_url": "/da"}
      ],
      "extra": {"debugLevel": "all"}
    })");
}

}  // namespace

// GenerateUrls trims repeated trailing slashes and writes the trimmed domain back, so none ends up
// doubled before /api. Center addresses carry the channel id as p1001 and the system name; the
// role addresses checked here carry neither. Init_Url is not one of the generated fields and keeps
// its value.
TEST(SdkUrls, GenerateFromDomains) {
    ConfigReset reset;
    VornSDKUrls::Center_Domain = "https://center.example//";
    VornSDKUrls::Role_Domain = "https://role.example/";
    VornSDKUrls::Init_Url = "keep";
    VornSDKUrls::GenerateUrls("1001", "android");
    EXPECT_EQ(VornSDKUrls::Center_Domain, "https://center.example");
    EXPECT_EQ(VornSDKUrls::Get_Server_List_Url, "https://center.example/api/p1001/server_list/o_system/android");
    EXPECT_EQ(VornSDKUrls::Get_Hotupdate_Info_Url, "https://center.example/api/p1001/dynamic_update/o_system/android");
    EXPECT_EQ(VornSDKUrls::Unbind_Char_Url, "https://role.example/roles/role/unbind_role");
    EXPECT_EQ(VornSDKUrls::Get_Lately_Login_Url, "https://role.example/roles/role/lately");
    EXPECT_EQ(VornSDKUrls::Direct_Login_Url, "https://center.example/api/p1001/direct_login/o_system/android");
    EXPECT_EQ(VornSDKUrls::Init_Url, "keep");
    EXPECT_EQ(VornSDKUrls::SY_Login_Url, "");
    EXPECT_EQ(VornSDKUrls::Real_Name_URL, "");
}

TEST(SdkUrls, FillFromInitAnswer) {
    ConfigReset reset;
    Json data = InitAnswer();
    // Each address is the host of its own entry plus the path, so /du gets the first host and /ll
    // the second.
    ASSERT_TRUE(VornSDKUrls::FillFromInitAnswer(data));
    EXPECT_EQ(VornSDKCache::channel_id, "1001");
    EXPECT_EQ(VornSDKUrls::Get_Hotupdate_Info_Url, "https://c.example/du");
    EXPECT_EQ(VornSDKUrls::Get_Lately_Login_Url, "https://r.example/ll");
    EXPECT_EQ(VornSDKUrls::Delete_Account_Url, "https://r.example/da");
    // Optional keys that are absent become empty, replacing what was there.
    EXPECT_EQ(VornSDKUrls::Unbind_Char_Url, "");
    EXPECT_EQ(VornSDKUrls::Channel_Extra_Url, "");

    // Empties the addresses so that leftovers from the complete answer cannot pass for new ones,
    // and gives the channel id a marker whose change to 1001 shows that a failed fill still writes
    // it.
    VornSDKUrls::ResetForTests();
    VornSDKCache::channel_id = "-1";
    VornTest::LogCapture cap;
    Json broken = InitAnswer();
    broken["urls"][0].erase("server_url");
    EXPECT_FALSE(VornSDKUrls::FillFromInitAnswer(broken));
    // The channel id and the keys before the missing one are set; the rest are not.
    EXPECT_EQ(VornSDKCache::channel_id, "1001");
    EXPECT_EQ(VornSDKUrls::Get_Server_List_Url, "https://c.example/sl");
    EXPECT_EQ(VornSDKUrls::Login_Game_Server_Url, "");
    EXPECT_TRUE(cap.Contains("server_url"));

    Json noChannel = InitAnswer();
    noChannel.erase("channel_id");
    VornSDKUrls::ResetForTests();
    // The channel id is required and comes before the addresses, so without it not even the first
    // address is filled.
    EXPECT_FALSE(VornSDKUrls::FillFromInitAnswer(noChannel));
    EXPECT_EQ(VornSDKUrls::Get_Hotupdate_Info_Url, "");
}

// A server matches only if its server_id is text: the numeric 7 with game server 5 is passed over,
// and the text 7 gives 12, returned as text. A list without a match gives an empty text silently,
// whereas an unreadable list or an entry without server_id gives the same empty text and one log
// line.
TEST(SdkCache, GameServerId) {
    ConfigReset reset;
    VornTest::LogCapture cap;
    VornSDKCache::server_list = R"({"server_list":[{"server_id":7,"game_server_id":5},{"server_id":"7","game_server_id":12}]})";
    EXPECT_EQ(VornSDKCache::GetGameServerId("7"), "12");
    VornSDKCache::server_list = R"({"server_list":[{"server_id":7,"game_server_id":12}]})";
    EXPECT_EQ(VornSDKCache::GetGameServerId("7"), "");
    EXPECT_EQ(cap.Lines().size(), 0u);
    for (const char* bad : {"", "not json", R"({"other":[]})", R"({"server_list":[{"id":"7"}]})"}) {
        VornSDKCache::server_list = bad;
        EXPECT_EQ(VornSDKCache::GetGameServerId("7"), "") << bad;
    }
    EXPECT_EQ(cap.Count("解析game_server_id时出错"), 4u);
}

TEST(SdkCache, ClearLoginAndData) {
    ConfigReset reset;
    VornSDKCache::channel_id = "1001";
    VornSDKCache::vorn_uid = "u";
    VornSDKCache::channel_uid = " c ";
    VornSDKCache::vorn_token = "t";
    VornSDKCache::login_token = "lt";
    VornSDKCache::server_id = "s";
    VornSDKCache::first_server_id = "f";
    VornSDKCache::Product_List = "p";
    VornSDKCache::server_list = "sl";
    VornSDKCache::GameExtraData = "g";
    VornSDKCache::roleInfo = std::make_shared<VornRoleInfo>();
    VornSDKCache::CacheData("k", 5);
    EXPECT_TRUE(VornSDKCache::IsChannelLogin());
    // Clears what belongs to the player and the chosen server. The channel id, login_token, the
    // server list and values stored through CacheData have to survive.
    VornSDKCache::ClearUserInfoCache();
    EXPECT_FALSE(VornSDKCache::IsChannelLogin());
    for (auto* f : {&VornSDKCache::vorn_uid, &VornSDKCache::channel_uid, &VornSDKCache::vorn_token,
                    &VornSDKCache::server_id, &VornSDKCache::first_server_id, &VornSDKCache::Product_List,
                    &VornSDKCache::GameExtraData})
        EXPECT_EQ(*f, "");
    EXPECT_EQ(VornSDKCache::roleInfo, nullptr);
    EXPECT_EQ(VornSDKCache::channel_id, "1001");
    EXPECT_EQ(VornSDKCache::login_token, "lt");
    EXPECT_EQ(VornSDKCache::server_list, "sl");
    EXPECT_EQ(VornSDKCache::GetData<int>("k"), 5);

    VornSDKCache::channel_uid = "c";
    VornSDKCache::vorn_uid = "  ";
    EXPECT_FALSE(VornSDKCache::IsChannelLogin());

    // Storing under an existing key replaces the value together with its type: k held the int 5,
    // and reading it as int now throws.
    VornSDKCache::CacheData("k", std::string("v"));
    EXPECT_EQ(VornSDKCache::GetData<std::string>("k"), "v");
    EXPECT_THROW(VornSDKCache::GetData<int>("k"), InvalidCastException);
    EXPECT_THROW(VornSDKCache::GetData<int>("missing"), KeyNotFoundException);
    // A stored empty value is not a missing key: it reads as a null pointer instead of throwing.
    VornSDKCache::CacheData("null", std::any());
    EXPECT_EQ(VornSDKCache::GetData<std::shared_ptr<int>>("null"), nullptr);
}

TEST(SdkConfig, AssetFlagIsLatchedAtCreation) {
    ConfigReset reset;
    VornTest::PlatformScope scope;
    VornConfigScriptable disabled;
    disabled.isEnableScriptableObject = false;
    scope.Resource(VornConfigScriptable::RESOURCE, disabled.ToJson().dump());
    auto& m = VornConfigManager::Instance();
    // The launcher writes its values into the asset and the in-house flag into the defaults too.
    m.GetConfig().domain = "https://launcher.example";
    m.GetConfig().channelId = "1001";
    m.GetConfig().inHouse = true;
    VornConfig::inHouse = true;
    m.GetConfig().isEnableScriptableObject = true;  // too late: latched at creation
    // With the asset switched off at creation, the getters answer from VornConfig: the domain and
    // channel 1001 written to the record go unseen.
    EXPECT_EQ(m.GetDomain(), VornConfig::domain);
    EXPECT_EQ(m.GetChannelId(), "1");
    EXPECT_TRUE(m.IsInHouse());
    EXPECT_TRUE(m.IsLandscape());

    // The flag is latched once per instance, so only a new instance can pick up the enabled
    // record. Do not use m after this.
    VornConfigManager::ResetForTests();
    VornConfigScriptable enabled;
    enabled.domain = "https://asset.example";
    enabled.isLandscape = false;
    scope.Resource(VornConfigScriptable::RESOURCE, enabled.ToJson().dump());
    auto& m2 = VornConfigManager::Instance();
    EXPECT_EQ(m2.GetDomain(), "https://asset.example");
    EXPECT_FALSE(m2.IsLandscape());
}

TEST(SdkConfig, AssetRecordAndDeploymentSettings) {
    ConfigReset reset;
    VornTest::PlatformScope scope;
    // The packed sample starts as a new asset does; its JSON keeps the field order.
    VornConfigScriptable fresh;
    std::vector<std::string> keys;
    Json j = fresh.ToJson();
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"isEnableScriptableObject", "domain", "channelId", "isLandscape", "inHouse",
                                              "ChannelArgs", "miniGame"}));
    EXPECT_EQ(j["miniGame"]["wxPay"]["ENV"], 1);
    // Fields absent from the JSON keep the defaults of a new record, at the top level as well as
    // inside miniGame. ENV 0 maps to RELEASE.
    auto back = VornConfigScriptable::FromJson(Json::parse(R"({"channelId":"7","ChannelArgs":[{"key":"a","value":"b"}],
        "miniGame":{"taConfig":{"APP_ID":"ta"},"wxPay":{"ENV":0}}})"));
    EXPECT_EQ(back.channelId, "7");
    EXPECT_EQ(back.domain, VornConfig::domain);
    EXPECT_EQ(back.ChannelArgs.at(0).value, "b");
    EXPECT_EQ(back.miniGame.taConfig.APP_ID, "ta");
    EXPECT_TRUE(back.miniGame.taConfig.AUTO_TRACK_APP_SHOW);
    EXPECT_EQ(back.miniGame.wxPay.ENV, WxEnvType::RELEASE);
    EXPECT_THROW(VornConfigScriptable::FromJson(Json::parse(R"({"miniGame":{"Txad":{"ACTION_SET_ID":"x"}}})")),
                 ArgumentException);

    // No asset packed: the manager cannot be created.
    EXPECT_THROW(VornConfigManager::Instance(), InvalidOperationException);

    // Deployment values come from settings; secrets never reach the log.
    VornTest::LogCapture cap;
    scope.Resource(VornConfig::SETTINGS_RESOURCE,
        R"({"domain":"https://sdk.example","TA_CONFIG":{"APP_ID":"ta-app"},"REAL_NAME":{"SIGN_SUFFIX":"S3CRETSUFFIX"},
            "TXAD":{"GDT_TOKEN":12}})");
    // Settings alone are not enough, since Instance throws without an asset record. Creating the
    // manager is what brings the settings into VornConfig.
    scope.Resource(VornConfigScriptable::RESOURCE, fresh.ToJson().dump());
    VornConfigManager::Instance();
    EXPECT_EQ(VornConfig::domain, "https://sdk.example");
    EXPECT_EQ(VornConfig::TA_CONFIG::APP_ID, "ta-app");
    EXPECT_EQ(VornConfig::REAL_NAME::SIGN_SUFFIX, "S3CRETSUFFIX");
    // The number 12 where a text is expected is skipped, not converted, and the log names the key.
    EXPECT_EQ(VornConfig::TXAD::GDT_TOKEN, "");
    EXPECT_TRUE(cap.Contains("TXAD.GDT_TOKEN"));
    EXPECT_FALSE(cap.Contains("S3CRET"));
}

TEST(SdkConfig, PackedSampleLoads) {
    ConfigReset reset;
    VornTest::PlatformScope scope;
    // Points resource loading at the folder in the source tree; this has to happen before Instance
    // looks for the record.
    Platform::Resources::SetRoot(std::string(ORVANE_SOURCE_DIR) + "/content/Resources");
    auto& m = VornConfigManager::Instance();
    EXPECT_TRUE(m.isEnableScriptableObj);
    EXPECT_EQ(m.GetChannelId(), "1");
    // The manager holds the resource's record itself.
    EXPECT_EQ(&m.GetConfig(), Platform::Resources::Load<VornConfigScriptable>(VornConfigScriptable::RESOURCE).get());
}
