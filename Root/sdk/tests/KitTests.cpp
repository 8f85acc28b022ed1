/*
 * Exercises the SDK's text table, its timer, the network monitor, the input focus helpers and the
 * UI screens built on them. Tests that need a scene build a world and drive its frames and clock
 * by hand, so the times at which things happen can be worked out exactly. The timer is the shared
 * ground: an entry runs at the first tick strictly later than its due time, and the network
 * monitor and the spinner inherit that one-step lag. Screens are reached through static instances,
 * so a test that needs a screen made afresh takes a new world or destroys the instance first.
 * Errors are checked through captured log lines, since a failing screen or callback logs instead
 * of throwing.
 */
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

// INIT_FAIL has different texts for "default" and "zh-CN", so a test can tell a real match from
// the fallback. ONLY_DEF has nothing but its default, which forces the fallback for one key while
// the language itself is configured.
const char* kTable = R"({
  "INIT_FAIL": {"default": "初始化失败", "zh-CN": "初始化失败了", "en": "Init failed"},
  "CANCEL":    {"default": "取消", "en": "Cancel"},
  "ONLY_DEF":  {"default": "默认"}
})";

}  // namespace

// Walks one manager through the sources of a language in turn: a saved code, a refused one, a code
// the table lacks, the system language and finally no table at all. The steps build on each other,
// because settings, resource and manager carry over from one to the next.
TEST(SdkLocalization, LanguageChoiceAndFallback) {
    VornTest::SdkWorld world;
    VornTest::PlatformScope scope;
    // The system language matches the saved one here, and is printed in the log line checked
    // further down.
    Platform::Application::systemLanguage(Platform::SystemLanguage::English);
    scope.Resource("VornSDK/Localization/Localization", kTable);
    Platform::Settings::SetString("Vorn_Language_Code", "en");

    auto mgr = VornLocalizationManager::GetInstance();
    EXPECT_EQ(mgr->gameObject()->name, "(vornsdk_localization)");
    EXPECT_EQ(VornLocalizationManager::GetLanguage(), "en");
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "Init failed");
    EXPECT_EQ(VornLocalizationManager::GetLocalText("ONLY_DEF"), "默认");  // no "en" text: its default
    // An unknown key comes back as it is, so a caller may pass literal text where a key is
    // expected. The empty key follows the same rule.
    EXPECT_EQ(VornLocalizationManager::GetLocalText("NOT_A_KEY"), "NOT_A_KEY");
    EXPECT_EQ(VornLocalizationManager::GetLocalText(""), "");

    VornTest::LogCapture cap;
    mgr->SetLanguage("xx");  // not a language code: nothing saved
    EXPECT_EQ(Platform::Settings::GetString("Vorn_Language_Code"), "en");
    EXPECT_EQ(scope.SavedSettings(), "");
    EXPECT_TRUE(cap.Lines().empty());

    // The code check accepts capitals but the table lookup is case-sensitive, so "EN" is saved and
    // yet finds no texts, although "en" is configured.
    mgr->SetLanguage("EN");  // saved unchanged; the table has no "EN": default texts
    EXPECT_EQ(Platform::Settings::GetString("Vorn_Language_Code"), "EN");
    EXPECT_NE(scope.SavedSettings().find("\"EN\""), std::string::npos);  // written to storage at once
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "初始化失败");
    auto lines = cap.Lines();
    // ASSERT, because the lines are indexed next and a shorter list would be read past its end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "系统语言或设置的语言为Localization.son文件中未配置的语种，将使用default配置！请检查配置文件。");
    EXPECT_EQ(lines[1].text, "缓存语种：EN");
    EXPECT_EQ(lines[2].text, "系统语种：English");
    for (auto& l : lines) EXPECT_EQ(l.channel, EngineLog::Channel::Error);

    // Nothing saved: the system language decides; an unconfigured one names "default string".
    cap.Clear();
    // With the saved code gone, ChineseSimplified has to map to the table's "zh-CN" for the next
    // text to match.
    Platform::Settings::DeleteAll();
    Platform::Application::systemLanguage(Platform::SystemLanguage::ChineseSimplified);
    mgr->OnUpdateLanguage();
    EXPECT_EQ(VornLocalizationManager::GetLocalText("INIT_FAIL"), "初始化失败了");
    EXPECT_TRUE(cap.Lines().empty());
    // This table has no "zh-CN", so the system language is now unconfigured. The new text also
    // shows that OnUpdateLanguage reads the resource again.
    scope.Resource("VornSDK/Localization/Localization", R"({"CANCEL":{"default":"取消","ja":"キャンセル"}})");
    mgr->OnUpdateLanguage();
    EXPECT_TRUE(cap.Contains("缓存语种：default string"));
    EXPECT_TRUE(cap.Contains("系统语种：ChineseSimplified"));
    EXPECT_EQ(VornLocalizationManager::GetLocalText("CANCEL"), "取消");

    // A missing resource: one error, and every key shows itself.
    cap.Clear();
    scope.RemoveResources();
    // The update must drop the old texts too: had they been kept, CANCEL would still give its
    // former default instead of the key.
    mgr->OnUpdateLanguage();
    EXPECT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(VornLocalizationManager::GetLocalText("CANCEL"), "CANCEL");
}

