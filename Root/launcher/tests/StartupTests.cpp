// The player over the installed content against the dev server with the SDK back-end profile, as
// `make run` starts them: the launcher initialises the SDK, which answers the init and the extra
// data from the back end and the app information from local facts; then the loading screen checks
// for a hot update, downloads the hot version from the content server (nginx), loads its signed
// code from the patch folder and hands over to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/ErlGameServer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;

namespace {

const fs::path kServed = fs::path(ORVANE_BINARY_DIR) / "backend";
const fs::path kGameRes = kServed / "cdn/1.0.0/h1/GameRes";
const char* kInfoPath = "/api/p1/dynamic_update/o_system/android";
// Planted in the back end's answers: it must never reach the player's log.
const char* kPlanted = "planted-token-5f3a9c";

// The back end of `make run`, its hot-update content root moved to `cdn`, a token planted in the
// init and extra-data answers.
Platform::Json Profile(const std::string& cdn, const std::string& forceVersion = "") {
    Platform::Json script = VornTest::SdkProfile();
    for (auto& route : script["routes"]) {
        const std::string path = route.value("path", "");
        if (path == kInfoPath) {
            route["json"]["data"]["hot_update_url"] = Platform::Json::array({cdn});
            route["json"]["data"]["force_update_version"] = forceVersion;
        }
        if (path == VornTest::kInitPath || path == VornTest::kExtraPath) route["json"]["data"]["vorn_token"] = kPlanted;
    }
    return script;
}

struct Road {
    DevServer::Server server{DevServer::Options(kServed.string())};
    fs::path persistent = OrvaneTest::ScratchDir("launcher_road");
    ~Road() { fs::remove_all(persistent); }

    std::string Player(const std::string& more = "", int* status = nullptr) const {
        const std::string command = OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/player") + " --content " +
                                    OrvaneTest::Quote(std::string(ORVANE_CONTENT_DIR)) + " --persistent " +
                                    OrvaneTest::Quote(persistent.string()) + " --sdk-domain " +
                                    OrvaneTest::Quote(server.BaseUrl()) + " --fps 100 --frames 3000 " + more + " 2>&1";
        return OrvaneTest::Run(command, status);
    }
};

// Each part found after the previous one; the first missing one named.
std::string InOrder(const std::string& out, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const auto& part : parts) {
        size_t found = out.find(part, at);
        if (found == std::string::npos) return part;
        at = found + part.size();
    }
    return "";
}

// The text after `key` up to the end of its line.
std::string After(const std::string& out, const std::string& key) {
    size_t at = out.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return out.substr(at, out.find('\n', at) - at);
}

// The folder's files against the list's MD5s, by md5sum.
bool MatchesList(const fs::path& folder, const fs::path& list) {
    std::ifstream in(list);
    std::string sums;
    size_t files = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        for (size_t at = 0, bar; at <= line.size(); at = bar + 1) {
            bar = line.find('|', at);
            if (bar == std::string::npos) bar = line.size();
            fields.push_back(line.substr(at, bar - at));
        }
        if (fields.size() < 4) continue;
        sums += fields[1] + "  " + fields[2] + "\n";
        ++files;
    }
    const fs::path sumFile = folder.parent_path() / "list.md5";
    std::ofstream(sumFile) << sums;
    int status = -1;
    const std::string out = OrvaneTest::Run("cd " + OrvaneTest::Quote(folder.string()) + " && md5sum -c --quiet " +
                                            OrvaneTest::Quote(sumFile.string()) + " 2>&1", &status);
    fs::remove(sumFile);
    EXPECT_EQ(status, 0) << out;
    return files > 0 && status == 0;
}

