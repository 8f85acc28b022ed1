// The default channel's account client: init and the canvas, the screens' placement, the four
// requests as the account server got them, and the ways a request fails.
#include <gtest/gtest.h>

#include <fstream>

#include "Platform/IO/Files.h"
#include "Platform/Net/Net.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/account/OVSDK/OVRecords.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/account/tests/OVSDKWorld.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"
#include "tests/support/SelfSignedCert.h"

using namespace AccountTest;
using namespace OVSDKSpace;

namespace {
// An empty component, enough to stand in where a screen's class is expected.
struct Probe : Platform::Behaviour {};
}  // namespace
ORVANE_REFLECT(Probe) { b.template Base<Platform::Behaviour>(); }

// Runs the first init, a repeated one and one without callbacks in each orientation. The success
// callback belongs to the first init alone, while each call to the interface makes a new canvas.
TEST(OVSDKClient, InitCallsBackOnceAndEveryCanvasFollowsTheOrientation) {
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape);
        OVScene scene;
        // Set before init, because the canvas takes its reference resolution from this value while
        // it is being made.
        VornSpace::VornConfigManager::Instance().GetConfig().isLandscape = landscape;
        int inits = 0, seenInsideInit = -1;
        OVSDKCallback callbacks;
        callbacks.onInitSuc = [&] { ++inits; };
        OVSDKInterface::Instance().init("pid-7", "", callbacks);
        // Copied straight after the call, with no frame stepped in between, so a callback put off
        // to a later frame would leave 0 here.
        seenInsideInit = inits;
        EXPECT_EQ(seenInsideInit, 1);  // before init returned
        EXPECT_EQ(OVSDKInterface::Instance().getPid(), "pid-7");
        EXPECT_EQ(OVSDKInterface::ovsdk, &OVSDK::GetInstance());
        EXPECT_TRUE(OVSDK::GetInstance().isInited);

        auto first = OVUI::GetInstance().getCanvas();
        ASSERT_TRUE(first);
        // The canvas lives in the scene that survives scene loads, so the screens below it are not
        // lost when the game changes its scene.
        EXPECT_EQ(first->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
        // The two sides swap with the orientation: 1280 by 720 in landscape, 720 by 1280 in
        // portrait.
        EXPECT_EQ(first->GetComponent<Platform::CanvasScaler>()->referenceResolution,
                  (landscape ? Platform::Vec2{1280, 720} : Platform::Vec2{720, 1280}));

        // A second init: a new canvas, no second callback, the one line.
        OVSDKInterface::Instance().init("pid-8", "", callbacks);
        EXPECT_EQ(inits, 1);
        EXPECT_EQ(scene.engine.Count("OVSDK is inited"), 1u);
        auto second = OVUI::GetInstance().getCanvas();
        ASSERT_TRUE(second);
        EXPECT_NE(second, first);
        EXPECT_TRUE(first);  // both kept
        // Empty slots are not called.
        OVSDK::GetInstance().isInited = false;
        // With isInited cleared, init takes its first-time path again, the one on which the
        // success callback would be called.
        OVSDK::sdkCallback = {};
        OVSDK::GetInstance().init();
        EXPECT_TRUE(OVSDK::GetInstance().isInited);
    }
}

