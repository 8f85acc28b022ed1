// The real-name window on the test clock against the dev server's real-name services, and the
// login's real-name gate around it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Time/Time.h"
#include "Platform/UI/Pointer.h"
#include "Root/account/UserAuthHandler.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Kit/VornLoading.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace AccountTest;
using VornSpace::VornRealName;
using VornSpace::VornSDKCache;
using VornSpace::VornSDKUrls;

namespace {

// Seventeen digits and a capital X, one of the two forms the window's check lets through.
const char* kCard = "11010519491231002X";

// A window opened directly for the account "player-1", with its answers recorded.
struct Window {
    // Held by reference, so the scene must outlive the window.
    AccountScene& scene;
    // Turns false once the window has closed; the tests read it that way, and Root() then gives an
    // empty reference.
    Platform::Ref<VornRealName> w;
    std::vector<std::pair<int, std::string>> verified;
    std::vector<std::string> failed;
    int closed = 0;
    double started = 0;

    // Opening the window directly skips the login, so the account ids and both service addresses
    // are set here, before show(). The three callbacks capture this, so a Window must stay where
    // it was built while they can still run. The last step takes no time, so the test clock has
    // not moved when a test begins.
    explicit Window(AccountScene& s, Gates gates = {}) : scene(s) {
        scene.backend.SetGates("player-1", gates);
        VornSDKCache::gid = "1001";
        VornSDKCache::channel_id = "1";
        VornSDKCache::channel_uid = "player-1";
        VornSDKUrls::Real_Name_URL = scene.backend.Url(Route::RealName);
        VornSDKUrls::Query_Real_Name_Status_URL = scene.backend.Url(Route::RealNameStatus);
        w = VornRealName::Instance();
        w->show([this](int flag, const std::string& crc) { verified.emplace_back(flag, crc); },
                [this](const std::string& msg) { failed.push_back(msg); }, [this] { ++closed; });
        Platform::Player::Step(0);  // Start
    }
    Platform::Ref<Platform::SceneObject> Root() const { return w ? w->gameObject() : Platform::Ref<Platform::SceneObject>{}; }
    // Sets the text directly without key events, so a test can enter characters that a typed field
    // might not take.
    void Type(const std::string& name, const std::string& card) {
        w->nameInput->SetText(name);
        w->cardInput->SetText(card);
    }
    bool Submit() { return Platform::ClickPath(Root(), "Panel/SubmitBtn"); }
    // Submits a good card and waits for the status wait to start (the service answers flag 0).
    void StartWait() {
        Type("Li Lei", kCard);
        // A failed ASSERT returns from this helper only; the test itself goes on.
        ASSERT_TRUE(Submit());
        ASSERT_TRUE(Until([&] { return w && w->isQueryStatus; }));
        // Used only in failure messages, to show how far into the wait a check failed.
        started = Platform::Time::time();
    }
    // Whole seconds of game time, one frame each; after each, the answer of a query it sent
    // arrives before the next second (frames of no time until the spinner is gone).
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            Platform::Player::Step(1.0);
            ASSERT_TRUE(Until([] { return !Busy(); }));
        }
    }
    // A spinner that was never created and one that is hidden both count as not busy.
    static bool Busy() {
        auto spinner = VornSpace::VornLoading::m_instance;
        return spinner && spinner->gameObject()->activeSelf();
    }
    size_t Queries() { return scene.Requests(Route::RealNameStatus); }
};

// The service answers a verification with flag 0: the status wait starts.
Gates Pending() {
    Gates g;
    g.realNameFlag = 0;
    return g;
}

// The login's real-name gate opens the window.
Gates Unverified(bool directLoginToken = false) {
    // These values make the login stop at the window. directLoginToken chooses what follows a
    // verification: one direct login request when true, a second post of the channel data when
    // false.
    Gates g;
    g.realname_switch = "1";
    g.fangchenmi_flag = "0";
    g.directLoginToken = directLoginToken;
    return g;
}

