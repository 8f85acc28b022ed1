// The base behaviour, the singleton bases and the console log sink.
#include <gtest/gtest.h>

#include "OrvaneClient/FrameWork/ComponentSingleton.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/FrameWork/DataSingleton.h"
#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Scene/Scene.h"

namespace FrameWorkTest {

using namespace AppTest;

// Counts every hook it receives.
class Probe : public ComponentSwitch {
public:
    // A hook that has not run has no key here, so comparing the whole map with an expected one
    // also fails on a hook that should not have run.
    std::map<std::string, int> hooks;
    std::string imported;
    int updatesBeforeInit = 0;
    void OnAwake() override { ++hooks["OnAwake"]; }
    void Initialization() override { ++hooks["Initialization"]; }
    void OnUpdate() override {
        ++hooks["OnUpdate"];
        // Counts updates that arrive while the application flag is still down; the start-chain
        // test expects this to stay at 0.
        if (!OVApplication::IsInited) ++updatesBeforeInit;
    }
    void OnRemoved() override { ++hooks["OnRemoved"]; }
    void ImportData(const std::string& data) override { imported = data; }
    void OnEditorAwake() override { ++hooks["OnEditorAwake"]; }
    void OnEditorStart() override { ++hooks["OnEditorStart"]; }
    void OnEditorUpdate() override { ++hooks["OnEditorUpdate"]; }
};
ORVANE_REFLECT(Probe) { b.template Base<ComponentSwitch>(); }

class Settings : public DataSingleton<Settings> {
public:
    // Shared by the whole process and raised by the constructor, so a test has to zero it before
    // it counts constructions.
    static inline int made = 0;
    int inits = 0, resets = 0;
    Settings() { ++made; }
    void Init() override { ++inits; }
    void DoResetData() override { ++resets; }
};

class Panel : public ComponentSingleton<Panel> {
public:
    int inits = 0, resets = 0;
    void Init() override { ++inits; }
    void DoResetData() override { ++resets; }
};

using BaseBehaviour = Fixture;
using Singletons = Fixture;
using LogSink = Fixture;
using H = std::map<std::string, int>;

// Goes by object name, not by component. An application the test puts on "Main" is therefore not
// counted under "OVApplication", which separates it from one the behaviour made for itself.
size_t Count(const std::string& name) { return SceneObject::FindAllByName(name).size(); }

// Adding a behaviour in play mode leads to an application object unless one exists or a UI manager
// is present. Each row starts from a reset player, so neither objects nor log lines carry over
// from the row before.
TEST_F(BaseBehaviour, CreationStartAndFrameHooksByMode) {
    struct Row {
        const char* what;
        std::function<void()> before;
        bool playing;
        H hooks;        // after creation and one frame
        size_t apps;    // objects "OVApplication" made
        std::string warning;
    };
    auto withApp = [] { SceneObject::Create("Main")->AddComponent<OVApplication>(); };
    auto withUiManager = [] {
        InstallUiFake(std::make_shared<UiFake>());
        SceneObject::Create("__KivUISystem")->AddComponent<FakeUiManager>();
    };
    std::vector<Row> rows = {
        {"an application object exists", withApp, true, {{"OnAwake", 1}, {"Initialization", 1}}, 0, ""},
        {"none: one is made", [] {}, true, {{"OnAwake", 1}, {"Initialization", 1}}, 1, "非正常流程,现在启动OVApplication"},
        {"a UI manager runs alone", withUiManager, true, {{"OnAwake", 1}, {"Initialization", 1}}, 0, "KivUIManager独立运行流程..."},
        {"edit mode: the editor hooks only", [] {}, false, {{"OnEditorAwake", 1}, {"OnEditorStart", 1}, {"OnEditorUpdate", 1}}, 0, ""},
    };
    // The order matters: the surroundings come first and then the mode, because adding the probe
    // already runs its awake hook. Play mode is restored before the checks so that the edit-mode
    // row does not leak into what follows.
    for (const auto& row : rows) {
        Platform::Player::Reset();
        ResetFrame();
        log.Clear();
        row.before();
        Platform::Application::isPlaying(row.playing);
        auto probe = SceneObject::Create("Probe")->AddComponent<Probe>();
        // One frame is enough for Initialization but not for OnUpdate, which is held back until
        // the application has started. In edit mode the same frame brings both OnEditorStart and
        // OnEditorUpdate.
        Frames(1);
        Platform::Application::isPlaying(true);
        EXPECT_EQ(probe->hooks, row.hooks) << row.what;
        EXPECT_EQ(Count("OVApplication"), row.apps) << row.what;
        if (!row.warning.empty()) { EXPECT_EQ(Lines(row.warning), 1u) << row.what; }
        // Sums both kinds of warning. A row that expects one kind would get 2 here if the other
        // were logged as well, and a quiet row must get 0.
        EXPECT_EQ(Lines("非正常流程") + Lines("独立运行流程"), row.warning.empty() ? 0u : 1u) << row.what;
    }

    // A second component finds the application object the first one made.
    Platform::Player::Reset();
    ResetFrame();
    SceneObject::Create("A")->AddComponent<Probe>();
    auto second = SceneObject::Create("B")->AddComponent<Probe>();
    EXPECT_EQ(Count("OVApplication"), 1u);
    // No frame has run since the component was added, so only OnAwake has been called;
    // Initialization comes with a frame.
    EXPECT_EQ(second->hooks, (H{{"OnAwake", 1}}));
}

TEST_F(BaseBehaviour, OnUpdateWaitsForTheApplicationThroughItsChainFrames) {
    InstallUiFake(std::make_shared<UiFake>());
    ServeAssetsFromResources();
    auto probe = SceneObject::Create("Probe")->AddComponent<Probe>();  // makes the application object
    int framesBefore = 0;
    // The limit of 10 frames keeps a start chain that does not finish from hanging the test; the
    // assertion after the loop then reports it.
    while (!OVApplication::IsInited && framesBefore < 10) {
        Frames(1);
        ++framesBefore;
    }
    ASSERT_TRUE(OVApplication::IsInited);
    EXPECT_GE(framesBefore, 3);  // the chain takes its frames
    EXPECT_EQ(probe->updatesBeforeInit, 0);
    // Taken as a baseline because the probe may already have been updated in the frame that raised
    // the flag. Four more frames must add exactly four.
    int updates = probe->hooks["OnUpdate"];
    Frames(4);
    EXPECT_EQ(probe->hooks["OnUpdate"], updates + 4);  // then every frame
}

// The target must equal namespace, dot and class name in exact case. The short name, a lower-case
// spelling and the namespace alone are each ignored by both calls.
TEST_F(BaseBehaviour, ParametersAndRemovalGoByTheFullTypeName) {
    SceneObject::Create("Main")->AddComponent<OVApplication>();
    auto probe = SceneObject::Create("Probe")->AddComponent<Probe>();
    for (const auto& [target, taken] : std::vector<std::pair<std::string, bool>>{
             {"FrameWorkTest.Probe", true}, {"Probe", false}, {"frameworktest.probe", false}, {"FrameWorkTest", false}}) {
        // Both traces are wiped on each pass; otherwise what the accepted first target left behind
        // would make the rejected ones look accepted.
        probe->imported.clear();
        probe->hooks.erase("OnRemoved");
        probe->SetOtherParma(target, "data");
        probe->RemoveCall(target);
        EXPECT_EQ(probe->imported, taken ? "data" : "") << target;
        EXPECT_EQ(probe->hooks.count("OnRemoved"), taken ? 1u : 0u) << target;
    }
    // Probe does not override ExportData, so this is the inherited default.
    EXPECT_EQ(probe->ExportData(), "");
    EXPECT_EQ(probe->sceneObject(), probe->gameObject());
}

TEST_F(BaseBehaviour, WaitForTheApplicationRunsOnceUnlessItsHostGoesFirst) {
    struct Row {
        const char* what;
        bool initedBefore;
        std::function<void(const Ref<SceneObject>&)> meanwhile;
        int calls;  // after the flag is set and three more frames
        int callsBeforeFlag;
    };
    std::vector<Row> rows = {
        {"already started: at once", true, [](const Ref<SceneObject>&) {}, 1, 1},
        {"the first frame that finds it", false, [](const Ref<SceneObject>&) {}, 1, 0},
        {"host destroyed first", false, [](const Ref<SceneObject>& o) { Platform::DestroyNow(o); }, 0, 0},
        {"host deactivated first", false, [](const Ref<SceneObject>& o) { o->SetActive(false); }, 0, 0},
    };
    for (const auto& row : rows) {
        Platform::Player::Reset();
        ResetFrame();
        auto host = SceneObject::Create("Host");
        // A plain Behaviour rather than a ComponentSwitch: the wait needs a host to run on, not a
        // particular kind of component.
        auto who = host->AddComponent<Platform::Behaviour>();
        // The flag is static and the previous row left it true, so each row sets it. No
        // application object is involved, and the wait sees only this flag.
        OVApplication::IsInited = row.initedBefore;
        int calls = 0;
        ComponentSwitch::waitOVApplicationWhenDo(*who, [&] { ++calls; });
        Frames(2);
        // With the flag down, two frames must give no call; with it already up, the call has been
        // made by now and must not be repeated by the frames.
        EXPECT_EQ(calls, row.callsBeforeFlag) << row.what;
        row.meanwhile(host);
        OVApplication::IsInited = true;
        Frames(3);
        // A destroyed host tests false and is skipped. A deactivated one is switched on again and
        // given a frame, which shows that its wait was dropped and not merely paused.
        if (host) host->SetActive(true);
        Frames(1);
        EXPECT_EQ(calls, row.calls) << row.what;
    }
}

TEST_F(Singletons, DataSingletonIsMadeOnceAndResetOverItsList) {
    // The instance and the list are static, so both are emptied to make the next Instance() call
    // construct a fresh object.
    Settings::INSTANCE.reset();
    Settings::LIST.clear();
    Settings::made = 0;
    auto a = Settings::Instance();
    auto b = Settings::Instance();
    EXPECT_EQ(a, b);
    EXPECT_EQ(Settings::made, 1);
    EXPECT_EQ(a->inits, 1);
    EXPECT_EQ(Settings::LIST.size(), 1u);
    // Reaches the object through the one LIST entry made at creation, which is why the list must
    // hold it exactly once.
    Settings::ResetData();
    EXPECT_EQ(a->resets, 1);
}

TEST_F(Singletons, ComponentSingletonAdoptsMakesKeepsAndForgets) {
    Panel::INSTANCE = {};
    Panel::LIST.clear();
    EXPECT_FALSE(Panel::Instance());  // never creates

    // On an object that already carries one: adopted without Init, not listed.
    auto carrier = SceneObject::Create("Carrier");
    auto existing = carrier->AddComponent<Panel>();
    Panel::InitSingleton(carrier);
    EXPECT_EQ(Panel::Instance(), existing);
    EXPECT_EQ(existing->inits, 0);
    EXPECT_TRUE(Panel::LIST.empty());

    // On an object without one: added, Init, listed.
    Panel::InitSingleton(SceneObject::Create("Bare"));
    auto added = Panel::Instance();
    EXPECT_NE(added, existing);
    EXPECT_EQ(added->inits, 1);
    EXPECT_EQ(Panel::LIST.size(), 1u);
    Panel::ResetData();
    EXPECT_EQ(added->resets, 1);

    // A destroyed singleton reads as none and leaves the list.
    Platform::DestroyNow(added->gameObject());
    EXPECT_FALSE(Panel::Instance());
    EXPECT_TRUE(Panel::LIST.empty());

    // Made on an object named after the type, kept across a scene change.
    Panel::InitSingleton(true);
    auto kept = Panel::Instance();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->gameObject()->name, "Panel");
    EXPECT_EQ(kept->inits, 1);
    Panel::InitSingleton(true);  // exists: nothing
    EXPECT_EQ(Count("Panel"), 1u);
    Platform::SceneManager::LoadScene("Next");
    Frames(1);
    EXPECT_TRUE(kept);
    // The carrier was not kept, so its loss proves that the scene really changed; without that,
    // the survival of the kept panel would show nothing.
    EXPECT_FALSE(carrier);
    // Static state outlives the test, so the reference and the list are emptied for whatever runs
    // next.
    Panel::INSTANCE = {};
    Panel::LIST.clear();
}

