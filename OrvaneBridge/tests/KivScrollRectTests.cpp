// The framework's scroll view: its drag events come after the platform's own handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneBridge/KivScrollRect.h"
#include "Platform/App/Application.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {
// Player, application, input and pointer state outlive a single test, so they are reset on both
// sides: before, against leftovers from earlier tests, and after, for those that follow.
struct KivScrollRectEvents : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
    }
    void TearDown() override {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
};
}  // namespace

TEST_F(KivScrollRectEvents, BeginAndEndComeAfterTheBaseHandlingWithThePointerData) {
    auto es = SceneObject::Create("EventSystem");
    es->AddComponent<EventSystem>();
    es->AddComponent<StandaloneInputModule>();
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<GraphicRaycaster>();
    auto view = SceneObject::Create("view", canvas);
    view->AddComponent<RectTransform>()->sizeDelta = {400, 300};
    view->AddComponent<Image>();
    auto scroll = view->AddComponent<KivScrollRect>();
    auto content = SceneObject::Create("content", view)->AddComponent<RectTransform>();
    // Content 900 high in a view 300 high leaves 600 to scroll, so a vertical drag has somewhere
    // to go.
    content->sizeDelta = {400, 900};
    scroll->content = content;

    std::vector<std::string> seen;
    // The listener records dragging() at the moment of the call. Seeing it already true here, and
    // already false in the end listener, is what proves the base handling ran first.
    scroll->onBeginDragEngineEvent.AddListener([&](PointerEventData& e) {
        seen.push_back(std::string("begin:") + (scroll->dragging() ? "dragging" : "idle") + ":" +
                       std::to_string(static_cast<int>(e.position.y)) + ":" + (e.pointerDrag == view ? "view" : "-"));
    });
    scroll->onEndDragEngineEvent.AddListener([&](PointerEventData& e) {
        seen.push_back(std::string("end:") + (scroll->dragging() ? "dragging" : "idle") + ":" +
                       std::to_string(static_cast<int>(e.position.y)));
    });
    const auto Press = PointerAction::Press, Move = PointerAction::Move, Release = PointerAction::Release;
    // The press at 360 starts nothing by itself. The first move, to 380, begins the drag and
    // supplies the position in the begin entry; the move to 420 adds no entry, and the release at
    // 430 ends it.
    PointerScript({{0, -1, Press, {640, 360}, 0},
                   {1, -1, Move, {640, 380}, 0},
                   {2, -1, Move, {640, 420}, 0},
                   {3, -1, Release, {640, 430}, 0}})
        .Play(0.02, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"begin:dragging:380:view", "end:idle:430"}));
    EXPECT_NE(content->anchoredPosition3D().y, 0.0f);  // the base class moved the content

    // A copy is the framework's scroll view with the platform's settings and no listeners.
    scroll->vertical = false;
    // Vertical scrolling was switched off before copying, so a false value here must have come
    // from the source object. The listeners capture this test's locals, and the copy must not
    // carry them along.
    auto copy = Instantiate(view)->GetComponent<KivScrollRect>();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->vertical);
    EXPECT_EQ(copy->onBeginDragEngineEvent.listenerCount(), 0);
}
