#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <fstream>

#include "Root/sdk/Code/VornCodeTables.h"

#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/Time.h"
#include "Root/sdk/Kit/VornTimmer.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"

using namespace VornSpace;
using Entity = VornTimmer::TimmerEntity;

namespace {

const char* kTable = R"({
  "INIT_FAIL": {"default": "初始化失败", "zh-CN": "初始化失败了", "en": "Init failed"},
  "CANCEL":    {"default": "取消", "en": "Cancel"},
  "ONLY_DEF":  {"default": "默认"}
})";

}  // namespace

TEST(SdkLocalization, LanguageChoiceAndFallback) {
    VornTest::SdkWorld world;
    VornTest::PlatformScope scope;
    Platform::Application::systemLanguage(Platform::SystemLanguage::English);
    scope.Resource("VornSDK/Localization/Localization", kTable);
    Platform::Settings::SetString("Vorn_Language_Code", "en");

    auto mgr = VornLocalizationManager::GetInstance();
    EXPECT_EQ(mgr->gameObject()->name, "(vornsdk_localization)");
    EXPECT_EQ(VornLocalizationManager::GetLanguage(), "en");
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "Init failed");
    EXPECT_EQ(VornLocalizationManager::GetLocalText("ONLY_DEF"), "默认");  // no "en" text: its default
    EXPECT_EQ(VornLocalizationManager::GetLocalText("NOT_A_KEY"), "NOT_A_KEY");
    EXPECT_EQ(VornLocalizationManager::GetLocalText(""), "");

    VornTest::LogCapture cap;
    mgr->SetLanguage("xx");  // not a language code: nothing saved
    EXPECT_EQ(Platform::Settings::GetString("Vorn_Language_Code"), "en");
    EXPECT_EQ(scope.SavedSettings(), "");
    EXPECT_TRUE(cap.Lines().empty());

    mgr->SetLanguage("EN");  // saved unchanged; the table has no "EN": default texts
    EXPECT_EQ(Platform::Settings::GetString("Vorn_Language_Code"), "EN");
    EXPECT_NE(scope.SavedSettings().find("\"EN\""), std::string::npos);  // written to storage at once
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "初始化失败");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "系统语言或设置的语言为Localization.son文件中未配置的语种，将使用default配置！请检查配置文件。");
    EXPECT_EQ(lines[1].text, "缓存语种：EN");
    EXPECT_EQ(lines[2].text, "系统语种：English");
    for (auto& l : lines) EXPECT_EQ(l.channel, EngineLog::Channel::Error);

    // Nothing saved: the system language decides; an unconfigured one names "default string".
    cap.Clear();
    Platform::Settings::DeleteAll();
    Platform::Application::systemLanguage(Platform::SystemLanguage::ChineseSimplified);
    mgr->OnUpdateLanguage();
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "初始化失败了");
    EXPECT_TRUE(cap.Lines().empty());
    scope.Resource("VornSDK/Localization/Localization", R"({"CANCEL":{"default":"取消","ja":"キャンセル"}})");
    mgr->OnUpdateLanguage();
    EXPECT_TRUE(cap.Contains("缓存语种：default string"));
    EXPECT_TRUE(cap.Contains("系统语种：ChineseSimplified"));
    EXPECT_EQ(VornLocalizationManager::GetLocalText("CANCEL"), "取消");

    // A missing resource: one error, and every key shows itself.
    cap.Clear();
    scope.RemoveResources();
    mgr->OnUpdateLanguage();
    EXPECT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(VornLocalizationManager::GetLocalText("CANCEL"), "CANCEL");
}

TEST(SdkLocalization, PackedResourceHasEveryTextKey) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/content/Resources/VornSDK/Localization/Localization.json");
    ASSERT_TRUE(in.good());
    Platform::Json table = Platform::Json::parse(in);
    for (const auto& key : VornTextCode::All()) {
        ASSERT_TRUE(table.contains(key)) << key;
        EXPECT_TRUE(table[key].contains("default")) << key;
        EXPECT_TRUE(table[key].contains("zh-CN")) << key;
        EXPECT_TRUE(table[key].contains("en")) << key;
    }
}

