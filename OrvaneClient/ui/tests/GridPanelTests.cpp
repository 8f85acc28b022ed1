// The virtualised grid over the UI root: the builder's grid layout (cells 50 x 50), frames of
// 0.125 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "OrvaneClient/ui/GridPanel.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"

namespace {

using namespace Platform;

struct Grids : UnitTest::Units {
    Ref<GridPanel> grid;

    Ref<SceneObject> Object(bool clickable = false) {
        // Some tests build several grids, and these share one root.
        if (!manager) Root();
        auto object = KivUiRuntimeUtility::CreatePrefab_GridPanel(Layer(), 0, 0, 150, 150, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        // The cells are copies of this template, so the listener has to be on it before the grid
        // starts.
        if (clickable) object->FindChild("Panel#")->GetChild(0)->AddComponent<KivUIEventListener>();
        return object;
    }
    // data cells in rows of rowLength; sizeX x sizeY visible, buffers of 2.
    Ref<GridPanel> Make(int data, int rowLength, int sizeX, int sizeY, int jumpX = 0, int jumpY = 0, bool clickable = false) {
        // The visible size is set before StartCreative, and no frame runs in between, so the first
        // draw already uses both.
        grid = Object(clickable)->AddComponent<GridPanel>();
        grid->SizeNumX(sizeX);
        grid->SizeNumY(sizeY);
        grid->StartCreative(data, rowLength, nullptr, "", jumpX, jumpY);
        Step(2);
        return grid;
    }
    // Ids of the shown items, ascending; the live item count beside.
    std::vector<int> Shown(size_t* live = nullptr) const {
        // Empty cache slots are skipped. Hidden items count as live but give no id, so the two
        // results can differ.
        std::vector<int> ids;
        size_t n = 0;
        for (const auto& item : grid->_listItemCache) {
            if (!item) continue;
            ++n;
            if (item->gameObject()->activeSelf()) ids.push_back(item->id);
        }
        if (live) *live = n;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The ids of the window cells of the scroll step, in a 100-column grid.
    static std::vector<int> Window(int ix, int iy, int size, int buffer, int columns, int rowCount) {
        // Buffers are cut off at the edges. With a size of 3 and a buffer of 2, index 10 covers
        // columns 8 to 14, but index 0 only 0 to 4. Going row by row yields the ids in ascending
        // order, which the set intersection needs.
        std::vector<int> ids;
        for (int r = std::max(iy - buffer, 0); r < std::min(iy + size + buffer, rowCount); ++r)
            for (int c = std::max(ix - buffer, 0); c < std::min(ix + size + buffer, columns); ++c) ids.push_back(c + r * columns);
        return ids;
    }
    void ScrollTo(float columns, float rowsDown) {
        // The panel moves against the view: left for later columns, up for later rows. Column 10
        // and row 5 give (-500, 250).
        grid->_panel->anchoredPosition = {-columns * 50.0f, rowsDown * 50.0f};
        Step(2);
    }
};

TEST_F(Grids, StartCreativeBuildsRowsAndShortRowsLeaveSlotsEmpty) {
    Make(10, 4, 1, 1);
    // Ten cells in rows of four make rows of 4, 4 and 2.
    ASSERT_EQ(grid->_gridData.size(), 3u);
    EXPECT_EQ(grid->_gridData[0].size(), 4u);
    EXPECT_EQ(grid->_gridData[1].size(), 4u);
    EXPECT_EQ(grid->_gridData[2].size(), 2u);
    EXPECT_EQ(std::any_cast<int32_t>(grid->_gridData[2][1]), 9);
    EXPECT_EQ(grid->_rowMaxCount, 4);
    EXPECT_EQ(grid->_gridDataCount, 10);
    // Column first, then row: 1 + 2 * 4 is id 9, placed at x = 1 * 50 and y = -2 * 50.
    auto cell = grid->getListItemById(1, 2);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->name, "9");
    EXPECT_EQ(cell->GetComponent<RectTransform>()->anchoredPosition, (Vec2{50, -100}));
    EXPECT_EQ(cell->GetComponent<ListItem>()->getData<std::string>().value_or(""), "9");
    // Cells (2, 2) and (3, 2) do not exist: no item shows for them.
    size_t live = 0;
    std::vector<int> all;
    for (int i = 0; i < 10; ++i) all.push_back(i);
    // One visible cell and two buffers on each side make a block of 5 x 5, which covers the whole
    // 4 x 3 grid, so every existing cell shows.
    EXPECT_EQ(Shown(&live), all);
    EXPECT_EQ(live, 10u);
    EXPECT_FALSE(grid->getListItemById(10));
    // The panel spans the full data, 4 * 50 by 3 * 50, while the grid object itself shrinks to its
    // one visible cell.
    EXPECT_EQ(grid->_panel->sizeDelta, (Vec2{200, 150}));
    EXPECT_EQ(grid->gameObject()->GetComponent<RectTransform>()->sizeDelta, (Vec2{50, 50}));

    // Zero cells and a zero row length are each refused with one line, before the present data is
    // touched.
    grid->StartCreative(0, 4, nullptr, "", 0, 0);
    grid->StartCreative(4, 0, nullptr, "", 0, 0);
    EXPECT_EQ(Lines("GridPanel.StartCreative Error :  dataCount or maxRowNum is empty !"), 2u);
    EXPECT_EQ(grid->_gridDataCount, 10);  // nothing changed
}

TEST_F(Grids, ItemBlockAndScrollingPerAxis) {
    struct Case {
        int data, rowLength, sizeX, sizeY, jumpY;
        // The block is the visible size plus both buffers, at most the data: 3 + 4 is 7, cut to 4
        // columns. The start index stops where the block still fits, so in the last case row 7
        // becomes 10 - 5 = 5.
        int itemNumX, itemNumY, indexY;
        bool scrollX, scrollY;
    };
    const std::vector<Case> cases{
        {16, 4, 3, 1, 0, 4, 4, 0, true, true},   // 3 visible, buffer 2: 4 columns scroll
        {12, 3, 3, 1, 0, 3, 4, 0, false, true},  // 3 columns do not
        {25, 5, 1, 1, 10, 5, 5, 0, true, true},  // row 10 of 5 rows with 5 item rows clamps to 0
        {100, 10, 1, 1, 7, 5, 5, 5, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.data) + " in rows of " + std::to_string(c.rowLength));
        Make(c.data, c.rowLength, c.sizeX, c.sizeY, 0, c.jumpY);
        EXPECT_EQ(grid->_itemNumX, c.itemNumX);
        EXPECT_EQ(grid->_itemNumY, c.itemNumY);
        EXPECT_EQ(grid->indexY(), c.indexY);
        EXPECT_EQ(grid->isScrollX(), c.scrollX);
        EXPECT_EQ(grid->_scrollRect->horizontal, c.scrollX);
        EXPECT_EQ(grid->isScrollY(), c.scrollY);
        // Destroyed at once, so that the next case does not run beside this grid.
        DestroyNow(grid->gameObject());
    }
}

TEST_F(Grids, ScrollStepsKeepEveryItemAndBindTheWindow) {
    Make(100 * 100, 100, 3, 3);
    size_t live = 0;
    Shown(&live);
    // Three visible cells and two buffers on each side give 7 per axis, and 7 * 7 = 49.
    EXPECT_EQ(live, 49u);
    std::set<int> objects;
    // Instance ids identify the objects themselves; the same set after each scroll shows that
    // items are moved and bound again, not replaced.
    for (const auto& item : grid->_listItemCache) objects.insert(item->gameObject()->GetInstanceID());
    struct Step {
        float x, y;
        int ix, iy;
    };
    // Halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14. At 95 the window is
    // columns and rows 93 to 99, up against the far edge.
    for (const auto& s : std::vector<Step>{{10, 0, 10, 0}, {10, 10, 10, 10}, {12.5f, 13.5f, 12, 14}, {0, 40, 0, 40}, {95, 95, 95, 95}}) {
        SCOPED_TRACE(std::to_string(s.ix) + "," + std::to_string(s.iy));
        ScrollTo(s.x, s.y);
        EXPECT_EQ(grid->_indexX, s.ix);
        EXPECT_EQ(grid->_indexY, s.iy);
        std::vector<int> shown = Shown(&live);
        EXPECT_EQ(live, 49u);
        const auto window = Window(s.ix, s.iy, 3, 2, 100, 100);
        // At an edge the window is smaller than the block, 5 x 7 = 35 cells against 49 items. The
        // items left over may show other cells, so only the ids inside the window are compared.
        std::vector<int> inWindow;
        std::set_intersection(shown.begin(), shown.end(), window.begin(), window.end(), std::back_inserter(inWindow));
        EXPECT_EQ(inWindow, window);  // every window cell bound exactly once
        // The intersection alone would miss an id shown twice, since it takes the window's single
        // one; comparing sizes catches that.
        EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), shown.size());
        std::set<int> now;
        for (const auto& item : grid->_listItemCache) now.insert(item->gameObject()->GetInstanceID());
        EXPECT_EQ(now, objects);
    }
    EXPECT_EQ(grid->_listItemCache.size(), 49u);
    EXPECT_EQ(grid->_listItemTempCache.size(), 49u);
    EXPECT_EQ(grid->_newIDList.size(), 49u);
    EXPECT_EQ(Lines("计算逻辑有问题"), 0u);
}