// Checks the packed table itself against the list of text keys, so a key added in code without its
// texts fails here. It reads the source tree directly and needs no scene.
TEST(SdkLocalization, PackedResourceHasEveryTextKey) {
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/content/Resources/VornSDK/Localization/Localization.json");
    ASSERT_TRUE(in.good());
    Platform::Json table = Platform::Json::parse(in);
    for (const auto& key : VornTextCode::All()) {
        // ASSERT ends the test at the first missing key, before table[key] is read for it. The
        // checks below only EXPECT, so gaps in several languages are reported together.
        ASSERT_TRUE(table.contains(key)) << key;
        EXPECT_TRUE(table[key].contains("default")) << key;
        EXPECT_TRUE(table[key].contains("zh-CN")) << key;
        EXPECT_TRUE(table[key].contains("en")) << key;
    }
}

// The entry's constructor does the checking, so a bad entry never reaches the timer. FAIL() inside
// each try block is reached only when nothing was thrown.
TEST(SdkTimmer, EntryChecks) {
    VornTest::SdkWorld world;
    try {
        Entity(nullptr, false, 1, 0, 0, false);
        FAIL();
    } catch (const ArgumentNullException& e) {
        EXPECT_STREQ(e.what(), "定时器回调不能为null");
    }
    try {
        // A repeating entry with a count of 0 is refused and the count goes into the message. A
        // count of -1 is allowed and means endless, as the next test uses it.
        Entity([] {}, true, 0, 0, 1, false);
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_STREQ(e.what(), "循环次数不合法，当前传入的循环次数为：0");
    }
}

// Checks due times against game time in steps of 1 s. A single entry is due at now + delay; a
// repeating one first at now + delay + interval, and then at the interval after the time it really
// fired.
TEST(SdkTimmer, Schedules) {
    VornTest::KitWorld world;
    Platform::Time::fixedDeltaTime(1.0);
    auto timer = VornTimmer::GetInstance();
    timer->StartTimmer();
    EXPECT_EQ(timer->gameObject()->name, "vorn_timmer");
    std::vector<std::pair<std::string, double>> fired;
    // Each callback records its name with the game time at which it ran. The name is captured by
    // value because the parameter is gone once note returns.
    auto note = [&fired](std::string what) {
        return [&fired, what] { fired.emplace_back(what, Platform::Time::time()); };
    };
    for (int i = 0; i < 10; ++i) world.Frame(1.0);  // game time 10
    // Added at 10 with a delay of 28, so due at 38. The tick at 38 is not strictly later, so it
    // fires at 39.
    timer->AddTimmer(std::make_shared<Entity>(note("once28"), false, 1, 28, 0, false));
    auto removed = std::make_shared<Entity>(note("removed"), false, 1, 2, 0, false);
    timer->AddTimmer(removed);
    timer->AddTimmer(std::make_shared<Entity>(note("twice"), true, 2, 1, 3, false));
    // Endless, with delay 0 and interval 10: due at 20, fires at 21, is then due at 31 and fires
    // at 32. The next due time is 42, which the last frame reaches but does not pass.
    auto throwing = std::make_shared<Entity>([&fired] {
        fired.emplace_back("throw", Platform::Time::time());
        throw std::runtime_error("boom");
    }, true, -1, 0, 10, false);
    timer->AddTimmer(throwing);
    // A null entry is ignored: the final count of 1 leaves no room for it.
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
    // Ordering by time makes the comparison independent of the order within a tick, except for
    // equal times, which the stable sort leaves as they fired.
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(cap.Count("boom"), 2u);  // a throwing callback is logged and keeps its schedule
    EXPECT_EQ(timer->Count(), 1u);     // only the endless entry is left
}

// Changing the entries from inside a callback must not disturb the tick in progress. A removal
// takes effect at once, even for an entry that is already due, while an addition is held back
// until the following tick.
TEST(SdkTimmer, CallbacksAddAndRemoveDuringATick) {
    VornTest::KitWorld world;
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
    // The order of these two calls matters: "first" has to run before "later" in the tick in order
    // to remove it in time.
    timer->AddTimmer(first);
    timer->AddTimmer(later);
    world.Frame(1.0);
    EXPECT_EQ(fired, std::vector<std::string>{"first"});
    world.Frame(1.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "added"}));
    world.Frame(1.0);
    EXPECT_EQ(timer->Count(), 0u);
}