// Builds the envelope by hand so that a row can set a status other than success together with its
// own message and data.
Reply Status(int status, Json data, const char* msg = "") {
    return Reply::Envelope({{"status", status}, {"msg", msg}, {"data", data}});
}

}  // namespace

// One window serves all the rows, so each row must leave it open and ready for another submit.
TEST(AccountRealName, TheCardCheckDecidesWhetherAnythingIsSent) {
    AccountScene scene;
    scene.Ready();
    Window win(scene);
    struct Row {
        std::string card;
        bool sent;
    };
    // Accepted are 18 digits, or 17 digits and a capital X. The two good rows differ only in the
    // last character, so the check looks at the form and not at the check digit. Refused are a
    // small x, 16 and 19 digits, an inner blank, full-width digits, a trailing line break and an
    // empty field.
    const std::vector<Row> rows = {
        {"110105194912310021", true}, {"11010519491231002X", true},  {"11010519491231002x", false},
        {"1101051949123100", false},  {"1101051949123100212", false}, {"11010519491231 002", false},
        {"１１０１０５１９４９１２３１００２１", false}, {"110105194912310021\n", false}, {"", false},
    };
    // Flag 0 keeps the window open after a good card; a verified answer would close it and end the
    // table early.
    scene.backend.SetGates("player-1", Pending());
    // Running total of requests expected so far. A refused row must leave it unchanged.
    size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.card);
        win.Type("Li Lei", row.card);
        win.w->confirmBtn->interactable = true;  // a wait from the row before disabled it
        ASSERT_TRUE(win.Submit());
        if (row.sent) {
            ++sent;
            ASSERT_TRUE(scene.RequestsReach(Route::RealName, sent));
            ASSERT_TRUE(Until([&] { return AccountScene::Toast() == VornTest::SdkScene::Text("REAL_NAME_ING"); }));
        } else {
            EXPECT_EQ(AccountScene::Toast(), VornTest::SdkScene::Text("INPUT_CORRECT_ID"));
            // A few frames pass before counting, so a request sent after the toast would be
            // noticed.
            Settle(5);
            EXPECT_EQ(scene.Requests(Route::RealName), sent);
        }
        // The wait counts down from 30, so this gives the next row a full countdown and no status
        // query falls due in between.
        win.w->totalTime = 30;
    }
}

// Follows a login from the channel's answer through the gate and back to the game. Event 50201 is
// counted when the window opens and 50202 once the account is verified.
TEST(AccountRealName, TheGateOpensTheWindowAndAVerificationLogsInAgain) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    AccountScene scene;
    scene.Ready();
    scene.backend.SetGates("player-1", Unverified());
    AccountScene::ChannelResult(111, AccountScene::LoginData());
    ASSERT_TRUE(Until([&] { return bool(VornRealName::m_instance); }));
    EXPECT_EQ(scene.events->Count(50201), 1u);
    // The login answer supplied this address; unlike in Window, the test did not set it.
    EXPECT_EQ(VornSDKUrls::Real_Name_URL, scene.backend.Url(Route::RealName));
    Settle();
    EXPECT_TRUE(scene.listener->calls.empty()) << "the login waits for the window";
    auto w = VornRealName::m_instance;
    ASSERT_TRUE(w->title);
    EXPECT_EQ(w->title->GetText(), VornTest::SdkScene::Text("REAL_NAME_TITLE"));
    EXPECT_EQ(w->nameHint->GetText(), VornTest::SdkScene::Text("REAL_NAME_NAME_HINT"));
    EXPECT_EQ(w->cardHint->GetText(), VornTest::SdkScene::Text("REAL_NAME_ID_HINT"));

    // A name with blanks, a typed "+" and letters outside ASCII: the service reads it as typed.
    const std::string name = "Zhāng 三 a+b";
    w->nameInput->SetText(name);
    w->cardInput->SetText(kCard);
    ASSERT_TRUE(Platform::ClickPath(w->gameObject(), "Panel/SubmitBtn"));
    ASSERT_TRUE(scene.HeardCode(111));
    EXPECT_FALSE(VornRealName::m_instance) << "the window closes once verified";
    EXPECT_EQ(scene.backend.SignsAccepted(), 1);
    EXPECT_EQ(scene.backend.SignsRefused(), 0);
    EXPECT_TRUE(scene.backend.Verified("player-1"));
    EXPECT_EQ(scene.events->Count(50202), 1u);
    // The first post led to the gate, the second follows the verification.
    EXPECT_EQ(scene.Requests(Route::LoginThree), 2u) << "no direct token: the channel data is posted again";
    auto verify = scene.server.RequestsFor(scene.backend.Path(Route::RealName)).at(0);
    EXPECT_EQ(verify["query"]["name"], name);
    // The raw address is checked as well as the decoded name. A blank must be %20 and a typed plus
    // %2B, since a bare plus would be read back as a blank. Other letters go as their UTF-8 bytes,
    // so "ā" becomes %C4%81.
    const std::string target = verify["target"];
    EXPECT_NE(target.find("name=Zh%C4%81ng%20%E4%B8%89%20a%2Bb&"), std::string::npos) << target;

    // Python's own reading of the address agrees with the sign.
    auto dir = OrvaneTest::ScratchDir("realname_sign");
    // The stream is a temporary, so the file is written and closed before Python reads it.
    std::ofstream(dir / "target") << target;
    // Takes the sign out of the query, joins the other pairs as key=value in key order with "&",
    // appends the suffix from the command line and compares the MD5 in hex. The second word
    // printed tells whether the decoded name equals the typed one.
    std::ofstream(dir / "check.py") << R"(import hashlib, sys, urllib.parse