TEST(OVSDKClient, ScreensArePlacedUnderTheCanvasOrNotMadeAtAll) {
    OVScene scene;
    // The prefab brings a position of its own, so the zero found later shows that placing a screen
    // resets it.
    scene.world.scope.Resource("OVSDK/Prefabs/ProbeView", R"({"name": "ProbeView", "position": [5, 6, 7], "components": []})");
    auto& ui = OVUI::GetInstance();
    // No canvas yet: the error names the path, nothing is made.
    EXPECT_FALSE(ui.initPrefab<Probe>("OVSDK/Prefabs/ProbeView", false));
    EXPECT_EQ(scene.engine.Count("OVSDK/Prefabs/ProbeView"), 1u);

    ui.init();
    auto canvas = ui.getCanvas();
    ASSERT_TRUE(canvas);
    // A scaled canvas uncovers a wrong attachment: a child that kept its world size would end up
    // with a local scale of 0.5 instead of one.
    canvas->transform()->localScale = {2, 2, 2};
    // Each screen made from a prefab asks once for unused assets to be unloaded. Two rounds of the
    // loop must therefore raise the counter by exactly two.
    const int unloads = Platform::Resources::unloadUnusedAssetsCount();
    for (bool keep : {false, true}) {
        auto view = ui.initPrefab<Probe>("OVSDK/Prefabs/ProbeView", keep);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->gameObject()->parent(), canvas);
        EXPECT_EQ(view->transform()->localPosition, Platform::Vec3{});
        EXPECT_EQ(view->transform()->localScale, Platform::Vec3::one);
        EXPECT_EQ(view->gameObject()->scene(), canvas->scene());  // under the kept canvas either way
    }
    EXPECT_EQ(Platform::Resources::unloadUnusedAssetsCount(), unloads + 2);

    // Clears the lines so far, so that the count below belongs to the missing prefab.
    scene.engine.Clear();
    EXPECT_FALSE(ui.initPrefab<Probe>("OVSDK/Prefabs/NoSuchView", false));
    EXPECT_EQ(scene.engine.Count("OVSDK/Prefabs/NoSuchView"), 1u);

    // Unlike initPrefab this needs no resource: the object is made from its name alone, then
    // placed under the canvas by the same rules.
    auto service = ui.initSceneObject<Probe>("ov_service", true);
    ASSERT_TRUE(service);
    EXPECT_EQ(service->gameObject()->name, "ov_service");
    EXPECT_EQ(service->gameObject()->parent(), canvas);
    EXPECT_EQ(service->transform()->localPosition, Platform::Vec3{});
    EXPECT_EQ(service->transform()->localScale, Platform::Vec3::one);
}

TEST(OVSDKClient, TheClientIsOneKeptObjectAndTakesOverAnObjectWithoutOne) {
    {
        // The inner block ends this scene, and the client with it, before the second one begins.
        // Otherwise Instance would hand back the client that already exists and the bare object
        // would go untested.
        OVScene scene;
        auto client = OVNetUtils::Instance();
        ASSERT_TRUE(client);
        EXPECT_EQ(client->gameObject()->name, "(ovsdk_net_utils)");
        EXPECT_EQ(client->gameObject()->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
        EXPECT_EQ(OVNetUtils::Instance(), client);
        EXPECT_EQ(Platform::SceneObject::FindAllByName("(ovsdk_net_utils)").size(), 1u);
    }
    OVScene scene;
    auto bare = Platform::SceneObject::Create("(ovsdk_net_utils)");  // as a scene file or copy leaves it
    auto client = OVNetUtils::Instance();
    ASSERT_TRUE(client);
    // The client component is added to the object found by name. A second object of that name
    // would leave two clients competing.
    EXPECT_EQ(client->gameObject(), bare);
    EXPECT_EQ(Platform::SceneObject::FindAllByName("(ovsdk_net_utils)").size(), 1u);
}

// Every request as the server received it, read back by Python's parse_qsl; the log line shows
// the address without its query, and no line shows a query or the digest.
TEST(OVSDKClient, TheFourRequestsReachTheServerFieldByField) {
    // The queries are decoded by a foreign implementation, so an escaping mistake cannot cancel
    // itself out in a decoder written to match.
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    OVScene scene;
    scene.engine.Clear();
    // Without parameters the address stays as it is, without even a trailing question mark.
    EXPECT_EQ(OVUtils::GetRequestURL("http://h/p", {}), "http://h/p");
    // Holds the characters that break an unescaped query: a space, separators, a plus that would
    // be read as a space, a fragment mark and a character outside ASCII.
    const std::string odd = "138 0000&=+中?#";
    struct Row {
        std::string url;
        OVRoute route;
        OVParams fields;
    };
    // An empty password leaves the pwd field out altogether instead of sending the digest of an
    // empty text. Where there is one, its MD5 digest goes out and not the password.
    const std::vector<Row> rows = {
        {OVProtocol::Login(odd, "pw_123"), OVRoute::Login,
         {{"acc", odd}, {"type", "account"}, {"pwd", OVEncrypts::md5("pw_123")}, {"channel_id", "1"}}},
        {OVProtocol::Login("13800000000", ""), OVRoute::Login, {{"acc", "13800000000"}, {"type", "account"}, {"channel_id", "1"}}},
        {OVProtocol::Register("13800000001", "abc_12"), OVRoute::Register,
         {{"account", "13800000001"}, {"pwd", OVEncrypts::md5("abc_12")}, {"channel_id", "1"}}},
        {OVProtocol::Register("13800000002", ""), OVRoute::Register, {{"account", "13800000002"}, {"channel_id", "1"}}},
        {OVProtocol::Code(OVProtocol::CODE_REGISTER, "13800000003"), OVRoute::Code, {{"type", "reg"}, {"phone", "13800000003"}}},
        {OVProtocol::Code(OVProtocol::CODE_RESET, "13800000003"), OVRoute::Code, {{"type", "pwdcode"}, {"phone", "13800000003"}}},
        {OVProtocol::ResetPassword("13800000000", "newpw1", "1234"), OVRoute::ResetPassword,
         {{"phone", "13800000000"}, {"pwd", OVEncrypts::md5("newpw1")}, {"code", "1234"}}},
    };
    auto dir = OrvaneTest::ScratchDir("ov_requests");
    std::ofstream targets(dir / "targets");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto out = OVScene::Fetch(row.url);
        EXPECT_TRUE(out.ok) << out.text;
        // One raw request target per line, in the order of the rows; the comparison by index at
        // the end depends on that order.
        targets << scene.LastTarget(row.route) << "\n";
        // The line break straight after the path is part of the check: a logged query would stand
        // between the two.
        EXPECT_TRUE(scene.engine.Contains("OV request: " + scene.server.BaseUrl() + scene.accounts.Path(row.route) + "\n"));
    }
    // Closing flushes the file; the script started below might otherwise read a part of it.
    targets.close();
    // Strict parsing makes the script fail on a malformed field, and blank values are kept, so an
    // empty field sent by mistake is not silently dropped. The stream is a temporary and closes at
    // the end of the statement.
    std::ofstream(dir / "read.py") << R"(import json, sys, urllib.parse
for line in open(sys.argv[1], encoding="utf-8"):
    query = urllib.parse.urlsplit(line.rstrip("\n")).query
    print(json.dumps(urllib.parse.parse_qsl(query, keep_blank_values=True, strict_parsing=True), ensure_ascii=False))
)";
    int status = -1;
    auto lines = Platform::Files::SplitLines(OrvaneTest::Run(
        python + " " + OrvaneTest::Quote((dir / "read.py").string()) + " " + OrvaneTest::Quote((dir / "targets").string()), &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), rows.size());
    // The script prints a list of pairs, which makes names, values and their order part of the
    // comparison.
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Json::parse(lines[i]), Json(rows[i].fields)) << rows[i].url;

    const std::string all = scene.engine.All();
    EXPECT_EQ(all.find('?'), std::string::npos) << all;
    EXPECT_EQ(all.find(OVEncrypts::md5("pw_123")), std::string::npos);
}

