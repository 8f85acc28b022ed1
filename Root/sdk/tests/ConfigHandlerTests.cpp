// The configuration handler through the facade: app information, account deletion, user info,
// channel ids, language and what its interceptor delivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Config/VornConfigHandler.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace VornSpace;
using Json = Platform::Json;
using VornTest::SdkScene;

// GetAppInfo runs twice before either answer is read, with the stored hot version and the platform
// changed in between. The first answer must still show the old state, so the facts have to be
// gathered before those changes and not at delivery. A third call then takes the failing path.
TEST(SdkConfigHandler, AppInfoIsTwelveTextsInOrder) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    SdkScene scene;
    scene.InstallServices();
    scene.Listen();
    scene.shuShu->started = true;
    Log::enable = true;
    Platform::Application::version("2.3.4");
    Platform::Application::identifier("com.orvane.test");
    Platform::Application::productName("Orvane Test");
    Platform::Application::deviceModel("Pixel 8");
    Platform::Application::deviceUniqueIdentifier("0123456789abcdef0123456789abcdef");
    VornSDKCache::channel_id = "1";

    VornSDK::GetAppInfo();
    Platform::Settings::SetString(VornConfigHandler::LOCAL_HOT_VERSION_KEY, "1.0.7");
    Platform::Application::platform(Platform::RuntimePlatform::Android);
    VornSDK::GetAppInfo();
    ASSERT_TRUE(scene.Heard(2));
    EXPECT_EQ(scene.listener->calls[0].code, 1701);
    EXPECT_EQ(scene.tools->steps, (std::vector<std::string>{"-60500", "-60500"}));

    // What a standard JSON reader makes of it: the keys in order, every value a text.
    std::string pairs = OrvaneTest::Run(
        python + " -c 'import sys,json;"
                 "p=json.loads(sys.argv[1],object_pairs_hook=lambda p:p);"
                 "print(json.dumps([[k,type(v).__name__] for k,v in p]))' " +
        OrvaneTest::Quote(scene.listener->calls[0].data));
    // The script keeps the object as a list of pairs and swaps each value for its type name. A
    // repeated key would show up as an extra pair, and a bare 42 for app_versionCode would read as
    // int instead of str. Arrays compare by position, so a changed key order fails too.
    Json expected = Json::array();
    for (const char* key : {"device_id", "device_name", "device_type", "device_model", "package_name", "app_name",
                            "app_version", "app_hot_update_version", "channel_id", "carrier_type", "network_type",
                            "app_versionCode"})
        expected.push_back({key, "str"});
    EXPECT_EQ(Json::parse(pairs), expected) << pairs;

    // No device name was set above: device_name repeats the device model. With no hot version
    // stored the key is still present, as an empty text, and the platform is not yet Android,
    // hence Desktop.
    Json first = Json::parse(scene.listener->calls[0].data);
    EXPECT_EQ(first, (Json{{"device_id", "0123456789abcdef0123456789abcdef"}, {"device_name", "Pixel 8"},
                           {"device_type", "Desktop"}, {"device_model", "Pixel 8"}, {"package_name", "com.orvane.test"},
                           {"app_name", "Orvane Test"}, {"app_version", "2.3.4"}, {"app_hot_update_version", ""},
                           {"channel_id", "1"}, {"carrier_type", "CMCC"}, {"network_type", "WIFI"},
                           {"app_versionCode", "42"}}));
    Json second = Json::parse(scene.listener->calls[1].data);
    EXPECT_EQ(second["app_hot_update_version"], "1.0.7");
    EXPECT_EQ(second["device_type"], "Handheld");

    // The capture has to exist before the failing call to see its error line. The reason must
    // arrive twice: as the data of code 1702 and at the end of the log line.
    VornTest::LogCapture log;
    scene.tools->failFacts = true;
    VornSDK::GetAppInfo();
    ASSERT_TRUE(scene.Heard(3));
    EXPECT_EQ(scene.listener->calls[2], (VornTest::Received{1702, "no carrier service", true}));
    EXPECT_TRUE(log.Contains("GetAppInfo error:no carrier service"));
}

