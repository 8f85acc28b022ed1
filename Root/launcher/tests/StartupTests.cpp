// The player over the installed content against the dev server with the SDK back-end profile, as
// `make run` starts them: the launcher initialises the SDK, which answers the init and the extra
// data from the back end and the app information from local facts; then the loading screen loads
// the packed, signed code and hands over to it.
#include <gtest/gtest.h>

#include <string>

#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "apps/devserver/DevServer.h"
#include "tests/support/Programs.h"

TEST(LauncherStartup, ThePlayerStartsTheSdkAgainstTheBackEnd) {
    DevServer::Server server;
    server.LoadScript(VornTest::SdkProfile());
    ASSERT_GT(server.Start(), 0);
    auto data = OrvaneTest::ScratchDir("launcher_startup");
    // Real-time frames: the answers arrive over loopback while the frames run.
    const std::string command = OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/player") + " --content " +
                                OrvaneTest::Quote(std::string(ORVANE_CONTENT_DIR)) + " --persistent " +
                                OrvaneTest::Quote(data.string()) + " --sdk-domain " + OrvaneTest::Quote(server.BaseUrl()) +
                                " --fps 100 --frames 500 2>&1";
    int status = -1;
    const std::string out = OrvaneTest::Run(command, &status);
    EXPECT_EQ(status, 0) << out;
    size_t start = out.find("Debug:初始化sdk");
    size_t init = out.find("收到sdk消息：【101】Init_Suc,{\"env\":\"dev\",\"notice\":\"welcome\"}");
    size_t done = out.find("SDK初始化完毕");
    size_t appInfo = out.find("收到sdk消息：【1701】Get_App_Info_Suc,");
    size_t extra = out.find("收到sdk消息：【2201】Get_Init_Extra_Data_Suc,{\"debugLevel\":\"all\",\"isTiShen\":\"false\"}");
    ASSERT_NE(start, std::string::npos) << out;
    ASSERT_NE(init, std::string::npos) << out;
    EXPECT_LT(start, init);
    EXPECT_LT(init, done);
    EXPECT_NE(appInfo, std::string::npos);
    EXPECT_NE(extra, std::string::npos);
    EXPECT_GT(appInfo, done);
    EXPECT_GT(extra, done);
    EXPECT_NE(out.find("player: 500 frames"), std::string::npos);
    size_t bundle = out.find("代码包：" + std::string(ORVANE_CONTENT_DIR) + "/StreamingAssets/bytes.ovb");
    size_t battle = out.find("module BattleSystem: verified (key 0)");
    size_t game = out.find("module Game: verified (key 0)");
    size_t handOff = out.find("热更代码加载完成,开始初始化资源");
    size_t gameStart = out.find("MainGameStart: hand-off, code packed, supplements: GameMetadata");
    size_t app = out.find("SampleApplication: Init");
    size_t started = out.find("OrvaneAPP启动完成");
    ASSERT_NE(bundle, std::string::npos) << out;
    EXPECT_GT(bundle, extra);
    EXPECT_GT(battle, bundle);
    EXPECT_GT(game, battle);
    EXPECT_NE(handOff, std::string::npos);
    EXPECT_GT(handOff, game);
    EXPECT_GT(gameStart, handOff);
    EXPECT_NE(app, std::string::npos);
    EXPECT_NE(started, std::string::npos);
    EXPECT_EQ(out.find("加载失败"), std::string::npos);
    // "debugLevel" "all" makes both debug tools from the content's resources.
    EXPECT_GT(out.find("添加打印控制台"), extra);
    EXPECT_EQ(out.find("未找到调试工具资源"), std::string::npos) << out;
    EXPECT_EQ(server.RequestsFor(VornTest::kInitPath).size(), 1u);
    EXPECT_EQ(server.RequestsFor(VornTest::kExtraPath).size(), 1u);
    std::filesystem::remove_all(data);
}