TEST_F(Grids, ClicksWhileThePointerMovesAreIgnored) {
    Make(16, 4, 3, 3, 0, 0, true);
    std::vector<std::string> clicked;
    grid->onListItemClicked = [&clicked](Ref<SceneObject> go, PointerEventData&) { clicked.push_back(go->name); };
    // A pointer delta other than zero means a drag is under way, so the click handed over directly
    // must not reach the callback. The real press and release below share one point and do.
    PointerEventData moving;
    moving.delta = {3, 0};
    grid->listItemClickDo(grid->getListItemById(5), moving);
    EXPECT_TRUE(clicked.empty());

    Vec3 corners[4];
    grid->getListItemById(5)->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vec3 p = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    PointerScript({{0, 0, PointerAction::Press, {p.x, p.y}}, {2, 0, PointerAction::Release, {p.x, p.y}}}).Play(1.0 / 60, 2);
    EXPECT_EQ(clicked, std::vector<std::string>{"5"});
}

TEST_F(Grids, SnappingPullsBothAxesUntilBothSettle) {
    Make(100 * 100, 100, 3, 3);
    grid->useItemAlign(true);
    Step();
    auto scroll = grid->_scrollRect;
    // The panel stands at 201 and 330: one unit past column 4, and at row 6.6, whose nearest is
    // row 7. The two axes therefore need very different times to settle.
    grid->_panel->anchoredPosition = {-(4 * 50 + 1.0f), 6 * 50 + 30.0f};  // x almost settled, y not
    grid->_DoScrollDirty = true;
    // Updates are called by hand from here on, so each one can be checked. This one has to come
    // before the end of the drag, as the snap starts from the indices it sets.
    grid->OnUpdate();  // the scroll step takes the indices
    PointerEventData e;
    grid->onUseItemAlign_onEndDrag(e);
    scroll->velocity = {0, 40};
    grid->OnUpdate();
    EXPECT_TRUE(grid->_itemAlignCentering);
    // Inertia is off during the pull, so that the scroll view does not move the panel as well, and
    // comes back once both axes have settled.
    EXPECT_FALSE(scroll->inertia);
    EXPECT_EQ(grid->_itemAlignTarIndexX, 4);
    EXPECT_EQ(grid->_itemAlignTarIndexY, 7);
    const float x1 = grid->_panel->anchoredPosition.x;
    // One unit is left and this step takes a tenth of it.
    EXPECT_NEAR(x1, -201 + 0.1f, 1e-3);  // x moves too although its own step is below 0.2
    int frames = 0;
    // The limit turns a pull that never settles into a failed check instead of an endless loop.
    while (grid->_itemAlignCentering && frames < 200) {
        grid->OnUpdate();
        ++frames;
    }
    EXPECT_FALSE(grid->_itemAlignCentering);
    // Both axes end exactly on their cells, 4 * 50 and 7 * 50, not merely near them.
    EXPECT_EQ(grid->_panel->anchoredPosition, (Vec2{-200, 350}));
    EXPECT_EQ(grid->_panel->anchoredPosition.x, -200.0f);
    EXPECT_TRUE(scroll->inertia);
}

