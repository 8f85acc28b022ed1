// The launcher's update flow over a scripted update module: the test delivers the module's
// answers through the SDK bridge and clicks the loading screen's dialog; the module records what
// the facade asked of it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Root/launcher/UpdateResClass.h"
#include "Root/launcher/tests/LauncherTestSupport.h"
#include "tests/support/Programs.h"

using LauncherTest::LineOf;
namespace fs = std::filesystem;

namespace {

// The update slot of the facade: records each operation as a word.
class ScriptedUpdate : public LauncherTest::IdleUpdate {
public:
    // Shared because the module itself is handed to the factory, while the scene keeps a second
    // pointer to this record and reads it after every step.
    std::shared_ptr<std::string> calls = std::make_shared<std::string>();
    void GetHotUpdateInfo(const std::string&) override { Add("info"); }
    void StartHotUpdate() override { Add("start"); }
    void ForceUpdate() override { Add("force"); }
    void ClearCache() override { Add("clear"); }

private:
    // Words are joined by single blanks with none in front, so a check then a download reads "info
    // start". Order and repeats both show in one string comparison.
    void Add(const char* word) { *calls += (calls->empty() ? "" : " ") + std::string(word); }
};

struct FlowScene : LauncherTest::ScreenScene {
    std::shared_ptr<std::string> calls;
    std::vector<std::string> handed;  // the folders the completion step was given
    Platform::Ref<Launcher> launcher;