// The last constructor argument selects real time. Such an entry ignores the time scale, so a
// paused game still lets it fall due.
TEST(SdkTimmer, RealTimeEntry) {
    VornTest::KitWorld world;
    world.clock.Advance(100);
    auto timer = VornTimmer::GetInstance();
    int n = 0;
    timer->AddTimmer(std::make_shared<Entity>([&] { ++n; }, false, 1, 5, 0, true));
    Platform::Time::timeScale(0);  // game time stands still; real time goes on
    // Frame moves the real clock too: 0.5 + 4.4 + 0.02 gives 4.92 s, just short of the delay of 5.
    // The later 0.2 brings it to 5.12, and the entry runs.
    world.Frame(0.5);
    world.clock.Advance(4.4);
    world.Frame(0.02);
    // Ticking by hand, since the test moves the clock without running a frame after it.
    timer->Tick();
    EXPECT_EQ(n, 0);
    world.clock.Advance(0.2);
    timer->Tick();
    EXPECT_EQ(n, 1);
    // The time scale is a static setting, so it is put back rather than left at 0 for whatever
    // runs next.
    Platform::Time::timeScale(1);
}

// The monitor runs on the SDK timer with an interval of 3 s. Counted from its start, the checks
// come at 4, 8 and 12 s, because each is due 3 s after the last and needs a strictly later tick.
TEST(SdkNetMonitor, ReportsChangesEveryThreeSeconds) {
    VornTest::KitWorld world;
    Platform::Time::fixedDeltaTime(1.0);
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
    // Starting the monitor records the current type, so the network present at the start is not
    // reported; later checks compare against this value.
    EXPECT_EQ(VornUtils::lastNetType, 2);
    Application::internetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    for (int i = 0; i < 3; ++i) world.Frame(1.0);
    EXPECT_TRUE(listener->calls.empty());  // the first check is after 3 s
    world.Frame(1.0);
    ASSERT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(listener->calls[0].code, 5001);
    EXPECT_EQ(listener->calls[0].data, R"({"netType":1})");
    // These frames run to 10 s and take in the check at 8, which finds the type unchanged.
    for (int i = 0; i < 6; ++i) world.Frame(1.0);
    EXPECT_EQ(listener->calls.size(), 1u);  // no change, no report
    // A value outside the enumeration still counts as a change, but is reported as an empty object
    // without netType. The check at 12 s falls within the next three frames.
    Application::internetReachability(static_cast<NetworkReachability>(7));
    for (int i = 0; i < 3; ++i) world.Frame(1.0);
    ASSERT_EQ(listener->calls.size(), 2u);
    EXPECT_EQ(listener->calls[1].data, "{}");
}

#include "Root/sdk/Utils/VornInputFocus.h"

namespace {

// The widget shape the helpers expect of the UI layer.
struct FakeInput : Platform::Behaviour {
    // The text starts non-empty so that clearing it can be seen.
    bool focused = false;
    std::string text = "t";
    // Shared by the fields so that activating one takes the focus from the previous one, which
    // keeps at most one field focused. It outlives a test's scene, so the test resets it before
    // use.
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

// The fields are found through the whole tree, at both levels, and focus then moves along the
// resulting list.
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
    // With nothing focused yet, the switch starts at the first field; from then on it moves to the
    // next.
    SwitchFocus(fields);
    EXPECT_EQ(GetFocusInput(fields), fields[0]);
    SwitchFocus(fields);
    EXPECT_EQ(GetFocusInput(fields), fields[1]);
    SwitchFocus(fields);  // wraps
    EXPECT_EQ(GetFocusInput(fields), fields[0]);
    ClearInputFeilds(fields);
    EXPECT_EQ(fields[1]->text, "");