TEST(SdkTimmer, EntryChecks) {
    VornTest::SdkWorld world;
    try {
        Entity(nullptr, false, 1, 0, 0, false);
        FAIL();
    } catch (const ArgumentNullException& e) {
        EXPECT_STREQ(e.what(), "定时器回调不能为null");
    }
    try {
        Entity([] {}, true, 0, 0, 1, false);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "循环次数不合法，当前传入的循环次数为：0");
    }
}

TEST(SdkTimmer, Schedules) {
    VornTest::SdkWorld world;
    Platform::Time::fixedDeltaTime(1.0);
    auto timer = VornTimmer::GetInstance();
    timer->StartTimmer();
    EXPECT_EQ(timer->gameObject()->name, "vorn_timmer");
    std::vector<std::pair<std::string, double>> fired;
    auto note = [&fired](std::string what) {
        return [&fired, what] { fired.emplace_back(what, Platform::Time::time()); };
    };
    for (int i = 0; i < 10; ++i) world.Frame(1.0);  // game time 10
    timer->AddTimmer(std::make_shared<Entity>(note("once28"), false, 1, 28, 0, false));
    auto removed = std::make_shared<Entity>(note("removed"), false, 1, 2, 0, false);
    timer->AddTimmer(removed);
    timer->AddTimmer(std::make_shared<Entity>(note("twice"), true, 2, 1, 3, false));
    auto throwing = std::make_shared<Entity>([&fired] {
        fired.emplace_back("throw", Platform::Time::time());
        throw std::runtime_error("boom");
    }, true, -1, 0, 10, false);
    timer->AddTimmer(throwing);
    timer->AddTimmer(nullptr);
    for (int i = 0; i < 2; ++i) world.Frame(1.0);
    timer->RemoveTimmer(removed);  // falls due at 13: removed before that tick, never fires
    VornTest::LogCapture cap;
    for (int i = 0; i < 30; ++i) world.Frame(1.0);  // to 42
    std::vector<std::pair<std::string, double>> expected = {
        {"twice", 15}, {"twice", 19}, {"throw", 21}, {"throw", 32}, {"once28", 39},
    };
    // Fixed steps see strictly later times: due 14 fires at 15, then 15 + 3 is due, fires at 19.
    auto sorted = fired;
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(cap.Count("boom"), 2u);  // a throwing callback is logged and keeps its schedule
    EXPECT_EQ(timer->Count(), 1u);     // only the endless entry is left
}

TEST(SdkTimmer, CallbacksAddAndRemoveDuringATick) {
    VornTest::SdkWorld world;
    Platform::Time::fixedDeltaTime(1.0);
    auto timer = VornTimmer::GetInstance();
    std::vector<std::string> fired;
    auto later = std::make_shared<Entity>([&] { fired.push_back("later"); }, false, 1, 0, 0, false);
    auto added = std::make_shared<Entity>([&] { fired.push_back("added"); }, false, 1, 0, 0, false);
    auto first = std::make_shared<Entity>([&] {
        fired.push_back("first");
        timer->RemoveTimmer(later);  // behind us in this tick: skipped
        timer->AddTimmer(added);     // waits for the next tick
    }, false, 1, 0, 0, false);
    timer->AddTimmer(first);
    timer->AddTimmer(later);
    world.Frame(1.0);
    EXPECT_EQ(fired, std::vector<std::string>{"first"});
    world.Frame(1.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "added"}));
    world.Frame(1.0);
    EXPECT_EQ(timer->Count(), 0u);
}

TEST(SdkTimmer, RealTimeEntry) {
    VornTest::SdkWorld world;
    world.clock.Advance(100);
    auto timer = VornTimmer::GetInstance();
    int n = 0;
    timer->AddTimmer(std::make_shared<Entity>([&] { ++n; }, false, 1, 5, 0, true));
    Platform::Time::timeScale(0);  // game time stands still; real time goes on
    world.Frame(0.5);
    world.clock.Advance(4.4);
    world.Frame(0.02);
    timer->Tick();
    EXPECT_EQ(n, 0);
    world.clock.Advance(0.2);
    timer->Tick();
    EXPECT_EQ(n, 1);
    Platform::Time::timeScale(1);
}

