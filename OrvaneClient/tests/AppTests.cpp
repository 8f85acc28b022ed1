// The application object: creation, the start chain with a fake UI framework, the manager
// registry, switches and the UI image loaders.
#include <gtest/gtest.h>

#include <fstream>

#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Tween/Tween.h"
#include "tests/support/Programs.h"

namespace AppTest {

// Declared by hand because the widget headers must not meet the configuration tables here. The
// name, namespace and parameters have to match the definition, or the link fails.
bool KivButtonSoundIsSet();  // AppUiHookTests.cpp

namespace {

using OrvaneEngineCore::GlobalEvents;
using OrvaneEngineCore::Log;
using OrvaneEngineCore::MessageArgs;
using OrvaneEngineCore::TimerManager;

// Records the hooks the start chain calls on a delivered subclass; its asset root is the
// resources-mode back end over the built-in resources.
class GameApp : public OVApplication {
public:
    // The hook calls in the order they came; the finish listener reads the last one to learn which
    // hook ran before it.
    std::vector<std::string> events;
    void InitResRoot() override {
        // The text carries the state seen at the time of the call. The chain test expects the
        // plain "InitResRoot", so a table loaded before the asset root fails the comparison.
        events.push_back(OrvaneEngineCore::ConfigManager::Instance()->Contains<DisplayConfig>() ? "InitResRoot after the table"
                                                                                               : "InitResRoot");
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        // The facade goes on the application's own object, and the null callback means that nobody
        // waits for the back end here.
        AssetBundleManager::AssetManager::InitSingleton(gameObject(), 0, nullptr);
    }
    // The plain "Init" proves that the flag was still false during this hook; together with the
    // finish listener's "inited" it places the flag between Init and the finish event.
    void Init() override { events.push_back(IsInited ? "Init after IsInited" : "Init"); }
};
ORVANE_REFLECT(GameApp) { b.template Base<OVApplication>(); }

// Returns with the creation step already run, since activating the host triggers it. The start
// chain has not begun by then: a test can still add listeners or change switches before its first
// Frames call.
Ref<GameApp> MakeApp(const std::string& filter = "") {
    auto host = SceneObject::Create("Main");
    host->SetActive(false);  // so the filter is set before the creation step
    auto app = host->AddComponent<GameApp>();
    app->filterString = filter;
    host->SetActive(true);
    return app;
}

// Inside this unnamed namespace it hides the header's function of the same signature; a caller
// moved out into AppTest would find both and be ambiguous. Binary mode keeps the table's \r\n line
// ends as they are written.
void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A one-row table: types, captions and field names on the first three lines, then the row with id
// 789123. The text 960+640 is read as the int list {960, 640}, and scaleMode is a free mark by
// which a test recognises the table a row came from.
std::string DisplayTable(const std::string& scaleMode) {
    return "long\tint[]\tstring\r\n编号\t尺寸\t模式\r\nid\tDesginStageSize\tScaleMode\r\n789123\t960+640\t" + scaleMode + "\r\n";
}

using AppCreation = Fixture;
using AppChain = Fixture;
using AppServices = Fixture;

TEST_F(AppCreation, InstallsTheCoreServicesInOrder) {
    // Put in before the application exists, so that the check for forgotten tables further down
    // has something to lose.
    OrvaneEngineCore::ConfigManager::Instance()->Import<DisplayConfig>(DisplayTable("kept"));
    // Step 3 (the UI log) sees steps 1 and 2 done and step 5 not yet.
    std::vector<std::string> atUiLog;
    // The hook runs inside MakeApp, which makes it a probe into the middle of the creation step.
    // Each entry turns a missing service into a text, so a wrong order shows up as a readable
    // difference and not as a crash.
    UiFrameworkHooks::Get().InstallUiLogger = [&] {
        auto app = OVApplication::Instance();
        auto sink = std::dynamic_pointer_cast<EngineLoggerUtility>(Log::Logger());
        atUiLog = {app ? "instance" : "no instance", sink ? "sink " + sink->filterString : "no sink",
                   app && app->GlobalEvent ? "events" : "no events"};
    };
    auto app = MakeApp("flt");
    // With the filter "flt" the sink must already carry it at this point, which works because
    // MakeApp sets the filter while the host is inactive. The event object is still missing here
    // and present after MakeApp.
    EXPECT_EQ(atUiLog, (std::vector<std::string>{"instance", "sink flt", "no events"}));
    EXPECT_EQ(OVApplication::Instance(), Ref<OVApplication>(app));
    EXPECT_TRUE(OVApplication::Exist);
    EXPECT_TRUE(app->GlobalEvent);
    EXPECT_NE(Platform::Tween::Settings(), nullptr);
    EXPECT_FALSE(TimerManager::HasWorker());  // the object is the clock: no thread
    EXPECT_FALSE(OrvaneEngineCore::ConfigManager::Instance()->Contains<DisplayConfig>());  // tables forgotten
    ASSERT_TRUE(app->EngineAssembly());
    EXPECT_EQ(app->EngineAssembly()->name(), "Platform");
    EXPECT_TRUE(OVApplication::GetAssemblyByName("OrvaneClient"));
    EXPECT_FALSE(OVApplication::GetAssemblyByName("NoSuchModule"));

    // The settings survive a second application's life: made once.
    Platform::TweenSettings* settings = Platform::Tween::Settings();
    // The player alone is reset, not the frame's statics through ResetFrame, so the comparison
    // below spans two applications within one run.
    Platform::Player::Reset();
    MakeApp();
    EXPECT_EQ(Platform::Tween::Settings(), settings);
}

// The duplicates are added to active objects, so their creation step runs inside AddComponent and
// the report is in the log as soon as that call returns.
TEST_F(AppCreation, ASecondApplicationReportsAndRemovesItself) {
    auto first = MakeApp();
    auto sink = Log::Logger();
    auto second = SceneObject::Create("Second")->AddComponent<GameApp>();
    EXPECT_EQ(Lines("GameApp.Awake Error :: Main is existed"), 1u);
    EXPECT_EQ(Log::Logger(), sink);  // nothing installed again
    EXPECT_TRUE(second);             // gone at the end of the frame
    Frames(1);
    // A Ref turns false once its component is destroyed. While playing, that takes until the end
    // of the frame, hence the one step between the two checks.
    EXPECT_FALSE(second);
    EXPECT_EQ(OVApplication::Instance(), Ref<OVApplication>(first));

    // Outside play mode the removal is immediate, so AddComponent hands back a reference that is
    // already empty.
    Platform::Application::isPlaying(false);  // in the editor: at once
    auto third = SceneObject::Create("Third")->AddComponent<GameApp>();
    EXPECT_FALSE(third);
    // The log is not cleared in between: one line from the second application and one from the
    // third.
    EXPECT_EQ(Lines("Error :: Main is existed"), 2u);
    EXPECT_EQ(OVApplication::Instance(), Ref<OVApplication>(first));
}

// Each Frames(1) stops at a point where the chain has to wait, first for the table and then for
// the UI manager. The checks between the steps pin down which links have run so far and which have
// not.
TEST_F(AppChain, RunsItsLinksAcrossFramesWithTheUiFake) {
    auto fake = std::make_shared<UiFake>();
    InstallUiFake(fake);
    auto app = MakeApp();
    EXPECT_EQ(fake->loggersInstalled, 1);
    std::vector<std::string> finishes;
    // Added after MakeApp because the event object is made at creation, and before the first frame
    // so that the event cannot be missed. The recorded text joins the flag, the last hook and the
    // argument count, giving "inited, Init, 0 arguments".
    app->GlobalEvent->AddListener_Enum(GlobalEvents::ApplicationEvents::ApplicationInitFinish, [&](MessageArgs& args) {
        finishes.push_back(std::string(OVApplication::IsInited ? "inited" : "not inited") + ", " + app->events.back() +
                           ", " + std::to_string(args.size()) + " arguments");
    });

    Frames(1);  // links 1 to 4: the pool holder, the asset-root hook, the load requested
    auto holder = app->GetManager<ResourcesManagerobs>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->gameObject()->name, "ResourcesManagerobs");
    // The pool holder is a child of the application's object, not a component on it.
    EXPECT_EQ(holder->gameObject()->parent(), app->gameObject());
    EXPECT_EQ(app->events, std::vector<std::string>{"InitResRoot"});
    EXPECT_EQ(Lines("ResourcesManager启动完成"), 1u);
    EXPECT_EQ(Lines("配置表启动完成"), 0u);