    // The factory has to be installed before Started() builds the launcher, so that the launcher's
    // update requests land in this module. The factory returns the same instance on every call,
    // which keeps the whole scene on one record.
    explicit FlowScene(DevServer::Server* shared) : ScreenScene(shared, "ProbeLoading") {
        auto update = std::make_shared<ScriptedUpdate>();
        calls = update->calls;
        VornSpace::VornServiceFactory factory;
        factory.CreateAssetsUpdate = [update] { return update; };
        sdk.InstallServices(std::move(factory));
        launcher = Started();
    }
    GameLoading& Screen() { return *GameLoading::Ins; }
    // The flow as the screen makes it, its completion step recording the folder.
    std::shared_ptr<UpdateResClass> Start() {
        // What launcher start-up has already reported is dropped, so Steps() and the tracks hold
        // only what the update flow adds from here on.
        tools->steps.clear();
        tools->tracks.clear();
        Screen().CheckSdkUpdate();
        auto flow = Screen().updateRes();
        // Replacing the completion step after the check has begun is early enough: the scripted
        // module never answers by itself, so nothing can complete before a test delivers an
        // answer. The callback captures this scene and writes into its list.
        flow->mOnCompleteCall = [this](const std::string& path) { handed.push_back(path); };
        return flow;
    }
    // The dialog's content while it is shown, else "".
    std::string Dialog() {
        // The text may still be set while the dialog is hidden, so the active flag decides. A
        // closed dialog reads as "" and can be compared directly.
        return Screen().tipRoot->activeSelf() ? Platform::Utf16ToUtf8(Screen().tipContent->text) : std::string();
    }
    std::vector<std::string> Steps() const { return tools->steps; }
};

// The body of a 1001 answer. Tests vary the size, which decides between completing, downloading
// and asking, and the path, which is the folder expected at completion.
std::string Info(int64_t size, const std::string& path = "/hot/") {
    return Platform::Json{{"path", path}, {"totalSize", size}, {"totalCount", 3}, {"hotVer", "h1"}}.dump();
}

// One action and the state expected right after it. The calls are the full record since the scene
// began, not the change made by this step, so an unwanted extra call fails at the step that caused
// it.
struct Step {
    enum Kind { Answer, Ok, Cancel, Close, Wait } kind;
    int code = 0;
    std::string data;  // an answer's text, or Wait's seconds
    std::string calls;   // every facade call so far
    std::string dialog;  // a part of the shown dialog; "" none shown
};
Step Answer(int code, std::string data, std::string calls, std::string dialog = "") {
    return {Step::Answer, code, std::move(data), std::move(calls), std::move(dialog)};
}
Step Click(Step::Kind kind, std::string calls, std::string dialog = "") { return {kind, 0, "", std::move(calls), std::move(dialog)}; }
// The seconds travel as text in the data field, and the step loop parses them back.
Step Wait(double seconds, std::string calls, std::string dialog = "") {
    return {Step::Wait, 0, std::to_string(seconds), std::move(calls), std::move(dialog)};
}

TEST(UpdateResClass, EachAnswerLeadsToItsDialogDownloadOrCompletion) {
    DevServer::Server server;
    // The size as the question words it: 7340032 / 1048576 = 7.0. It is searched for inside the
    // dialog text, so the rest of the wording is free to change.
    const std::string big = "7.0";
    // The question begins at exactly 7 MiB, so 7340031 and 7340032 stand on either side of the
    // limit. It is asked only before a first download: 8 << 20 bytes are above the limit, yet they
    // start at once when a download was already started in that flow. A failed 1001 or 1002 is
    // retried with "info", a failed 1103 with "start".
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::vector<std::string> handed;
        bool quit = false;
    } cases[] = {
        {"nothing to download completes at once with the answer's folder",
         {Answer(1001, Info(0, "/patch/"), "info")}, {"/patch/"}},
        {"7340031 bytes start without a question; 1101's folder is not the one handed on",
         {Answer(1001, Info(7340031), "info start"), Answer(1102, R"({"downloadSize":1,"totalSize":2,"speed":0})", "info start"),
          Answer(1101, R"({"path":"/elsewhere/","hotVer":"h1"})", "info start")},
         {"/hot/"}},
        {"7340032 bytes ask first, OK downloads",
         {Answer(1001, Info(7340032), "info", big), Click(Step::Ok, "info start")}, {}},
        {"cancelling the question quits", {Answer(1001, Info(7340032), "info", big), Click(Step::Cancel, "info")}, {}, true},
        {"after a started download a later answer does not ask",
         {Answer(1001, Info(100), "info start"), Answer(1003, "list failed", "info start", "更新失败"),
          Click(Step::Ok, "info start"), Wait(1.6, "info start info"), Answer(1001, Info(8 << 20), "info start info start")},
         {}},
        {"a download failure retries the download",
         {Answer(1001, Info(100), "info start"), Answer(1103, "broken", "info start", "更新失败"),
          Click(Step::Ok, "info start start")},
         {}},
        {"a retry within the throttle window waits it out, then asks once",
         {Answer(1002, "no info", "info", "更新失败"), Click(Step::Ok, "info"), Wait(1.0, "info"), Wait(0.6, "info info"),
          Wait(3, "info info"), Answer(1001, Info(0), "info info")},
         {"/hot/"}},
        {"a retry after the window asks at once",
         {Answer(1002, "no info", "info", "更新失败"), Wait(2, "info", "更新失败"), Click(Step::Ok, "info info")}, {}},
        {"unreadable answers fail like 1002",
         {Answer(1001, "not json", "info", "更新失败"), Click(Step::Close, "info")}, {}, true},
        {"an answer without a size is unreadable",
         {Answer(1001, R"({"path":"/hot/","totalSize":"many"})", "info", "更新失败")}, {}},
        {"the forced update's OK goes to the store",
         {Answer(1111, R"({"force_update_version":"2.0.0"})", "info", "新版本"), Click(Step::Ok, "info force")}, {}},
        {"the forced update's close quits",
         {Answer(1111, R"({"force_update_version":""})", "info", "新版本"), Click(Step::Close, "info")}, {}, true},
        {"1112 clears the caches", {Answer(1112, "", "info clear")}, {}},
    };
    // Each case gets a new scene, so records, throttle and dialog start fresh; only the server is
    // shared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        FlowScene scene(&server);
        // The expected dialog parts are Chinese, so the language is fixed before the flow can show
        // one.
        VornSpace::VornSDK::SetLanguage(std::optional<std::string>("zh-CN"));
        // The quit count runs on across cases, so each case compares against its own starting
        // value.
        const int quits = Platform::Application::quitCount();
        auto flow = scene.Start();
        EXPECT_EQ(*scene.calls, "info");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            GameLoading& screen = scene.Screen();
            switch (s.kind) {
                case Step::Answer: VornLauncher::Ins->OnGetMessage(s.code, s.data); break;
                case Step::Ok: screen.btnOk->onClick.Invoke(); break;
                case Step::Cancel: screen.btnCancel->onClick.Invoke(); break;
                case Step::Close: screen.tipClose->onClick.Invoke(); break;
                case Step::Wait:
                    // Time advances in frames of 0.1 s. Ten additions of 0.1 give slightly less
                    // than 1.0, so without the 1e-9 a wait of 1.0 would run an eleventh frame.
                    // That matters for the throttle case: the retry must still be held back after
                    // 1.0 s and be sent by 1.6 s, and the further 3 s must not send it again.
                    for (double t = 0; t < std::stod(s.data) - 1e-9; t += 0.1) Platform::Player::Step(0.1);
                    break;
            }
            EXPECT_EQ(*scene.calls, s.calls);
            const std::string shown = scene.Dialog();
            // An empty string is found in every text, so "no dialog" needs its own comparison; the
            // search alone would accept a dialog that should not be there.
            if (s.dialog.empty()) {
                EXPECT_EQ(shown, "");
            }
            else EXPECT_NE(shown.find(s.dialog), std::string::npos) << shown;
        }
        // The whole list is compared: an empty one means the flow must not complete, and a second
        // completion would fail as well.
        EXPECT_EQ(scene.handed, c.handed);
        EXPECT_EQ(Platform::Application::quitCount() - quits, c.quit ? 1 : 0);
    }
}

