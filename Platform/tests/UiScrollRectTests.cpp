/*
 * Checks how a scroll view places its content under pointer drags, inertia, the elastic return and
 * moves by code. The fixture builds a canvas with an event system and a raycaster, so a drag goes
 * the whole way from queued input to the content. Play queues a frame's pointer events and then
 * steps the player, At reads the content's place, and a listener counts the value changes. The
 * player, application, input and pointers hold state outside the fixture, so it resets them before
 * and after a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/ScrollRect.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

constexpr double kDt = 0.02;
const auto Press = PointerAction::Press, Move = PointerAction::Move, Release = PointerAction::Release;

// A 400 x 300 view at the screen's centre on a canvas of scale factor 2, its content a child
// anchored to the view's top, `contentSize` large, starting flush with the top left.
struct UiScrollRect : ::testing::Test {
    TestClock clock;
    Ref<ScrollRect> scroll;
    Ref<RectTransform> content;
    int changes = 0;
    // Outside the 0 to 1 of a normalized position, so a listener that was not called shows up in a
    // check.
    Vec2 lastValue{-1, -1};

    void SetUp() override {
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        auto es = SceneObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        auto canvas = SceneObject::Create("canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        auto scaler = canvas->AddComponent<CanvasScaler>();
        scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {640, 360};
        auto view = SceneObject::Create("view", canvas);
        view->AddComponent<RectTransform>()->sizeDelta = {400, 300};
        view->AddComponent<Image>();
        scroll = view->AddComponent<ScrollRect>();
        auto c = SceneObject::Create("content", view);
        content = c->AddComponent<RectTransform>();
        // With anchor and pivot both at the top left, the anchored position is the offset of the
        // content's corner from the view's: positive y scrolls down, negative x scrolls right.
        content->anchorMin = content->anchorMax = {0, 1};
        content->pivot = {0, 1};
        content->sizeDelta = {400, 900};
        scroll->content = content;
        scroll->onValueChanged.AddListener([this](Vec2 v) {
            ++changes;
            lastValue = v;
        });
        // One frame lays the scene out; a value change it may report is then wiped, so the tests
        // count from 0.
        Player::Step(kDt);
        changes = 0;
    }
    void TearDown() override {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
    Vec2 At() const { return {content->anchoredPosition3D().x, content->anchoredPosition3D().y}; }
    // Plays the rows frame by frame from frame 0 through `last`.
    void Play(const std::vector<PointerRow>& rows, int last) {
        // Frames count from 0 again in each call, but the pointer keeps its state between calls: a
        // press played in one can be released by the next.
        PointerScript script(rows);
        for (int f = 0; f <= last; ++f) {
            // Queued before the step, so that the step of frame f already handles the rows of
            // frame f.
            script.Queue(f);
            Player::Step(kDt);
        }
    }
    static PointerRow P(int frame, PointerAction a, Vec2 at) { return {frame, -1, a, at, 0}; }
};

const Vec2 kCentre{640, 360};

}  // namespace

TEST_F(UiScrollRect, DragsFollowThePointerOnEnabledAxesOverTheScaleFactor) {
    struct Row {
        const char* what;
        bool horizontal, vertical;
        Vec2 contentSize;
        MovementType type;
        Vec2 pointerMove;  // pixels after the drag began
        Vec2 expected;     // the content's place while still held
    };
    // At scale 2 a move of (60, 100) pixels is (30, 50) units; the first row loses the 30 because
    // horizontal is off. The row clamped at the top would go to y = -50 and is held at 0.
    const Row rows[] = {
        {"vertical only: the x move is dropped", false, true, {400, 900}, MovementType::Elastic, {60, 100}, {0, 50}},
        {"both axes", true, true, {800, 900}, MovementType::Elastic, {-60, 100}, {-30, 50}},
        {"horizontal only", true, false, {800, 900}, MovementType::Clamped, {-60, 100}, {-30, 0}},
        {"clamped past the top stops at the edge", false, true, {400, 900}, MovementType::Clamped, {0, -100}, {0, 0}},
        {"unrestricted goes anywhere", true, true, {400, 900}, MovementType::Unrestricted, {40, -100}, {20, -50}},
    };
    for (const Row& row : rows) {
        scroll->horizontal = row.horizontal;
        scroll->vertical = row.vertical;
        scroll->movementType = row.type;
        content->sizeDelta = row.contentSize;
        // The rows share one scroll view, so place and speed are put back first; the release of
        // the row before may have left it coasting.
        content->anchoredPosition3D({0, 0, 0});
        scroll->StopMovement();
        // The move to start only begins the drag. Its 20 pixels do not count: 100 pixels further
        // on, the content stands at 50 units, not 60.
        const Vec2 start = kCentre + Vec2{0, 20};
        Play({P(0, Press, kCentre), P(1, Move, start), P(2, Move, start + row.pointerMove)}, 2);
        EXPECT_TRUE(scroll->dragging()) << row.what;
        EXPECT_NEAR(At().x, row.expected.x, 1e-3) << row.what;
        EXPECT_NEAR(At().y, row.expected.y, 1e-3) << row.what;
        // The release is a call of its own, so the checks above see the content still held; it
        // also frees the pointer for the next row's press.
        Play({P(0, Release, start + row.pointerMove)}, 0);
        EXPECT_FALSE(scroll->dragging()) << row.what;
    }
}

TEST_F(UiScrollRect, VelocityWhileDraggedAndInertiaAfterTheRelease) {
    scroll->horizontal = false;
    const Vec2 start = kCentre + Vec2{0, 20};
    Play({P(0, Press, kCentre), P(1, Move, start), P(2, Move, start + Vec2{0, 40}), P(3, Move, start + Vec2{0, 80})}, 3);
    // 20 units a frame: the velocity eases toward 1000 per second by dt * 10 of the gap a frame.
    EXPECT_GT(scroll->velocity.y, 0);
    // Closing a fifth of the gap a frame (0.02 * 10) nears 1000 from below, so that is an upper
    // bound; the slack covers float rounding.
    EXPECT_LE(scroll->velocity.y, 1000.0f + 1e-2f);
    EXPECT_EQ(scroll->velocity.x, 0);
    Play({P(0, Release, start + Vec2{0, 80})}, 0);
    // The release frame has already decayed it once; every later frame decays it by rate^dt and
    // moves the content by the new speed.
    for (int i = 0; i < 3; ++i) {
        const float before = scroll->velocity.y;
        const float y = At().y;
        Player::Step(kDt);
        // 0.135 is the deceleration rate the scroll view starts with, as this test sets none:
        // 0.135^0.02 is about 0.96, a loss of 4 percent a frame.
        const float expected = before * std::pow(0.135f, static_cast<float>(kDt));
        EXPECT_NEAR(scroll->velocity.y, expected, 1e-2);
        EXPECT_NEAR(At().y, y + expected * kDt, 1e-3);
    }
    scroll->StopMovement();
    const Vec2 held = At();
    Player::Step(kDt);
    EXPECT_EQ(At(), held);
    EXPECT_EQ(scroll->velocity, Vec2{});

    // Without inertia the content stops at the release.
    scroll->inertia = false;
    // The content need not be put back first: the check compares two places after the release, not
    // a place with a fixed number.
    Play({P(0, Press, kCentre), P(1, Move, start), P(2, Move, start + Vec2{0, 40}), P(3, Release, start + Vec2{0, 40})}, 3);
    const Vec2 released = At();
    Player::Step(kDt);
    EXPECT_EQ(At(), released);
}

TEST_F(UiScrollRect, ElasticContentIsDampedPastItsEdgeAndReturns) {
    scroll->horizontal = false;
    // With inertia off the release speed plays no part, so the way back comes from the elastic
    // pull alone.
    scroll->inertia = false;
    const Vec2 start = kCentre + Vec2{0, 20};
    // 100 units past the top edge: the rubber band gives 300 * (1 - 1 / (100 * 0.55 / 300 + 1)).
    Play({P(0, Press, kCentre), P(1, Move, start), P(2, Move, start - Vec2{0, 200})}, 2);
    // 100 * 0.55 / 300 + 1 is about 1.183, so the content hangs some 46.5 units past the edge
    // instead of 100. The 300 is the view's height.
    const float pulled = 300 * (1 - 1 / (100 * 0.55f / 300 + 1));
    EXPECT_NEAR(At().y, -pulled, 1e-3);
    Play({P(0, Release, start - Vec2{0, 200})}, 0);
    float last = At().y;
    // 150 frames are 3 seconds, time enough for the pull to bring the content within a hundredth
    // of a unit.
    for (int i = 0; i < 150; ++i) {
        Player::Step(kDt);
        EXPECT_GE(At().y, last);  // straight back, no overshoot
        EXPECT_LE(At().y, 0);
        last = At().y;
    }
    EXPECT_NEAR(At().y, 0, 1e-2);
}

TEST_F(UiScrollRect, ValueChangedFollowsDragsInertiaAndCode) {
    scroll->horizontal = false;
    Player::Step(kDt);
    EXPECT_EQ(changes, 0) << "nothing moved";
    const Vec2 start = kCentre + Vec2{0, 20};
    Play({P(0, Press, kCentre), P(1, Move, start), P(2, Move, start + Vec2{0, 120})}, 2);
    // The press and the frame that begins the drag leave the content in place, so only the last
    // move reports.
    EXPECT_EQ(changes, 1) << "the drag";
    // 120 pixels are 60 of the 600 hidden units (900 - 300). The top reads 1, so the value is 0.9.
    EXPECT_NEAR(lastValue.y, 1 - 60.0f / 600, 1e-4);
    Play({P(0, Release, start + Vec2{0, 120})}, 0);
    const int afterRelease = changes;
    EXPECT_GE(afterRelease, 2) << "inertia";
    Player::Step(kDt);
    EXPECT_EQ(changes, afterRelease + 1) << "inertia moves every frame";
    scroll->StopMovement();
    Player::Step(kDt);
    // The frame after the stop may still report the last move, so the count is taken after it.
    const int still = changes;
    Player::Step(kDt);
    EXPECT_EQ(changes, still);
    // 300 of the 600 hidden units is the middle. The next frame finds the change, though no drag
    // made it.
    content->anchoredPosition3D({0, 300, 0});
    Player::Step(kDt);
    EXPECT_EQ(changes, still + 1) << "a move by code";
    EXPECT_NEAR(lastValue.y, 0.5f, 1e-4);
}

TEST_F(UiScrollRect, NormalizedPositionOnBothAxes) {
    content->sizeDelta = {800, 900};  // 400 hidden across, 600 down
    struct Row {
        Vec2 set;
        Vec2 place;
    } const rows[] = {
        {{0, 1}, {0, 0}}, {{1, 0}, {-400, 600}}, {{0.25f, 0.5f}, {-100, 300}}};
    for (const Row& row : rows) {
        // Setting acts at once, with no frame in between. (0.25, 0.5) gives x = -0.25 * 400 = -100
        // and y = (1 - 0.5) * 600 = 300.
        scroll->normalizedPosition(row.set);
        EXPECT_NEAR(At().x, row.place.x, 1e-3);
        EXPECT_NEAR(At().y, row.place.y, 1e-3);
        EXPECT_NEAR(scroll->horizontalNormalizedPosition(), row.set.x, 1e-5);
        EXPECT_NEAR(scroll->verticalNormalizedPosition(), row.set.y, 1e-5);
    }
    scroll->verticalNormalizedPosition(1);
    EXPECT_NEAR(At().y, 0, 1e-3);
    // Setting one axis leaves the other where the last row put it.
    EXPECT_NEAR(At().x, -100, 1e-3);
    // Content no larger than the view reads by which side sticks out.
    content->sizeDelta = {400, 300};
    content->anchoredPosition3D({0, 0, 0});
    // Nothing is hidden, so dividing by the hidden size would be 0 / 0; flush content reads 0 on
    // both axes.
    EXPECT_EQ(scroll->normalizedPosition(), (Vec2{0, 0}));
}

TEST_F(UiScrollRect, SettingsAreSavedAndCopied) {
    scroll->horizontal = false;
    scroll->movementType = MovementType::Clamped;
    scroll->elasticity = 0.3f;
    scroll->inertia = false;
    scroll->decelerationRate = 0.5f;
    auto copy = Instantiate(scroll->gameObject());
    auto s = copy->GetComponent<ScrollRect>();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->horizontal);
    EXPECT_TRUE(s->vertical);
    EXPECT_EQ(s->movementType, MovementType::Clamped);
    EXPECT_EQ(s->elasticity, 0.3f);
    EXPECT_FALSE(s->inertia);
    EXPECT_EQ(s->decelerationRate, 0.5f);
    ASSERT_TRUE(s->content);
    // The copy must point at its own child; a reference still aimed at the original's content
    // would scroll the wrong object.
    EXPECT_EQ(s->content->owner(), copy->GetChild(0).get());
    // The listener from SetUp captures this fixture and belongs to the original; the copy starts
    // with none.
    EXPECT_EQ(s->onValueChanged.listenerCount(), 0);
}