// The account server end to end: the sample account logs in, a wrong password is refused with
// the server's text, registration, a code and a reset, "s" as a number or a text.
TEST(OVSDKClient, TheSampleAccountLogsInAndAResetChangesThePassword) {
    OVScene scene;
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/samples/backend/sdk.json");
    scene.accounts.LoadAccounts(Json::parse(in));
    // The server may send its status as the number 1 or the text "1"; the client has to read both
    // as success.
    for (bool asText : {false, true}) {
        scene.accounts.SetStatusAsText(asText);
        auto a = OVProtocol::Read(OVScene::Fetch(OVProtocol::Login("13800000000", "sample123")).text);
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.userId, "800000");
        EXPECT_TRUE(scene.accounts.IsIssuedToken("800000", a.token));
    }
    auto refused = OVProtocol::Read(OVScene::Fetch(OVProtocol::Login("13800000000", "wrong1")).text);
    // A refusal is still a readable answer, and that is what lets the server's message reach the
    // player. Only a body that cannot be read at all has readable false.
    EXPECT_TRUE(refused.readable);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(refused.message, "密码错误");

    EXPECT_TRUE(OVProtocol::Read(OVScene::Fetch(OVProtocol::Register("13900000000", "first1")).text).success);
    EXPECT_TRUE(OVProtocol::Read(OVScene::Fetch(OVProtocol::Code(OVProtocol::CODE_RESET, "13900000000")).text).success);
    const std::string code = scene.accounts.Code("13900000000", "pwdcode");
    ASSERT_EQ(code.size(), 4u);
    // The wrong code must differ from the real one, which may be any four characters: should it be
    // "0000", then "1111" is tried. The failed attempt does not use up the real code, as the next
    // line succeeds with it.
    EXPECT_FALSE(OVProtocol::Read(OVScene::Fetch(OVProtocol::ResetPassword("13900000000", "second2", code == "0000" ? "1111" : "0000")).text).success);
    EXPECT_TRUE(OVProtocol::Read(OVScene::Fetch(OVProtocol::ResetPassword("13900000000", "second2", code)).text).success);
    // Both sides of the reset count: the old password must stop working, and the new one must
    // start to.
    EXPECT_FALSE(OVProtocol::Read(OVScene::Fetch(OVProtocol::Login("13900000000", "first1")).text).success);
    EXPECT_TRUE(OVProtocol::Read(OVScene::Fetch(OVProtocol::Login("13900000000", "second2")).text).success);

    // Answers the client reads, numbers and texts alike.
    struct Case {
        const char* body;
        bool readable, success;
        const char* userId;
    };
    // The number 42 is read as the text "42", and a missing token does not spoil a success. Status
    // "2" is readable but no success, while an array, though valid JSON, is not readable as an
    // answer.
    for (const Case& c : {Case{R"({"s": 1, "d": {"user_id": 42, "token": "t"}})", true, true, "42"},
                          Case{R"({"s": "1", "d": {"user_id": "u"}})", true, true, "u"},
                          Case{R"({"s": 0, "m": "no"})", true, false, ""}, Case{R"({"s": "2"})", true, false, ""},
                          Case{"[1]", false, false, ""}, Case{"not json", false, false, ""}}) {
        auto a = OVProtocol::Read(c.body);
        EXPECT_EQ(a.readable, c.readable) << c.body;
        EXPECT_EQ(a.success, c.success) << c.body;
        EXPECT_EQ(a.userId, c.userId) << c.body;
    }
}