TEST(UpdateResClass, CompletionUnregistersTheCodesAndStepsFollowTheFlow) {
    DevServer::Server server;
    FlowScene scene(&server);
    // Capturing starts before the flow does, because the first line looked for below is written
    // when the check asks for the update information.
    Platform::LogCapture cap;
    auto flow = scene.Start();
    // Starting the check sets the size to 0, whereas an object that was only constructed still
    // holds INT64_MIN.
    EXPECT_EQ(flow->mDownTotalSize, 0);
    EXPECT_EQ(UpdateResClass().mDownTotalSize, INT64_MIN);
    // A recognisable value placed in the answer, so the last loop can tell whether any log line
    // repeats it.
    const std::string secret = "tok-0123456789";
    VornLauncher::Ins->OnGetMessage(1001, Platform::Json{{"path", "/hot/"}, {"totalSize", 10}, {"hotVer", "h7"},
                                                         {"vorn_token", secret}}.dump());
    EXPECT_EQ(VornLauncher::Ins->resVersion(), "h7");
    // Three equal reports add a single -1958 to the steps: only the first report of a flow counts
    // as a step.
    for (int i = 0; i < 3; ++i) VornLauncher::Ins->OnGetMessage(1102, R"({"downloadSize":5,"totalSize":10,"speed":1})");
    // This answer carries no path, yet "/hot/" is handed on below, because the folder is kept from
    // the 1001 answer.
    VornLauncher::Ins->OnGetMessage(1101, "{}");
    EXPECT_EQ(scene.Steps(), (std::vector<std::string>{"-1955", "-1956", "-1957", "-1958", "-1959"}));
    // The same five moments are also tracked as app_step events under numbers of their own. Other
    // events are skipped, and an event without a step would show up as "".
    std::vector<std::string> shuShu;
    for (const auto& [event, properties] : scene.tools->tracks)
        if (event == "app_step") shuShu.push_back(properties.value("step", ""));
    EXPECT_EQ(shuShu, (std::vector<std::string>{"-1996", "-1997", "-1998", "-1999", "-2000"}));
    EXPECT_EQ(scene.handed, (std::vector<std::string>{"/hot/"}));
    // Completion must remove the handler of every code the flow listens to, or a late answer would
    // run a finished flow again.
    for (int32_t code : UpdateResClass::Codes()) EXPECT_EQ(VornLauncher::Ins->mResponses.count(code), 0u) << code;
    // The test still holds the flow, so these show that completion itself lets go of the screen
    // and the callback, rather than the destructor.
    EXPECT_FALSE(flow->mGameLoad);
    EXPECT_FALSE(flow->mOnCompleteCall);
    // A late answer of 10 bytes would normally start a download. With the handlers gone it is only
    // logged as unregistered, and the record below stays "info start".
    VornLauncher::Ins->OnGetMessage(1001, Info(10));
    auto lines = cap.Texts();
    // Each search is given the previous hit, so the lines are looked for in flow order: asked,
    // received, started, ended, and then the unregistered 1001.
    int asked = LineOf(lines, "获取热更新信息");
    int got = LineOf(lines, "获取热更新内容成功,", asked);
    int start = LineOf(lines, "开始热更新", got);
    int end = LineOf(lines, "热更流程结束", start);
    EXPECT_NE(LineOf(lines, "sdk【1001】未注册", end), -1);
    EXPECT_EQ(*scene.calls, "info start");
    for (const auto& line : lines) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// Progress answers as the module may send them: the slider and text follow the good ones, the
// others change nothing, and nothing throws.
TEST(UpdateResClass, ProgressAnswersMoveTheSliderOrAreIgnored) {
    DevServer::Server server;
    FlowScene scene(&server);
    VornSpace::VornSDK::SetLanguage(std::optional<std::string>("en"));
    auto flow = scene.Start();
    GameLoading& screen = scene.Screen();
    // The cases run in order on one flow, so an ignored answer is checked against what the
    // previous one left. 1048576 of 4194304 gives 25. The text "10" counts as the number 10 and
    // "x" as 0, so the slider goes to 0. 3145728 / 0 is infinite and ends at 100. 0 / 0 leaves the
    // slider where it was but still rewrites the text.
    struct Case {
        const char* answer;
        float slider;
        std::string text;  // "" keeps the previous text
    } cases[] = {
        {R"({"downloadSize":1048576,"totalSize":4194304,"speed":524288})", 25, "Downloading 1.0 MB/4.0 MB, 0.5 MB/s"},
        {"[1,2]", 25, ""},
        {R"({"downloadSize":5,"totalSize":10})", 25, ""},
        {R"({"downloadSize":"x","totalSize":"10","speed":null})", 0, "Downloading 0.0 MB/0.0 MB, 0.0 MB/s"},
        {R"({"downloadSize":3145728,"totalSize":0,"speed":0})", 100, "Downloading 3.0 MB/0.0 MB, 0.0 MB/s"},
        {R"({"downloadSize":0,"totalSize":0,"speed":0})", 100, "Downloading 0.0 MB/0.0 MB, 0.0 MB/s"},  // NaN refused
    };
    std::string text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_NO_THROW(VornLauncher::Ins->OnGetMessage(1102, c.answer));
        if (!c.text.empty()) text = c.text;
        EXPECT_EQ(screen.mSlider->value(), c.slider);
        EXPECT_EQ(Platform::Utf16ToUtf8(screen.LoadText->text), text);
    }
    // The flow keeps the raw ratio: the last case's 0 / 0 is still stored here although the slider
    // did not take it.
    EXPECT_TRUE(std::isnan(flow->mTempProgress));
    // No 1001 was delivered in this test, so the two steps between these are absent.
    EXPECT_EQ(scene.Steps(), (std::vector<std::string>{"-1955", "-1958"}));  // the first report only

    // Without the screen a report says so and shows nothing.
    Platform::LogCapture cap;
    // The handlers stay registered, so the report still reaches the flow. Half of the total would
    // have moved the slider to 50; it has to remain at 100.
    flow->mGameLoad = nullptr;
    VornLauncher::Ins->OnGetMessage(1102, R"({"downloadSize":1,"totalSize":2,"speed":0})");
    EXPECT_TRUE(cap.Contains("Loading界面获取失败"));
    EXPECT_EQ(screen.mSlider->value(), 100);
}