target = open(sys.argv[1]).read()
pairs = dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(target).query, keep_blank_values=True))
sign = pairs.pop("sign")
text = "&".join(k + "=" + pairs[k] for k in sorted(pairs)) + sys.argv[2]
print("ok" if hashlib.md5(text.encode("utf-8")).hexdigest() == sign else "mismatch", pairs["name"] == sys.argv[3])
)";
    // After the script come the target file, the suffix and the name, which it reads as argv 1 to
    // 3.
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) + " " +
                              OrvaneTest::Quote((dir / "target").string()) + " " + kSuffix + " " + OrvaneTest::Quote(name)),
              "ok True\n");
    std::filesystem::remove_all(dir);
}

// Covers the two ways out of the gate that the test before leaves open: the direct login after a
// verification, and closing the window without one.
TEST(AccountRealName, ADirectTokenLogsInDirectlyAndClosingGivesTheGameLoginFail) {
    AccountScene scene;
    scene.Ready();
    const Gates gates = Unverified(true);
    scene.backend.SetGates("player-1", gates);
    AccountScene::ChannelResult(111, AccountScene::LoginData());
    ASSERT_TRUE(Until([&] { return bool(VornRealName::m_instance); }));
    auto w = VornRealName::m_instance;
    w->nameInput->SetText("Li Lei");
    w->cardInput->SetText(kCard);
    ASSERT_TRUE(Platform::ClickPath(w->gameObject(), "Panel/SubmitBtn"));
    ASSERT_TRUE(scene.HeardCode(111));
    EXPECT_EQ(scene.Requests(Route::DirectLogin), 1u);
    // Still one: the direct login replaced the second post of the channel data.
    EXPECT_EQ(scene.Requests(Route::LoginThree), 1u);

    // Another account, the window closed: 112 with the localised text.
    scene.backend.SetGates("player-2", gates);
    // Cleared so that calls[0] below is the answer to the closed window and not the earlier 111.
    scene.listener->calls.clear();
    AccountScene::ChannelResult(111, AccountScene::LoginData("player-2"));
    ASSERT_TRUE(Until([&] { return bool(VornRealName::m_instance); }));
    ASSERT_TRUE(Platform::ClickPath(VornRealName::m_instance->gameObject(), "Panel/CloseBtn"));
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(scene.listener->calls[0], (VornTest::Received{112, VornTest::SdkScene::Text("REAL_NAME_FAIL"), true}));
    EXPECT_FALSE(VornRealName::m_instance);
}

