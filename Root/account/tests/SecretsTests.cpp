// No secret of the login reaches a log line or the settings file in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Threads/Console.h"
#include "Platform/Time/WallClock.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Pointer.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/Config/VornSDKCache.h"

using namespace AccountTest;

// Drives a login through the real-name form with recognisable secret values, logs in a second time
// with the token stored by the first, then searches the captured log text and the saved settings
// file for those values. The order matters: the three captures start before the first secret
// enters the SDK, and the back end's replies are queued before ChannelResult starts the login that
// uses them. The texts are gathered once both logins have ended.
TEST(AccountSecrets, NoSecretOfTheLoginReachesALineOrTheSettingsInTheClear) {
    AccountScene scene;
    scene.channel->autoLogin = "1";
    scene.Ready();
    Platform::LogCapture engine(false);
    Platform::ConsoleCapture console;
    VornTest::LogCapture sdk;

    const std::string channelSecret = "ChannelCredential-7Q2", vornToken = "VornTokenSecret-5K8";
    const std::string direct = "DirectLoginSecret-3M1", name = "秘密的名字 Q", card = "11010519491231002X";
    const std::string loginToken = scene.Token(3600);
    scene.backend.Queue(Route::LoginThree, Reply::Envelope({{"status", 1}, {"msg", ""},
        {"data", {{"game_id", "1"}, {"vorn_uid", "v1"}, {"channel_uid", "player-1"}, {"vorn_token", vornToken},
                  {"login_token", loginToken}, {"direct_login_token", direct},
                  {"info", {{"realname_switch", "1"}, {"crc", "c"}, {"fangchenmi_flag", "0"},
                            {"real_name_url", scene.backend.Url(Route::RealName)},
                            {"real_name_status_url", scene.backend.Url(Route::RealNameStatus)}}}}}}));
    scene.backend.Queue(Route::DirectLogin, Reply::Envelope({{"status", 1}, {"msg", ""},
        {"data", {{"game_id", "1"}, {"vorn_uid", "v1"}, {"channel_uid", "player-1"}, {"vorn_token", vornToken},
                  {"login_token", loginToken}, {"info", Json::object()}}}}));
    scene.backend.SetGates("player-1", Gates{});
    AccountScene::ChannelResult(111, Json{{"uid", "player-1"}, {"access", channelSecret}}.dump());
    ASSERT_TRUE(Until([&] { return bool(VornSpace::VornRealName::m_instance); }));
    auto w = VornSpace::VornRealName::m_instance;
    w->nameInput->SetText(name);
    w->cardInput->SetText(card);
    ASSERT_TRUE(Platform::ClickPath(w->gameObject(), "Panel/SubmitBtn"));
    ASSERT_TRUE(scene.HeardCode(111));  // verified, then the direct login
    ASSERT_EQ(scene.Requests(Route::DirectLogin), 1u);
    const std::string stored = scene.StoredToken().value_or("");
    ASSERT_FALSE(stored.empty());
    // The stored token once more, through the automatic login.
    scene.listener->calls.clear();
    scene.Login();
    // The listener was cleared before Login(), so this 111 belongs to the second login and cannot
    // be the first one's.
    ASSERT_TRUE(scene.HeardCode(111));
    ASSERT_EQ(scene.Requests(Route::AutoLogin), 1u);
    const std::string sign = scene.server.RequestsFor(scene.backend.Path(Route::RealName)).at(0)["query"]["sign"];

    std::string lines = sdk.All() + console.Text();
    for (const auto& t : engine.Texts()) lines += t + "\n";
    // The percent-encoded entry is the UTF-8 form of the first two characters of name, which finds
    // the name inside a logged URL or form as well.
    for (const std::string& secret : {channelSecret, vornToken, direct, loginToken, stored, name,
                                      std::string("%E7%A7%98%E5%AF%86"), card, sign, std::string(kSuffix)}) {
        SCOPED_TRACE(secret);
        // The message is built only on a failure, so the position is valid there: a hit at 500
        // prints 300 characters from 300 on.
        EXPECT_EQ(lines.find(secret), std::string::npos) << lines.substr(lines.find(secret) > 200 ? lines.find(secret) - 200 : 0, 300);
    }
    EXPECT_TRUE(sdk.Contains("AutoLogin login_token 未过期，将进行自动登录")) << "the lines themselves are written";

    Platform::Settings::Save();
    std::string file = scene.world.scope.SavedSettings();
    // The key has to be in the file, or the missing token below would prove nothing.
    EXPECT_NE(file.find(kTokenKey), std::string::npos);
    EXPECT_EQ(file.find(stored), std::string::npos) << "no clear token in the settings file";
    // Twelve characters after the first dot also find a token saved without its first part. With
    // no dot, npos + 1 wraps to 0 and the token's start is used.
    EXPECT_EQ(file.find(stored.substr(stored.find('.') + 1, 12)), std::string::npos);
}
