// The virtualised list over the UI root: the builder's list layout (items 50 high), frames of
// 0.125 s, pointer scripts at 60 frames per second.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvaneBridge/KivScrollRect.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/ScrollList.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

namespace {

using namespace Platform;

// Tests a list that keeps a small window of item objects and binds them to whichever data is in
// view. Make builds the prefab, sets the visible and buffer counts, calls StartCreative and steps
// through the start and the first draw. ScrollTo then moves the panel directly, and the helpers
// compare the bound ids, the object identities and the positions. Settings are made before the
// first Step, since the start builds the items from them. Several tests set or read the list's
// inner state to reach a single step of scrolling or snapping.
struct Lists : UnitTest::Units {
    Ref<ScrollList> list;

    // A list of `data` integers, `sizeNum` visible, `buffer` on each side, started.
    Ref<ScrollList> Make(int data, int sizeNum, int buffer, int jump = 0, bool clickable = false) {
        // The root is built once, so a test may call Make again. The member then points to the new
        // list and the older one stays in the scene.
        if (!manager) Root();
        auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        // The panel's first child is the template. A listener added before the start is carried by
        // the items made from it.
        if (clickable) object->FindChild("Panel#")->GetChild(0)->AddComponent<KivUIEventListener>();
        list = object->AddComponent<ScrollList>();
        list->SizeNum(sizeNum);
        list->BufferNum(buffer);
        list->StartCreative(data, nullptr, "", 0, jump);
        Step(2);  // start, then the items' first draw
        return list;
    }
    // The bound ids, ascending.
    std::vector<int> Bound() const {
        std::vector<int> ids;
        for (const auto& item : list->_listItemCache) ids.push_back(item->id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Equal sets before and after an action mean that no item object was made or destroyed in
    // between.
    std::set<int> InstanceIds() const {
        std::set<int> ids;
        for (const auto& item : list->_listItemCache) ids.insert(item->gameObject()->GetInstanceID());
        return ids;
    }
    static std::vector<int> Range(int from, int to) {
        std::vector<int> r;
        for (int i = from; i <= to; ++i) r.push_back(i);
        return r;
    }
    // Moves the panel as a drag would and lets the value-changed event reach the next frame.
    void ScrollTo(float items) {
        // Moving the content up is a positive y, so ScrollTo(10) sets 500 and brings item 10 to
        // the top.
        list->_panel->anchoredPosition = {0, items * 50.0f};
        Step(2);
    }
    float ItemY(int id) const {
        // Items are named after their id, so the id has to be bound at this moment. Otherwise no
        // child is found and the chain breaks.
        return list->_panel->gameObject()->FindChild(std::to_string(id))->GetComponent<RectTransform>()->anchoredPosition.y;
    }
};

TEST_F(Lists, FirstDrawBindsTheWindowAndClampsTheIndex) {
    struct Case {
        int data, sizeNum, buffer, jump;
        int first, last, index;
        bool scroll;
    };
    // Jump 98 of 100 with 5 visible stops at index 100 - 5 = 95. The window of 5 + 2 * 2 = 9 would
    // begin at 93 and run past the end, so it is pulled back to 91..99. With 6 data there are just
    // 6 items, yet the list scrolls because 6 is more than 5.
    const std::vector<Case> cases{
        {100, 5, 2, 0, 0, 8, 0, true},
        {100, 5, 2, 98, 91, 99, 95, true},
        {3, 5, 2, 0, 0, 2, 0, false},
        {6, 5, 2, 0, 0, 5, 0, true},
        {100, 5, 2, 500, 91, 99, 95, true},  // a jump past the data is clamped to the last one first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + " data, jump " + std::to_string(c.jump));
        Make(c.data, c.sizeNum, c.buffer, c.jump);
        EXPECT_EQ(Bound(), Range(c.first, c.last));
        EXPECT_EQ(list->index(), c.index);
        EXPECT_EQ(list->isScroll(), c.scroll);
        EXPECT_EQ(list->_ItemSize.y, 50.0f);
        // The outline shows no more rows than there are data: 3 data with 5 visible give 150,
        // while the panel measures the whole data, 5000 for 100.
        const int shown = std::min(c.data, c.sizeNum);
        EXPECT_FLOAT_EQ(list->gameObject()->GetComponent<RectTransform>()->sizeDelta.y, shown * 50.0f);
        EXPECT_FLOAT_EQ(list->_panel->sizeDelta.y, c.data * 50.0f);
        // Items sit by id and carry their data's text.
        for (const auto& item : list->_listItemCache) {
            EXPECT_FLOAT_EQ(ItemY(item->id), -50.0f * item->id);
            EXPECT_EQ(item->gameObject()->GetComponentInChildren<Text>(true)->GetText(), std::to_string(item->id));
        }
        DestroyNow(list->gameObject());
    }
}

TEST_F(Lists, PaddingEntersTheOutlineAndPositions) {
    Root();
    auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    list = object->AddComponent<ScrollList>();
    list->SizeNum(5);
    list->padding(4);
    list->padding(0);  // ignored: the gap cannot be set back through the property
    list->StartCreative(3, nullptr, "", 0, 0);
    Step();
    // The gap lies between items and not after the last: 3 * (50 + 4) - 4 = 158. Item 2 sits at 2
    // * 54 = 108 below the top.
    EXPECT_FLOAT_EQ(object->GetComponent<RectTransform>()->sizeDelta.y, 3 * 54.0f - 4);
    EXPECT_FLOAT_EQ(ItemY(2), -108.0f);
}

TEST_F(Lists, ScrollingRebindsOnlyEnteringItemsAndKeepsTheObjects) {
    Make(100, 5, 2);
    const auto objects = InstanceIds();
    ScrollTo(10);
    EXPECT_EQ(list->_index, 10);
    // Index 10 less the buffer of 2 gives 8, and nine items reach to 16. Item 8 was already bound
    // and must not appear twice.
    EXPECT_EQ(Bound(), Range(8, 16));  // no duplicate inside the window
    EXPECT_EQ(InstanceIds(), objects);
    Step();  // the rebound items redraw in their next frame
    for (const auto& item : list->_listItemCache)
        EXPECT_EQ(item->gameObject()->GetComponentInChildren<Text>(true)->GetText(), std::to_string(item->id));

    struct Case {
        float items;
        int index;
    };
    for (const auto& c : std::vector<Case>{{2.5f, 2}, {3.5f, 4}, {3.4f, 3}}) {  // halves to even
        ScrollTo(c.items);
        EXPECT_EQ(list->_index, c.index) << c.items;
        // The window follows the index but does not start below 0: index 2 gives 0..8, index 4
        // gives 2..10 and index 3 gives 1..9.
        EXPECT_EQ(Bound(), Range(std::max(c.index - 2, 0), std::max(c.index - 2, 0) + 8)) << c.items;
    }
    EXPECT_EQ(InstanceIds(), objects);

    // A short list does not scroll at all.
    Make(3, 5, 2);
    ScrollTo(1);
    EXPECT_EQ(list->_index, 0);
    EXPECT_EQ(Bound(), Range(0, 2));
}

TEST_F(Lists, AHorizontalListScrollsAlongX) {
    Root();
    auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    list = object->AddComponent<ScrollList>();
    // The direction has to be set before the start, which switches the scroll axes and lays out
    // the items.
    list->Direct(ListDirection::horizontal);
    list->SizeNum(2);
    list->BufferNum(1);
    list->StartCreative(100, nullptr, "", 0, 0);
    Step(2);
    EXPECT_TRUE(list->_scrollRect->horizontal);
    EXPECT_FALSE(list->_scrollRect->vertical);
    const float w = list->_ItemSize.x;
    ASSERT_GT(w, 0.0f);
    // Two visible and one buffered on each side make four items.
    EXPECT_EQ(Bound(), Range(0, 3));
    EXPECT_FLOAT_EQ(list->_panel->sizeDelta.x, 100 * w);
    EXPECT_FLOAT_EQ(object->GetComponent<RectTransform>()->sizeDelta.x, 2 * w);
    // Along x the content moves left, so the sign is opposite to the vertical case. Ten widths
    // give index 10 and the window 9..12.
    list->_panel->anchoredPosition = {-10 * w, 0};
    Step(2);
    EXPECT_EQ(list->_index, 10);
    EXPECT_EQ(Bound(), Range(9, 12));
    auto item = list->_panel->gameObject()->FindChild("12")->GetComponent<RectTransform>();
    EXPECT_FLOAT_EQ(item->anchoredPosition.x, 12 * w);
}

TEST_F(Lists, StartCreativeAndTheDataOperations) {
    Make(10, 5, 2);
    list->StartCreative(10, nullptr, "", 5, 3);  // 3 - 5 is negative: both become 0
    EXPECT_EQ(list->_index, 0);
    EXPECT_EQ(list->_startIndex, 0u);
    list->StartCreative(10, nullptr, "", 2, 7);
    EXPECT_EQ(list->_index, 5);
    // The inner index counts from the start offset: 7 - 2 = 5 is stored, and index() adds the 2
    // again.
    EXPECT_EQ(list->index(), 7);
    list->StartCreative(0, nullptr, "", 0, 0);  // no data: the indices stay
    EXPECT_EQ(list->index(), 7);
    EXPECT_TRUE(list->GetAllListData().empty());

    list->setListDataAsNew({std::any(int32_t(1)), std::any(int32_t(2))}, 4);
    list->InsertListDataRangeInHead({std::any(std::string("a")), std::any(std::string("b"))});
    // Inserting two entries at the head leaves the offset at 4, while removing one from the head
    // below lowers it to 3.
    EXPECT_EQ(list->_startIndex, 4u);
    auto all = list->GetAllListData();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(std::any_cast<std::string>(all[0]), "a");
    EXPECT_EQ(std::any_cast<int32_t>(all[3]), 2);
    list->RemoveListDataRangeInHead(1);
    EXPECT_EQ(list->_startIndex, 3u);
    EXPECT_EQ(std::any_cast<std::string>(list->GetAllListData()[0]), "b");
    list->AddListDataRange({std::any(true)});
    list->RemoveListDataRange(1);
    // Four entries, less one at the head, plus one added, less one again, leave three.
    EXPECT_EQ(list->GetAllListData().size(), 3u);

    // Over-long and negative removals change nothing.
    for (int count : {-1, 4}) {
        EXPECT_THROW(list->RemoveListDataRange(count), std::invalid_argument) << count;
        EXPECT_THROW(list->RemoveListDataRangeInHead(count), std::invalid_argument) << count;
        EXPECT_EQ(list->GetAllListData().size(), 3u);
        EXPECT_EQ(list->_startIndex, 3u);
    }
    list->RemoveListDataRangeInHead(3);  // the offset stops at 0 instead of wrapping
    EXPECT_EQ(list->_startIndex, 0u);
    // Here the removal is larger than the offset: 1 - 2 would fall below zero, and the result must
    // be 0.
    list->_startIndex = 1;
    list->AddListDataRange({std::any(int32_t(0)), std::any(int32_t(0))});
    list->RemoveListDataRangeInHead(2);
    EXPECT_EQ(list->_startIndex, 0u);
}

TEST_F(Lists, HighlightMovesTheButtonState) {
    Make(100, 5, 2);
    Step();  // the items have started
    int events = 0;
    for (const auto& item : list->_listItemCache) item->onActived()->AddListener([&events](ListItem&, bool) { ++events; });
    auto button = [this](int id) {
        return list->_panel->gameObject()->FindChild(std::to_string(id))->GetComponent<Button>()->interactable;
    };
    list->setItemActivedByID(2);
    // The highlighted item's button cannot be pressed, and it becomes pressable again when the
    // highlight moves on.
    EXPECT_FALSE(button(2));
    list->setItemActivedByID(3);
    EXPECT_TRUE(button(2));
    EXPECT_FALSE(button(3));
    // The first call raised one event for item 2. The second raised two, for 2 going off and 3
    // coming on.
    EXPECT_EQ(events, 3);
    list->setItemActivedByID(3);  // the same id changes nothing
    EXPECT_EQ(events, 3);
    EXPECT_FALSE(button(3));

    // A custom change replaces the button's state.
    auto item = list->_panel->gameObject()->FindChild("4")->GetComponent<ListItem>();
    int custom = 0;
    item->CustomActiveChange = [&custom](ListItem&) { ++custom; };
    list->setItemActivedByID(4);
    EXPECT_EQ(custom, 1);
    // The button stays pressable because the callback ran in place of the usual change and does
    // not touch it.
    EXPECT_TRUE(button(4));
}

TEST_F(Lists, GetDataGivesTextFormsAndLogsFailures) {
    Make(3, 5, 2);
    auto item = list->_listItemCache[0];
    struct Case {
        std::any data;
        std::string text;
    };
    const std::vector<Case> cases{{std::any(int32_t(-7)), "-7"}, {std::any(true), "True"},
                                  {std::any(std::string("剑")), "剑"}, {std::any(2.5), "2.5"}};
    for (const auto& c : cases) {
        item->setData(c.data);
        // The fallback "?" would show up if no text came back, so a missing value cannot pass for
        // a right one.
        EXPECT_EQ(item->getData<std::string>().value_or("?"), c.text);
    }
    item->setData(std::any(int32_t(5)));
    EXPECT_EQ(item->getData<int32_t>().value_or(0), 5);
    EXPECT_FALSE(item->getData<float>().has_value());  // not a float: none, no error
    EXPECT_EQ(Lines("ListItem.getData Error : "), 0u);

    // An empty value is an error, unlike a value of another type. It is logged either way, and the
    // static switch decides whether an exception follows.
    item->setData(std::any());
    EXPECT_FALSE(item->getData<std::string>().has_value());  // the switch is cleared by the fixture
    EXPECT_EQ(Lines("ListItem.getData Error : "), 1u);
    UiLog::UseExceptionOnError = true;
    EXPECT_THROW(item->getData<std::string>(), std::invalid_argument);
    EXPECT_EQ(Lines("ListItem.getData Error : "), 2u);
}

TEST_F(Lists, VariableSizeModeOffsetsItemsAfterTheMark) {
    Make(100, 5, 2);
    list->CheckItemSize(2, 30, true);
    EXPECT_FLOAT_EQ(ItemY(2), -100.0f);
    // Items after the mark at 2 move by 30, so item 3 goes from -150 to -120, while the marked
    // item stays at -100.
    EXPECT_FLOAT_EQ(ItemY(3), -150.0f + 30);
    EXPECT_FLOAT_EQ(ItemY(6), -300.0f + 30);
    EXPECT_FLOAT_EQ(ItemY(8), -400.0f);  // bound, but beyond the window of index 0 (0..6)
    ScrollTo(3);  // items that stay keep the offset; newly bound ones are placed without it
    // At index 3 the window reaches from 1 to 9. Item 8 was bound before and lies inside it now,
    // so it gets the offset.
    EXPECT_FLOAT_EQ(ItemY(8), -400.0f + 30);
    EXPECT_FLOAT_EQ(ItemY(9), -450.0f);
    // Switching the mode off also puts the items already bound back to their plain positions.
    list->CheckItemSize(2, 30, false);
    EXPECT_FLOAT_EQ(ItemY(8), -400.0f);
    EXPECT_FALSE(list->CheckItemSize_bool);
}

TEST_F(Lists, MissingOrBrokenTemplatesFailCleanly) {
    Root();
    // No template and an empty panel: the error line, and the component removes itself.
    auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    // Without a load path the panel's first child is the template, so destroying it leaves the
    // list nothing to copy.
    DestroyNow(object->FindChild("Panel#")->GetChild(0));
    auto empty = object->AddComponent<ScrollList>();
    Step(2);
    EXPECT_EQ(Lines("ScrollList.setupUI Faild :: can not find _TemplateObject"), 1u);
    EXPECT_FALSE(object->GetComponent<ScrollList>());

    // A load path whose asset is missing: an error naming it, and the list stays unstarted.
    object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    auto unloaded = object->AddComponent<ScrollList>();
    unloaded->StartCreative(10, nullptr, "UI/NoSuchTemplate", 0, 0);
    Step(2);
    EXPECT_EQ(Lines("UI/NoSuchTemplate"), 1u);
    EXPECT_FALSE(unloaded->isStarted());

    // A template of size zero: the scroll step leaves the index at 0.
    object = KivUiRuntimeUtility::CreatePrefab_ScrollList(Layer(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    // The index comes from the panel's position divided by the item size. With size zero the
    // position 300 gives no usable quotient, and the index must stay 0.
    object->FindChild("Panel#")->GetChild(0)->GetComponent<RectTransform>()->sizeDelta = {0, 0};
    list = object->AddComponent<ScrollList>();
    list->StartCreative(100, nullptr, "", 0, 0);
    Step();
    list->_panel->anchoredPosition = {0, 300};
    Step(2);
    EXPECT_EQ(list->_index, 0);
    EXPECT_EQ(Bound(), Range(0, 4));  // 1 visible and 2 on each side, by default
}

TEST_F(Lists, DestroyedItemsAreMadeAnew) {
    Make(100, 5, 2);
    DestroyNow(list->_panel->gameObject()->FindChild("3"));
    // The items were removed without the list being told. Marking it dirty makes it draw again,
    // and this is where it finds the gap and fills it.
    list->SetDirty();
    Step();
    EXPECT_EQ(Bound(), Range(0, 8));
    DestroyNow(list->_panel->gameObject()->FindChild("12"));  // outside the window: nothing there
    // Item 8 belongs to the old window and to the next one, 8..16, so the scroll meets a dead item
    // that it would otherwise have kept.
    DestroyNow(list->_panel->gameObject()->FindChild("8"));
    ScrollTo(10);
    EXPECT_EQ(Bound(), Range(8, 16));
    EXPECT_EQ(list->_listItemCache.size(), 9u);
}

TEST_F(Lists, SnappingPullsOntoTheItemAfterAFling) {
    Make(100, 5, 2);
    list->useItemAlign(true);
    Step();
    auto scroll = list->_scrollRect;
    EXPECT_EQ(scroll->movementType, MovementType::Clamped);
    PointerEventData e;
    // The end of a drag is reported by hand. It arms the snapping, which then waits for the list
    // to slow down.
    list->onUseItemAlign_onEndDrag(e);
    // 520 is 10.4 items of 50, so the nearest index is 10 and 20 are left to pull back.
    list->_panel->anchoredPosition = {0, 10 * 50 + 20};
    scroll->velocity = {0, 400};  // still fast: it glides
    list->_DoScrollDirty = true;
    // OnUpdate is called directly instead of through Step, so the scroll rect does not move the
    // panel between two checks.
    list->OnUpdate();
    EXPECT_EQ(list->_index, 10);
    EXPECT_TRUE(list->_itemAlignMoving);
    scroll->velocity = {0, 50};
    list->OnUpdate();  // slow enough: the pull begins on the current index, inertia off
    EXPECT_FALSE(list->_itemAlignMoving);
    EXPECT_TRUE(list->_itemAlignCentering);
    EXPECT_FALSE(scroll->inertia);
    EXPECT_EQ(list->_itemAlignTarIndex, 10);
    EXPECT_NEAR(list->_panel->anchoredPosition.y, 520 - 2.0f, 1e-3);  // 10 % of the 20 left
    int frames = 1;
    // The limit of 100 keeps a pull that never settles from hanging the test.
    while (list->_itemAlignCentering && frames < 100) {
        const float before = list->_panel->anchoredPosition.y;
        list->OnUpdate();
        ++frames;
        if (list->_itemAlignCentering) {
            // Ten per cent of the rest falls below 0.2 once less than 2 is left. From there the
            // step is held at 0.2 or more, so the pull arrives instead of creeping. The last step
            // is left out because it may be shorter.
            EXPECT_GE(std::fabs(list->_panel->anchoredPosition.y - before), 0.2f);
        }
    }
    EXPECT_FALSE(list->_itemAlignCentering);
    // The comparison is exact because the pull ends by landing on the item's position, 10 * 50.
    // Inertia, switched off for the pull, comes back with it.
    EXPECT_EQ(list->_panel->anchoredPosition.y, 500.0f);
    EXPECT_TRUE(scroll->inertia);
    EXPECT_GT(frames, 20);  // 20 -> 0.2 at 10 % per frame takes about 44 frames

    list->useItemAlign(false);
    Step();
    EXPECT_EQ(scroll->movementType, MovementType::Elastic);
}

TEST_F(Lists, ClicksReachTheCallbackAndDragsDoNot) {
    // The last argument puts a listener on the template, and with it on the items, so that they
    // can report clicks.
    Make(100, 5, 2, 0, true);
    std::vector<std::string> clicked;
    // The object's name is the item's id, so the recorded text tells which row was hit.
    list->onListItemClicked = [&clicked](Ref<SceneObject> go, PointerEventData&) { clicked.push_back(go->name); };
    Step();
    Vec3 corners[4];
    list->_panel->gameObject()->FindChild("1")->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vec3 p = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    const Vec2 at{p.x, p.y};
    constexpr double kFrame = 1.0 / 60;
    PointerScript({{0, 0, PointerAction::Press, at}, {2, 0, PointerAction::Release, at}}).Play(kFrame, 2);
    EXPECT_EQ(clicked, std::vector<std::string>{"1"});
    PointerScript({{0, 0, PointerAction::Press, at},
                   {2, 0, PointerAction::Move, at + Vec2{0, 40}},
                   {4, 0, PointerAction::Move, at + Vec2{0, 120}},
                   {6, 0, PointerAction::Release, at + Vec2{0, 120}}})
        .Play(kFrame, 2);
    // The list of clicks still holds just the first one. The second press moved 120 pixels, so it
    // became a drag and its release was not taken as a click.
    EXPECT_EQ(clicked, std::vector<std::string>{"1"});
    EXPECT_GT(list->_panel->anchoredPosition.y, 0.0f);  // the drag moved the list instead
}

}  // namespace
