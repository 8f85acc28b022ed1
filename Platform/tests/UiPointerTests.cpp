/*
 * Tests UI input end to end: where canvases lie, which object a screen point hits, which handlers
 * run in which order, and what text a field receives. A test builds a small tree with the
 * fixture's helpers, queues input directly or through a script, and steps the player, since queued
 * input takes effect in a step. Tapper and Scroller write what they receive into the fixture's one
 * log, so calls on different objects compare as one ordered list. Positions rest on a screen of
 * 1280 x 720 with y pointing up, so the centre of a canvas is hit at (640, 360).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Input/Event.h"
#include "Platform/Input/Input.h"
#include "Platform/Text/Utf.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Pointer.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

using Log_ = std::vector<std::string>;

// Records the pointer events it gets as "<object>:<event>"; keeps the data of the last one.
struct Tapper : UIBehaviour, PointerEnterHandler, PointerExitHandler, PointerDownHandler, PointerUpHandler, PointerClickHandler {
    Log_* log = nullptr;
    PointerEventData last;
    std::function<void(const char*)> during;  // runs inside the handler
    // The event is logged and its data copied before `during` runs. A hook can therefore read
    // `last`, and an event whose hook throws or destroys the object still stands in the log.
    void Note(const char* what, PointerEventData& e) {
        if (log) log->push_back(gameObject()->name + ":" + what);
        last = e;
        if (during) during(what);
    }
    void OnPointerEnter(PointerEventData& e) override { Note("enter", e); }
    void OnPointerExit(PointerEventData& e) override { Note("exit", e); }
    void OnPointerDown(PointerEventData& e) override { Note("down", e); }
    void OnPointerUp(PointerEventData& e) override { Note("up", e); }
    void OnPointerClick(PointerEventData& e) override { Note("click", e); }
    // The overload without data records nothing, so a "click" in the log came through the overload
    // that takes the event data.
    bool OnPointerClick() override { return true; }
};

// Takes drags only.
struct Scroller : UIBehaviour, BeginDragHandler, DragHandler, EndDragHandler {
    Log_* log = nullptr;
    void Note(const char* what) {
        if (log) log->push_back(gameObject()->name + ":" + what);
    }
    void OnBeginDrag(PointerEventData&) override { Note("begin"); }
    void OnDrag(PointerEventData&) override { Note("drag"); }
    void OnEndDrag(PointerEventData&) override { Note("end"); }
};

struct UiPointer : ::testing::Test {
    TestClock clock;
    Log_ log;
    // Google Test builds a new fixture for each test, which renews the clock and the log. The four
    // classes reset here are reached through static calls and outlive the fixture, so they must be
    // cleared by hand or one test's pointers and input would reach the next.
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
    }
    // Runs before the fixture's members are destroyed, so a handler that is still called during
    // these resets writes to a log that exists.
    void TearDown() override {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
    // `order` decides which canvas wins where two overlap. The raycaster goes on this root only; a
    // nested canvas in a test is added by hand.
    static Ref<SceneObject> MakeCanvas(const std::string& name, int order = 0) {
        auto c = SceneObject::Create(name);
        c->AddComponent<Canvas>()->sortingOrder = order;
        c->AddComponent<GraphicRaycaster>();
        return c;
    }
    // An image of `size` at `at` (canvas units from the parent's centre).
    static Ref<SceneObject> Box(const std::string& name, const Ref<SceneObject>& parent, Vec2 size, Vec2 at = {}) {
        auto o = SceneObject::Create(name, parent);
        auto r = o->AddComponent<RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = at;
        o->AddComponent<Image>();
        return o;
    }
    // The handler writes to the fixture's log, shared with the other handlers of the test, which
    // is what makes the order between two objects visible.
    Ref<Tapper> Tap(const Ref<SceneObject>& o) {
        auto t = o->AddComponent<Tapper>();
        t->log = &log;
        return t;
    }
    Ref<Scroller> Scroll(const Ref<SceneObject>& o) {
        auto s = o->AddComponent<Scroller>();
        s->log = &log;
        return s;
    }
    // Both input modules sit on the object, because the tests send mouse events as well as
    // touches.
    static Ref<EventSystem> MakeEventSystem() {
        auto o = SceneObject::Create("EventSystem");
        auto es = o->AddComponent<EventSystem>();
        o->AddComponent<StandaloneInputModule>();
        o->AddComponent<TouchInputModule>();
        return es;
    }
};

// Gives "-" for no object, so a hit test that finds nothing compares and prints as text instead of
// dereferencing null.
std::string Name(const Ref<SceneObject>& o) { return o ? o->name : "-"; }

}  // namespace

// ---- canvases on cameras

TEST_F(UiPointer, CameraCanvasesSitOnTheCameraPlaneAndAreHitThroughTheCamera) {
    struct Row {
        const char* what;
        bool orthographic;
        float planeDistance;
        Vec3 cameraAt;
        Vec3 cameraEuler;
        float scale;  // world size of one canvas unit
    };
    // The scale is the world height the camera sees at the plane, divided by 720 canvas units.
    // Orthographic: 2 * 3.6 / 720 = 0.01, whatever the distance. Perspective: 2 * 100 * tan(63.25°
    // / 2) / 720 = 0.17106. Moving or turning the camera must not change it.
    const Row rows[] = {
        {"orthographic", true, 50, {0, 0, 0}, {0, 0, 0}, 0.01f},
        {"orthographic, moved and turned", true, 50, {3, 4, -20}, {10, 30, 0}, 0.01f},
        {"perspective", false, 100, {0, 0, 0}, {0, 0, 0}, 0.171057f},
        {"perspective, moved and turned", false, 100, {-2, 8, 5}, {25, -40, 0}, 0.171057f},
    };
    for (const Row& row : rows) {
        auto camObject = SceneObject::Create("KivUICamera#");
        camObject->transform()->position(row.cameraAt);
        camObject->transform()->localEulerAngles(row.cameraEuler);
        auto cam = camObject->AddComponent<Camera>();
        cam->orthographic = row.orthographic;
        cam->orthographicSize = 3.6f;
        cam->fieldOfView = 63.25f;
        auto root = MakeCanvas("canvas");
        auto canvas = root->GetComponent<Canvas>();
        canvas->renderMode = RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = cam;
        canvas->planeDistance = row.planeDistance;
        auto scaler = root->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        auto box = Box("box", root, {100, 100}, {100, 0});
        // Places and scales the canvas now. No frame is stepped in this loop, and the transform is
        // read directly below.
        Canvas::ForceUpdateCanvases();

        const Transform& t = *root->transform();
        const Transform& ct = *camObject->transform();
        EXPECT_EQ(t.position(), ct.position() + ct.forward() * row.planeDistance) << row.what;
        // A quaternion and its negative are the same rotation, with a dot product of 1 or -1. The
        // square accepts both.
        EXPECT_NEAR(Quat::Dot(t.rotation(), ct.rotation()) * Quat::Dot(t.rotation(), ct.rotation()), 1, 1e-5) << row.what;
        EXPECT_NEAR(t.localScale.x, row.scale, 1e-5) << row.what;
        EXPECT_EQ(t.localScale.x, t.localScale.z) << row.what;
        EXPECT_EQ(canvas->pixelRect(), (Rect{0, 0, 1280, 720})) << row.what;
        EXPECT_EQ(canvas->rootCanvas(), canvas.get());

        // The box's corners land on its pixels, clockwise from the bottom left.
        Vec3 corners[4];
        box->GetComponent<RectTransform>()->GetWorldCorners(corners);
        // The reference resolution equals the screen, so one canvas unit is one pixel. The box's
        // centre is (640 + 100, 360) = (740, 360) and its half size is 50, which gives x from 690
        // to 790 and y from 310 to 410.
        const Vec2 pixels[4] = {{690, 310}, {690, 410}, {790, 410}, {790, 310}};
        for (int i = 0; i < 4; ++i) {
            Vec3 s = cam->WorldToScreenPoint(corners[i]);
            EXPECT_NEAR(s.x, pixels[i].x, 0.05f) << row.what << " corner " << i;
            EXPECT_NEAR(s.y, pixels[i].y, 0.05f) << row.what << " corner " << i;
        }
        EXPECT_EQ(Name(PointerInput::HitTest({740, 360})), "box") << row.what;
        // A point 5 pixels inside the top left corner catches a wrong scale that a hit on the
        // centre would miss. The next point lies 10 pixels beyond the right edge.
        EXPECT_EQ(Name(PointerInput::HitTest({695, 405})), "box") << row.what;
        EXPECT_FALSE(PointerInput::HitTest({800, 360})) << row.what;
        RaycastResult hit;
        ASSERT_TRUE(PointerInput::Raycast({740, 360}, hit)) << row.what;
        EXPECT_TRUE(hit.eventCamera == Ref<Camera>(cam)) << row.what;
        EXPECT_EQ(hit.screenPosition, (Vec2{740, 360}));
        // Both must go before the next row, or the old canvas could still answer its hit tests.
        DestroyNow(root);
        DestroyNow(camObject);
    }

    // The new settings are saved: a copy carries them (the camera outside the copied tree stays).
    auto cam = SceneObject::Create("camera")->AddComponent<Camera>();
    auto original = MakeCanvas("original");
    auto settings = original->GetComponent<Canvas>();
    EXPECT_EQ(settings->planeDistance, 100);
    settings->worldCamera = cam;
    settings->planeDistance = 50;
    settings->overrideSorting = true;
    settings->additionalShaderChannels = AdditionalCanvasShaderChannels::TexCoord1 | AdditionalCanvasShaderChannels::Tangent;
    // The camera is not part of the copied tree, so the copy has to refer to the same camera
    // object and not to a copy of it.
    auto copied = Instantiate(original)->GetComponent<Canvas>();
    EXPECT_TRUE(copied->worldCamera == cam);
    EXPECT_EQ(copied->planeDistance, 50);
    EXPECT_TRUE(copied->overrideSorting);
    EXPECT_EQ(static_cast<uint32_t>(copied->additionalShaderChannels), 17u);
    DestroyNow(original);
    DestroyNow(copied->gameObject());

    // Without a camera a camera canvas acts as an overlay.
    auto root = MakeCanvas("canvas");
    // No world camera is set and there is no scaler, so the scale stays 1 and canvas units are
    // pixels. The box is hit at the same place as with a camera.
    root->GetComponent<Canvas>()->renderMode = RenderMode::ScreenSpaceCamera;
    Box("box", root, {100, 100}, {100, 0});
    EXPECT_EQ(Name(PointerInput::HitTest({740, 360})), "box");
    EXPECT_EQ(root->transform()->localScale, Vec3(1, 1, 1));
}

TEST_F(UiPointer, NestedCanvasesSortWithTheirRootUnlessTheyOverride) {
    auto low = MakeCanvas("low", 0);
    auto nested = SceneObject::Create("nested", low);
    auto nestedRect = nested->AddComponent<RectTransform>();
    // Anchors at opposite corners with a size delta of zero stretch the nested rectangle over its
    // whole parent, so the box in it is centred on the screen, right where highBox lies.
    nestedRect->anchorMin = {0, 0}, nestedRect->anchorMax = {1, 1}, nestedRect->sizeDelta = {};
    auto inner = nested->AddComponent<Canvas>();
    Box("innerBox", nested, {100, 100});
    auto high = MakeCanvas("high", 5);
    Box("highBox", high, {100, 100});

    struct Row {
        bool overrideSorting;
        int order;
        const char* hit;
    };
    // The other canvas has order 5. Without the override the inner 10 is ignored and the root's 0
    // counts, so highBox wins. With it, 10 beats 5 and 4 loses to 5. No frame is stepped between
    // the rows, so the hit test has to see the changed fields at once.
    for (const Row& row : {Row{false, 10, "highBox"}, Row{true, 10, "innerBox"}, Row{true, 4, "highBox"}}) {
        inner->overrideSorting = row.overrideSorting;
        inner->sortingOrder = row.order;
        EXPECT_EQ(Name(PointerInput::HitTest({640, 360})), row.hit) << row.overrideSorting << " " << row.order;
        EXPECT_EQ(inner->sortingOrderInUse(), row.overrideSorting ? row.order : 0);
        EXPECT_EQ(inner->rootCanvas(), low->GetComponent<Canvas>().get());
    }
}

TEST_F(UiPointer, WorldCanvasesAreTheirOwnRectangleHitByTheMainCameraRay) {
    auto camObject = SceneObject::Create("Main Camera");
    // The world canvas names no camera of its own. The hit test finds this one by its tag.
    camObject->tag = "MainCamera";
    camObject->AddComponent<Camera>()->fieldOfView = 60;
    auto root = MakeCanvas("world");
    root->GetComponent<Canvas>()->renderMode = RenderMode::WorldSpace;
    root->AddComponent<RectTransform>()->sizeDelta = {200, 100};
    root->transform()->position({0, 0, 10});
    root->transform()->localScale = {0.01f, 0.01f, 0.01f};  // 2 x 1 world units
    // The box has no size itself. The stretched anchors below make it cover the canvas, so the
    // canvas's edges are also the edges of what can be hit.
    auto face = Box("face", root, {}, {});
    auto faceRect = face->GetComponent<RectTransform>();
    faceRect->anchorMin = {0, 0}, faceRect->anchorMax = {1, 1};
    EXPECT_EQ(root->GetComponent<Canvas>()->rect(), (Rect{-100, -50, 200, 100}));

    auto cam = camObject->GetComponent<Camera>();
    EXPECT_EQ(Name(PointerInput::HitTest({640, 360})), "face");
    // At 0.01 per unit the canvas is 2 world units wide, so its right edge is at x = 1. The points
    // at 0.95 and 1.05 lie just inside and just outside it, and projecting them keeps the test
    // free of pixel numbers.
    Vec3 edge = cam->WorldToScreenPoint({0.95f, 0, 10});
    EXPECT_EQ(Name(PointerInput::HitTest({edge.x, edge.y})), "face");
    Vec3 beyond = cam->WorldToScreenPoint({1.05f, 0, 10});
    EXPECT_FALSE(PointerInput::HitTest({beyond.x, beyond.y}));
    // Behind the camera it is never hit.
    root->transform()->position({0, 0, -10});
    EXPECT_FALSE(PointerInput::HitTest({640, 360}));
}

// ---- groups

TEST_F(UiPointer, CanvasGroupsHideGraphicsAndTakeInputAway) {
    auto root = MakeCanvas("canvas");
    auto back = Box("back", root, {400, 400});
    auto panel = SceneObject::Create("panel", root);
    panel->AddComponent<RectTransform>();
    auto front = Box("front", panel, {100, 100});
    auto button = front->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // The outer group sits on the panel, the own group on the button's object below it. The button
    // is thus governed by both, unless the own group ignores its parents.
    auto outer = panel->AddComponent<CanvasGroup>();
    auto own = front->AddComponent<CanvasGroup>();

    struct Row {
        const char* what;
        bool outerBlocks, outerInteractable, ownIgnores;
        const char* hit;
        bool interactable;
    };
    // Blocking and interactable are separate switches. A group that does not block lets the hit
    // fall through to "back", yet the button stays interactable. A group that is not interactable
    // still catches the hit, so nothing behind it gets the input. In the last row both outer
    // switches are off and neither reaches the button.
    const Row rows[] = {
        {"defaults", true, true, false, "front", true},
        {"a group that does not block", false, true, false, "back", true},
        {"a group that takes no input", true, false, false, "front", false},
        {"both, below a group that ignores its parents", false, false, true, "front", true},
    };
    for (const Row& row : rows) {
        outer->blocksRaycasts = row.outerBlocks;
        outer->interactable = row.outerInteractable;
        own->ignoreParentGroups = row.ownIgnores;
        EXPECT_EQ(Name(PointerInput::HitTest({640, 360})), row.hit) << row.what;
        EXPECT_EQ(button->IsInteractable(), row.interactable) << row.what;
        EXPECT_EQ(CanvasGroup::BlocksRaycasts(front.get()), std::string(row.hit) == "front") << row.what;
        clicks = 0;
        // This click is sent to the object itself, without a hit test. That is why it succeeds in
        // the second row, where a pointer at the same place would hit "back".
        EXPECT_EQ(Click(front), row.interactable) << row.what;
        EXPECT_EQ(clicks, row.interactable ? 1 : 0) << row.what;
    }
    // The group's own switch counts even when it ignores its parents.
    own->blocksRaycasts = false;
    EXPECT_EQ(Name(PointerInput::HitTest({640, 360})), "back");
}

// ---- one placement

TEST_F(UiPointer, LocalAndAnchoredPositionAreOnePlacement) {
    auto root = MakeCanvas("canvas");
    auto parent = SceneObject::Create("parent", root);
    auto parentRect = parent->AddComponent<RectTransform>();
    parentRect->sizeDelta = {400, 200};
    auto child = SceneObject::Create("child", parent);
    auto r = child->AddComponent<RectTransform>();
    r->anchorMin = r->anchorMax = {0, 0};  // bottom left of the parent: the anchor point is (-200, -100)
    r->sizeDelta = {40, 20};
    r->anchoredPosition = {10, 10};
    Transform& t = *child->transform();
    // The rebuild in the step turns the anchored position into a local one: anchor point (-200,
    // -100) plus (10, 10) gives (-190, -90).
    Player::Step(0.02);
    EXPECT_EQ(t.localPosition, (Vec3{-190, -90, 0}));

    // Written through the transform: the anchored position follows, at once for the getters and
    // in the field at the rebuild, which keeps the place.
    t.localPosition.x = -150;
    // The anchored position is the local one minus the anchor point: -150 - (-200) = 50. The
    // minimum offset then takes off the pivot's share of the size: 50 - 0.5 * 40 = 30 and 10 - 0.5
    // * 20 = 0.
    EXPECT_EQ(r->anchoredPosition3D(), (Vec3{50, 10, 0}));
    EXPECT_EQ(r->offsetMin(), (Vec2{30, 0}));
    Player::Step(0.02);
    EXPECT_EQ(r->anchoredPosition, (Vec2{50, 10}));
    EXPECT_EQ(t.localPosition, (Vec3{-150, -90, 0}));

    // Written as anchored position: the transform follows.
    r->anchoredPosition = {0, 30};
    Player::Step(0.02);
    EXPECT_EQ(t.localPosition, (Vec3{-200, -70, 0}));
    // Unlike a write to the `anchoredPosition` field, this setter moves the transform at once,
    // with no step between, and it also carries z.
    r->anchoredPosition3D({5, 5, 2});
    EXPECT_EQ(t.localPosition, (Vec3{-195, -95, 2}));

    // The parent's new size keeps the anchored position.
    parentRect->sizeDelta = {600, 400};
    // The anchor point moves to (-300, -200) with the parent's corner, so the same (5, 5) now
    // means a local position of (-295, -195).
    Player::Step(0.02);
    EXPECT_EQ(r->anchoredPosition, (Vec2{5, 5}));
    EXPECT_EQ(t.localPosition, (Vec3{-295, -195, 2}));

    // A new parent, the world place kept: the anchored position is measured from its anchor point.
    auto other = SceneObject::Create("other", root);
    auto otherRect = other->AddComponent<RectTransform>();
    otherRect->sizeDelta = {100, 100};
    otherRect->anchoredPosition = {50, 0};
    Player::Step(0.02);
    const Vec3 world = t.position();
    child->SetParent(other);
    Player::Step(0.02);
    EXPECT_EQ(t.position(), world);
    // The new parent measures 100 x 100, so its bottom left corner, the anchor point, is at (-50,
    // -50). Subtracting it adds 50 on both axes.
    EXPECT_EQ(r->anchoredPosition, (Vec2{t.localPosition.x + 50, t.localPosition.y + 50}));

    // Offsets: the corners from their anchors; setting one keeps the other.
    struct Row {
        Vec2 pivot;
        bool setMin;
        Vec2 value;
        Vec2 sizeDelta, anchored, otherCorner;
    };
    // Rows start with the corners at (10, 10) and (50, 30). In the first the minimum moves to (0,
    // 0): the size becomes (50, 30) and the centred pivot lies at (25, 15). With pivot (0, 0) the
    // anchored position equals the minimum corner, with pivot (1, 1) the maximum corner.
    const Row rows[] = {
        {{0.5f, 0.5f}, true, {0, 0}, {50, 30}, {25, 15}, {50, 30}},
        {{0.5f, 0.5f}, false, {100, 40}, {90, 30}, {55, 25}, {10, 10}},
        {{0, 0}, true, {0, 5}, {50, 25}, {0, 5}, {50, 30}},
        {{1, 1}, false, {60, 60}, {50, 50}, {60, 60}, {10, 10}},
    };
    for (const Row& row : rows) {
        r->pivot = row.pivot;
        r->sizeDelta = {40, 20};
        // The pivot's share of the size is added so that the minimum corner starts at (10, 10) for
        // any pivot. With a pivot of 0.5 this is (30, 20), and 30 - 20 = 10, 20 - 10 = 10.
        r->anchoredPosition3D({row.pivot.x * 40 + 10, row.pivot.y * 20 + 10, 0});  // offsetMin (10, 10)
        ASSERT_EQ(r->offsetMin(), (Vec2{10, 10}));
        if (row.setMin) r->offsetMin(row.value);
        else r->offsetMax(row.value);
        EXPECT_EQ(r->sizeDelta, row.sizeDelta);
        EXPECT_EQ(r->anchoredPosition, row.anchored);
        EXPECT_EQ(row.setMin ? r->offsetMax() : r->offsetMin(), row.otherCorner);
        EXPECT_EQ(row.setMin ? r->offsetMin() : r->offsetMax(), row.value);
    }
}

// ---- the event system

TEST_F(UiPointer, ATouchTapGivesEnterDownUpClickExitWithItsData) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    auto item = Box("item", root, {100, 100});
    auto label = Box("label", item, {50, 50});  // hit, but without handlers: the item takes it
    auto tapper = Tap(item);
    std::vector<PointerEventData> seen;
    // Copies the data during each event. Afterwards `last` would hold only that of the exit.
    tapper->during = [&](const char*) { seen.push_back(tapper->last); };
    PointerScript({{0, 3, PointerAction::Press, {640, 360}}, {1, 3, PointerAction::Release, {642, 361}}}).Play(0.02);
    // A lifted finger is no longer over anything, so an exit follows the click. The mouse stays
    // where it is, and the mouse rows of the next test end without one.
    EXPECT_EQ(log, (Log_{"item:enter", "item:down", "item:up", "item:click", "item:exit"}));
    ASSERT_EQ(seen.size(), 5u);
    // The order in the log gives the index: 1 is the down, 3 the click. Its delta is the way from
    // press to release, (642 - 640, 361 - 360) = (2, 1).
    const PointerEventData& click = seen[3];
    EXPECT_EQ(click.pointerId, 3);
    EXPECT_EQ(click.pressPosition, (Vec2{640, 360}));
    EXPECT_EQ(click.position, (Vec2{642, 361}));
    EXPECT_EQ(click.delta, (Vec2{2, 1}));
    EXPECT_EQ(Name(click.pointerPress), "item");
    // The raw press is the object that was hit, while `pointerPress` is the one whose handlers
    // took it. Here they differ, because the label has no handlers and its parent does.
    EXPECT_EQ(Name(click.rawPointerPress), "label");
    EXPECT_EQ(Name(click.pointerPressRaycast.gameObject), "label");
    EXPECT_EQ(click.clickCount, 1);
    EXPECT_TRUE(click.eligibleForClick);
    EXPECT_FALSE(click.dragging);
    EXPECT_EQ(Name(seen[1].pointerEnter), "label");
}

TEST_F(UiPointer, PressesReleasesAndDragsFollowTheirTargets) {
    auto es = MakeEventSystem();
    auto root = MakeCanvas("canvas");
    auto list = Box("list", root, {600, 300});
    auto item = Box("item", list, {100, 100});
    auto other = Box("other", list, {100, 100}, {200, 0});
    const Vec2 c{640, 360};
    struct Row {
        const char* what;
        std::function<void()> setup;
        std::vector<PointerRow> rows;
        Log_ expected;
    };
    // Builds a row for the mouse, whose pointer id is -1. Touches use ids from 0 upwards.
    auto p = [](int frame, PointerAction a, Vec2 at) { return PointerRow{frame, -1, a, at, 0}; };
    const auto Press = PointerAction::Press, Move = PointerAction::Move, Release = PointerAction::Release;
    // The threshold is 10 pixels unless a row changes it, and a drag needs more than that: (11, 0)
    // starts one, (6, 8) has a length of exactly 10 and does not. When the dragged object is also
    // the pressed one the click survives. When it is another, the pressed object gets its up as
    // the drag begins and loses the click. In the first drag row nothing moves in frame 2, so only
    // two drags are logged.
    const Row rows[] = {
        {"a release elsewhere clicks nothing", [&] { Tap(item), Tap(other); },
         {p(0, Press, c), p(1, Move, c + Vec2{200, 0}), p(2, Release, c + Vec2{200, 0})},
         {"item:enter", "item:down", "item:exit", "other:enter", "item:up"}},
        {"a drag past the threshold: begin and drag per moved frame, end after up and click",
         [&] { Tap(item), Scroll(item); },
         {p(0, Press, c), p(1, Move, c + Vec2{11, 0}), p(3, Move, c + Vec2{20, 0}), p(4, Release, c + Vec2{20, 0})},
         {"item:enter", "item:down", "item:begin", "item:drag", "item:drag", "item:up", "item:click", "item:end"}},
        {"exactly at the threshold: no drag", [&] { Tap(item), Scroll(item); },
         {p(0, Press, c), p(1, Move, c + Vec2{6, 8}), p(2, Release, c + Vec2{6, 8})},
         {"item:enter", "item:down", "item:up", "item:click"}},
        {"a drag beginning on the list: the item's up at once, no click", [&] { Tap(item), Scroll(list); },
         {p(0, Press, c), p(1, Move, c + Vec2{0, 30}), p(2, Move, c + Vec2{0, 40}), p(3, Release, c + Vec2{0, 40})},
         {"item:enter", "item:down", "list:begin", "item:up", "list:drag", "list:drag", "list:end"}},
        {"a higher threshold", [&] { Tap(item), Scroll(list), es->pixelDragThreshold = 40; },
         {p(0, Press, c), p(1, Move, c + Vec2{0, 30}), p(2, Release, c + Vec2{0, 30})},
         {"item:enter", "item:down", "item:up", "item:click"}},
        {"a drag target destroyed in its begin-drag gets nothing more", [&] {
             Tap(item);
             Scroll(list);
             struct Destroyer : UIBehaviour, BeginDragHandler {
                 void OnBeginDrag(PointerEventData&) override { DestroyNow(gameObject()); }
             };
             // Added after the Scroller, so the Scroller's begin is logged before the list goes,
             // taking the item below it along. Hence the item gets no up either.
             list->AddComponent<Destroyer>();
         },
         {p(0, Press, c), p(1, Move, c + Vec2{0, 30}), p(2, Move, c + Vec2{0, 40}), p(3, Release, c + Vec2{0, 40})},
         {"item:enter", "item:down", "list:begin"}},
    };
    for (const Row& row : rows) {
        list->transform()->localPosition = {};
        row.setup();
        log.clear();
        PointerScript(row.rows).Play(0.02);
        EXPECT_EQ(log, row.expected) << row.what;
        // The row that destroys the list has to stay last, since the loop cannot go on without the
        // list and its children.
        if (!list) break;
        // Handlers left over from this row would also write to the log in the next one.
        for (const auto& c : list->GetComponents<Component>())
            if (dynamic_cast<Scroller*>(c.get()) || dynamic_cast<Tapper*>(c.get())) DestroyNow(c);
        for (auto o : {item, other})
            for (const auto& c : o->GetComponents<Component>())
                if (dynamic_cast<Scroller*>(c.get()) || dynamic_cast<Tapper*>(c.get())) DestroyNow(c);
        // One row raises the threshold on the event system that all rows share.
        es->pixelDragThreshold = 10;
        Input::QueueMousePosition({1, 1});  // leave the items
        // The step delivers the queued position. The mouse is then over nothing, so the next press
        // logs "item:enter" again.
        Player::Step(0.02);
    }
}

TEST_F(UiPointer, TouchesKeepTheirOwnData) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    std::vector<Ref<Tapper>> tappers;
    // The centres lie at -200, 0 and 200 from the middle, which are the screen positions 440, 640
    // and 840 used below.
    for (int i = 0; i < 3; ++i) tappers.push_back(Tap(Box("item" + std::to_string(i), root, {100, 100}, {i * 200.f - 200, 0})));
    for (int fingers : {2, 3}) {
        std::vector<PointerRow> rows;
        // The fingers all press in frame 0 and lift one after another, finger i in frame 1 + i, so
        // the later ones are still down while an earlier one clicks. Move and release share a
        // frame and must both count. The rows are grouped by finger, not sorted by frame.
        for (int i = 0; i < fingers; ++i) {
            const Vec2 at{440.f + 200 * i, 360};
            rows.push_back({0, 10 + i, PointerAction::Press, at});
            rows.push_back({1 + i, 10 + i, PointerAction::Move, at + Vec2{0, 5}});
            rows.push_back({1 + i, 10 + i, PointerAction::Release, at + Vec2{0, 5}});
        }
        log.clear();
        PointerScript(rows).Play(0.02);
        for (int i = 0; i < fingers; ++i) {
            const std::string name = "item" + std::to_string(i);
            EXPECT_EQ(std::count(log.begin(), log.end(), name + ":click"), 1) << fingers << " " << name;
            EXPECT_EQ(tappers[i]->last.pointerId, 10 + i);
            EXPECT_EQ(tappers[i]->last.pressPosition, (Vec2{440.f + 200 * i, 360}));
            EXPECT_EQ(tappers[i]->last.position, (Vec2{440.f + 200 * i, 365}));
        }
        // With two fingers the third item is never touched, so a click there would mean that data
        // of one finger had reached another.
        if (fingers == 2) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "item2:click"), 0);
        }
    }
    // Eleven fingers at once: the eleventh is ignored.
    for (int i = 0; i < 11; ++i) Input::QueueTouch(i, TouchPhase::Began, {1, 1});
    Player::Step(0.02);
    EXPECT_EQ(Input::touchCount(), Input::kMaxTouches);
    // A release of a finger that is not down, or a mouse release without a press, does nothing.
    log.clear();
    Input::QueueTouch(42, TouchPhase::Ended, {640, 360});
    Input::QueueMousePosition({640, 360});
    Input::QueueMouseButton(0, false);
    Player::Step(0.02);
    // The single entry comes from the mouse moving over the middle item. Neither release adds an
    // up or a click.
    EXPECT_EQ(log, (Log_{"item1:enter"}));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST_F(UiPointer, HandlersThatThrowOrDestroyTheirObject) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    auto item = Box("item", root, {100, 100});
    auto first = Tap(item);
    auto second = Tap(item);
    // Only the first of the two handlers throws. The error has to end up in the log output while
    // the second handler still gets its down and the tap goes on to its click.
    first->during = [&](const char* what) {
        if (std::string(what) == "down") throw std::runtime_error("down failed");
    };
    LogCapture cap;
    PointerScript tap({{0, 0, PointerAction::Press, {640, 360}}, {1, 0, PointerAction::Release, {640, 360}}});
    tap.Play(0.02);
    EXPECT_TRUE(cap.Contains("down failed"));
    EXPECT_EQ(log, (Log_{"item:enter", "item:enter", "item:down", "item:down", "item:up", "item:up", "item:click",
                         "item:click", "item:exit", "item:exit"}));

    // The first handler destroys the object: the second gets nothing more, and there is no up.
    first->during = [&](const char* what) {
        if (std::string(what) == "down") DestroyNow(item);
    };
    log.clear();
    // The same script object is played a second time and starts again from its first row.
    tap.Play(0.02);
    EXPECT_EQ(log, (Log_{"item:enter", "item:enter", "item:down"}));
    // A reference to a destroyed object tests as false, though the variable still exists.
    EXPECT_FALSE(item);
}

TEST_F(UiPointer, PositionsThatAreNotFiniteAreDroppedWithOneWarning) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    Tap(Box("item", root, {100, 100}));
    LogCapture cap;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The mouse sends two bad positions and the finger one, but the warnings count pointers, not
    // events: two in all. The presses are dropped together with their positions.
    PointerScript({{0, -1, PointerAction::Press, {nan, 360}},
                   {1, -1, PointerAction::Move, {640, std::numeric_limits<float>::infinity()}},
                   {2, 4, PointerAction::Press, {nan, nan}}})
        .Play(0.02);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(cap.Count(LogType::Warning), 2u);  // the mouse once, the finger once
    PointerScript({{0, -1, PointerAction::Move, {640, 360}}}).Play(0.02);
    // Only an enter: the mouse works again with the first finite position, and the dropped press
    // is not made up for.
    EXPECT_EQ(log, (Log_{"item:enter"}));
}

TEST_F(UiPointer, TheMouseOfAnInputScriptClicksAButton) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    auto button = Box("button", root, {100, 100})->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // The process id keeps test processes that run at the same time from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("ui_pointer_" + std::to_string(::getpid()) + ".input");
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before it is loaded. One line has a Windows line end, which the parser must accept.
    std::ofstream(file) << "# the mouse clicks the button, then moves away\n"
                           "mouse 640 360; press 0\r\n"
                           "\n"
                           "release 0\n"
                           "mouse 5 5\n";
    std::string error;
    auto script = InputScript::Load(file, &error);
    // Removed before the check below, which leaves the test on failure and would otherwise leave
    // the file behind.
    fs::remove(file);
    ASSERT_TRUE(script) << error;
    // A line is a frame. The comment line does not count, but the empty line does: it is the frame
    // in which the button is simply held.
    EXPECT_EQ(script->frameCount(), 4u);
    ASSERT_TRUE(InputScript::Register("click", *script, &error));
    EXPECT_FALSE(InputScript::Register("click", *script, &error));
    EXPECT_EQ(error, "input script \"click\" given twice");
    Player::Step(0.02);
    EXPECT_EQ(clicks, 0);  // nothing before it starts
    ASSERT_TRUE(InputScript::Start("click"));
    Player::Step(0.02);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), (Vec3{640, 360, 0}));
    Player::Step(0.02);
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    Player::Step(0.02);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // The click comes in the frame of the release, the script's third line.
    EXPECT_EQ(clicks, 1);
    Player::Step(0.02);
    EXPECT_FALSE(InputScript::IsPlaying("click"));
    EXPECT_FALSE(InputScript::Start("other"));

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"mouse 1 2\njump 3", "line 2: unknown event \"jump\""},
        {"mouse 1", "line 1: \"mouse\" takes X Y"},
        {"press 3", "line 1: \"press\" takes a button 0, 1 or 2"},
        {"touch 1 pressed 2 2", "line 1: \"touch\" takes ID began|moved|stationary|ended|canceled X Y"},
        {"mouse 1 2;", "line 1: an empty event"},
        {"mouse 1x 2", "line 1: \"mouse\" takes X Y"},
    };
    for (const Bad& b : bad) {
        // Without this, the message of the previous text could pass for one that this text never
        // set.
        error.clear();
        EXPECT_FALSE(InputScript::Parse(b.text, &error)) << b.text;
        EXPECT_EQ(error, b.error);
    }
}

TEST_F(UiPointer, InputTouchesGoThroughTheirPhases) {
    // There is no event system here: the phases are a matter of Input and the steps alone.
    Input::QueueTouch(7, TouchPhase::Began, {10, 10});
    Player::Step(0.02);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // Nothing was queued for this frame, so a finger that is still down becomes stationary and
    // does not stay at "began".
    Player::Step(0.02);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::QueueTouch(7, TouchPhase::Moved, {15, 10});
    Player::Step(0.02);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vec2{5, 0}));
    Input::QueueTouch(7, TouchPhase::Ended, {15, 12});
    // An ended touch is still reported for this one frame, so that code polling the touches can
    // see it end. The next step removes it.
    Player::Step(0.02);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);
    Player::Step(0.02);
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(UiPointer, TapsAndClicksStillWorkBesideTheEventSystem) {
    MakeEventSystem();
    auto root = MakeCanvas("canvas");
    auto item = Box("item", root, {100, 100});
    struct Trigger : EventTrigger {
        Log_* log = nullptr;
        void OnPointerEnter(PointerEventData&) override { log->push_back("enter"); }
        void OnPointerDown(PointerEventData&) override { log->push_back("down"); }
        void OnPointerUp(PointerEventData&) override { log->push_back("up"); }
        void OnPointerClick(PointerEventData&) override { log->push_back("click"); }
        void OnPointerExit(PointerEventData&) override { log->push_back("exit"); }
    };
    // Trigger writes to the log without a null check, so the pointer is set as soon as the
    // component is added, before any input arrives.
    item->AddComponent<Trigger>()->log = &log;
    Input::QueueMousePosition({5, 5});  // the mouse elsewhere
    Player::Step(0.02);
    PointerInput::Tap({640, 360});
    Player::Step(0.02);
    EXPECT_EQ(log, (Log_{"enter", "down", "up", "click", "exit"}));
    // A trigger takes no drags: a swipe over it is a press and a release that clicks.
    log.clear();
    // The swipe covers 40 pixels, well past the drag threshold, but stays inside the box, which
    // reaches to 690. With no drag handler to take it, the click is not cancelled.
    PointerScript({{0, 1, PointerAction::Press, {640, 360}}, {1, 1, PointerAction::Move, {680, 360}},
                   {2, 1, PointerAction::Release, {680, 360}}})
        .Play(0.02);
    EXPECT_EQ(log, (Log_{"enter", "down", "up", "click", "exit"}));
    EXPECT_TRUE(Click(item));

    // The handlers are interfaces to Reflect; the trigger and the button implement theirs.
    EXPECT_TRUE(Reflect::TypeOf<PointerDownHandler>().isInterface);
    EXPECT_TRUE(Reflect::TypeOf<EventTrigger>().IsA(Reflect::TypeOf<PointerDownHandler>()));
    EXPECT_TRUE(Reflect::TypeOf<Button>().IsA(Reflect::TypeOf<PointerClickHandler>()));
    // This is the reason the swipe above still clicks: the trigger type does not implement the
    // drag interface.
    EXPECT_FALSE(Reflect::TypeOf<EventTrigger>().IsA(Reflect::TypeOf<DragHandler>()));
}

TEST_F(UiPointer, TheFocusedFieldTakesTheFramesTypedCharacters) {
    auto root = MakeCanvas("canvas");
    auto a = Box("a", root, {200, 60}, {0, 100})->AddComponent<InputField>();
    auto b = Box("b", root, {200, 60}, {0, -100})->AddComponent<InputField>();
    std::vector<std::string> changes;
    a->onValueChanged.AddListener([&](const std::string& t) { changes.push_back(t); });
    a->ActivateInputField();
    // Four UTF-16 units in all, queued as typing for a single frame. The field has to join the
    // emoji's two units again when it gives its text as UTF-8.
    Event::QueueTyping(Utf8ToUtf16("h\xC3\xA9\xF0\x9F\x98\x80"));  // h, é and one emoji (two units)
    Player::Step(0.02);
    EXPECT_EQ(a->GetText(), "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(changes.size(), 1u);  // one frame, one change
    EXPECT_EQ(b->GetText(), "");

    // Backspace takes the pair whole, then one unit; an empty field stays empty; control
    // characters are not text.
    Event back;
    back.keyCode = KeyCode::Backspace;
    Event::Queue(back);
    Player::Step(0.02);
    EXPECT_EQ(a->GetText(), "h\xC3\xA9");
    // Two characters are left, so the third backspace meets an empty field and must do nothing.
    // The tab and the delete character queued after it must not appear as text.
    for (int i = 0; i < 3; ++i) Event::Queue(back);
    Event::QueueTyping(Utf8ToUtf16("\t\x7F"));
    Player::Step(0.02);
    EXPECT_EQ(a->GetText(), "");

    // Events go to the focused field only and last one frame.
    b->ActivateInputField();
    Event::QueueTyping(Utf8ToUtf16("xy"));
    Player::Step(0.02);
    // The second step would type "xy" again if the events outlived their frame.
    Player::Step(0.02);
    EXPECT_EQ(b->GetText(), "xy");
    EXPECT_EQ(a->GetText(), "");

    // The input script's typing line: one event a unit, blanks kept; "key" presses a key too.
    std::string error;
    // Events of one line apply in order within one frame: "a", a blank and "b" are typed, then the
    // backspace removes the "b", which leaves "xya " with its blank at the end.
    auto script = InputScript::Parse("type a b; key backspace\nkey tab\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(InputScript::Register("typing", *script, &error));
    ASSERT_TRUE(InputScript::Start("typing"));
    Player::Step(0.02);
    EXPECT_EQ(b->GetText(), "xya ");
    Player::Step(0.02);
    // The tab counts as a pressed key, but being a control character it leaves the text as it was.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Tab));
    EXPECT_EQ(b->GetText(), "xya ");
    EXPECT_FALSE(InputScript::Parse("key f1", &error));
    EXPECT_EQ(error, "line 1: \"key\" takes backspace|tab|return|escape|space");
}