TEST(AccountRealName, TheStatusWaitAsksAtFiveFifteenAndThirtySeconds) {
    AccountScene scene;
    scene.Ready();
    Window win(scene, Pending());
    win.StartWait();
    EXPECT_FALSE(win.w->confirmBtn->interactable);
    // Seconds to run, then the total of queries expected. Summed up, the checks fall at 4, 5, 14,
    // 15, 29 and 30 seconds, one just before each query is due and one on it.
    const std::vector<std::pair<int, size_t>> steps = {{4, 0}, {1, 1}, {9, 1}, {1, 2}, {14, 2}, {1, 3}};
    for (auto [seconds, queries] : steps) {
        win.Seconds(seconds);
        Settle(queries ? 10 : 3);
        // Waiting for at least the expected count and then comparing exactly catches both a late
        // query and an extra one.
        ASSERT_TRUE(Until([&] { return win.Queries() >= queries; }));
        EXPECT_EQ(win.Queries(), queries) << "at " << Platform::Time::time() - win.started;
    }
    // Runs past 30 seconds to show that no fourth query follows.
    win.Seconds(3);
    Settle();
    EXPECT_EQ(win.Queries(), 3u);
    // Either sign of the end will do: the flag is cleared or the countdown has gone below zero.
    EXPECT_FALSE(win.w->isQueryStatus && win.w->totalTime >= 0) << "the wait ended";
    EXPECT_FALSE(win.w->confirmBtn->interactable) << "no definite answer: only closing is left";
    EXPECT_TRUE(win.verified.empty());
    EXPECT_TRUE(win.failed.empty());
    EXPECT_EQ(scene.backend.SignsRefused(), 0);
}