    // The table and the language are put in place before the manager is fetched, so the helper
    // finds an English text for the key.
    VornTest::PlatformScope scope;
    scope.Resource("VornSDK/Localization/Localization", R"({"CANCEL":{"default":"取消","en":"Cancel"}})");
    Platform::Settings::SetString("Vorn_Language_Code", "en");
    VornLocalizationManager::GetInstance();
    SetTextWithLocal(*fields[0], "CANCEL");
    EXPECT_EQ(fields[0]->text, "Cancel");
}

// Adds and removes entries from three threads while the main thread ticks, so the timer has to
// guard its entries against both. The clock and the ticks stay on the main thread.
TEST(ThreadedSdkTimmer, WorkersAddAndRemoveWhileTicking) {
    VornTest::KitWorld world;
    auto timer = VornTimmer::GetInstance();
    timer->StartTimmer();
    std::atomic<int> fired{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // Real time with no delay: the entry is due when added, and the next tick after
                // the clock has moved runs it.
                auto e = std::make_shared<Entity>([&fired] { ++fired; }, false, 1, 0, 0, true);
                timer->AddTimmer(e);
                // Odd indexes are taken out again, which leaves 50 of each worker's 100, so 150
                // entries of 300 are certain to run.
                if (i % 2) timer->RemoveTimmer(e);
            }
            // Raised last, so that the ticking loop goes on for as long as some worker may still
            // add entries.
            ++finished;
        });
    while (finished < 3) {  // the main thread ticks meanwhile
        world.clock.Advance(0.01);
        timer->Tick();
    }
    for (auto& w : workers) w.join();
    // Entries added after the last tick of the loop above are still waiting, and these ticks drain
    // them. The callbacks refer to the local counter, so none may be left when the test ends.
    for (int i = 0; i < 3; ++i) {
        world.clock.Advance(0.01);
        timer->Tick();
    }
    // Each kept entry fired once; a removed one at most once (a tick may fall between add and remove).
    EXPECT_GE(fired.load(), 150);
    EXPECT_LE(fired.load(), 300);
    EXPECT_EQ(timer->Count(), 0u);
}

#include "Platform/Scene/Scene.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Pointer.h"
#include "Root/sdk/Kit/VornConfirmDialog.h"
#include "Root/sdk/Kit/VornDialog.h"
#include "Root/sdk/Kit/VornLoading.h"
#include "Root/sdk/Kit/VornTips.h"
#include "Root/sdk/Kit/VornUI.h"

namespace {

// The canvas's text element is what the SDK's text helpers take.
static_assert(VornTextElement<Platform::Text>);

// A screen class that declares neither resource path nor kind.
class Plain : public VornSingleUI<Plain> {};

// English texts from the packed table.
void English() {
    Platform::Settings::SetString("Vorn_Language_Code", "en");
    VornLocalizationManager::GetInstance();
}

std::string TextAt(const Platform::Ref<Platform::SceneObject>& root, const std::string& path) {
    auto o = root->FindChild(path);
    return o ? o->GetComponent<Platform::Text>()->GetText() : "<none>";
}

// Looks at the object's own flag, not its parents', so a button's state can be told apart from
// that of the dialog around it. A missing child counts as not shown.
bool ActiveAt(const Platform::Ref<Platform::SceneObject>& root, const std::string& path) {
    auto o = root->FindChild(path);
    return o && o->activeSelf();
}

}  // namespace

// Runs once for each orientation, in a world of its own, because the canvas takes its reference
// size from it: 1280 by 720 for landscape, 720 by 1280 for portrait.
TEST(SdkKit, RootCanvasIsMadeOnceAndHoldsTheScreens) {
    for (bool landscape : {true, false}) {
        VornTest::KitWorld world(landscape);
        auto& ui = VornUI::GetInstance();
        EXPECT_EQ(&VornUI::GetInstance(), &ui);
        EXPECT_EQ(VornUI::instance, &ui);
        auto canvas = ui.GetRootCanvas();
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->name, "VornUICanvas");
        EXPECT_EQ(Platform::SceneObject::FindAllByName("VornUICanvas").size(), 1u);
        EXPECT_EQ(canvas->scene(), &Platform::SceneManager::DontDestroyOnLoadScene());
        EXPECT_EQ(canvas->transform()->localPosition, Platform::Vec3{});
        EXPECT_EQ(canvas->transform()->localScale, Platform::Vec3::one);
        auto c = canvas->GetComponent<Platform::Canvas>();
        EXPECT_EQ(c->renderMode, Platform::RenderMode::ScreenSpaceOverlay);
        EXPECT_EQ(c->sortingOrder, 20);
        auto scaler = canvas->GetComponent<Platform::CanvasScaler>();
        EXPECT_EQ(scaler->uiScaleMode, Platform::ScaleMode::ScaleWithScreenSize);
        EXPECT_EQ(scaler->screenMatchMode, Platform::ScreenMatchMode::Expand);
        EXPECT_EQ(scaler->referenceResolution, (landscape ? Platform::Vec2{1280, 720} : Platform::Vec2{720, 1280}));
        EXPECT_TRUE(canvas->GetComponent<Platform::GraphicRaycaster>()->ignoreReversedGraphics);

        // A service object: an empty object under the canvas, and the timer still ticks there.
        Platform::Time::fixedDeltaTime(0.5);
        auto timer = VornTimmer::GetInstance();
        EXPECT_EQ(timer, VornTimmer::Instance());
        EXPECT_EQ(timer->gameObject()->parent(), canvas);
        EXPECT_EQ(timer->gameObject()->name, "vorn_timmer");
        EXPECT_EQ(timer->gameObject()->components().size(), 2u);  // its Transform and the timer
        int fired = 0;
        // Due 1 s from now, so with steps of 0.5 s it fires in the third frame; the fourth shows
        // that it does not fire again.
        timer->AddTimmer(std::make_shared<Entity>([&] { ++fired; }, false, 1, 1, 0, false));
        for (int i = 0; i < 4; ++i) world.Frame(0.5);
        EXPECT_EQ(fired, 1);

        // A prefab screen: instantiated in canvas space at position 0 and scale 1.
        int unloads = Platform::Resources::unloadUnusedAssetsCount();
        VornLoading::show();
        auto spinner = VornLoading::m_instance;
        ASSERT_TRUE(spinner);
        EXPECT_EQ(spinner->gameObject()->name, "VornLoadingView(Clone)");
        EXPECT_EQ(spinner->gameObject()->parent(), canvas);
        EXPECT_EQ(spinner->transform()->localPosition, Platform::Vec3{});
        EXPECT_EQ(spinner->transform()->localScale, Platform::Vec3::one);
        // The count is compared with the value taken before the show, because it keeps growing
        // over the two passes.
        EXPECT_EQ(Platform::Resources::unloadUnusedAssetsCount(), unloads + 1);
        EXPECT_EQ(VornUI::GetInstance().GetRootCanvas(), canvas);  // still the one canvas
    }
}