// Covers three kinds of failure: an answer that arrives but is unusable, an address refused before
// sending, and a client that cannot run its routine. In each the request must finish as failed and
// not stay pending.
TEST(OVSDKClient, FailuresReachOnNetErrorAndOtherHostsGetNothing) {
    OVScene scene;
    const std::string url = OVProtocol::Login("13800000000", "secret-pw");
    struct Row {
        const char* what;
        Reply reply;
        const char* inError;
    };
    // The body is one byte over the limit, 1048576 + 1, and the stall of 15000 ms outlasts the 10
    // s limit by half. An empty inError is found in any text, so those two rows demand no
    // particular wording.
    const std::vector<Row> rows = {
        {"an HTTP 500", Reply::Status(500), "500"},
        {"a body past 1 MiB", Reply::Raw(std::string((1u << 20) + 1, 'x')), ""},
        {"a stall past 10 s", Reply::Stall(15000), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scene.engine.Clear();
        scene.accounts.Queue(OVRoute::Login, row.reply);
        auto out = OVScene::Fetch(url);
        EXPECT_TRUE(out.done);
        EXPECT_FALSE(out.ok);
        EXPECT_NE(out.text.find(row.inError), std::string::npos) << out.text;
        // A failure is logged once, not once by each layer it passes through.
        EXPECT_EQ(scene.engine.Count("OV request failed"), 1u);
    }

    // Plain http to a host the SDK does not talk to: refused before anything is sent.
    const size_t before = scene.Requests(OVRoute::Login);
    scene.engine.Clear();
    // The port is that of the test server, so a request let through by mistake would be counted
    // there. The query is planted to show that the refusal names the host without repeating the
    // rest of the address.
    auto out = OVScene::Get("http://localhost:" + std::to_string(scene.server.Port()) + "/index.php/PellumAccount/login?pwd=x");
    EXPECT_TRUE(out->done);
    EXPECT_FALSE(out->ok);
    Settle();
    EXPECT_EQ(scene.Requests(OVRoute::Login), before);
    EXPECT_TRUE(scene.engine.Contains("localhost"));
    EXPECT_FALSE(scene.engine.Contains("pwd=x"));
    // A client whose object went inactive cannot run its routine: the start fails at once.
    scene.engine.Clear();
    auto client = OVNetUtils::Instance();
    // The request runs as a routine on the client's object, and an inactive object cannot start
    // one. The caller has to learn this at once, since no later frame would finish the request.
    client->gameObject()->SetActive(false);
    auto parked = OVScene::Get(url);
    EXPECT_TRUE(parked->done);
    EXPECT_FALSE(parked->ok);
    EXPECT_NE(parked->text.find("inactive"), std::string::npos) << parked->text;
    EXPECT_TRUE(scene.engine.Contains("inactive"));
    // Active again, the client gets time to run; the request that failed must not be sent after
    // all.
    client->gameObject()->SetActive(true);
    Settle();
    EXPECT_EQ(scene.Requests(OVRoute::Login), before);
    // https to any host may go (the answer does not matter here).
    EXPECT_TRUE(OVNetUtils::MaySend("https://accounts.example/x?y", nullptr));
    // Here the scheme decides: ftp is refused even for the loopback address.
    EXPECT_FALSE(OVNetUtils::MaySend("ftp://127.0.0.1/x", nullptr));
}

// Over https through nginx (its CA given to the client) a login succeeds, and neither the
// password, its digest nor the token is in any captured line.
TEST(OVSDKClient, ALoginOverHttpsKeepsItsSecretsOutOfTheLog) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    // Platform lines are collected apart from the engine's lines in the scene; a secret could leak
    // through either, so both are joined before the search.
    Platform::LogCapture platformLines(false);
    OVScene scene;
    auto dir = OrvaneTest::ScratchDir("ov_https");
    // The directories repeat the path of the account address, so that nginx serves the plain file
    // "login" as the answer and no account server is needed.
    std::filesystem::create_directories(dir / "www/index.php/PellumAccount");
    // Distinctive values, so that a match in the log can only come from this login.
    const std::string password = "Planted-Pw9", token = "PlantedToken-4Q7";
    std::ofstream(dir / "www/index.php/PellumAccount/login")
        << Json{{"s", 1}, {"m", ""}, {"d", {{"user_id", "800001"}, {"token", token}}}}.dump();
    OrvaneTest::SelfSignedCert cert;
    ASSERT_TRUE(OrvaneTest::MakeSelfSignedCert(openssl, dir, cert));
    DevServer::Nginx web(nginx, (dir / "www").string());
    web.UseTls(cert.cert, cert.key);
    ASSERT_TRUE(web.Start());
    // The certificate is self-signed, so it has to be named as the trusted authority before the
    // request, or the TLS handshake would be rejected.
    Platform::Net::SetCaFile(cert.cert);
    OVConstants::BaseUrl = web.BaseUrl() + "/index.php/PellumAccount";
    auto out = OVScene::Fetch(OVProtocol::Login("13800000000", password));
    // Reset before the assertion below, which leaves the test on failure and would otherwise hand
    // this process-wide setting on to later tests.
    Platform::Net::SetCaFile("");
    ASSERT_TRUE(out.ok) << out.text;
    auto a = OVProtocol::Read(out.text);
    EXPECT_TRUE(a.success);
    EXPECT_EQ(a.token, token);

    std::string lines = scene.engine.All();
    for (const auto& t : platformLines.Texts()) lines += t + "\n";
    // The request line must be present first. If nothing had been captured, the search for secrets
    // would succeed without meaning anything.
    EXPECT_NE(lines.find("OV request: " + web.BaseUrl()), std::string::npos) << lines;
    for (const std::string& secret : {password, OVEncrypts::md5(password), token})
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret;
}

