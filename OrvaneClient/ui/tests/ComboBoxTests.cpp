// The drop-down selector over the UI root: the builder's combo layout (a 200 x 40 box, its list of
// 50-high items below it), clicks through the event system at 60 frames per second.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "OrvaneClient/ui/ComboBox.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"
#include "Platform/UI/Widgets.h"

namespace {

using namespace Platform;
constexpr double kFrame = 1.0 / 60;

struct Combos : UnitTest::Units {
    Ref<ComboBox> box;
    std::vector<std::string> heard;

    // A box over `entries` strings "e0".."eN", drawn; `alwaysOpen` set before its start.
    Ref<ComboBox> Make(int entries, bool alwaysOpen = false) {
        Root();
        auto object = KivUiRuntimeUtility::CreatePrefab_ComboBox(Layer(), 0, 100, 200, 40, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        auto listObject = object->FindChild("ScrollList#");
        // Put on the item template before the list starts, so that the copies made from it carry
        // the listener and can be clicked.
        listObject->FindChild("Panel#")->GetChild(0)->AddComponent<KivUIEventListener>();
        auto list = listObject->AddComponent<ScrollList>();
        list->SizeNum(2);
        list->BufferNum(1);
        box = object->AddComponent<ComboBox>();
        // Set before the first step, since the box takes it into account when it starts.
        box->AlwaysOpend = alwaysOpen;
        std::vector<std::any> data;
        for (int i = 0; i < entries; ++i) data.emplace_back(std::string("e") + std::to_string(i));
        if (!data.empty()) box->AddListDataRange(data);
        // The three events write to one list, so a test can check their order as well as their
        // number.
        box->onComboBoxOpen()->AddListener([this] { heard.push_back("open"); });
        box->onComboBoxClose()->AddListener([this] { heard.push_back("close"); });
        box->onSelectChanged()->AddListener([this](int32_t id, std::any d) {
            heard.push_back("select " + std::to_string(id) + " " + std::any_cast<std::string>(d));
        });
        Step(3);
        return box;
    }
    Vec2 Centre(const Ref<SceneObject>& object) const {
        Vec3 corners[4];
        object->GetComponent<RectTransform>()->GetWorldCorners(corners);
        // Corners 0 and 2 lie opposite each other, so half their sum is the centre whatever the
        // pivot is.
        const Vec3 p = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
        return {p.x, p.y};
    }
    static void Click(Vec2 at) {
        PointerScript({{0, 0, PointerAction::Press, at}, {2, 0, PointerAction::Release, at}}).Play(kFrame, 1);
    }
    void ClickButton() { Click(Centre(box->InteractiveButton->gameObject())); }
    void ClickItem(int id) { Click(Centre(box->_scrollList->getListItemById(id))); }
    // 20 frames of 1/60 s are about 0.33 s.
    static void Settle() { UnitTest::Units::Step(20, kFrame); }  // past every 0.2 s slide
    bool ListShown() const { return box->ScrollList->gameObject()->activeSelf(); }
    bool BackgroundShown() const { return box->ScrollListBackground->gameObject()->activeSelf(); }
};

TEST_F(Combos, FirstDrawKeepsTheDesignedHeightAndShowsTheSelection) {
    Make(5);
    EXPECT_EQ(box->ListBackgroundHeight(), 50.0f);
    EXPECT_EQ(box->ScrollListBackground->sizeDelta.y, 50.0f);
    EXPECT_EQ(box->ScrollList->anchoredPosition.y, -5.0f);
    EXPECT_FALSE(ListShown());
    EXPECT_FALSE(BackgroundShown());
    EXPECT_FALSE(box->isOpen());
    ASSERT_TRUE(box->SelectItem());
    EXPECT_EQ(box->SelectItem()->gameObject()->name, "SelectedItem#");
    EXPECT_EQ(box->SelectItem()->gameObject()->parent(), box->SelectedItemPos->gameObject());
    // The shown selection is a copy of a list item without its button, so that it takes no clicks
    // from the box beneath it.
    EXPECT_FALSE(box->SelectItem()->gameObject()->GetComponent<Button>());
    // Nothing has been picked yet; id 0 is the selection from the start, so the first entry shows.
    EXPECT_EQ(std::any_cast<std::string>(box->SelectItem()->getRawData()), "e0");

    // Negative values are ignored altogether: the old value stays and no redraw is asked for.
    box->ListBackgroundHeight(-3);
    box->ListPosOffset(-3);
    EXPECT_FALSE(box->isDirty());
    EXPECT_EQ(box->ListBackgroundHeight(), 50.0f);
    box->ListPosOffset(12);
    box->ListBackgroundHeight(80);
    // The setters only mark the box, and the new sizes appear with the next draw. An offset of 12
    // puts the list at -12.
    Step();
    EXPECT_EQ(box->ScrollList->anchoredPosition.y, -12.0f);
    EXPECT_EQ(box->ScrollListBackground->sizeDelta.y, 80.0f);
    ASSERT_TRUE(box->GetAllListData());
    EXPECT_EQ(box->GetAllListData()->size(), 5u);
}

TEST_F(Combos, AnUnboundIdWaitsUndrawnUntilTheListShowsIt) {
    // With no entries the selected id has no data to show. Adding one entry binds id 0, and the
    // selection is drawn without a pick.
    Make(0);
    EXPECT_FALSE(box->SelectItem());
    box->AddListDataRange({std::string("late")});
    Step(3);
    ASSERT_TRUE(box->SelectItem());
    EXPECT_EQ(std::any_cast<std::string>(box->SelectItem()->getRawData()), "late");
}

TEST_F(Combos, APickSelectsClosesThenReports) {
    Make(5);
    ClickButton();
    // The item's centre is taken from its present place, so the list has to be at rest before it
    // is clicked.
    Settle();
    EXPECT_TRUE(box->isOpen());
    EXPECT_TRUE(ListShown());
    EXPECT_TRUE(BackgroundShown());
    ClickItem(2);
    // The close is reported before the selection, so a selection handler finds the box already
    // shut.
    EXPECT_EQ(heard, (std::vector<std::string>{"open", "close", "select 2 e2"}));
    EXPECT_EQ(box->selectedID, 2);
    EXPECT_EQ(box->SelectItem()->id, 2);
    EXPECT_TRUE(box->_scrollList->getListItemById(2)->GetComponent<ListItem>()->isActived());
    EXPECT_FALSE(box->isOpen());
    // The list is hidden in the frame of the pick, while the background stays until its slide has
    // brought the height down to 0.
    EXPECT_FALSE(ListShown());
    Settle();
    EXPECT_FALSE(BackgroundShown());
    EXPECT_EQ(box->ScrollListBackground->sizeDelta.y, 0.0f);
    EXPECT_EQ(std::any_cast<std::string>(box->SelectItem()->getRawData()), "e2");
}

TEST_F(Combos, AlwaysOpenNeverHidesTheList) {
    Make(5, true);
    EXPECT_TRUE(box->isOpen());
    EXPECT_TRUE(ListShown());
    // A click on the button must change nothing here: neither "open" nor "close" is heard, and the
    // later pick reports only its selection.
    ClickButton();
    Settle();
    ClickItem(1);
    Settle();
    EXPECT_EQ(heard, std::vector<std::string>{"select 1 e1"});
    EXPECT_TRUE(box->isOpen());
    EXPECT_TRUE(ListShown());
}

TEST_F(Combos, RedrawsSubscribeOnceAndTheCopyIsNotAPick) {
    Make(3);
    box->AddListDataRange({std::string("e3")});
    Step(2);
    box->AddListDataRange({std::string("e4")});
    Step(2);
    int clicks = 0;
    box->InteractiveButton->gameObject()->AddComponent<KivUIEventListener>();
    // Repeated redraws are the point of the test. If each one subscribed again, one click would
    // toggle several times and be counted more than once.
    box->SetDirty();
    Step(2);
    box->SetDirty();
    Step(2);
    box->onComboBoxClicked()->AddListener([&clicks](Ref<SceneObject>, PointerEventData&) { ++clicks; });
    // The copy lies under the button: a click there toggles once and picks nothing.
    Click(Centre(box->SelectItem()->gameObject()));
    Settle();
    EXPECT_EQ(heard, std::vector<std::string>{"open"});
    EXPECT_TRUE(box->isOpen());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(box->selectedID, 0);
}

TEST_F(Combos, TheBackgroundSlidesLinearlyOverTwoTenths) {
    Make(5);
    ClickButton();
    // The click's release frame already ran one 1/60 s step of the slide.
    std::vector<float> heights;
    for (int i = 0; i < 4; ++i) {
        Step(1, 0.05);
        heights.push_back(box->ScrollListBackground->sizeDelta.y);
    }
    // The slide covers 50 units in 0.2 s, so 1/60 s gives 50 / 12, about 4.17, and each 0.05 s
    // adds 12.5. The fourth step would reach 54.17 and is held at 50.
    const float start = 50.0f / 12;
    EXPECT_NEAR(heights[0], start + 12.5f, 0.01f);
    EXPECT_NEAR(heights[1], start + 25.0f, 0.01f);
    EXPECT_NEAR(heights[2], start + 37.5f, 0.01f);
    EXPECT_EQ(heights[3], 50.0f);
    EXPECT_TRUE(ListShown());
}

TEST_F(Combos, CustomAnimationsReplaceTheSlides) {
    Make(5);
    std::vector<std::string> animated;
    // A "?" would mean that the animation ran before the box had changed its state; both must see
    // the new one.
    box->CustomOpenAnimation = [&animated](ComboBox& b) { animated.push_back(b.isOpen() ? "open" : "?"); };
    box->CustomCloseAnimation = [&animated](ComboBox& b) { animated.push_back(b.isOpen() ? "?" : "close"); };
    box->Toggle();
    box->Toggle();
    EXPECT_EQ(animated, (std::vector<std::string>{"open", "close"}));
    // The built-in slides must not run beside the custom ones. Showing the background is left to
    // the custom animation too, so it stays hidden.
    EXPECT_EQ(Tween::ActiveCount(), 0u);
    EXPECT_FALSE(BackgroundShown());
}

TEST_F(Combos, DestroyedMidSlideCallsNothing) {
    Make(5);
    ClickButton();
    // With the release frame this is 1/60 + 0.05 s, a third of the way through the slide.
    Step(1, 0.05);
    auto object = box->gameObject();
    Destroy(object);
    Step(1, kFrame);
    EXPECT_FALSE(box);
    // Runs past the time when the slide would have ended, so a tween that outlived the box would
    // have its chance to call back.
    Settle();
    EXPECT_EQ(heard, std::vector<std::string>{"open"});
    EXPECT_EQ(Tween::ActiveCount(), 0u);
}

}  // namespace