// Covers the life of a static instance: reuse, destruction, a rival object and a screen that
// cannot be made. Failing calls return an empty reference and log, so callers do not need to catch
// anything.
TEST(SdkKit, InstanceIsOneObjectUntilDestroyedAndMissingScreensFailQuietly) {
    VornTest::KitWorld world;
    auto first = VornTips::Instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(VornTips::Instance(), first);
    // Taken before the destruction, since the reference is empty afterwards and its id could no
    // longer be read. A different id later proves that a new object was made.
    int id = first->GetInstanceID();
    first->DestroySelf();
    EXPECT_FALSE(first);
    EXPECT_FALSE(VornTips::m_instance);
    EXPECT_NE(VornTips::Instance()->GetInstanceID(), id);

    // The creation hook keeps the first instance; a second object is destroyed at once.
    VornLoading::show();
    auto spinner = VornLoading::m_instance;
    auto other = Platform::SceneObject::Create("other");
    // Adding the component runs the creation hook, and the whole object goes, not just the
    // component.
    other->AddComponent<VornLoading>();
    EXPECT_FALSE(other);
    EXPECT_EQ(VornLoading::m_instance, spinner);

    VornTest::LogCapture cap;
    EXPECT_FALSE(Plain::Instance());
    auto lines = cap.Lines();
    // Two lines are indexed below, but more may follow, so only the minimum is fixed.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("Plain this Class is not config res path"), std::string::npos);
    EXPECT_NE(lines[1].text.find("Plain this Class is not config res type"), std::string::npos);
    for (auto& l : lines) EXPECT_EQ(l.channel, EngineLog::Channel::Error);

    // A screen whose packed resource is gone: one error line with its path, no instance, and the
    // operations on it do nothing.
    std::filesystem::remove_all(world.scope.dir / "Resources/VornSDK/Prefabs");
    // Removing the files is not enough, as prefabs loaded earlier in the test could still be
    // served from memory. The live instances must go as well, or Instance() would return them
    // without loading anything.
    Platform::Resources::UnloadAll();
    VornTips::m_instance->DestroySelf();
    VornLoading::m_instance->DestroySelf();
    cap.Clear();
    EXPECT_FALSE(VornDialog::Instance());
    EXPECT_TRUE(cap.Contains("VornUI: 未找到界面资源 VornSDK/Prefabs/VornDialogView"));
    VornTips::ShowTips("CANCEL");
    VornLoading::show();
    VornLoading::hide();
    EXPECT_FALSE(VornConfirmDialog::Instance());
    world.Frame();
    EXPECT_TRUE(cap.Contains("VornSDK/Prefabs/VornTipsView"));
    EXPECT_TRUE(cap.Contains("VornSDK/Prefabs/VornLoadingView"));
}