TEST_F(Singletons, SingletonManagerMakesAKeptObjectNamedAfterItsType) {
    auto holder = SingletonManager<ResourcesManagerobs>::CreateInstance();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->gameObject()->name, "ResourcesManagerobs");
    // Compares scene addresses: the holder must sit in the very scene that survives loads, not
    // just be named correctly.
    EXPECT_EQ(holder->gameObject()->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
}

TEST_F(LogSink, FilterDropsUnmatchedLinesButNeverErrors) {
    struct Row {
        std::string filter;
        std::string level;
        std::string line;
        bool written;
        // Checked only for rows whose line is written, as a dropped line leaves no message to look
        // at.
        Platform::LogType type;
    };
    using T = Platform::LogType;
    // The filter is a case-sensitive substring test: "net" is found in "a net line" but not in
    // "the NET line". An empty filter passes everything, and an error is written whether it
    // matches or not.
    std::vector<Row> rows = {
        {"", "Debug", "any line", true, T::Info},
        {"", "Warning", "any line", true, T::Warning},
        {"net", "Debug", "a net line", true, T::Info},
        {"net", "Debug", "a ui line", false, T::Info},
        {"net", "Info", "a ui line", false, T::Info},
        {"net", "Warning", "a ui line", false, T::Warning},
        {"net", "Error", "a ui line", true, T::Error},
        {"net", "Info", "the NET line", false, T::Info},  // exact case
    };
    for (const auto& row : rows) {
        log.Clear();
        EngineLoggerUtility sink(row.filter);
        if (row.level == "Debug") sink.Debug(row.line);
        if (row.level == "Info") sink.Info(row.line);
        if (row.level == "Warning") sink.Warning(row.line);
        if (row.level == "Error") sink.Error(row.line);
        auto messages = log.Messages();
        // An assertion rather than an expectation, because the first message is read right after
        // it.
        ASSERT_EQ(messages.size(), row.written ? 1u : 0u) << row.filter << " / " << row.line;
        if (row.written) {
            EXPECT_EQ(messages[0].type, row.type) << row.line;
            EXPECT_EQ(messages[0].text, row.line);
        }
    }
}

}  // namespace FrameWorkTest