TEST(LauncherStartup, TheRoadDownloadsTheHotVersionAndHandsItsCodeOver) {
    ORVANE_REQUIRE_PROGRAM(nginxPath, "nginx");
    ORVANE_REQUIRE_PROGRAM(md5sumPath, "md5sum");
    DevServer::Nginx nginx(nginxPath, kServed.string());
    ASSERT_TRUE(nginx.Start()) << "nginx did not start";
    Road road;
    road.server.LoadScript(Profile(nginx.BaseUrl() + "/cdn"));
    ASSERT_GT(road.server.Start(), 0);

    int status = -1;
    const std::string out = road.Player("--until ready", &status);
    EXPECT_EQ(status, 0) << out;
    const std::string patch = After(out, "热更文件保存路径:");
    ASSERT_FALSE(patch.empty()) << out;
    EXPECT_EQ(InOrder(out, {"Debug:初始化sdk", "收到sdk消息：【101】Init_Suc,", "SDK初始化完毕", "【1701】Get_App_Info_Suc,",
                            "【2201】Get_Init_Extra_Data_Suc,", "添加打印控制台", "获取热更新信息",
                            "【1001】Get_Hot_Update_Info_Suc,", "\"totalCount\":", "开始热更新", "【1102】Hot_Update_Ing,",
                            "进度：", "【1101】Hot_Update_Suc,", "热更流程结束", "热更文件保存路径:",
                            "代码包：" + patch + "bytes.ovb", "module Game: verified", "热更代码加载完成,开始初始化资源",
                            "MainGameStart: hand-off, code h1", "ResourcesManager启动完成", "配置表启动完成",
                            "SceneManager启动完成", "SampleApplication: Init", "SampleApplication: stage 1280 x 720", "OrvaneAPP启动完成", "player: "}),
              "")
        << out;
    EXPECT_EQ(out.find("加载失败"), std::string::npos) << out;
    EXPECT_EQ(out.find("未找到调试工具资源"), std::string::npos) << out;  // "debugLevel" "all" made both tools
    EXPECT_EQ(out.find(kPlanted), std::string::npos) << out;
    EXPECT_EQ(road.server.RequestsFor(VornTest::kInitPath).size(), 1u);
    EXPECT_EQ(road.server.RequestsFor(VornTest::kExtraPath).size(), 1u);
    EXPECT_TRUE(MatchesList(patch, kGameRes / "list.settings"));
    EXPECT_EQ(road.server.RequestsFor(kInfoPath).size(), 1u);

    // Again on the same folder: nothing to fetch, the patch copy's code still runs.
    const std::string before = nginx.AccessLog();
    const std::string again = road.Player("--until handoff", &status);
    EXPECT_EQ(status, 0) << again;
    EXPECT_NE(again.find("\"totalSize\":0"), std::string::npos) << again;
    EXPECT_EQ(InOrder(again, {"热更流程结束", "代码包：" + patch + "bytes.ovb", "MainGameStart: hand-off, code h1"}), "") << again;
    const std::string fetched = nginx.AccessLog().substr(before.size());
    EXPECT_EQ(fetched.find("GET /cdn/1.0.0/h1/GameRes/bytes.ovb"), std::string::npos) << fetched;
    EXPECT_EQ(fetched.find("/code/"), std::string::npos) << fetched;

    // One byte of the patch's code flipped (same size, so not fetched again): refused, the packed
    // code follows.
    const fs::path code = fs::path(patch) / "bytes.ovb";
    {
        std::fstream file(code, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(-200, std::ios::end);
        char byte = 0;
        file.get(byte);
        file.seekp(-200, std::ios::end);
        file.put(static_cast<char>(byte ^ 1));
    }
    const std::string flipped = road.Player("--until handoff", &status);
    EXPECT_EQ(status, 0) << flipped;
    EXPECT_EQ(InOrder(flipped, {"代码包：" + patch + "bytes.ovb", "bytes.ovb 加载失败", "代码包：" + std::string(ORVANE_CONTENT_DIR),
                                "MainGameStart: hand-off, code packed"}),
              "")
        << flipped;

    // A new app version: the SDK reports the changed package, the patches go, and with no hot
    // version for it the packed code runs.
    const std::string upgraded = road.Player("--app-version 2.0.0 --until handoff", &status);
    EXPECT_EQ(status, 0) << upgraded;
    EXPECT_EQ(InOrder(upgraded, {"【1112】Force_Update_End", "热更流程结束", "MainGameStart: hand-off, code packed"}), "") << upgraded;
    EXPECT_FALSE(fs::exists(code));
}

// The dev server as content server too. A cut connection is resumed within the run, so the run
// itself is cut: a slow file still downloading when the frames run out is resumed by the next
// run with a range request.
TEST(LauncherStartup, ADownloadCutWithItsRunResumesInTheNextRun) {
    ORVANE_REQUIRE_PROGRAM(md5sumPath, "md5sum");
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    const std::string file = "/cdn/1.0.0/h1/GameRes/bytes.ovb";
    DevServer::Fault slow;
    slow.bytesPerSecond = 10000;  // about a minute for the file: no run of 500 frames finishes it
    road.server.SetFault(file, slow);
    ASSERT_GT(road.server.Start(), 0);

    int status = -1;
    const std::string first = road.Player("--until handoff --frames 500", &status);
    EXPECT_EQ(status, 3) << first;
    EXPECT_NE(first.find("开始热更新"), std::string::npos) << first;
    EXPECT_EQ(first.find("MainGameStart"), std::string::npos) << first;

    road.server.ClearFaults();
    road.server.ClearLog();
    const std::string second = road.Player("--until handoff", &status);
    EXPECT_EQ(status, 0) << second;
    EXPECT_NE(second.find("MainGameStart: hand-off, code h1"), std::string::npos) << second;
    std::vector<std::string> ranges;
    for (const auto& request : road.server.RequestsFor(file)) ranges.push_back(request["headers"].value("Range", ""));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].rfind("bytes=", 0), 0u);
    EXPECT_NE(ranges[0].rfind("bytes=0-", 0), 0u) << ranges[0];  // from where the first run stopped
    EXPECT_TRUE(MatchesList(After(second, "热更文件保存路径:"), kGameRes / "list.settings"));
}