// Replaces the packed dialog by one without title, left and right button. Each missing child is
// named in one error line when the dialog is made, and later calls skip it without logging.
TEST(SdkKit, ScreenLackingAChildReportsItAndSkipsIt) {
    VornTest::KitWorld world;
    English();
    world.scope.Resource("VornSDK/Prefabs/VornDialogView", R"({"name": "VornDialogView", "children": [
        {"name": "DialogPanel", "components": ["RectTransform", "Image"], "children": [
            {"name": "Message", "components": ["RectTransform", "Text"]},
            {"name": "MiddleBtn", "components": ["RectTransform", "Image", "Button"],
             "children": [{"name": "Label", "components": ["RectTransform", "Text"]}]}]}]})");
    VornTest::LogCapture cap;
    auto dialog = VornDialog::Instance();
    ASSERT_TRUE(dialog);
    for (const char* missing : {"DialogPanel/Title", "DialogPanel/LeftBtn", "DialogPanel/RightBtn"})
        EXPECT_TRUE(cap.Contains(std::string("VornDialog: 界面缺少子物体 ") + missing)) << missing;
    EXPECT_EQ(cap.Lines().size(), 3u);
    // Both forms and a setter touch the missing children here; what remains of the layout must
    // still get its texts.
    dialog->SetAll("EXIT_GAME", "EXIT_GAME_MSG", "CONFIRM");
    dialog->SetAll("EXIT_GAME", "EXIT_GAME_MSG", "CANCEL", "CONFIRM");
    dialog->SetTitle("t");
    auto root = dialog->gameObject();
    EXPECT_EQ(TextAt(root, "DialogPanel/Message"), "Do you want to quit the game?");
    // The two-button form leaves the middle label alone, so "Confirm" from the first call stays.
    // The label child has another name here than in the packed layout, so it is not found by name.
    EXPECT_EQ(TextAt(root, "DialogPanel/MiddleBtn/Label"), "Confirm");
}