    Frames(1);  // link 5: the table arrives; the UI manager is made from row 789123
    EXPECT_EQ(Lines("配置表启动完成"), 1u);
    EXPECT_EQ(Lines("SceneManager启动完成"), 1u);
    ASSERT_EQ(fake->managersMade, 1);
    ASSERT_TRUE(fake->row);
    EXPECT_EQ(fake->row->id, 789123);
    // These are the values of the table under the content folder, which the fixture sets as
    // resource root; DisplayTable would have given 960 and 640.
    EXPECT_EQ(fake->row->DesginStageSize, (std::vector<int32_t>{1280, 720}));
    EXPECT_EQ(fake->row->BGAlignType, "center");
    EXPECT_FALSE(OVApplication::IsInited);

    // FakeUiManager reports from an Update in a later frame than the one it was made in. The links
    // that need the manager can therefore run in this third step at the earliest.
    Frames(1);  // links 6 to 8, once the UI manager has started
    EXPECT_TRUE(OVApplication::IsInited);
    EXPECT_TRUE(app->GetManager<FakeUiManager>());
    EXPECT_TRUE(app->GetManager<FakeFloatingItemManager>());
    using OrvaneBridge::IResourceRef::ResRefWare;
    EXPECT_TRUE(ResRefWare::AddRefCount && ResRefWare::ReduceRefCount && ResRefWare::LoadKivImage &&
                ResRefWare::LoadKivImageMat && ResRefWare::LoadKivRawImage && ResRefWare::LoadKivRawImageMat);
    EXPECT_EQ(app->events, (std::vector<std::string>{"InitResRoot", "Init"}));
    EXPECT_EQ(Lines("OrvaneAPP启动完成"), 1u);
    // Further frames give a repeated finish event the chance to appear; the list must still hold a
    // single entry.
    Frames(3);
    EXPECT_EQ(finishes, std::vector<std::string>{"inited, Init, 0 arguments"});

