// The sample's 10,000-row list under the application object's UI root: its report lines, a drag
// and a tap from pointer scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvaneClient/ui/ScrollList.h"
#include "OrvaneClient/ui/tests/UnitTestSupport.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/UI/PointerScript.h"
#include "samples/Game/SampleUI.h"

namespace UnitTest {
namespace {

// Runs the sample's list from application start to a tap, and judges it by the lines it logs and
// the items it has bound. The application object is stepped until it is initialised, then the
// sample opens its interface on the manager and the test lets three seconds pass. A slow drag and
// a tap are then played through the pointer system. The steps build on each other, as the expected
// number of report lines grows from two to three to four.
struct SampleList : AppTest::Fixture {
    void SetUp() override {
        Fixture::SetUp();
        OrvaneClientUI::InstallFrameworkHooks();
        UiLog::_logger = nullptr;
        // UiLog's settings are static. With this one off an error is logged instead of thrown, and
        // TearDown sets it back for the tests that follow.
        UiLog::UseExceptionOnError = false;
    }
    void TearDown() override {
        // Running tweens are stopped before the scene goes, so none is left working on destroyed
        // objects.
        Tween::KillAll();
        Fixture::TearDown();
        UiLog::_logger = nullptr;
        UiLog::UseExceptionOnError = true;
    }
    std::vector<std::string> ListLines() const {
        std::vector<std::string> lines;
        // Each line is cut from the marker on, so a prefix in front of it does not disturb the
        // comparisons.
        for (const auto& t : log.Texts())
            if (auto at = t.find("SampleList: "); at != std::string::npos) lines.push_back(t.substr(at));
        return lines;
    }
};

TEST_F(SampleList, TheListReportsFollowsADragAndReportsATap) {
    AppTest::ServeAssetsFromResources();
    auto app = SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
    // The loop ends as soon as the application is ready and gives up after 20 steps, or 2 s of
    // game time.
    for (int i = 0; i < 20 && !OrvaneClient::OVApplication::IsInited; ++i) Player::Step(0.1);
    ASSERT_TRUE(OrvaneClient::OVApplication::IsInited);
    auto manager = app->GetManager<KivUIManager>();
    SampleGame::SampleUI::Open(manager, app->GlobalEvent);
    for (int i = 0; i < 30; ++i) Player::Step(0.1);  // the window closes by itself after 2 s
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"SampleList: 10000 data, 9 items, bound 0..8",
                                                     "SampleList: index 500, bound 500..508"}));
    auto object = manager->GetLayerById(0)->gameObject()->FindChild("SampleList");
    ASSERT_TRUE(object);
    auto list = object->GetComponent<ScrollList>();
    ASSERT_TRUE(list);
    // These are the item objects as they stand before the drag. They are sorted because the cache
    // may hold them in another order later.
    const std::vector<std::string> instanceIds = [&] {
        std::vector<std::string> ids;
        for (const auto& item : list->_listItemCache) ids.push_back(std::to_string(item->gameObject()->GetInstanceID()));
        std::sort(ids.begin(), ids.end());
        return ids;
    }();

    Vec3 corners[4];
    object->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vec3 c = manager->UICamera()->WorldToScreenPoint((corners[0] + corners[2]) * 0.5f);
    const Vec2 at{c.x, c.y};
    // At this rate the pointer rests from frame 6 to frame 40, a little over half a second, before
    // it is released.
    const double frame = 1.0 / 60;
    // Drag the content up by 300 px, held still before the release so no fling follows.
    PointerScript({{0, 0, PointerAction::Press, at},
                   {2, 0, PointerAction::Move, at + Vec2{0, 100}},
                   {4, 0, PointerAction::Move, at + Vec2{0, 200}},
                   {6, 0, PointerAction::Move, at + Vec2{0, 300}},
                   {40, 0, PointerAction::Release, at + Vec2{0, 300}}})
        .Play(frame, 120);  // and what is left of the glide
    EXPECT_GT(list->index(), 500);
    std::vector<int> bound;
    for (const auto& item : list->_listItemCache) bound.push_back(item->id);
    std::sort(bound.begin(), bound.end());
    std::vector<int> expected;
    // Nine ids are expected, from two before the index to six after it. For an index of 506 that
    // is 504 to 512.
    for (int i = list->_index - 2; i <= list->_index + 6; ++i) expected.push_back(i);
    EXPECT_EQ(bound, expected);
    std::vector<std::string> now;
    for (const auto& item : list->_listItemCache) now.push_back(std::to_string(item->gameObject()->GetInstanceID()));
    std::sort(now.begin(), now.end());
    // The same nine objects now show other rows: scrolling rebinds items and neither makes nor
    // drops any.
    EXPECT_EQ(now, instanceIds);
    // The drag passed several indices but added a single line.
    ASSERT_EQ(ListLines().size(), 3u);  // the index it came to rest on
    EXPECT_EQ(ListLines().back(), "SampleList: index " + std::to_string(list->index()) + ", bound " +
                                      std::to_string(expected.front()) + ".." + std::to_string(expected.back()));

    // A tap on the row at the list's centre reports that row.
    const int centreRow = [&] {
        for (const auto& item : list->_listItemCache) {
            Vec3 rc[4];
            item->gameObject()->GetComponent<RectTransform>()->GetWorldCorners(rc);
            const Vec3 lo = manager->UICamera()->WorldToScreenPoint(rc[0]), hi = manager->UICamera()->WorldToScreenPoint(rc[2]);
            // The upper edge is left out, so a point on the border between two rows belongs to
            // just one of them.
            if (at.y >= lo.y && at.y < hi.y) return item->id;
        }
        return -1;
    }();
    ASSERT_GE(centreRow, 0);
    // Press and release share one position, so this counts as a click and not as a drag.
    PointerScript({{0, 0, PointerAction::Press, at}, {2, 0, PointerAction::Release, at}}).Play(frame, 2);
    ASSERT_EQ(ListLines().size(), 4u);
    EXPECT_EQ(ListLines().back(), "SampleList: tapped " + std::to_string(centreRow));
}

}  // namespace
}  // namespace UnitTest