// Walks through three outcomes: refused for want of a full login, accepted, and failed at the
// server. The cache is emptied only after the accepted one, so a player whose deletion failed
// stays logged in.
TEST(SdkConfigHandler, DeleteAccountNeedsALoginAndClearsTheCacheOnlyOnSuccess) {
    SdkScene scene;
    scene.Listen();
    Log::enable = true;
    VornSDKUrls::Delete_Account_Url = scene.Url(VornTest::kDeletePath);
    // Whether the login was still cached when a code passed.
    struct LoginAt : VornListenerHandler::IEvent {
        std::vector<std::pair<int, bool>> seen;
        // Runs while the code is being delivered, so it samples the login at that moment; a check
        // made after the answer has arrived could see only the final state.
        void OnEvent(int code, const std::string&) override { seen.emplace_back(code, VornSDKCache::IsChannelLogin()); }
    };
    auto loginAt = std::make_shared<LoginAt>();
    VornListenerHandler::Instance().SetEventListener(loginAt, {2601, 2602});
    auto login = [] {
        VornSDKCache::vorn_uid = "u1";
        VornSDKCache::channel_uid = "c1";
        VornSDKCache::vorn_token = "t1";
    };

    // IsChannelLogin needs both uids. With channel_uid empty the call ends in NEED_LOGIN before
    // anything is sent, as the empty request list shows.
    VornSDKCache::vorn_uid = "u1";  // half a login
    VornSDK::DeleteAccount();
    ASSERT_TRUE(scene.Heard(1));
    EXPECT_EQ(scene.listener->calls[0], (VornTest::Received{2602, SdkScene::Text("NEED_LOGIN"), true}));
    EXPECT_TRUE(scene.server.Requests().empty());

    login();
    VornSDK::DeleteAccount();
    ASSERT_TRUE(scene.Heard(2));
    EXPECT_EQ(scene.listener->calls[1], (VornTest::Received{2601, SdkScene::Text("DELETE_ACCOUNT_SUC"), true}));
    // This listener also follows the 2602 of the refusal above, so the newest entry is the one to
    // look at. It holds true while the next check gives false: the clearing comes after the
    // report.
    EXPECT_EQ(loginAt->seen.back(), std::make_pair(2601, true)) << "reported before the cache is cleared";
    EXPECT_FALSE(VornSDKCache::IsChannelLogin());
    EXPECT_EQ(VornSDKCache::vorn_token, "");
    auto sent = scene.server.RequestsFor(VornTest::kDeletePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(sent[0]["form"][0], (Json{"vorn_uid", "u1"})) << "an empty form with the common fields";

    struct Refusal {
        std::string what;
        std::function<void()> arrange;
        std::string warning;
    };
    const std::vector<Refusal> refusals = {
        {"a refusing answer",
         [&] {
             scene.server.AddJsonRoute("POST", VornTest::kDeletePath, {{"status", 0}, {"msg", "账号不存在"}, {"data", nullptr}});
         },
         "delete account fail: 账号不存在"},
        {"a network failure", [&] { scene.server.SetFault(VornTest::kDeletePath, {.status = 500}); }, "delete account fail: "},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        VornTest::LogCapture log;
        // The accepted deletion emptied the cache; without a new login the call would end in
        // NEED_LOGIN and never reach the server.
        login();
        r.arrange();
        size_t before = scene.listener->calls.size();
        VornSDK::DeleteAccount();
        ASSERT_TRUE(scene.Heard(before + 1));
        EXPECT_EQ(scene.listener->calls.back(), (VornTest::Received{2602, SdkScene::Text("DELETE_ACCOUNT_FAIL"), true}));
        EXPECT_TRUE(log.Contains(r.warning)) << log.All();
        EXPECT_TRUE(VornSDKCache::IsChannelLogin()) << "the cache is kept";
    }
}

TEST(SdkConfigHandler, UserInfoChannelIdsLanguageAndDelivery) {
    SdkScene scene;
    VornSDKCache::vorn_uid = "u1";
    VornSDKCache::channel_uid = "c1";
    EXPECT_EQ(VornSDK::GetUserInfo().dump(), R"({"vorn_uid":"u1","channel_uid":"c1"})");
    EXPECT_EQ(VornSDK::GetChannelId(), "1");
    EXPECT_EQ(VornSDK::GetSubChannelId(), "SubChannelId");

    VornSDK::SetLanguage(VornLangEnum::ja);
    EXPECT_EQ(VornSDK::GetLanguage(), "ja");
    // An unknown name is ignored and does not fall back to a default: ja was set just before, so
    // finding it again shows that nothing changed.
    VornSDK::SetLanguage(std::optional<std::string>("not-a-language"));
    EXPECT_EQ(VornSDK::GetLanguage(), "ja");
    VornSDK::SetLanguage(std::optional<std::string>("en"));
    EXPECT_EQ(VornSDK::GetLanguage(), "en");

    // Only the app information pair and the account deletion pair are delivered by this
    // interceptor. For the other codes the code and data still come back unchanged, with deliver
    // off.
    for (int code : {1701, 1702, 2601, 2602, 101, 1112, 1801, 2201, 5001, 0}) {
        auto r = VornConfigHandler::Intercept(code, "d");
        bool own = code == 1701 || code == 1702 || code == 2601 || code == 2602;
        EXPECT_EQ(r.deliver, own) << code;
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.data, "d");
    }
}