TEST(SdkNetMonitor, ReportsChangesEveryThreeSeconds) {
    VornTest::SdkWorld world;
    Platform::Time::fixedDeltaTime(1.0);
    VornTest::PlatformScope scope;
    using Platform::Application;
    using Platform::NetworkReachability;
    Application::internetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    auto tools = VornServices::CreateToolSDKHandler();  // delivers 5001
    VornSDKBridge::GetInstance();                        // made by the SDK's preparation
    auto listener = std::make_shared<VornTest::RecordingListener>();
    VornListenerHandler::Instance().SetListener(listener, false);
    VornTest::LogCapture cap;
    VornUtils::StartNetMonitor();
    EXPECT_TRUE(cap.Contains("Set NetworkReachability Monitor"));
    EXPECT_EQ(VornUtils::lastNetType, 2);
    Application::internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    for (int i = 0; i < 3; ++i) world.Frame(1.0);
    EXPECT_TRUE(listener->calls.empty());  // the first check is after 3 s
    world.Frame(1.0);
    ASSERT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(listener->calls[0].code, 5001);
    EXPECT_EQ(listener->calls[0].data, R"({"netType":1})");
    for (int i = 0; i < 6; ++i) world.Frame(1.0);
    EXPECT_EQ(listener->calls.size(), 1u);  // no change, no report
    Application::internetReachability(static_cast<NetworkReachability>(7));
    for (int i = 0; i < 3; ++i) world.Frame(1.0);
    ASSERT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(listener->calls[1].data, "{}");
}

#include "Root/sdk/Utils/VornInputFocus.h"

namespace {

// The widget shape the helpers expect of the UI layer.
struct FakeInput : Platform::Behaviour {
    bool focused = false;
    std::string text = "t";
    static inline FakeInput* focusedNow = nullptr;
    bool isFocused() const { return focused; }
    void ActivateInputField() {
        if (focusedNow) focusedNow->focused = false;
        focused = true;
        focusedNow = this;
    }
    void SetText(const std::string& s) { text = s; }
};

}  // namespace

TEST(SdkInputFocus, FindSwitchClearAndLocalText) {
    VornTest::SdkWorld world;
    FakeInput::focusedNow = nullptr;
    auto root = Platform::SceneObject::Create("form");
    auto a = Platform::SceneObject::Create("a", root);
    auto hidden = Platform::SceneObject::Create("hidden", root);
    auto b = Platform::SceneObject::Create("b", a);
    a->AddComponent<FakeInput>();
    hidden->AddComponent<FakeInput>();
    b->AddComponent<FakeInput>();
    hidden->SetActive(false);
    auto fields = FindAllInputField<FakeInput>(root);
    ASSERT_EQ(fields.size(), 2u);  // the inactive one is left out
    EXPECT_FALSE(GetFocusInput(fields));
    SwitchFocus(fields);
    EXPECT_EQ(GetFocusInput(fields), fields[0]);
    SwitchFocus(fields);
    EXPECT_EQ(GetFocusInput(fields), fields[1]);
    SwitchFocus(fields);  // wraps
    EXPECT_EQ(GetFocusInput(fields), fields[0]);
    ClearInputFeilds(fields);
    EXPECT_EQ(fields[1]->text, "");

    VornTest::PlatformScope scope;
    scope.Resource("VornSDK/Localization/Localization", R"({"CANCEL":{"default":"取消","en":"Cancel"}})");
    Platform::Settings::SetString("Vorn_Language_Code", "en");
    VornLocalizationManager::GetInstance();
    SetTextWithLocal(*fields[0], "CANCEL");
    EXPECT_EQ(fields[0]->text, "Cancel");
}

TEST(ThreadedSdkTimmer, WorkersAddAndRemoveWhileTicking) {
    VornTest::SdkWorld world;
    auto timer = VornTimmer::GetInstance();
    timer->StartTimmer();
    std::atomic<int> fired{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                auto e = std::make_shared<Entity>([&fired] { ++fired; }, false, 1, 0, 0, true);
                timer->AddTimmer(e);
                if (i % 2) timer->RemoveTimmer(e);
            }
            ++finished;
        });
    while (finished < 3) {  // the main thread ticks meanwhile
        world.clock.Advance(0.01);
        timer->Tick();
    }
    for (auto& w : workers) w.join();
    for (int i = 0; i < 3; ++i) {
        world.clock.Advance(0.01);
        timer->Tick();
    }
    // Each kept entry fired once; a removed one at most once (a tick may fall between add and remove).
    EXPECT_GE(fired.load(), 150);
    EXPECT_LE(fired.load(), 300);
    EXPECT_EQ(timer->Count(), 0u);
}