TEST(OVSDKClient, FocusHelpersAndRecordsServeTheScreens) {
    OVScene scene;
    auto root = Platform::SceneObject::Create("view");
    std::vector<Platform::Ref<Platform::InputField>> made;
    // The inactive field stands third and not last, so skipping it moves "c" from index 3 to index
    // 2, which the checks below can see.
    for (const char* name : {"a", "b", "hidden", "c"}) {
        auto child = Platform::SceneObject::Create(name, root);
        made.push_back(child->AddComponent<Platform::InputField>());
        if (std::string(name) == "hidden") child->SetActive(false);
    }
    auto probe = root->AddComponent<Probe>();
    auto inputs = OVUtils::FindAllInputField<Platform::InputField>(probe);
    ASSERT_EQ(inputs.size(), 3u);  // active ones, in hierarchy order
    EXPECT_EQ(inputs[2], made[3]);
    EXPECT_FALSE(OVUtils::GetFocusInput(inputs));
    // The focus goes from none to 0, then 1 and 2, and the fourth switch returns to 0.
    OVUtils::SwitchFocus(inputs);  // none focused: the first
    EXPECT_EQ(OVUtils::GetFocusInput(inputs), inputs[0]);
    OVUtils::SwitchFocus(inputs);
    OVUtils::SwitchFocus(inputs);
    OVUtils::SwitchFocus(inputs);  // wraps
    EXPECT_EQ(OVUtils::GetFocusInput(inputs), inputs[0]);
    inputs[1]->SetText("13800000000");
    EXPECT_EQ(OVUtils::getText(inputs[1]->gameObject()), "13800000000");
    // An object without an input field gives the empty text and no error.
    EXPECT_EQ(OVUtils::getText(root), "");
    OVUtils::ClearInputFeilds(inputs);
    EXPECT_EQ(inputs[1]->GetText(), "");
    EXPECT_EQ(OVUtils::GetPathChar(), "/");

    std::vector<std::string> names;
    // The reflected names are compared in order, so renaming, adding or moving a field of the
    // record fails here.
    for (const auto& f : Platform::Reflect::TypeOf<OVChargeInfo>().fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"BuyNum", "CoinNum", "CpOrderId", "Extension", "OrderId", "Price", "ProductId",
                                               "ProductDesc", "ProductName", "Ratio", "isPro", "itemId", "RoleInfo"}));
    EXPECT_EQ(Platform::Reflect::TypeOf<OVRoleInfo>().fields.size(), 10u);
    EXPECT_EQ(OVRoleInfo::EXIT_GAME, 4);
    EXPECT_EQ(Platform::Reflect::EnumOf<OVPayChannel>().members,
              (std::vector<std::pair<std::string, int64_t>>{{"Ali", 0}, {"WX", 1}, {"Steam", 2}}));
}