// The real update module against a served patch of exactly 7 MiB: the question comes, and its
// cancel quits before anything is downloaded.
TEST(UpdateResClass, ASevenMiBPatchAsksFirstAndItsCancelQuits) {
    const fs::path served = OrvaneTest::ScratchDir("update_res_served");
    const fs::path gameRes = served / "cdn/1.0.0/h1/GameRes";
    fs::create_directories(gameRes);
    // The file must exist before resize_file can grow it, so it is created empty and closed first.
    // 7340032 bytes is the smallest size that brings up the question.
    std::ofstream(gameRes / "big.bin").close();
    fs::resize_file(gameRes / "big.bin", 7340032);
    // Starts as a failure, so a run that never reports a status cannot pass the check below.
    int status = -1;
    // The tool runs over the folder only after big.bin has its full size, since the size shown in
    // the question depends on it.
    OrvaneTest::Run(OrvaneTest::Quote(std::string(ORVANE_BINARY_DIR) + "/bin/patchlist") + " " + OrvaneTest::Quote(gameRes.string()),
                    &status);
    ASSERT_EQ(status, 0);
    DevServer::Server server{DevServer::Options(served.string())};
    {
        // The inner block ends the scene and its launcher before the served folder is deleted.
        LauncherTest::ScreenScene scene(&server);
        auto launcher = scene.Build();
        ASSERT_TRUE(launcher);
        launcher->UsedAssetBundle = true;  // before the check starts, a frame after the extra data
        const int quits = Platform::Application::quitCount();
        GameLoading& screen = *GameLoading::Ins;
        // Real requests take an unknown number of frames, so the test steps until the dialog
        // shows. The checks after it need that dialog, hence the assertion.
        ASSERT_TRUE(VornTest::FramesUntil([&] { return screen.tipRoot->activeSelf(); }));
        EXPECT_NE(Platform::Utf16ToUtf8(screen.tipContent->text).find("7.0"), std::string::npos);
        // One request for the list shows that the question rests on the served patch, fetched
        // once.
        EXPECT_EQ(server.RequestsFor("/cdn/1.0.0/h1/GameRes/list.settings").size(), 1u);
        screen.btnCancel->onClick.Invoke();
        EXPECT_EQ(Platform::Application::quitCount() - quits, 1);
        // A download begun despite the cancel would need some frames to reach the server, so ten
        // more are run before its request log is checked.
        for (int i = 0; i < 10; ++i) Platform::Player::Step(0.02);
        EXPECT_TRUE(server.RequestsFor("/cdn/1.0.0/h1/GameRes/big.bin").empty());
    }
    fs::remove_all(served);
}

}  // namespace