// Each row sets up a dialog in one way and states what is then shown, the labels, the button to
// click and the one callback that must run. The second part checks the optional sprites.
TEST(SdkKit, DialogFormsClicksAndRestyling) {
    using V = std::vector<std::string>;
    struct Row {
        const char* what;
        std::function<void(VornDialog&)> set;
        bool left, right, middle;  // shown after the setters
        V texts;                   // title, message, left, right, middle labels
        const char* click;
        const char* calledBack;
    };
    const Row rows[] = {
        {"one button: left and right hidden, the middle shown, texts localised",
         [](VornDialog& d) { d.SetAll("EXIT_GAME", "EXIT_GAME_MSG", "CONFIRM"); }, false, false, true,
         {"Quit game", "Do you want to quit the game?", "", "", "Confirm"}, "DialogPanel/MiddleBtn", "middle"},
        {"two buttons: the layout's visibility",
         [](VornDialog& d) { d.SetAll("EXIT_TITTLE", "EXIT_MSG", "STAY", "EXIT"); }, true, true, false,
         {"Exit", "Do you want to quit the game?", "Stay", "Exit", ""}, "DialogPanel/RightBtn", "right"},
        {"two buttons after one: left and right not shown again",
         [](VornDialog& d) {
             d.SetAll("EXIT_GAME", "EXIT_GAME_MSG", "CONFIRM");
             // The two-button form writes the left and right labels but changes no visibility. The
             // buttons hidden by the first call stay hidden, and the middle one remains the only
             // one to click.
             d.SetAll("EXIT_TITTLE", "EXIT_MSG", "STAY", "EXIT");
         },
         false, false, true, {"Exit", "Do you want to quit the game?", "Stay", "Exit", "Confirm"},
         "DialogPanel/MiddleBtn", "middle"},
        {"setters: texts unchanged",
         [](VornDialog& d) {
             // A key passed to a single setter is shown as it stands, "EXIT_GAME", whereas SetAll
             // turns the same key into "Quit game".
             d.SetTitle("EXIT_GAME");
             d.SetMessage("m");
             d.SetLeftBtnText("CANCEL");
             d.SetRightBtnText("r");
             d.SetMiddleBtnText("mid");
         },
         true, true, false, {"EXIT_GAME", "m", "CANCEL", "r", "mid"}, "DialogPanel/LeftBtn", "left"},
    };
    for (const Row& row : rows) {
        // A new world per row keeps the visibility set by one row from reaching the next.
        VornTest::KitWorld world;
        English();
        auto dialog = VornDialog::Instance();
        ASSERT_TRUE(dialog) << row.what;
        auto root = dialog->gameObject();
        EXPECT_FALSE(root->activeSelf()) << row.what;  // hidden until Show
        EXPECT_EQ(dialog->GetComponent<VornDialog>(), dialog);
        row.set(*dialog);
        std::vector<std::string> calls;
        Platform::Ref<VornDialog> opened;
        // Builds a callback that records its name and at once asks for another dialog. This holds
        // the order in place: if the old instance were still set, Instance() would return the
        // dialog that is going away.
        auto note = [&](std::string which) {
            return [&, which] {
                // Hidden and destroyed before the callback, which may open a new dialog.
                EXPECT_FALSE(root);
                EXPECT_FALSE(VornDialog::m_instance);
                calls.push_back(which);
                opened = VornDialog::Instance();
            };
        };
        dialog->SetCallback(note("left"), note("right"), note("middle"));
        EXPECT_FALSE(Platform::ClickPath(root, row.click)) << row.what;  // hidden: refused
        dialog->Show();
        EXPECT_EQ(ActiveAt(root, "DialogPanel/LeftBtn"), row.left) << row.what;
        EXPECT_EQ(ActiveAt(root, "DialogPanel/RightBtn"), row.right) << row.what;
        EXPECT_EQ(ActiveAt(root, "DialogPanel/MiddleBtn"), row.middle) << row.what;
        V texts = {TextAt(root, "DialogPanel/Title"), TextAt(root, "DialogPanel/Message"),
                   TextAt(root, "DialogPanel/LeftBtn/Text"), TextAt(root, "DialogPanel/RightBtn/Text"),
                   TextAt(root, "DialogPanel/MiddleBtn/Text")};
        EXPECT_EQ(texts, row.texts) << row.what;
        Platform::ClickPath(root, row.click);  // before the first frame after Show: no handlers yet
        EXPECT_TRUE(calls.empty()) << row.what;
        EXPECT_TRUE(root) << row.what;
        // The click handlers are attached in the first frame after Show, so only now does a click
        // reach the callback.
        world.Frame();
        EXPECT_TRUE(Platform::ClickPath(root, row.click)) << row.what;
        EXPECT_EQ(calls, V{row.calledBack}) << row.what;
        ASSERT_TRUE(opened) << row.what;
        EXPECT_NE(opened->gameObject(), root) << row.what;
        EXPECT_EQ(VornDialog::Instance(), opened) << row.what;
    }

    // Restyling only where the packed sprite exists (no "Vorn_left" here).
    VornTest::KitWorld world;
    // The images go into the scene's resources before the dialog is made, since the first frame
    // looks them up there.
    std::filesystem::copy(std::string(ORVANE_TEST_DATA) + "/Images", world.scope.dir / "Resources/Images",
                          std::filesystem::copy_options::recursive);
    auto dialog = VornDialog::Instance();
    dialog->Show();
    auto imageOf = [&](const char* path) { return dialog->gameObject()->FindChild(path)->GetComponent<Platform::Image>(); };
    EXPECT_FALSE(imageOf("DialogPanel")->sprite);  // not before the first frame
    world.Frame();
    ASSERT_TRUE(imageOf("DialogPanel")->sprite);
    EXPECT_EQ(imageOf("DialogPanel")->sprite->key, "Images/CustomStyle/Vorn_bg");
    EXPECT_EQ(imageOf("DialogPanel")->sprite->width, 60);
    EXPECT_EQ(imageOf("DialogPanel/RightBtn")->sprite->key, "Images/CustomStyle/Vorn_right");
    // The middle button shares the right button's sprite.
    EXPECT_EQ(imageOf("DialogPanel/MiddleBtn")->sprite->key, "Images/CustomStyle/Vorn_right");
    EXPECT_FALSE(imageOf("DialogPanel/LeftBtn")->sprite);  // the layout's own image stays
}

// One pass for each button, as a click destroys the dialog. Unlike VornDialog, a click works
// without a frame in between.
TEST(SdkKit, ConfirmDialogCallsBackOnceAndGoes) {
    for (const char* button : {"bg/CancelBt", "bg/ConfirmBt"}) {
        VornTest::KitWorld world;
        English();
        auto confirm = VornConfirmDialog::Instance();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(VornConfirmDialog::instance, confirm);
        std::vector<std::string> calls;
        auto left = [&] { calls.push_back("left"); };
        auto right = [&] { calls.push_back("right"); };
        confirm->SetTips("CANCEL", left, right);
        // The second call replaces the text and the callbacks. If they piled up, a single click
        // would record two calls.
        confirm->SetTips("PAY_SUC", left, right);  // shown again before a click
        auto root = confirm->gameObject();
        EXPECT_EQ(TextAt(root, "bg/Tips"), "PAY_SUC");  // unchanged, not localised
        EXPECT_TRUE(Platform::ClickPath(root, button));
        EXPECT_EQ(calls, std::vector<std::string>{std::string(button) == "bg/CancelBt" ? "left" : "right"});
        EXPECT_FALSE(root);
        // The class keeps two static references, and both must be cleared, or a later use would
        // meet the destroyed dialog.
        EXPECT_FALSE(VornConfirmDialog::instance);
        EXPECT_FALSE(VornConfirmDialog::m_instance);
    }
}