TEST(LauncherStartup, AForcedUpdateShowsItsDialogAndDownloadsNothing) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn", "9.0.0"));
    ASSERT_GT(road.server.Start(), 0);
    int status = -1;
    const std::string out = road.Player("--until handoff --frames 300", &status);
    EXPECT_EQ(status, 3) << out;
    EXPECT_EQ(InOrder(out, {"获取热更新信息", "【1111】Force_Update_Find", "获取热更新内容成功,"}), "") << out;
    EXPECT_EQ(out.find("开始热更新"), std::string::npos) << out;
    for (const auto& request : road.server.Requests())
        EXPECT_EQ(request.value("path", "").rfind("/cdn/", 0), std::string::npos) << request.dump();
}

// The road of `make run` (its packed tables, its log file) logs no error but those it is known
// to: the application object's manager hook stays empty until the UI root fills it. The sample's
// analytics record starts the client, so its appId/serverUrl check stays quiet.
TEST(LauncherStartup, TheSampleRoadLogsNoErrorItDoesNotExpect) {
    const std::vector<std::string> expected = {"OVApplication.AddManager: no manager object to register"};
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    const fs::path scratch = OrvaneTest::ScratchDir("launcher_sample_road");
    const fs::path tables = scratch / "ConfigByte", logFile = scratch / "player.log";
    int status = -1;
    const std::string packed = OrvaneTest::Run(OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/configconv") +
                                                   " to-binary " + OrvaneTest::Quote(std::string(ORVANE_SOURCE_DIR) + "/samples/config") +
                                                   " " + OrvaneTest::Quote(tables.string()) + " 2>&1",
                                               &status);
    ASSERT_EQ(status, 0) << packed;

    const std::string out = road.Player("--until ready --tables " + OrvaneTest::Quote(tables.string()) + " --log-file " +
                                            OrvaneTest::Quote(logFile.string()),
                                        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("OrvaneAPP启动完成"), std::string::npos) << out;
    std::ifstream in(logFile);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find(kPlanted), std::string::npos) << "the log file is redacted as the console is";
    std::vector<std::string> unexpected;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[Error] ", 0) != 0 && line.rfind("[Exception] ", 0) != 0 && line.rfind("[Assert] ", 0) != 0) continue;
        bool known = false;
        for (const auto& text : expected) known = known || line.find(text) != std::string::npos;
        if (!known) unexpected.push_back(line);
    }
    EXPECT_TRUE(unexpected.empty()) << ::testing::PrintToString(unexpected) << "\n" << log;
    // The console: one line per message, no stack text under the info lines.
    const size_t debugLine = out.find("Debug:初始化sdk");
    ASSERT_NE(debugLine, std::string::npos) << out;
    EXPECT_NE(After(out, "Debug:初始化sdk\n").rfind("at ", 0), 0u) << out;
    EXPECT_NE(log.find("Debug:初始化sdk\nat "), std::string::npos) << "the file keeps the stack text";
    EXPECT_EQ(out.find("<color="), std::string::npos) << out;
    EXPECT_NE(log.find("<color="), std::string::npos) << "the file keeps the rich text";
    fs::remove_all(scratch);
}

}  // namespace