// The dev server as `make run` starts it: its SDK profile answers the account server, and the
// sample account of samples/backend/sdk.json logs in.
TEST(OVSDKClient, TheDevServersProfileAnswersTheSampleAccount) {
    ORVANE_REQUIRE_PROGRAM(curl, "curl");
    const std::string devserver = std::string(ORVANE_BINARY_DIR) + "/bin/devserver";
    ASSERT_TRUE(std::filesystem::exists(devserver));
    auto dir = OrvaneTest::ScratchDir("ov_devserver");
    // The server writes the port it got into this file. The script therefore waits until the file
    // has content, and not merely until it exists.
    const std::string portFile = (dir / "port").string();
    // The server is stopped by its own pid, whatever the outcome; every wait is bounded.
    const std::string script =
        OrvaneTest::Quote(devserver) + " --root " + OrvaneTest::Quote(dir.string()) + " --script " +
        OrvaneTest::Quote(std::string(ORVANE_SOURCE_DIR) + "/samples/backend/sdk.json") + " --profile sdk --port-file " +
        OrvaneTest::Quote(portFile) + " >/dev/null 2>&1 & pid=$!; "
        "for i in $(seq 1 200); do [ -s " + OrvaneTest::Quote(portFile) + " ] && break; sleep 0.05; done; "
        "[ -s " + OrvaneTest::Quote(portFile) + " ] || { echo 'devserver wrote no port'; kill $pid; exit 1; }; "
        "port=$(tr -d '[:space:]' < " + OrvaneTest::Quote(portFile) + "); " + OrvaneTest::Quote(curl) +
        " -s --max-time 10 \"http://127.0.0.1:$port/index.php/PellumAccount/login?acc=13800000000&type=account&pwd=" +
        OVEncrypts::md5("sample123") + "&channel_id=1\"; status=$?; kill $pid; wait $pid 2>/dev/null; exit $status";
    int status = -1;
    // The script looks for the port 200 times at 0.05 s, about 10 s, and gives curl 10 s more. It
    // saves curl's exit status before it stops the server, so the status seen here is that of the
    // request and not of the kill.
    std::string out = OrvaneTest::Run("bash -c " + OrvaneTest::Quote(script), &status);
    ASSERT_EQ(status, 0) << out;
    auto a = OVProtocol::Read(out);
    EXPECT_TRUE(a.success) << out;
    EXPECT_EQ(a.userId, "800000");
    // Only the length is checked, as the token's value is not known beforehand.
    EXPECT_EQ(a.token.size(), 32u);
}