TEST_F(Grids, EmptyDataMissingTemplatesAndDestroyedItemsFailCleanly) {
    // No grid data: nothing drawn.
    grid = Object()->AddComponent<GridPanel>();
    grid->setGridBoxData(GridPanel::GridData{});
    Step(2);
    EXPECT_TRUE(grid->_listItemCache.empty());
    // The first row decides: when it is empty nothing is drawn, although the second row holds a
    // cell.
    grid->setGridBoxData(GridPanel::GridData{{}, {std::any(int32_t(1))}});  // an empty first row
    Step(2);
    EXPECT_TRUE(grid->_listItemCache.empty());
    // Usable data after the two empty sets draws normally, and the cells of one row may hold
    // different types.
    grid->setGridBoxData(GridPanel::GridData{{std::any(int32_t(7)), std::any(std::string("x"))}});
    Step(2);
    EXPECT_EQ(grid->_listItemCache.size(), 2u);

    // No template and an empty panel.
    auto object = Object();
    // The template has to be gone before the component is added, because its setup looks for it.
    // After the failure the component removes itself.
    DestroyNow(object->FindChild("Panel#")->GetChild(0));
    object->AddComponent<GridPanel>();
    Step(2);
    EXPECT_EQ(Lines("GridPanel.setupUI Faild :: can not find TemplateObject"), 1u);
    EXPECT_FALSE(object->GetComponent<GridPanel>());

    // A load path whose asset is missing.
    auto unloaded = Object()->AddComponent<GridPanel>();
    unloaded->StartCreative(10, 4, nullptr, "UI/NoSuchCell", 0, 0);
    // Three frames but one line: the failed load is reported once, and the grid does not count as
    // started.
    Step(3);
    EXPECT_EQ(Lines("UI/NoSuchCell"), 1u);
    EXPECT_FALSE(unloaded->isStarted());

    // A template of size zero: the scroll step leaves both indices at 0.
    auto flat = Object();
    flat->FindChild("Panel#")->GetChild(0)->GetComponent<RectTransform>()->sizeDelta = {0, 0};
    grid = flat->AddComponent<GridPanel>();
    grid->StartCreative(100 * 100, 100, nullptr, "", 0, 0);
    Step(2);
    const auto before = Shown();
    // With cells of no size an offset of 300 stands for no column or row, so the step must leave
    // both the indices and the shown ids as they were.
    grid->_panel->anchoredPosition = {-300, 300};
    grid->_DoScrollDirty = true;
    grid->OnUpdate();
    EXPECT_EQ(grid->_indexX, 0);
    EXPECT_EQ(grid->_indexY, 0);
    EXPECT_EQ(Shown(), before);

    // An item destroyed by game code is made anew by the next step.
    Make(100 * 100, 100, 3, 3);
    // Leaves a dead entry among the 49. The scroll that follows has to fill it again without the
    // grid reporting an error in its calculation.
    DestroyNow(grid->getListItemById(0));
    ScrollTo(3, 3);
    size_t live = 0;
    Shown(&live);
    EXPECT_EQ(live, 49u);
    EXPECT_EQ(Lines("计算逻辑有问题"), 0u);
}

}  // namespace