// Shows which answers let the wait go on and which end it. A refusal or an answer without a flag
// is passed over at 5 and 15 seconds, while a refusal or failure of the query at 30 seconds is
// reported to the caller.
TEST(AccountRealName, StatusAnswers) {
    struct Row {
        const char* what;
        std::vector<Reply> answers;  // of the three queries, in order
        int seconds;                 // game seconds run
        bool verified;
        std::string failed;  // "" none
        const char* toast;   // the last toast's key
    };
    // In the third row flag 0 at 5 s and an answer without a flag at 15 s both let the wait run
    // on; status 3 at 30 s then ends it and hands "no record" to the failure callback. "*" stands
    // for some text that is not pinned down, and an empty toast key skips the toast check.
    const std::vector<Row> rows = {
        {"verified by the second answer",
         {Status(1, {{"flag", 0}}), Status(1, {{"flag", 2}, {"crc", "c2"}})}, 15, true, "", "REAL_NAME_SUC"},
        {"a refusal at 5 s only shows the wait", {Status(0, Json::object(), "busy")}, 5, false, "", "REAL_NAME_ING"},
        {"a refusal of the last query fails",
         {Status(1, {{"flag", 0}}), Status(1, Json::object()), Status(3, Json::object(), "no record")}, 30, false,
         "no record", "REAL_NAME_FAIL_CHECK"},
        {"a failed last query fails", {Status(1, {{"flag", 0}}), Status(1, {{"flag", 0}}), Reply::Status(500)}, 30, false,
         "*", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new scene and window for each row, so that replies, counts and callbacks start from
        // nothing.
        AccountScene scene;
        scene.Ready();
        Window win(scene, Pending());
        win.StartWait();
        // Queued after the wait has begun but before game time passes, so the first reply meets
        // the query at 5 seconds and the rest follow in order.
        for (const auto& a : row.answers) scene.backend.Queue(Route::RealNameStatus, a);
        win.Seconds(row.seconds);
        // The queries due by then: 5 seconds give 1, 15 give 2 and 30 give 3.
        size_t queries = row.seconds >= 30 ? 3 : row.seconds >= 15 ? 2 : 1;
        ASSERT_TRUE(Until([&] { return win.Queries() >= queries; }));
        Settle();
        EXPECT_EQ(win.verified.size(), row.verified ? 1u : 0u);
        if (row.verified) {
            // The callback gets the flag and crc of the answer that ended the wait, not those of
            // the first one.
            EXPECT_EQ(win.verified[0], (std::pair<int, std::string>{2, "c2"}));
            EXPECT_FALSE(win.w) << "closed at " << row.seconds << " s";
        }
        if (row.failed.empty()) {
            EXPECT_TRUE(win.failed.empty());
        } else {
            ASSERT_EQ(win.failed.size(), 1u);
            if (row.failed != "*") { EXPECT_EQ(win.failed[0], row.failed); }
            ASSERT_TRUE(win.w) << "a failure keeps the window";
            EXPECT_TRUE(win.w->confirmBtn->interactable) << "the wait ended";
        }
        if (*row.toast) { EXPECT_EQ(AccountScene::Toast(), VornTest::SdkScene::Text(row.toast)); }
    }
}

TEST(AccountRealName, ClosingDuringTheWaitReportsAtOnceAndDropsLaterAnswers) {
    AccountScene scene;
    scene.Ready();
    Window win(scene, Pending());
    win.StartWait();
    // Holds back the answer to the query at 5 seconds, so the window can be closed while it is
    // still on its way.
    scene.backend.Queue(Route::RealNameStatus, Reply::Held());
    win.Seconds(5);
    ASSERT_TRUE(Until([&] { return scene.backend.HeldCount(Route::RealNameStatus) == 1; }));
    scene.backend.SetGates("player-1", Gates{});  // the held answer will say verified
    scene.backend.Verified("player-1");
    ASSERT_TRUE(Platform::ClickPath(win.Root(), "Panel/CloseBtn"));
    // Checked with no frame in between, so the close must be reported from within the click
    // itself.
    EXPECT_EQ(win.closed, 1) << "at once";
    EXPECT_FALSE(win.w);
    win.Seconds(4);  // the earlier toasts are gone
    ASSERT_TRUE(scene.backend.Release(Route::RealNameStatus));
    // Gives the released answer enough frames to arrive; without them the empty lists below would
    // prove nothing.
    Settle(40);
    EXPECT_TRUE(win.verified.empty());
    EXPECT_TRUE(win.failed.empty());
    EXPECT_EQ(AccountScene::Toast(), "") << "no toast from a dropped answer";
}

// Both submits are answered with flag 0 and each could start a wait of its own. The query count
// and the countdown show whether two ran side by side.
TEST(AccountRealName, TwoQuickSubmitsRunOneWait) {
    AccountScene scene;
    scene.Ready();
    Window win(scene, Pending());
    win.StartWait();
    win.Type("Li Lei", kCard);
    win.w->confirmBtn->interactable = true;  // a second submit before the first answer disabled it
    ASSERT_TRUE(win.Submit());
    ASSERT_TRUE(scene.RequestsReach(Route::RealName, 2));
    // The second answer must be in before time moves on, or the seconds below would not test both.
    ASSERT_TRUE(Until([] { return !Window::Busy(); }));
    win.Seconds(5);
    Settle();
    // A second wait would have sent its own query at 5 seconds.
    EXPECT_EQ(win.Queries(), 1u);
    // 30 less the 5 seconds run. Two waits counting down together would have left less.
    EXPECT_EQ(win.w->totalTime, 25);
}

TEST(AccountRealName, RealNameAddressesMustBeSafe) {
    AccountScene scene;
    // Sets a login address with plain http on 127.0.0.1. Among the http rows below only the one
    // with this same host passes, and there the port may differ: 9000 against 8080.
    VornSDKUrls::Login_Channel_Url = "http://127.0.0.1:8080/api/p1/login_three/o_system/android";
    struct Row {
        const char* url;
        bool usable;
    };
    for (Row row : std::vector<Row>{{"https://rn.example/verify", true},
                                    {"HTTPS://RN.example/verify?x=1", true},
                                    {"http://127.0.0.1:9000/verify", true},
                                    {"http://localhost:8080/verify", false},
                                    {"http://127.0.0.1.evil.example/verify", false},
                                    {"http://user@evil.example/secret-path?h=127.0.0.1", false},
                                    {"ftp://127.0.0.1/verify", false},
                                    {"/verify", false},
                                    {"", false}}) {
        SCOPED_TRACE(row.url);
        VornTest::LogCapture log;
        EXPECT_EQ(VornSpace::UserAuthHandler::IsUsableRealNameUrl(row.url), row.usable);
        EXPECT_FALSE(log.Contains("secret-path")) << "the line names the host only";
    }

    // In a login answer: the answer cannot be handled.
    scene.Ready();
    // Only real_name_url is unusable here; the status address is https. One bad address is enough
    // to fail the whole login.
    scene.backend.Queue(Route::LoginThree, Reply::Envelope({{"status", 1}, {"msg", ""},
        {"data", {{"game_id", "1"}, {"vorn_uid", "v"}, {"channel_uid", "c"}, {"vorn_token", "t"},
                  {"info", {{"realname_switch", "1"}, {"crc", "c"}, {"fangchenmi_flag", "0"},
                            {"real_name_url", "http://evil.example/v"}, {"real_name_status_url", "https://ok.example/s"}}}}}}));
    AccountScene::ChannelResult(111, AccountScene::LoginData());
    ASSERT_TRUE(scene.Heard());
    EXPECT_EQ(scene.listener->calls[0].data, VornTest::SdkScene::Text("LOGIN_FAIL"));
    EXPECT_FALSE(VornRealName::m_instance);
    // The window was never opened, not opened and closed again.
    EXPECT_EQ(scene.events->Count(50201), 0u);
}

// Two windows in turn: the first without style images, the second with all of them but one.
TEST(AccountRealName, TabCyclesTheFieldsAndTheStyleNeedsItsImages) {
    AccountScene scene;
    {
        // The inner block ends the first window before the images are put in place, so nothing of
        // it is left for the second.
        Window win(scene);
        ASSERT_EQ(win.w->inputs.size(), 2u);
        EXPECT_FALSE(win.w->mainPanel->sprite) << "no style images packed";
        std::vector<std::string> focused;
        for (int i = 0; i < 3; ++i) {
            // One key press for each frame. With no field focused the first press goes to the
            // name, then to the card, and the third wraps round to the name.
            Platform::Input::QueueKeyDown(Platform::KeyCode::Tab);
            Platform::Player::Step(0);
            focused.push_back(win.w->nameInput->isFocused() ? "name" : win.w->cardInput->isFocused() ? "card" : "none");
        }
        EXPECT_EQ(focused, (std::vector<std::string>{"name", "card", "name"}));
        // A frame without a key press must leave the focus where it is.
        Platform::Player::Step(0);
        EXPECT_TRUE(win.w->nameInput->isFocused()) << "one press, one move";
        win.w->remove();
        EXPECT_FALSE(VornRealName::m_instance);
    }
    std::filesystem::copy(std::string(ORVANE_SOURCE_DIR) + "/Root/sdk/tests/data/Images", scene.world.scope.dir / "Resources/Images",
                          std::filesystem::copy_options::recursive);
    std::filesystem::remove(scene.world.scope.dir / "Resources/Images/CustomStyle/Vorn_right.png");
    // Comes after the files have changed and before the second window opens, so that the window
    // looks its images up afresh.
    Platform::Resources::UnloadAll();
    Window win(scene);
    // Images are applied one by one: the panel gets its background although the button's image is
    // not there.
    ASSERT_TRUE(win.w->mainPanel->sprite);
    EXPECT_EQ(win.w->mainPanel->sprite->key, "Images/CustomStyle/Vorn_bg");
    auto button = win.w->confirmBtn->GetComponent<Platform::Image>();
    EXPECT_FALSE(button->sprite) << "its image is not packed";
}