namespace {

// Every file under `folder` whose bytes hold one of `values`, as "path: value".
std::vector<std::string> FilesHolding(const fs::path& folder, const std::vector<std::string>& values) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& value : values)
            if (bytes.find(value) != std::string::npos) found.push_back(it->path().string() + ": " + value);
    }
    return found;
}

}  // namespace

// Values planted under sensitive keys in the back end's answers (and so in the login state the
// later requests carry in their queries and headers) and in the game server's pushes reach
// nothing the road writes: the player's terminal, the dev server's log file, the game server's
// log, the persistent folder.
TEST(LauncherStartup, NothingTheRoadWritesHoldsAPlantedSecret) {
    ORVANE_REQUIRE_PROGRAM(escript, "escript");
    const std::vector<std::string> planted = {kPlanted,        "planted-phone-13800138000", "planted-idcard-110101",
                                              "planted-apikey-9e1d", "planted-push-token-4c2b", "planted-push-mobile-7a",
                                              "planted-push-key-88f0"};
    Platform::Json script = Profile("{{base_url}}/cdn");
    for (auto& route : script["routes"]) {
        if (!route.contains("json") || !route["json"].contains("data") || !route["json"]["data"].is_object()) continue;
        auto& data = route["json"]["data"];
        data["phone_number"] = planted[1];
        data["id_card_no"] = planted[2];
        data["api_key"] = planted[3];
    }
    const std::string pushes = "{\"login\", [echo, {push, \"welcome\", [{\"text\", {str, \"hi\"}}]},\n"
                               "  {push, \"role_info\", [{\"session_token\", {str, \"" + planted[4] + "\"}},\n"
                               "    {\"profile\", {level, 3, mobile, \"" + planted[5] + "\"}},\n"
                               "    {\"items\", [{api_key, \"" + planted[6] + "\"}, {hp, 10}]}]}]}.\n";
    OrvaneTest::ErlGameServer game(escript, std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript", {"server", pushes});
    ASSERT_TRUE(game.Start()) << "the escript server did not start";

    const fs::path persistent = OrvaneTest::ScratchDir("launcher_road_planted");
    const fs::path serverLog = persistent.parent_path() / (persistent.filename().string() + "-devserver.log");
    DevServer::Server server{DevServer::Options(kServed.string(), serverLog.string())};
    server.LoadScript(script);
    ASSERT_GT(server.Start(), 0);

    int status = -1;
    const std::string out = OrvaneTest::Run(
        OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/player") + " --content " +
            OrvaneTest::Quote(std::string(ORVANE_CONTENT_DIR)) + " --persistent " + OrvaneTest::Quote(persistent.string()) +
            " --sdk-domain " + OrvaneTest::Quote(server.BaseUrl()) + " --game-server 127.0.0.1:" + std::to_string(game.Port()) +
            " --fps 100 --frames 2500 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    // The road ran to its end: the secrets were in what it read.
    EXPECT_EQ(InOrder(out, {"【101】Init_Suc,", "【2201】Get_Init_Extra_Data_Suc,", "热更流程结束", "OrvaneAPP启动完成",
                            "GameServerLogin: login ok, uid player", "GameServerLogin: push welcome: hi"}),
              "")
        << out;
    EXPECT_TRUE(game.WaitLines("req 1 login 1 ", 1, 5));
    EXPECT_NE(out.find("role_info"), std::string::npos) << "the push with the planted values was logged (masked)";
    server.Stop();

    std::string gameLog;
    for (const auto& line : game.Lines()) gameLog += line + "\n";
    std::ifstream in(serverLog);
    const std::string serverText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(serverText.empty());
    for (const auto& value : planted) {
        EXPECT_EQ(out.find(value), std::string::npos) << "terminal: " << value;
        EXPECT_EQ(serverText.find(value), std::string::npos) << "dev-server log: " << value;
        EXPECT_EQ(gameLog.find(value), std::string::npos) << "game-server log: " << value;
    }
    EXPECT_EQ(FilesHolding(persistent, planted), std::vector<std::string>{});
    fs::remove_all(persistent);
    fs::remove(serverLog);
}

namespace {

// The handed-over sample game loads the sample world once its application object is inited: the
// load-time line, then the progress once a second up to 100 (the world has no waiting blocks yet,
// so the first line already reads 100).
TEST(LauncherStartup, TheSampleGameLoadsTheSampleWorld) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    int status = -1;
    const std::string out = road.Player("--frames 1500", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(InOrder(out, {"MainGameStart: hand-off", "场景SampleWorld加载耗时：", "SampleWorld: loaded",
                            "SampleWorld: progress 100"}),
              "")
        << out;
    EXPECT_EQ(out.find("File is not exist: "), std::string::npos) << out;
    EXPECT_EQ(out.find("Scene is null: "), std::string::npos) << out;
    // Its environments: weather 0 from the file (three asset paths), weather 3 missing, so the
    // defaults with none.
    EXPECT_EQ(InOrder(out, {"SampleWorld: loaded",
                            "SampleWorld: environment 7: path SceneResourcesData/SampleWorld/EnvironmentConfig_7, assets 3"}),
              "")
        << out;
    EXPECT_EQ(InOrder(out, {"SampleWorld: loaded",
                            "SampleWorld: environment 703: path SceneResourcesData/SampleWorld/EnvironmentConfig_703, assets 0"}),
              "")
        << out;
}

// The player writes one frame's canonical record: the sample world's main camera renders its pass
// (the camera object the sample game makes is "Camera").
TEST(LauncherStartup, TheFrameRecordHoldsTheSampleCamerasPass) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    const fs::path file = road.persistent.parent_path() / "launcher_road_frame.txt";
    fs::remove(file);
    int status = -1;
    const std::string out =
        road.Player("--frames 1000 --frame-record 900 " + OrvaneTest::Quote(file.string()), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("player: frame 900 record written to "), std::string::npos) << out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string record = text.str();
    fs::remove(file);
    EXPECT_EQ(record.rfind("frame 900 ", 0), 0u) << record;
    const std::string pass = After(record, "camera Camera#1 ");
    EXPECT_EQ(pass.rfind("nesting 0 target screen depth screen viewport [0 0 1280 720] mask -1 clear Skybox", 0), 0u)
        << record;
    EXPECT_NE(record.find("Hook OnPreCull"), std::string::npos) << record;
    EXPECT_NE(record.find("Hook OnPostRender"), std::string::npos) << record;
    // The sample camera's frame-rate overlay: its three labels after the cameras.
    for (const char* label : {"label [490 30 100 20] size 30 color [1 0 0 1] \"FPS: ",
                              "label [440 60 100 20] size 30 color [1 0 0 1] \"FameTime(ms): ",
                              "label [510 90 100 20] size 30 color [1 0 0 1] \"Screen: 1280x720\""})
        EXPECT_NE(record.find(label), std::string::npos) << label << "\n" << record;
}

// Once its environment answers, the sample starts the graphics manager on its camera and fades to
// hour 18: the base renderer rides the camera's pass, and the post fog is mirrored each frame.
TEST(LauncherStartup, TheSampleRendererFadesToTheEvening) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    const fs::path file = road.persistent.parent_path() / "launcher_road_renderer.txt";
    fs::remove(file);
    int status = -1;
    const std::string out =
        road.Player("--frames 1000 --frame-record 900 " + OrvaneTest::Quote(file.string()), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(InOrder(out, {"SampleWorld: loaded", "SampleWorld: environment at hour 18"}), "") << out;
    EXPECT_EQ(out.find("GraphicsManager has not be initialized!"), std::string::npos) << out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string record = text.str();
    fs::remove(file);
    const std::string pass = After(record, "camera Camera#1 ");
    EXPECT_NE(pass.find(" clear Skybox"), std::string::npos) << record;
    EXPECT_EQ(record.find("camera OrvaneRenderer#"), std::string::npos) << record;  // no camera of its own
    EXPECT_NE(record.find("SetGlobal g_postFogEnable"), std::string::npos) << record;
}

// The sample asks a colour copy of its main camera under "_Refraction" too: the copier's buffer
// runs after the sky with the copy published under both names.
TEST(LauncherStartup, TheSampleCopiesItsCamerasColourAfterTheSky) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    const fs::path file = road.persistent.parent_path() / "launcher_road_copy.txt";
    fs::remove(file);
    int status = -1;
    const std::string out =
        road.Player("--frames 1000 --frame-record 900 " + OrvaneTest::Quote(file.string()), &status);
    EXPECT_EQ(status, 0) << out;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string record = text.str();
    fs::remove(file);
    const size_t begin = record.find("BufferBegin \"Grab Color\" AfterSkybox\n");
    ASSERT_NE(begin, std::string::npos) << record;
    const std::string copy = record.substr(begin, record.find("BufferEnd", begin) - begin);
    EXPECT_NE(copy.find("SetTarget Screen Color Buffer#1 Screen Color Buffer#1 load DontCare store Store"), std::string::npos)
        << record;
    EXPECT_NE(copy.find("SetGlobal _ScreenCopyTexture Texture(Screen Color Buffer#1)"), std::string::npos) << record;
    EXPECT_NE(copy.find("SetGlobal _Refraction Texture(Screen Color Buffer#1)"), std::string::npos) << record;
    EXPECT_EQ(out.find("not found; its"), std::string::npos) << out;  // the tool shaders are listed
}

TEST(LauncherStartup, TheSampleWorldStreamsItsTerrainWindow) {
    Road road;
    road.server.LoadScript(Profile("{{base_url}}/cdn"));
    ASSERT_GT(road.server.Start(), 0);
    int status = -1;
    const std::string out = road.Player("--frames 1100", &status);
    EXPECT_EQ(status, 0) << out;
    // The player walks from block (0, 0) to (4, 0) (the first line a second in, at (1, 0)); the fog
    // hook hears of each block and the finish (height-map blocks reach it as none: the terrain
    // layer hands it engine-terrain blocks only).
    EXPECT_EQ(InOrder(out, {"SampleWorld: fog InitTheFogManager SceneResourcesData/SampleWorld/Fog",
                            "SampleWorld: fog EnqueueTheBlock none", "SampleWorld: fog TerrainLoadFinish",
                            "SampleWorld: block (1, 0), waiting ", "SampleWorld: block (2, 0), waiting ",
                            "SampleWorld: block (4, 0), waiting 0, blocks "}),
              "")
        << out;
}

}  // namespace