TEST(SdkKit, ToastShowsTheLocalisedTextForThreeSecondsOfGameTime) {
    VornTest::KitWorld world;
    English();
    VornTips::ShowTips("", {});
    EXPECT_FALSE(VornTips::m_instance);  // nothing to show: no toast at all
    EXPECT_TRUE(Platform::SceneObject::FindAllByName("VornTipsView(Clone)").empty());

    // The extra parts are appended in order to the localised text: "Cancel", " (", "2" and ")"
    // make "Cancel (2)".
    VornTips::ShowTips("CANCEL", {" (", "2", ")"});
    auto toast = VornTips::m_instance;
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->showTime, 3.f);
    EXPECT_TRUE(toast->gameObject()->activeInHierarchy());
    EXPECT_EQ(TextAt(toast->gameObject(), "Tips/Text"), "Cancel (2)");
    // 29 frames of 0.1 s give 2.9 s, just below the 3 s of showTime.
    for (int i = 0; i < 29; ++i) world.Frame(0.1);
    EXPECT_TRUE(toast);
    Platform::Time::timeScale(0);  // game time stands still: so does the toast
    for (int i = 0; i < 10; ++i) world.Frame(0.1);
    EXPECT_TRUE(toast);
    Platform::Time::timeScale(1);
    // Two frames bring the total to about 3.1 s. One would end at 3.0, where rounding in the sums
    // of 0.1 could decide either way.
    world.Frame(0.1);
    world.Frame(0.1);
    EXPECT_FALSE(toast);
    EXPECT_FALSE(VornTips::m_instance);
    VornTips::ShowTips("NOT_A_KEY");
    ASSERT_TRUE(VornTips::m_instance);
    EXPECT_EQ(TextAt(VornTips::m_instance->gameObject(), "Tips/Text"), "NOT_A_KEY");
}

// The spinner turns with the frames but hides through an entry in the SDK timer, so both have to
// run. Showing, hiding and expiry must each leave at most one entry behind.
TEST(SdkKit, SpinnerTurnsAndHidesItselfAfterTwentyEightSeconds) {
    VornTest::KitWorld world;
    Platform::Time::fixedDeltaTime(0.5);
    VornLoading::show();
    auto spinner = VornLoading::m_instance;
    ASSERT_TRUE(spinner);
    auto timmer = VornTimmer::GetInstance();
    EXPECT_EQ(spinner->transform()->rotation(), Platform::Quat::identity);
    for (int i = 0; i < 10; ++i) world.Frame(0.02);
    // Ten frames of 0.02 s come to -40 degrees, that is -4 for a frame of this length.
    EXPECT_EQ(spinner->transform()->rotation(), Platform::Quat::AngleAxis(-40, Platform::Vec3::forward));

    // Shown again after 5 s: one entry, due 28 s after the second show.
    for (int i = 0; i < 10; ++i) world.Frame(0.5);
    // Kept for comparison: a second show must replace the entry, or the old one would hide the
    // spinner 28 s after the first show, about 5 s too early.
    auto firstEntry = spinner->timer;
    double again = Platform::Time::time();
    VornLoading::show();
    world.Frame(0.5);
    EXPECT_EQ(timmer->Count(), 1u);
    EXPECT_NE(spinner->timer, firstEntry);
    EXPECT_FLOAT_EQ(spinner->timer->nextTime, static_cast<float>(again + 28));
    while (Platform::Time::time() < again + 27.5) world.Frame(0.5);
    EXPECT_TRUE(spinner->gameObject()->activeSelf());
    // These frames run to about 29 s after the second show, past the due time of 28 with room for
    // the strictly later tick.
    for (int i = 0; i < 3; ++i) world.Frame(0.5);
    EXPECT_FALSE(spinner->gameObject()->activeSelf());  // the SDK timer hid it
    EXPECT_FALSE(spinner->timer);
    auto turned = spinner->transform()->rotation();
    world.Frame(0.02);
    EXPECT_EQ(spinner->transform()->rotation(), turned);  // hidden: it stands still

    // The same object is shown again after it expired; hiding it by hand must then also withdraw
    // the new entry, which the final count of 0 confirms.
    VornLoading::show();
    EXPECT_TRUE(spinner->gameObject()->activeSelf());
    VornLoading::hide();
    EXPECT_FALSE(spinner->gameObject()->activeSelf());
    EXPECT_FALSE(spinner->timer);
    world.Frame(0.5);
    EXPECT_EQ(timmer->Count(), 0u);
}
