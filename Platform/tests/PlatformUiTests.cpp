/*
 * Tests the UI layer from layout to input on small trees built in code or from JSON. Rectangles
 * follow anchors and the canvas scale, a Player step writes them into Transforms, and PointerInput
 * hit-tests against them to pass taps to buttons and triggers. The later tests cover what copying
 * keeps, and how the template and scene readers accept or refuse a file. The PlatformUi fixture
 * ties this together: Player, PointerInput, Application and Resources hold shared state, so it
 * resets them before each test and gives each test its own Resources folder on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/Widgets.h"
#include "tests/support/AssetFiles.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// References into its own tree, for templates and copies.
struct Wires : Behaviour {
    Ref<SceneObject> target;
    Ref<Text> label;
    // May hold empty entries: a null in the JSON list becomes an empty reference at the same
    // place.
    std::vector<Ref<SceneObject>> many;
    int plain = 0;  // not saved
};
// Lists the fields that the file reader knows. plain is listed without Saved, so a file that sets
// it gets "not a saved field" and not "has no field".
ORVANE_REFLECT(Wires) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(target), Reflect::Saved);
    b.Field(ORVANE_F(label), Reflect::Saved);
    b.Field(ORVANE_F(many), Reflect::Saved);
    b.Field(ORVANE_F(plain));
}
// Lets "Wires" be found by name in a file's components list; a name that is not registered is
// refused as an unknown component type.
ORVANE_REGISTER(Wires);

// Records in which part of the frame a click arrived.
struct FrameProbe : Behaviour {
    // Borrowed from the test, and null until it is set, so an unset probe records nothing.
    std::vector<std::string>* log = nullptr;
    void Update() override {
        if (log) log->push_back("Update");
    }
};

// Builds only the first 33 bytes of a PNG: the 8-byte signature, the length 13, the type IHDR, its
// 13 bytes of data and 4 bytes of CRC. The CRC is left at zero, so the size reader may not depend
// on it.
std::vector<uint8_t> PngHeader(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the high byte first: 300 becomes 0, 0, 1, 44.
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    for (int i = 0; i < 9; ++i) b.push_back(i == 0 ? 8 : i == 1 ? 6 : 0);  // depth, colour type, ..., CRC
    return b;
}

// Records every trigger event as "<object>:<event>", with the pointer position.
struct TriggerProbe : EventTrigger {
    std::vector<std::string>* log = nullptr;
    std::vector<Vec2>* positions = nullptr;
    void Note(const char* what) {
        if (log) log->push_back(gameObject()->name + ":" + what);
    }
    void NoteAt(const char* what, PointerEventData& e) {
        Note(what);
        if (positions) positions->push_back(e.position);
    }
    void OnPointerEnter(PointerEventData& e) override { NoteAt("enter", e); }
    void OnPointerExit(PointerEventData& e) override { NoteAt("exit", e); }
    void OnPointerDown(PointerEventData& e) override { NoteAt("down", e); }
    void OnPointerUp(PointerEventData& e) override { NoteAt("up", e); }
    void OnPointerClick(PointerEventData& e) override { NoteAt("click", e); }
    void OnSelect(BaseEventData&) override { Note("select"); }
    void OnUpdateSelected(BaseEventData&) override { Note("updateSelected"); }
};

// Fixture for all tests here. SetUp clears the shared state before it makes the folder; TearDown
// first drops the scene, then the Resources root, and deletes the folder last, once the root no
// longer points into it.
struct PlatformUi : ::testing::Test {
    TestClock clock;
    fs::path dir;
    void SetUp() override {
        Player::Reset();
        PointerInput::Clear();
        Application::Reset();
        static int n = 0;
        // The process id keeps test processes that run side by side apart, and the counter keeps
        // the tests within one process apart.
        dir = fs::temp_directory_path() / ("platform_ui_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        fs::create_directories(dir / "Resources");
        Resources::SetRoot(dir / "Resources");
    }
    void TearDown() override {
        Player::Reset();
        Resources::SetRoot({});
        Application::Reset();
        fs::remove_all(dir);
    }
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((dir / "Resources" / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before a test loads it; binary mode keeps the bytes as given.
        std::ofstream(dir / "Resources" / relative, std::ios::binary) << text;
    }
    void WriteBytes(const std::string& relative, const std::vector<uint8_t>& bytes) {
        Write(relative, std::string(bytes.begin(), bytes.end()));
    }

    // A root canvas with a raycaster, as the SDK builds one.
    Ref<SceneObject> MakeCanvas(const std::string& name, int order = 0) {
        auto c = SceneObject::Create(name);
        c->AddComponent<Canvas>()->sortingOrder = order;
        c->AddComponent<GraphicRaycaster>();
        return c;
    }
    // A child with a RectTransform: anchored at the centre unless stretched over the parent.
    static Ref<SceneObject> Panel(const std::string& name, const Ref<SceneObject>& parent, Vec2 size, bool stretch = false) {
        auto o = SceneObject::Create(name, parent);
        auto r = o->AddComponent<RectTransform>();
        // With stretch the size argument is ignored: anchors at 0 and 1 with a zero sizeDelta give
        // exactly the parent's rectangle.
        r->sizeDelta = stretch ? Vec2{} : size;
        if (stretch) r->anchorMin = {0, 0}, r->anchorMax = {1, 1};
        return o;
    }
};

}  // namespace

TEST_F(PlatformUi, RectsFollowAnchorsPivotsAndTheParentRect) {
    auto canvas = MakeCanvas("canvas");
    auto panel = Panel("panel", canvas, {400, 200});
    struct Row {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, position, sizeDelta;
        Rect rect;
        Vec2 local;
    };
    // The size is the parent's size times the anchor span plus sizeDelta, and the rectangle starts
    // at minus pivot times size. Stretched with insets: 400 * 1 - 20 = 380 wide, from -190. The
    // local position is the anchor point plus the offset: the parent's bottom left corner is
    // (-200, -100), so an offset of 5, 5 gives (-195, -95).
    const Row rows[] = {
        {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, 20}, {100, 50}, {-50, -25, 100, 50}, {10, 20}},
        {"stretched with insets", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -10}, {-190, -95, 380, 190}, {0, 0}},
        {"bottom left corner", {0, 0}, {0, 0}, {0, 0}, {5, 5}, {100, 50}, {0, 0, 100, 50}, {-195, -95}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {60, 40}, {-60, -40, 60, 40}, {200, 100}},
        {"stretched across, pivot left", {0, .5f}, {1, .5f}, {0, .5f}, {0, 0}, {0, 30}, {0, -15, 400, 30}, {-200, 0}},
    };
    for (const Row& row : rows) {
        auto child = SceneObject::Create("child", panel);
        auto r = child->AddComponent<RectTransform>();
        r->anchorMin = row.anchorMin, r->anchorMax = row.anchorMax, r->pivot = row.pivot;
        r->anchoredPosition = row.position, r->sizeDelta = row.sizeDelta;
        // Layout sets x and y only, so this 7 has to come through the rebuild.
        child->transform()->localPosition.z = 7;
        // Read before any step: rect() works from the fields at once, while the Transform waits
        // for the rebuild.
        EXPECT_EQ(r->rect(), row.rect) << row.what;
        Player::Step(0.02);  // the canvas rebuild writes the place into the Transform
        EXPECT_EQ(child->transform()->localPosition, (Vec3{row.local.x, row.local.y, 7})) << row.what;
        DestroyNow(child);
    }
    // The canvas's rectangle is the screen over the scale factor; a stretched child follows it.
    auto scaler = canvas->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {1280, 720};
    // 2560 x 1440 over 1280 x 720 is a scale of 2, so the canvas measures 1280 x 720 in its own
    // units, centred on zero.
    Screen::SetResolution(2560, 1440);
    auto full = Panel("full", canvas, {}, true);
    EXPECT_EQ(full->GetComponent<RectTransform>()->rect(), (Rect{-640, -360, 1280, 720}));
    // An object under no canvas and no rectangle sees a parent of size zero.
    auto loose = Panel("loose", SceneObject::Create("plain"), {}, true);
    EXPECT_EQ(loose->GetComponent<RectTransform>()->rect(), Rect{});
}

TEST_F(PlatformUi, ScaleFactorsFollowTheScreenSize) {
    struct Row {
        int width, height;
        Vec2 reference;
        ScaleMode scale;
        ScreenMatchMode match;
        float factor;
    };
    const auto S = ScaleMode::ScaleWithScreenSize;
    const auto E = ScreenMatchMode::Expand;
    // Expand takes the smaller of the two side ratios and Shrink the larger. For 1920 x 720 on
    // 1280 x 720 these are 1.5 and 1, so Expand gives 1 and Shrink 1.5; 720 x 1280 gives 0.5625
    // and 1.78, so Expand gives 0.5625.
    const Row rows[] = {
        {1280, 720, {1280, 720}, S, E, 1},       {2560, 1440, {1280, 720}, S, E, 2},
        {1920, 720, {1280, 720}, S, E, 1},       {640, 360, {1280, 720}, S, E, 0.5f},
        {720, 1280, {1280, 720}, S, E, 0.5625f}, {1280, 720, {720, 1280}, S, E, 0.5625f},
        {720, 1280, {720, 1280}, S, E, 1},       {1920, 720, {1280, 720}, S, ScreenMatchMode::Shrink, 1.5f},
        {1920, 720, {1280, 720}, ScaleMode::ConstantPixelSize, E, 1},
        {1920, 720, {0, 720}, S, E, 1},  // a reference side of zero is no scale
    };
    auto canvas = MakeCanvas("canvas");
    auto scaler = canvas->AddComponent<CanvasScaler>();
    for (const Row& row : rows) {
        Screen::SetResolution(row.width, row.height);
        scaler->referenceResolution = row.reference;
        scaler->uiScaleMode = row.scale;
        scaler->screenMatchMode = row.match;
        EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), row.factor) << row.width << "x" << row.height;
        // Whatever the factor, canvas size times factor is the screen: 720 / 0.5625 = 1280 units
        // wide.
        EXPECT_EQ(canvas->GetComponent<Canvas>()->rect().size(), (Vec2{row.width / row.factor, row.height / row.factor}));
    }
    scaler->enabled(false);
    EXPECT_EQ(canvas->GetComponent<Canvas>()->scaleFactor(), 1.f);

    Application::Reset();
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(Screen::height(), 720);
    LogCapture cap;
    // A side of zero is refused with an error, and the old size stays.
    Screen::SetResolution(0, 500);
    EXPECT_EQ(Screen::width(), 1280);
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
}

TEST_F(PlatformUi, ClicksReachOnlyLiveEnabledInteractableButtons) {
    struct Row {
        const char* what;
        std::function<void(SceneObject& screen, Button& button)> setup;
        const char* clicked;
        bool taken;
    };
    // Each setup alters the fresh tree before the click. Paths are looked up below top, so they
    // start at "screen".
    const Row rows[] = {
        {"on the button", [](SceneObject&, Button&) {}, "screen/btn", true},
        {"on its label: the handler above takes it", [](SceneObject&, Button&) {}, "screen/btn/label", true},
        {"button object inactive", [](SceneObject&, Button& b) { b.gameObject()->SetActive(false); }, "screen/btn", false},
        {"screen inactive", [](SceneObject& s, Button&) { s.SetActive(false); }, "screen/btn", false},
        {"button disabled", [](SceneObject&, Button& b) { b.enabled(false); }, "screen/btn", false},
        {"not interactable", [](SceneObject&, Button& b) { b.interactable = false; }, "screen/btn", false},
        {"nothing at the path", [](SceneObject&, Button&) {}, "screen/none", false},
    };
    for (const Row& row : rows) {
        auto top = SceneObject::Create("top");
        auto screen = SceneObject::Create("screen", top);
        auto button = SceneObject::Create("btn", screen)->AddComponent<Button>();
        SceneObject::Create("label", button->gameObject())->AddComponent<Text>();
        int clicks = 0;
        button->onClick.AddListener([&] { ++clicks; });
        row.setup(*screen, *button);
        std::string path = row.clicked;
        // The return value tells whether a handler took the click, which is checked apart from the
        // listener count: a click can be taken with no listener, as at the end of this test.
        EXPECT_EQ(ClickPath(top, path), row.taken) << row.what;
        EXPECT_EQ(clicks, row.taken ? 1 : 0) << row.what;
        DestroyNow(top);
    }
    // A template is outside every scene: never clickable.
    auto tpl = SceneObject::CreateTemplate("tpl");
    int clicks = 0;
    auto b = Ref<SceneObject>(tpl)->AddComponent<Button>();
    b->onClick.AddListener([&] { ++clicks; });
    EXPECT_FALSE(Click(Ref<SceneObject>(tpl)));

    // A listener may destroy its own screen; the other listeners still run; none after removal.
    auto screen = SceneObject::Create("screen");
    auto button = SceneObject::Create("btn", screen)->AddComponent<Button>();
    std::vector<std::string> calls;
    // The first listener destroys the button whose event is running. The second must still be
    // called, and the screen reference then tests false.
    button->onClick.AddListener([&] {
        calls.push_back("destroys");
        DestroyNow(screen);
    });
    button->onClick.AddListener([&] { calls.push_back("second"); });
    EXPECT_TRUE(Click(button->gameObject()));
    EXPECT_EQ(calls, (std::vector<std::string>{"destroys", "second"}));
    EXPECT_FALSE(screen);
    auto again = SceneObject::Create("again")->AddComponent<Button>();
    again->onClick.AddListener([&] { calls.push_back("again"); });
    again->onClick.RemoveAllListeners();
    EXPECT_TRUE(Click(again->gameObject()));  // taken, with no one listening
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(PlatformUi, HitTestTakesTheTopmostTargetAndTapsArriveBeforeUpdate) {
    // Three layers cover the centre: lowImage fills the low canvas, and back and front, 400 and
    // 200 wide, sit on the high one.
    auto low = MakeCanvas("low", 0);
    auto high = MakeCanvas("high", 5);
    auto lowImage = Panel("lowImage", low, {}, true);
    lowImage->AddComponent<Image>();
    auto back = Panel("back", high, {400, 400});
    back->AddComponent<Image>();
    auto front = Panel("front", high, {200, 200});  // the later sibling is on top
    auto frontImage = front->AddComponent<Image>();
    const Vec2 centre{640, 360};

    struct Row {
        const char* what;
        std::function<void()> change;
        const char* hit;
    };
    // The rows build on each other: each change stays in force for the rows after it, so their
    // order matters.
    const Row rows[] = {
        {"sorting order, then the later sibling", [] {}, "front"},
        {"outside the front rect", [] {}, "back"},  // probed off-centre below
        {"no raycast target", [&] { frontImage->raycastTarget = false; }, "back"},
        {"turned away and ignored", [&] {
             // Raycasts are switched on again first, so the turn alone explains the miss.
             frontImage->raycastTarget = true;
             front->transform()->localRotation = Quat::AngleAxis(180, Vec3::up);
         }, "back"},
        {"turned away, not ignored", [&] { high->GetComponent<GraphicRaycaster>()->ignoreReversedGraphics = false; },
         "front"},
        {"the high canvas without a raycaster", [&] { high->GetComponent<GraphicRaycaster>()->enabled(false); },
         "lowImage"},
        {"the higher order wins over hierarchy order", [&] {
             // The raycaster is back on, so only the order of -1 against low's 0 puts the high
             // canvas below.
             high->GetComponent<GraphicRaycaster>()->enabled(true);
             high->GetComponent<Canvas>()->sortingOrder = -1;
         }, "lowImage"},
    };
    for (const Row& row : rows) {
        row.change();
        // x = 790 is past front, which ends at 740, but inside back, which ends at 840.
        Vec2 at = std::string(row.what) == "outside the front rect" ? Vec2{640 + 150, 360} : centre;
        auto hit = PointerInput::HitTest(at);
        ASSERT_TRUE(hit) << row.what;
        EXPECT_EQ(hit->name, row.hit) << row.what;
    }
    EXPECT_FALSE(PointerInput::HitTest({-5, 360}));  // off the screen

    // A tap is hit-tested and clicked in the next step's PreUpdate, before Update.
    high->GetComponent<Canvas>()->sortingOrder = 5;
    front->transform()->localRotation = Quat::identity;
    std::vector<std::string> order;
    auto button = front->AddComponent<Button>();
    button->onClick.AddListener([&] { order.push_back("click"); });
    // The probe writes to the same list as the click, so the list shows which came first.
    SceneObject::Create("probe")->AddComponent<FrameProbe>()->log = &order;
    Player::Step(0.02);
    order.clear();
    PointerInput::Tap(centre);
    EXPECT_TRUE(order.empty());
    Player::Step(0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"click", "Update"}));
}

TEST_F(PlatformUi, TriggersGetInjectedEventsClicksAndTaps) {
    std::vector<std::string> log;
    auto canvas = MakeCanvas("canvas");
    auto panel = Panel("panel", canvas, {400, 400});
    panel->AddComponent<Image>();
    auto label = Panel("label", panel, {100, 100});
    label->AddComponent<Image>();
    // Only the panel has a trigger, so events sent to the label have to climb to it.
    auto trigger = panel->AddComponent<TriggerProbe>();
    trigger->log = &log;

    // Each kind reaches its handler, from the object or from below it.
    const std::pair<TriggerEvent, const char*> kinds[] = {
        {TriggerEvent::PointerEnter, "enter"}, {TriggerEvent::PointerExit, "exit"},
        {TriggerEvent::PointerDown, "down"},   {TriggerEvent::PointerUp, "up"},
        {TriggerEvent::PointerClick, "click"}, {TriggerEvent::Select, "select"},
        {TriggerEvent::UpdateSelected, "updateSelected"},
    };
    for (auto [kind, name] : kinds) {
        log.clear();
        EXPECT_TRUE(SendTriggerEvent(label, kind)) << name;
        EXPECT_EQ(log, std::vector<std::string>{std::string("panel:") + name});
    }

    // The first object up the chain with an enabled trigger takes it, each of its triggers.
    auto second = panel->AddComponent<TriggerProbe>();
    // Two triggers now sit on the panel and one on the label. The label's own takes the event and
    // stops the climb; once it is disabled the search passes it by, and both of the panel's run.
    second->log = &log;
    auto own = label->AddComponent<TriggerProbe>();
    own->log = &log;
    log.clear();
    SendTriggerEvent(label, TriggerEvent::PointerDown);
    EXPECT_EQ(log, std::vector<std::string>{"label:down"});
    own->enabled(false);
    log.clear();
    SendTriggerEvent(label, TriggerEvent::PointerDown);
    EXPECT_EQ(log, (std::vector<std::string>{"panel:down", "panel:down"}));
    // Back to one working trigger, so that later records come once and not twice.
    second->enabled(false);

    // Click gives triggers the click, and the click handler on the same object its own.
    int clicks = 0;
    panel->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    log.clear();
    EXPECT_TRUE(Click(label));
    EXPECT_EQ(log, std::vector<std::string>{"panel:click"});
    EXPECT_EQ(clicks, 1);

    // A tap: enter, down, up, click, exit on the hit object, at the tapped point.
    std::vector<Vec2> at;
    trigger->positions = &at;
    log.clear();
    // The point lies on both images; label is on top, but it has only a disabled trigger, so the
    // events go to the panel.
    PointerInput::Tap({640, 360});
    Player::Step(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"panel:enter", "panel:down", "panel:up", "panel:click", "panel:exit"}));
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(at.size(), 5u);
    for (const Vec2& p : at) EXPECT_EQ(p, (Vec2{640, 360}));

    // Nothing reaches an inactive object's triggers; a throwing handler is logged.
    panel->SetActive(false);
    log.clear();
    // The label lies under the inactive panel, so its chain has no live trigger.
    EXPECT_FALSE(SendTriggerEvent(label, TriggerEvent::PointerClick));
    EXPECT_TRUE(log.empty());
    panel->SetActive(true);
    struct Throwing : EventTrigger {
        void OnPointerUp(PointerEventData&) override { throw std::runtime_error("handler failed"); }
    };
    auto lone = SceneObject::Create("lone");
    lone->AddComponent<Throwing>();
    LogCapture cap;
    // A throw does not undo the taking: the call still returns true, and the message goes to the
    // log.
    EXPECT_TRUE(SendTriggerEvent(lone, TriggerEvent::PointerUp));
    EXPECT_TRUE(cap.Contains("handler failed"));
    EXPECT_FALSE(SendTriggerEvent(SceneObject::Create("plain"), TriggerEvent::PointerUp));
}

TEST_F(PlatformUi, ToggleAndSliderKeepTheirState) {
    auto toggle = SceneObject::Create("toggle")->AddComponent<Toggle>();
    std::vector<bool> seen;
    toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    EXPECT_TRUE(toggle->isOn());
    // A new toggle is on, so the click turns it off and gives the one notice, false. The silent
    // setter and the refused click add none.
    EXPECT_TRUE(Click(toggle->gameObject()));
    toggle->isOn(false);  // unchanged: no notice
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggle->isOn());
    toggle->interactable = false;
    EXPECT_FALSE(Click(toggle->gameObject()));
    EXPECT_EQ(seen, std::vector<bool>{false});

    auto slider = SceneObject::Create("slider")->AddComponent<Slider>();
    slider->maxValue = 10;
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    LogCapture cap;
    struct Row {
        float set, read;
    };
    // The rows run in order on one slider from 0 to 10. Out-of-range values are clamped, and a
    // notice comes only when the stored value changes, so 12 and infinity after 11 are silent. NaN
    // cannot be clamped: it is logged and 10 stays.
    for (const Row& row : {Row{5, 5}, Row{-1, 0}, Row{11, 10}, Row{12, 10}, Row{NAN, 10}, Row{INFINITY, 10}, Row{3, 3}}) {
        slider->value(row.set);
        EXPECT_EQ(slider->value(), row.read) << row.set;
    }
    EXPECT_EQ(changes, (std::vector<float>{5, 0, 10, 3}));
    EXPECT_EQ(cap.Count(LogType::Error), 1u);
    EXPECT_TRUE(cap.Contains("NaN"));
    slider->maxValue = 2;  // the range narrows: the value reads inside it
    EXPECT_EQ(slider->value(), 2);
}

TEST_F(PlatformUi, CopiesKeepWidgetFieldsButNotListeners) {
    WriteBytes("Images/icon.png", OrvaneTest::MakePng(32, 16));
    auto sprite = Resources::LoadSprite("Images/icon");
    ASSERT_TRUE(sprite);
    auto root = SceneObject::Create("root");
    auto canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 9;
    auto scaler = root->AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {720, 1280};
    root->AddComponent<GraphicRaycaster>()->ignoreReversedGraphics = false;
    auto item = SceneObject::Create("item", root);
    auto rect = item->AddComponent<RectTransform>();
    rect->anchorMin = {0, 0.25f}, rect->anchorMax = {1, 0.75f}, rect->pivot = {0, 1};
    rect->anchoredPosition = {3, 4}, rect->sizeDelta = {-10, 20};
    auto text = item->AddComponent<Text>();
    text->SetText("确定 OK");
    text->fontSize = 30;
    text->color = {1, 0, 0, 0.5f};
    auto image = item->AddComponent<Image>();
    image->sprite = sprite;
    image->raycastTarget = false;
    auto button = item->AddComponent<Button>();
    button->interactable = false;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    auto toggle = item->AddComponent<Toggle>();
    // A new toggle is on, so off shows that the copy took the state and not the default.
    toggle->SetIsOnWithoutNotify(false);
    auto slider = item->AddComponent<Slider>();
    // The range comes first, since the value setter clamps to the range it finds.
    slider->minValue = 1, slider->maxValue = 3;
    slider->value(2.5f);

    // Made by name, the same fields arrive through the saved-field copy.
    auto byName = SceneObject::Create("byName", root);
    auto named = AddComponentByName<Text>(byName, "Text");
    named->SetText("named");
    auto namedSlider = AddComponentByName<Slider>(byName, "Slider");
    namedSlider->value(0.75f);

    // Copies the whole tree and adds "(Clone)" to the root's name; the children keep theirs, so
    // FindChild works on the copy.
    auto copy = Instantiate(root);
    EXPECT_EQ(copy->name, "root(Clone)");
    EXPECT_EQ(copy->GetComponent<Canvas>()->sortingOrder, 9);
    EXPECT_EQ(copy->GetComponent<CanvasScaler>()->uiScaleMode, ScaleMode::ScaleWithScreenSize);
    EXPECT_EQ(copy->GetComponent<CanvasScaler>()->referenceResolution, (Vec2{720, 1280}));
    EXPECT_FALSE(copy->GetComponent<GraphicRaycaster>()->ignoreReversedGraphics);
    auto c = copy->FindChild("item");
    auto r = c->GetComponent<RectTransform>();
    EXPECT_EQ(r->anchorMin, (Vec2{0, 0.25f}));
    EXPECT_EQ(r->anchorMax, (Vec2{1, 0.75f}));
    EXPECT_EQ(r->pivot, (Vec2{0, 1}));
    EXPECT_EQ(r->anchoredPosition, (Vec2{3, 4}));
    EXPECT_EQ(r->sizeDelta, (Vec2{-10, 20}));
    EXPECT_EQ(c->GetComponent<Text>()->GetText(), "确定 OK");
    EXPECT_EQ(c->GetComponent<Text>()->fontSize, 30);
    EXPECT_EQ(c->GetComponent<Text>()->color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(c->GetComponent<Image>()->sprite, sprite);
    EXPECT_FALSE(c->GetComponent<Image>()->raycastTarget);
    EXPECT_FALSE(c->GetComponent<Button>()->interactable);
    EXPECT_EQ(c->GetComponent<Button>()->onClick.listenerCount(), 0);
    EXPECT_FALSE(c->GetComponent<Toggle>()->isOn());
    EXPECT_EQ(c->GetComponent<Slider>()->value(), 2.5f);
    EXPECT_EQ(c->GetComponent<Slider>()->minValue, 1.f);
    EXPECT_EQ(copy->FindChild("byName")->GetComponent<Text>()->GetText(), "named");
    EXPECT_EQ(copy->FindChild("byName")->GetComponent<Slider>()->value(), 0.75f);
}

TEST_F(PlatformUi, TemplatesLoadByKeyWithFieldsAndReferences) {
    // A component is either a bare type name or an object with type and fields. A ref is a path
    // from the root of the tree: "Label" names the child, an empty path the root itself. The list
    // holds all three cases, with null for an empty reference. A field of type Text takes the path
    // of its object.
    Write("Prefabs/Box.json", R"({"name": "Box", "layer": 5,
        "components": ["RectTransform", {"type": "Image", "fields": {"color": [0, 0, 1], "raycastTarget": false}},
                       {"type": "Wires", "fields": {"target": {"ref": "Label"}, "label": {"ref": "Label"},
                                                    "many": [{"ref": ""}, null, {"ref": "Label"}]}}],
        "children": [{"name": "Label", "active": false,
                      "components": [{"type": "RectTransform", "fields": {"anchorMin": [0, 0], "sizeDelta": [10.5, 2]}},
                                     {"type": "Text", "fields": {"text": "取消", "fontSize": 20}}]}]})");
    // Kept through the whole test to show that a good file and a missing one log nothing.
    LogCapture cap;
    auto tpl = Resources::LoadTemplate("Prefabs/Box");
    ASSERT_TRUE(tpl) << (cap.Texts().empty() ? "" : cap.Texts()[0]);
    EXPECT_EQ(Resources::LoadTemplate("Prefabs/Box"), tpl);  // cached
    EXPECT_FALSE(tpl->activeInHierarchy());
    EXPECT_EQ(tpl->scene(), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    EXPECT_EQ(tpl->layer, 5);
    EXPECT_EQ(tpl->GetComponent<Image>()->color, (Color{0, 0, 1, 1}));
    auto label = tpl->FindChild("Label");
    EXPECT_EQ(label->GetComponent<RectTransform>()->sizeDelta, (Vec2{10.5f, 2}));
    EXPECT_EQ(label->GetComponent<Text>()->GetText(), "取消");

    auto copy = Instantiate(*tpl);
    EXPECT_EQ(copy->name, "Box(Clone)");
    auto copyLabel = copy->FindChild("Label");
    EXPECT_FALSE(copyLabel->activeSelf());
    auto wires = copy->GetComponent<Wires>();
    EXPECT_EQ(wires->target, copyLabel);  // references point into the copy
    EXPECT_EQ(wires->label, copyLabel->GetComponent<Text>());
    ASSERT_EQ(wires->many.size(), 3u);
    EXPECT_EQ(wires->many[0], copy);
    EXPECT_FALSE(wires->many[1]);
    EXPECT_EQ(copyLabel->GetComponent<Text>()->fontSize, 20);
    EXPECT_TRUE(cap.Texts().empty());

    Resources::UnloadAll();
    EXPECT_NE(Resources::LoadTemplate("Prefabs/Box"), tpl);
    EXPECT_FALSE(Resources::LoadTemplate("Prefabs/Missing"));  // absent: null, quietly
    EXPECT_TRUE(cap.Texts().empty());
}

TEST_F(PlatformUi, TemplatesRefuseBadFilesWholeWithFileAndMemberPath) {
    std::string deep = R"({"name": "d"})";
    // Wraps the innermost object 65 times, which puts it one level below the one that is refused.
    // The reader stops at the first level too deep, the 64th child, so the expected path has 64
    // steps and not 65.
    for (int i = 0; i < 65; ++i) deep = R"({"name": "d", "children": [)" + deep + "]}";
    struct Row {
        std::string json;
        std::string error;
    };
    // Each row holds one mistake and the exact message for it. Paths follow the JSON from the
    // root, with list positions counted from zero, as in pivot[1] for the second number. The last
    // row fails before there is any tree, so it has no path.
    const Row rows[] = {
        {R"({"name": "A", "components": ["Nope"]})", "template.components[0]: unknown component type 'Nope'"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Text", "fields": {"txet": "x"}}]}]})",
         "template.children[0].components[0].fields.txet: Text has no field 'txet'"},
        {R"({"name": "A", "components": [{"type": "Wires", "fields": {"plain": 1}}]})",
         "template.components[0].fields.plain: 'plain' of Wires is not a saved field"},
        {R"({"name": "A", "components": [{"type": "Text", "fields": {"fontSize": "big"}}]})",
         "template.components[0].fields.fontSize: not an integer"},
        {R"({"name": "A", "components": [{"type": "Text", "fields": {"fontSize": 3000000000}}]})",
         "template.components[0].fields.fontSize: out of range for Int32"},
        {R"({"name": "A", "components": [{"type": "RectTransform", "fields": {"pivot": [1, 2, 3]}}]})",
         "template.components[0].fields.pivot: a Vec2 is two numbers"},
        {R"({"name": "A", "components": [{"type": "RectTransform", "fields": {"pivot": [1, "2"]}}]})",
         "template.components[0].fields.pivot[1]: not a number"},
        {R"({"name": "A", "components": [{"type": "Canvas", "fields": {"renderMode": "Flat"}}]})",
         "template.components[0].fields.renderMode: 'Flat' is no member of RenderMode"},
        {R"({"name": "A", "components": [{"type": "Wires", "fields": {"target": {"ref": "B/C"}}}]})",
         "template.components[0].fields.target: 'B/C' names no object of the tree"},
        {R"({"name": "A", "components": [{"type": "Wires", "fields": {"label": {"ref": ""}}}]})",
         "template.components[0].fields.label: '' has no Text"},
        {R"({"name": "A", "components": [{"type": "Wires", "fields": {"target": "B"}}]})",
         "template.components[0].fields.target: not a reference {\"ref\": path}"},
        {R"({"name": "A", "components": [{"type": "Text", "feilds": {}}]})",
         "template.components[0].feilds: not a member of a component"},
        {deep, "template" + [] {
             std::string p;
             for (int i = 0; i < 64; ++i) p += ".children[0]";
             return p;
         }() + ": nested too deep"},
        {"{\"name\": ", "not valid JSON"},
    };
    for (const Row& row : rows) {
        // Every row reuses one file name, so the cache is emptied to make the next load read the
        // new text.
        Write("Prefabs/Bad.json", row.json);
        Resources::UnloadAll();
        LogCapture cap;
        EXPECT_FALSE(Resources::LoadTemplate("Prefabs/Bad")) << row.error;
        ASSERT_EQ(cap.Texts().size(), 1u) << row.error;
        EXPECT_EQ(cap.Texts()[0], "Resources: Prefabs/Bad.json: " + row.error);
        EXPECT_EQ(cap.Count(LogType::Error), 1u);
        // Nothing half built may stay in the scene after a refusal.
        EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
    }
    // The scene files share the reader: fields and references in the player's scene too.
    std::vector<Ref<SceneObject>> roots;
    std::string error;
    // Here the ref starts from the root object that holds the component, so K is found as S's
    // child.
    ASSERT_TRUE(SceneFile::Build(Json::parse(R"({"objects": [{"name": "S", "components": [
        {"type": "Wires", "fields": {"target": {"ref": "K"}}}], "children": [{"name": "K"}]}]})"), &roots, &error))
        << error;
    EXPECT_EQ(roots[0]->GetComponent<Wires>()->target, roots[0]->FindChild("K"));
    // S exists in this file, but as another root object: a ref reaches only into its own tree.
    EXPECT_FALSE(SceneFile::Build(Json::parse(R"({"objects": [{"name": "S"}, {"name": "T", "components": [
        {"type": "Wires", "fields": {"target": {"ref": "S"}}}]}]})"), &roots, &error));
    EXPECT_EQ(error, "scene.objects[1].components[0].fields.target: 'S' names no object of the tree");
    EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1);  // only the first file's object
}

TEST_F(PlatformUi, SpritesReadTheirSizeFromThePngHeader) {
    WriteBytes("Images/wide.png", OrvaneTest::MakePng(300, 120));
    Write("Images/wide.json", "{}");  // another kind under the same key is not a sprite
    Write("Images/text.png", "not a picture at all, just text");
    // The key has no extension, so the json file beside the png could match it too; the loader has
    // to take the picture.
    auto wide = Resources::LoadSprite("Images/wide");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width, 300);
    EXPECT_EQ(wide->height, 120);
    EXPECT_EQ(wide->name, "wide");
    EXPECT_EQ(wide->rect(), (Rect{0, 0, 300, 120}));
    EXPECT_EQ(Resources::LoadSprite("Images/wide"), wide);
    EXPECT_FALSE(Resources::LoadSprite("Images/none"));
    LogCapture cap;
    EXPECT_FALSE(Resources::LoadSprite("Images/text"));
    EXPECT_EQ(cap.Count(LogType::Error), 1u);

    // Released once nobody else holds it; the calls are counted.
    int before = Resources::unloadUnusedAssetsCount();
    // Ids are compared and not addresses, because a sprite made after the release could get the
    // freed address.
    int id = wide->GetInstanceID();
    Resources::UnloadUnusedAssets();
    EXPECT_EQ(Resources::LoadSprite("Images/wide")->GetInstanceID(), id);  // still held here
    // Lets go of the last handle outside Resources, so the next call may release the sprite and a
    // fresh load gets a new id.
    wide.reset();
    Resources::UnloadUnusedAssets();
    EXPECT_NE(Resources::LoadSprite("Images/wide")->GetInstanceID(), id);
    EXPECT_EQ(Resources::unloadUnusedAssetsCount(), before + 2);

    struct Row {
        std::vector<uint8_t> bytes;
        bool png;
    };
    auto cut = PngHeader(1, 1);
    // The size ends at byte 24 (8 signature, 4 length, 4 type, 4 width, 4 height), so 23 bytes
    // lack the last one of the height.
    cut.resize(23);
    auto badType = PngHeader(1, 1);
    badType[12] = 'X';
    // PNG allows sides from 1 to 2^31 - 1, so 0x7FFFFFFF passes while 0 and 0x80000000 do not. The
    // empty row checks a size of zero.
    const Row rows[] = {{PngHeader(1, 1), true}, {PngHeader(0x7FFFFFFF, 2), true}, {PngHeader(0, 5), false},
                        {PngHeader(0x80000000u, 5), false}, {cut, false}, {badType, false}, {{}, false}};
    for (const Row& row : rows) EXPECT_EQ(Resources::ReadPngSize(row.bytes.data(), row.bytes.size()).has_value(), row.png);
}
