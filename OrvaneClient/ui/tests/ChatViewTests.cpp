// The chat log over the UI root: a 300 x 200 view on layer 0, frames of 0.125 s, link clicks
// through the event system.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvaneClient/ui/ChatViewSample.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/PointerScript.h"

namespace {

using namespace Platform;

struct Chats : UnitTest::Units {
    Ref<ChatViewSample> view;

    // Each call builds a fresh root and view. The step at the end gives the view a frame to set
    // itself up before a test reads its scroll view and panel.
    Ref<ChatViewSample> Make(bool ownScrollView = false) {
        Root();
        auto object = KivUiRuntimeUtility::CreatePrefab_UIBase(Layer(), 0, 0, 300, 200, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        if (ownScrollView) KivUiRuntimeUtility::CreatePrefab_ScrollRect(object, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
        view = object->AddComponent<ChatViewSample>();
        Step();
        return view;
    }
    float Y(size_t i) const { return view->_chatItemList[i]->gameObject()->GetComponent<RectTransform>()->anchoredPosition.y; }
    float H(size_t i) const { return view->_chatItemList[i]->gameObject()->GetComponent<RectTransform>()->sizeDelta.y; }
    // Every item stacked from the top at (10, -stacked), the panel as tall as the stack.
    void ExpectStacked() const {
        // The gap of 15 follows the last item too. Items 20 and 40 high would stand at 0 and -35,
        // and the panel would be 20 + 15 + 40 + 15 = 90 high.
        float stacked = 0;
        for (size_t i = 0; i < view->_chatItemList.size(); ++i) {
            auto rect = view->_chatItemList[i]->gameObject()->GetComponent<RectTransform>();
            ASSERT_EQ(rect->anchoredPosition.x, 10.0f) << i;
            ASSERT_EQ(rect->anchoredPosition.y, -stacked) << i;
            stacked += rect->sizeDelta.y + 15;
        }
        EXPECT_EQ(view->_panel->sizeDelta.y, stacked);
        EXPECT_EQ(view->_createPos, stacked);
    }
    // The panel offset at which the newest line meets the lower edge of the 200-high view: 300 for
    // a panel of 500, and 0 for one that fits.
    float Bottom() const { return std::max(view->_panel->sizeDelta.y - 200.0f, 0.0f); }
};

TEST_F(Chats, BuildsOrFindsItsScrollViewAndPanel) {
    Make();
    ASSERT_TRUE(view->_scrollRect);
    EXPECT_EQ(view->_scrollRect->gameObject()->name, "ScrollRect#");
    EXPECT_FALSE(view->_scrollRect->horizontal);
    EXPECT_TRUE(view->_scrollRect->vertical);
    ASSERT_TRUE(view->_panel);
    EXPECT_EQ(view->_panel->gameObject()->name, "Panel#");
    EXPECT_EQ(view->_panel->pivot, Vec2(0.5f, 1));
    EXPECT_EQ(view->_scrollRect->content, view->_panel);
    EXPECT_EQ(view->_scrollRectRT->rect().height, 200.0f);

    // Ends the tweens of the first view before a second one is built in the same test.
    Tween::KillAll();
    Make(true);
    // The name and the left pivot differ from those of the built pair above, which shows that the
    // existing scroll view and its panel were taken over.
    EXPECT_NE(view->_scrollRect->gameObject()->name, "ScrollRect#");
    EXPECT_EQ(view->_panel->pivot, Vec2(0, 1));
    EXPECT_EQ(view->_scrollRect->content, view->_panel);
}

TEST_F(Chats, StacksMessagesAndClearsAtOnceKeepingTheQueue) {
    Make();
    view->addChatData(1, "hello");
    // Wraps on purpose: with unequal heights the stacking check fails if one item's height were
    // used for all.
    view->addChatData(2, "a longer line that wraps inside the two hundred and ninety wide panel of the log, twice over at least");
    view->addChatData(3, "bye");
    Step();
    ASSERT_EQ(view->_chatItemList.size(), 3u);
    ExpectStacked();
    EXPECT_GT(H(1), H(0));
    EXPECT_EQ(view->_chatItemList[1]->id, 2);
    EXPECT_EQ(view->_chatItemList[1]->gameObject()->name, "chatListItem#");
    // A size relative to stretched anchors: the panel's 300 less 10 gives the 290 that the text
    // wraps in.
    EXPECT_EQ(view->_chatItemList[1]->gameObject()->GetComponent<RectTransform>()->sizeDelta.x, -10.0f);
    EXPECT_TRUE(view->_chatDatas.empty());

    // No frame runs between the add and the clear, so this message is still waiting in the queue
    // when the shown items go.
    view->addChatData(4, "queued");
    view->clearChatData();
    // Checked without a step, so the items have to be destroyed at once; a destroy at the end of
    // the frame would still count three children.
    EXPECT_EQ(view->_panel->gameObject()->childCount(), 0);
    EXPECT_TRUE(view->_chatItemList.empty());
    EXPECT_EQ(view->_createPos, 0.0f);
    Step();
    // The queued message survived and becomes the first item, back at the top because the stacking
    // position was reset.
    ASSERT_EQ(view->_chatItemList.size(), 1u);
    EXPECT_EQ(Y(0), 0.0f);
}

TEST_F(Chats, TheLogTrimsTo128OnceThe257thReachesTheBottom) {
    // Both ways of moving the panel must end in the same trimmed log; they differ only in when the
    // bottom is reached.
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "jumping");
        Make();
        view->usePanelMoveAnimation = animated;
        for (int i = 0; i < 257; ++i) {
            view->addChatData(i, "message " + std::to_string(i));
            Step();
            ASSERT_LE(view->_chatItemList.size(), 257u);
        }
        if (animated) {
            // The jump is at the bottom in the same frame, but the slide is not, so its trim is
            // still due. Seven more frames, 0.875 s, let it arrive.
            EXPECT_EQ(view->_chatItemList.size(), 257u);  // still sliding to the newest
            Step(7);
        }
        ASSERT_EQ(view->_chatItemList.size(), 128u);
        // Ids 0 to 256 came in and the oldest 129 were dropped, which leaves 129 to 256, 128
        // items.
        EXPECT_EQ(view->_chatItemList.front()->id, 129);
        EXPECT_EQ(view->_panel->gameObject()->childCount(), 128);
        ExpectStacked();
        EXPECT_EQ(view->_panel->anchoredPosition.y, Bottom());
        // Adds 43 more, 128 + 43 = 171, which stays below 257 and so brings no second trim.
        for (int i = 257; i < 300; ++i) {
            view->addChatData(i, "message " + std::to_string(i));
            Step();
        }
        Step(7);
        EXPECT_EQ(view->_chatItemList.size(), 171u);
        ExpectStacked();
        EXPECT_NEAR(view->_panel->anchoredPosition.y, Bottom(), animated ? 0.5f : 0.0f);  // a slide ends on whole units
        // Destroy takes effect at the end of a frame, so the step is needed before the next pass
        // builds its view.
        Destroy(view->gameObject());
        Step();
    }
}

TEST_F(Chats, ScrolledUpWithoutAutoMoveNothingMovesOrTrims) {
    Make();
    // The panel stays at the top, so the bottom is never reached and even 300 items, well over
    // 257, are all kept.
    view->AutoPanelMove = false;
    for (int i = 0; i < 300; ++i) {
        view->addChatData(i, "message");
        Step();
    }
    EXPECT_EQ(view->_chatItemList.size(), 300u);
    EXPECT_NEAR(view->_panel->anchoredPosition.y, 0.0f, 1e-3f);  // the elastic view's float noise only
    ExpectStacked();
}

TEST_F(Chats, NewItemsSlideInSnappedAndFade) {
    Make();
    view->useFadeAnimation = true;
    view->addChatData(1, "fading");
    // A step of no time creates the item but does not advance its tweens, so the start values can
    // be read: transparent and 100 units below its place.
    Step(1, 0.0);
    auto object = view->_chatItemList[0]->gameObject();
    auto group = object->GetComponent<CanvasGroup>();
    ASSERT_TRUE(group);
    auto rect = object->GetComponent<RectTransform>();
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(rect->anchoredPosition.y, -100.0f);
    float lastAlpha = 0;
    // Seven frames are 0.875 s, with the alpha still rising in each and the position on whole
    // units. The eighth completes 1 s, by which both tweens have ended.
    for (int i = 0; i < 7; ++i) {
        Step();
        EXPECT_EQ(rect->anchoredPosition.y, std::round(rect->anchoredPosition.y));
        EXPECT_GT(group->alpha, lastAlpha);
        lastAlpha = group->alpha;
    }
    Step();
    EXPECT_EQ(group->alpha, 1.0f);
    EXPECT_EQ(rect->anchoredPosition.y, 0.0f);
}

TEST_F(Chats, ALinkReachesTheReceiverOrTheInfoLine) {
    Make();
    view->addChatData(7, "see <a href=item_42>the sword</a> here");
    Step(2);
    auto text = view->_chatItemList[0];
    ASSERT_EQ(text->m_HrefInfos.size(), 1u);
    const Rect box = text->m_HrefInfos[0].boxes.at(0);
    // The link box is in the text's own space, while pointer events use screen positions, so its
    // centre goes through world space and the UI camera.
    const Vec3 world = text->transform()->TransformPoint({box.x + box.width / 2, box.y + box.height / 2, 0});
    const Vec3 s = manager->UICamera()->WorldToScreenPoint(world);
    const PointerScript tap({{0, 0, PointerAction::Press, {s.x, s.y}}, {2, 0, PointerAction::Release, {s.x, s.y}}});

    std::vector<std::string> targets;
    view->onLinksClicked = [&targets](const std::string& t) { targets.push_back(t); };
    tap.Play(1.0 / 60, 1);
    EXPECT_EQ(targets, std::vector<std::string>{"item_42"});

    LogCapture log;
    // Without a receiver the click is written through UiLog. The "Info : " prefix appears because
    // no logger is installed and the line falls to the platform log.
    view->onLinksClicked = nullptr;
    tap.Play(1.0 / 60, 1);
    EXPECT_TRUE(log.Contains("Info : ChatView > LinkClicked => item_42 |")) << ::testing::PrintToString(log.Texts());
}

TEST_F(Chats, ARefusedMessageIsDroppedAloneAndTheQueueEmpties) {
    Make();
    LogCapture log;
    view->addChatData(1, "first");
    // The middle message is the refused one, so the test sees both that the item before it stays
    // and that the queue goes on to the one after it.
    view->addChatData(2, "bad <quad name=a size=1.5 /> one");
    view->addChatData(3, "third");
    Step();
    ASSERT_EQ(view->_chatItemList.size(), 2u);
    EXPECT_EQ(view->_chatItemList[0]->id, 1);
    EXPECT_EQ(view->_chatItemList[1]->id, 3);
    // Two children for two items: nothing half built is left of the refused message, and
    // ExpectStacked shows that it left no gap either.
    EXPECT_EQ(view->_panel->gameObject()->childCount(), 2);
    EXPECT_TRUE(view->_chatDatas.empty());
    ExpectStacked();
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("message 2")) << ::testing::PrintToString(log.Texts());
    // Further frames must not bring the refused message back.
    Step(3);
    EXPECT_EQ(view->_panel->gameObject()->childCount(), 2);
}

}  // namespace