    EXPECT_TRUE(KivButtonSoundIsSet());
}

TEST_F(AppChain, AnUnsetHookWarnsAndTheChainGoesOn) {
    // One case of missing hooks: unset removes them from a complete fake, warnings names the hooks
    // to be reported, and managers is the expected size of the registry at the end.
    struct Row {
        const char* what;
        std::function<void(UiFrameworkHooks&)> unset;
        std::vector<std::string> warnings;
        size_t managers;
    };
    // The registry sizes follow from the hooks left in place. Without the floating-item hook the
    // pool holder and the UI manager remain, which makes 2; with no hooks at all the pool holder
    // alone remains, which makes 1.
    std::vector<Row> rows = {
        {"floating-item manager", [](UiFrameworkHooks& h) { h.CreateFloatingItemManager = nullptr; },
         {"KivUIFloatingItemManager.CreateManager"}, 2},
        {"headless: no UI framework at all", [](UiFrameworkHooks& h) { h = {}; },
         {"UiLog.init", "KivUIManager.CreateKivUiManager", "KivUIFloatingItemManager.CreateManager"}, 1},
    };
    for (const auto& row : rows) {
        Platform::Player::Reset();
        ResetFrame();
        // Clearing per row keeps the counts below exact, and it leaves the check after the loop
        // looking at the headless row alone.
        log.Clear();
        InstallUiFake(std::make_shared<UiFake>());
        // Has to come before MakeApp, since the UI log hook is already called during creation.
        row.unset(UiFrameworkHooks::Get());
        auto app = MakeApp();
        Frames(3);
        EXPECT_TRUE(OVApplication::IsInited) << row.what;
        EXPECT_EQ(Lines("OrvaneAPP启动完成"), 1u) << row.what;
        // The total and the count of one per name together rule out both a repeated warning and
        // one for a hook that is set.
        EXPECT_EQ(Lines("UI framework hook"), row.warnings.size()) << row.what;
        for (const auto& w : row.warnings) EXPECT_EQ(Lines("hook " + w + " is not set"), 1u) << row.what << ": " << w;
        EXPECT_EQ(app->managersDic.size(), row.managers) << row.what;
    }
    // Headless, link 6 gets no UI manager: an error, nothing registered.
    EXPECT_EQ(Lines("AddManager: no manager object to register"), 1u);
}

TEST_F(AppChain, WithoutTheDisplayConfigurationItStopsBeforeTheUiManager) {
    // Replaces the root chosen by the fixture with a scratch folder that holds no table, so the
    // load requested in the first frame fails.
    Platform::Resources::SetRoot(OrvaneTest::ScratchDir("app_no_config"));
    auto fake = std::make_shared<UiFake>();
    InstallUiFake(fake);
    MakeApp();
    // The complete chain needs three frames, so five leave room for a late link to show itself.
    Frames(5);
    EXPECT_EQ(Lines("[Config/Common/DisplayConfig] load failed"), 1u);
    EXPECT_EQ(Lines("配置表启动完成"), 0u);
    EXPECT_EQ(fake->managersMade, 0);
    EXPECT_FALSE(OVApplication::IsInited);
}

// The text and the byte table have the same id and stage size and differ in ScaleMode alone, so
// that field tells which file was read.
TEST_F(AppChain, ReadsConfigByteAsBytesOnlyAfterSetUseBinaryConfig) {
    auto root = OrvaneTest::ScratchDir("app_binary_config");
    WriteText(root / "Config/Common/DisplayConfig.txt", DisplayTable("fromText"));
    {
        auto configs = OrvaneEngineCore::ConfigManager::Instance();
        // The byte file is exported from a table imported from text, so the test holds no
        // hand-written bytes that would have to follow changes of the format.
        configs->Import<DisplayConfig>(DisplayTable("fromBytes"));
        ASSERT_TRUE(configs->Get<DisplayConfig>(DisplayConfig::RowId));
        auto bytes = configs->getDataForExportByte(&Platform::Reflect::TypeOf<DisplayConfig>());
        std::filesystem::create_directories(root / "ConfigByte/Common");
        OrvaneTest::WriteFile(root / "ConfigByte/Common/DisplayConfig.bytes", bytes);
        // Forgets the "fromBytes" table, so that the loop has to read its row from a file and not
        // from memory.
        OrvaneEngineCore::ConfigManager::Reset();
    }
    // The text pass comes first, with the byte file already on disk, which shows that the file's
    // presence does not switch the format.
    for (bool binary : {false, true}) {
        Platform::Player::Reset();
        ResetFrame();
        Platform::Resources::SetRoot(root);
        auto fake = std::make_shared<UiFake>();
        InstallUiFake(fake);
        auto app = MakeApp();
        if (binary) app->SetUseBinaryConfig(true);  // before the start step
        EXPECT_EQ(OVApplication::GetConfigPath("Common/DisplayConfig"),
                  binary ? "ConfigByte/Common/DisplayConfig" : "Config/Common/DisplayConfig");
        Frames(3);
        ASSERT_TRUE(fake->row) << binary;
        EXPECT_EQ(fake->row->ScaleMode, binary ? "fromBytes" : "fromText");
        EXPECT_EQ(fake->row->DesginStageSize, (std::vector<int32_t>{960, 640}));
        EXPECT_TRUE(OVApplication::IsInited);
    }
}

// No frame is stepped here, so the chain has not registered its pool holder and the registry holds
// just what the test adds. That is why the final size is 1.
TEST_F(AppServices, ManagersByExactTypeAndOneObjectPerType) {
    struct BaseManager : Platform::Behaviour {};
    struct DerivedManager : BaseManager {};
    auto app = MakeApp();
    auto o = SceneObject::Create("Managers");
    auto derived = o->AddComponent<DerivedManager>();
    app->AddManager(derived);
    EXPECT_EQ(app->GetManager<DerivedManager>(), derived);
    // A lookup by the base type does not find the derived manager: the registry matches the type
    // of the object itself.
    EXPECT_FALSE(app->GetManager<BaseManager>());
    // A second object of a registered type is refused with an exception, while an empty reference
    // below is merely logged. Neither changes the registry.
    EXPECT_THROW(app->AddManager(o->AddComponent<DerivedManager>()), OrvaneEngineCore::ArgumentException);
    app->AddManager({});
    EXPECT_EQ(app->managersDic.size(), 1u);
    EXPECT_EQ(Lines("no manager object to register"), 1u);
}

// A frame is 0.1 seconds long, so a timer of 0.25 seconds is due in the third frame of the clock
// it follows.
TEST_F(AppServices, AScaledTimerHoldsAtTimeScaleZeroARealTimeOneRuns) {
    auto app = MakeApp();
    Frames(1);  // started: the frame step runs
    int scaled = 0, real = 0;
    // The last argument picks the clock: false follows the time scale, true follows real time.
    TimerManager::AddTimer(0.25f, OrvaneEngineCore::Action("scaled", [&] { ++scaled; }), true, false);
    TimerManager::AddTimer(0.25f, OrvaneEngineCore::Action("real", [&] { ++real; }), true, true);
    app->TimeScale(0);
    EXPECT_EQ(Platform::Time::timeScale(), 0);
    // Half a second of real time passes while scaled time stands still, so the real-time timer
    // alone comes due.
    Frames(5);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(real, 1);
    app->TimeScale(1);
    // Three frames at scale 1 add 0.3 seconds, enough for the 0.25 seconds that the scaled timer
    // has been waiting for since it was added.
    Frames(3);
    EXPECT_EQ(scaled, 1);
}

TEST_F(AppServices, TheServerConnectionIsMadeAtCreationAndPolledEveryFrame) {
    auto& net = ConnectManager::manager();
    auto app = MakeApp();
    auto factory = net.factory;
    ASSERT_TRUE(factory);
    Frames(1);  // started: the frame step runs from here on
    // Taken after the first step, so the check does not depend on how often the counter moved
    // during start. Three more frames must then add exactly three.
    const int polls = factory->pingtime;
    Frames(3);
    EXPECT_EQ(factory->pingtime, polls + 3);
    // Both services hold the time as a float, so the platform's double is narrowed before the
    // comparison.
    EXPECT_FLOAT_EQ(net.RealtimeSinceStartup, static_cast<float>(Platform::Time::realtimeSinceStartup()));
    EXPECT_FLOAT_EQ(OrvaneEngineCore::TimeKit::realtimeSinceStartup.load(), net.RealtimeSinceStartup);
}

TEST_F(AppServices, SetLogLevelReadsMemberNamesExactly) {
    auto app = MakeApp();
    using L = Log::LogLevel;
    struct Row {
        std::string name;
        std::optional<L> level;  // none: ArgumentException naming the text
    };
    for (const auto& row : std::vector<Row>{{"Info", L::Info}, {"Off", L::Off}, {"All", L::All}, {"Warning", L::Warning},
                                            {"info", std::nullopt}, {"Verbose", std::nullopt}, {"", std::nullopt}}) {
        // Error is not among the rows' expected levels, so an accepted name visibly changes the
        // level and a refused one visibly leaves it.
        Log::Level = L::Error;
        if (row.level) {
            app->SetLogLevel(row.name);
            EXPECT_EQ(Log::Level.load(), *row.level) << row.name;
            continue;
        }
        // Caught by hand because the message matters too: it must quote the refused text, for
        // "info" as 'info' and for the empty name as ''.
        try {
            app->SetLogLevel(row.name);
            ADD_FAILURE() << row.name << " was taken";
        } catch (const OrvaneEngineCore::ArgumentException& e) {
            EXPECT_NE(std::string(e.what()).find("'" + row.name + "'"), std::string::npos) << e.what();
        }
        EXPECT_EQ(Log::Level.load(), L::Error) << row.name;
    }
}

// Some switches write through to a service. The log filter does not: the sink took its copy at
// creation, when the filter was empty, so a later change reaches the application's field alone.
TEST_F(AppServices, SwitchesReachTheirServices) {
    auto app = MakeApp();
    app->SetUsedAssetBundle(true);
    EXPECT_TRUE(app->UsedAssetBundle);
    EXPECT_TRUE(OrvaneEngineCore::ConfigManager::Instance()->UsedAssetBundle);
    app->DebugMode(true);
    EXPECT_TRUE(ResourcesManagerobs::DebugMode);
    app->SetLogFilter("x");
    EXPECT_EQ(app->filterString, "x");
    EXPECT_EQ(std::dynamic_pointer_cast<EngineLoggerUtility>(Log::Logger())->filterString, "");  // made earlier
}

}  // namespace
}  // namespace AppTest
