// The layout builders: one walk of what each makes against the table of expected objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvaneBridge/KivScrollRect.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/Effects.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

// The main thread is registered before any object is made, and the player is reset afterwards so
// that the built objects do not reach the next test.
struct UiLayoutBuilders : ::testing::Test {
    void SetUp() override { MainThreadQueue::SetMainThread(); }
    void TearDown() override { Player::Reset(); }
};

// What one built object must be.
struct Expect {
    std::string name;
    Vec2 anchored, size, anchorMin, anchorMax, pivot;
    std::function<void(SceneObject&)> check;  // its components and their settings
};

// Checks one object, not its children; a row's check calls this again for those. A failed ASSERT
// leaves only this function, so a caller that goes on to use the object has to test it itself. The
// text in what identifies the row in a failure message.
void ExpectObject(const Ref<SceneObject>& o, const Expect& e, const std::string& what) {
    ASSERT_TRUE(o) << what;
    EXPECT_EQ(o->name, e.name) << what;
    // Layer 5 is the UI layer, and nested objects are held to it as well as the outer ones.
    EXPECT_EQ(o->layer, 5) << what;
    auto r = o->GetComponent<RectTransform>();
    ASSERT_TRUE(r) << what;
    const Vec3 a = r->anchoredPosition3D();
    // Only x and y are compared; a depth offset in the anchored position would go unnoticed.
    EXPECT_EQ((Vec2{a.x, a.y}), e.anchored) << what;
    EXPECT_EQ(r->sizeDelta, e.size) << what;
    EXPECT_EQ(r->anchorMin, e.anchorMin) << what;
    EXPECT_EQ(r->anchorMax, e.anchorMax) << what;
    EXPECT_EQ(r->pivot, e.pivot) << what;
    EXPECT_EQ(o->transform()->localScale, (Vec3{1, 1, 1})) << what;
    // Calling an empty std::function throws, hence the guard for rows that pass nullptr.
    if (e.check) e.check(*o);
}

}  // namespace

TEST_F(UiLayoutBuilders, EachBuilderMakesItsTableRow) {
    auto parent = SceneObject::Create("parent");
    // One placement for all: (10, 20), size (30, 40), anchors (0.1, 0.2) to (0.3, 0.4), pivot (0.5, 0.6).
    const Vec2 at{10, 20}, size{30, 40}, amin{0.1f, 0.2f}, amax{0.3f, 0.4f}, pivot{0.5f, 0.6f};
    using K = KivUiRuntimeUtility;
    // Some builders return a component and others the object itself; this brings the former to the
    // common return type of the table.
    auto obj = [](auto component) { return component->gameObject(); };
    // The build function runs in the loop below, not while the table is filled in, so the order of
    // the rows is the order of creation.
    struct Row {
        const char* what;
        std::function<Ref<SceneObject>()> build;
        Expect expect;
    };
    // Returns a checker for one colour. The colour is captured by value because the parameter is
    // gone by the time the checker runs.
    const auto image = [](Color c) {
        return [c](SceneObject& o) {
            auto i = o.GetComponent<Image>();
            ASSERT_TRUE(i);
            EXPECT_EQ(i->color, c);
        };
    };
    // Shared by both scroll views and the scroll list. The mask needs an image to clip by, but
    // showMaskGraphic is off, so the image itself is not drawn.
    const auto scroll = [](SceneObject& o) {
        ASSERT_TRUE(o.GetComponent<Image>());
        EXPECT_EQ(o.GetComponent<Image>()->color, (Color{0.207f, 0.207f, 0.207f, 1}));
        ASSERT_TRUE(o.GetComponent<Mask>());
        EXPECT_FALSE(o.GetComponent<Mask>()->showMaskGraphic);
        EXPECT_TRUE(o.GetComponent<ScrollRect>());
    };
    // The ten placement numbers all differ, so a builder that swaps two of its arguments fails on
    // the field concerned. The window and the page take no placement and must stretch over their
    // parent.
    const Row rows[] = {
        {"base", [&] { return K::CreatePrefab_UIBase(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"New Game Object", at, size, amin, amax, pivot, [](SceneObject& o) { EXPECT_EQ(o.components().size(), 2u); }}},
        {"text", [&] { return obj(K::CreatePrefab_Text(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f)); },
         {"Text", at, size, amin, amax, pivot, [](SceneObject& o) {
              auto t = o.GetComponent<Text>();
              ASSERT_TRUE(t);
              // Compared with a fresh Text instead of a number: the builder must leave the default
              // size alone, whatever that is.
              EXPECT_EQ(t->fontSize, Text().fontSize);
              EXPECT_EQ(t->GetText(), "");
          }}},
        {"image", [&] { return obj(K::CreatePrefab_Image(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f)); },
         {"Image", at, size, amin, amax, pivot, image({1, 1, 1, 0.65f})}},
        {"button", [&] { return obj(K::CreatePrefab_Button(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f)); },
         {"Button", at, size, amin, amax, pivot, [&](SceneObject& o) {
              image({1, 1, 1, 0.65f})(o);
              auto b = o.GetComponent<Button>();
              ASSERT_TRUE(b);
              // The button tints its target graphic on a state change, so it has to point at the
              // image on the same object.
              EXPECT_EQ(b->targetGraphic.get(), o.GetComponent<Image>().get());
          }}},
        {"scroll view keeps the default name",
         [&] { return obj(K::CreatePrefab_ScrollRect(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f)); },
         {"New Game Object", at, size, amin, amax, pivot, scroll}},
        {"framework scroll view",
         [&] { return obj(K::CreatePrefab_KivScrollRect(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f)); },
         {"New Game Object", at, size, amin, amax, pivot, [&](SceneObject& o) {
              // The shared checker looks for a ScrollRect, so the framework view has to be found
              // under that type as well as under its own.
              scroll(o);
              EXPECT_TRUE(o.GetComponent<KivScrollRect>());
          }}},
        {"image mapping", [&] { return K::CreatePrefab_ImageMapping(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"ImageMapping", at, size, amin, amax, pivot, image({1, 1, 1, 1})}},
        {"number follow", [&] { return K::CreatePrefab_NumFollow(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"NumFollow", at, size, amin, amax, pivot, [](SceneObject& o) {
              auto t = o.GetComponent<Text>();
              ASSERT_TRUE(t);
              EXPECT_EQ(t->GetText(), "0");
              EXPECT_EQ(t->alignment, TextAnchor::MiddleLeft);
              EXPECT_EQ(t->fontSize, 16);
              EXPECT_EQ(t->color, (Color{1, 1, 1, 1}));
          }}},
        {"list item", [&] { return K::CreatePrefab_ListItem(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"ListItem", at, size, amin, amax, pivot, [&](SceneObject& o) {
              auto b = o.GetComponent<Button>();
              ASSERT_TRUE(b);
              EXPECT_EQ(b->colors.pressedColor, (Color{0.57f, 0.3882f, 0.1176f, 1}));
              EXPECT_EQ(b->colors.selectedColor, (Color{0, 0, 0, 0}));
              EXPECT_EQ(b->colors.disabledColor, (Color{0.7844f, 0.7844f, 0.7844f, 0.5f}));
              // With no fade time the pressed colour appears at once instead of blending in.
              EXPECT_EQ(b->colors.fadeDuration, 0.0f);
              // The count is asserted before GetChild(0), so a builder that makes no child ends
              // the check here.
              ASSERT_EQ(o.childCount(), 1);
              auto child = o.GetChild(0);
              // With a zero size delta the anchors alone set the text's area, 80 percent of the
              // item's width and 40 percent of its height: in an item of 100 by 50 that is 80 by
              // 20.
              ExpectObject(child, {"Text", {0, 0}, {0, 0}, {0.1f, 0.3f}, {0.9f, 0.7f}, {0.5f, 0.5f}, [](SceneObject& t) {
                               EXPECT_EQ(t.GetComponent<Text>()->GetText(), "0");
                               EXPECT_EQ(t.GetComponent<Text>()->fontSize, 14);
                           }}, "list item text");
          }}},
        {"scroll list", [&] { return K::CreatePrefab_ScrollList(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"ScrollList", at, size, amin, amax, pivot, [&](SceneObject& o) {
              scroll(o);
              auto s = o.GetComponent<KivScrollRect>();
              ASSERT_TRUE(s);
              EXPECT_FALSE(s->horizontal);
              EXPECT_TRUE(s->vertical);
              ASSERT_EQ(o.childCount(), 1);
              auto panel = o.GetChild(0);
              // The anchors span the top edge and the pivot is the top left corner, so the panel
              // is as wide as the list and hangs 225 down from its top.
              ExpectObject(panel, {"Panel#", {0, 0}, {0, 225}, {0, 1}, {1, 1}, {0, 1}, nullptr}, "list panel");
              // The scroll view moves its content, so this has to be the panel; with another
              // object there the items would stay put.
              EXPECT_EQ(s->content.get(), panel->GetComponent<RectTransform>().get());
              ASSERT_EQ(panel->childCount(), 1);
              // The pivot is at the item's top, so an offset of -25 with a height of 50 puts it
              // from 25 to 75 below the panel's top.
              ExpectObject(panel->GetChild(0), {"ListItem[CreatePrefabOrDontDelete]", {0, -25}, {0, 50}, {0, 1}, {1, 1}, {0, 1},
                                               [](SceneObject& i) { EXPECT_TRUE(i.GetComponent<Button>()); }},
                           "list item");
          }}},
        {"grid", [&] { return K::CreatePrefab_GridPanel(parent, 10, 20, 30, 40, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f); },
         {"GridView", at, size, amin, amax, pivot, [&](SceneObject& o) {
              image({0, 0.6274f, 1, 0.84f})(o);
              ASSERT_TRUE(o.GetComponent<Mask>());
              EXPECT_FALSE(o.GetComponent<Mask>()->showMaskGraphic);
              ASSERT_EQ(o.childCount(), 1);
              auto panel = o.GetChild(0);
              // Unlike the list panel, this one is a zero-sized point at the top left corner; the
              // item below brings its own size.
              ExpectObject(panel, {"Panel#", {0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, nullptr}, "grid panel");
              ASSERT_EQ(panel->childCount(), 1);
              auto item = panel->GetChild(0);
              // Here the pivot is the centre, so (25, -25) with a size of 50 by 50 covers 0 to 50
              // across and 0 to 50 down, flush with the corner. The same -25 in the list item
              // leaves a gap.
              ExpectObject(item, {"GridViewItem[CreatePrefabOrDontDelete]", {25, -25}, {50, 50}, {0, 1}, {0, 1}, {0.5f, 0.5f},
                                  image({0.698f, 0.698f, 0.698f, 1})}, "grid item");
              ASSERT_EQ(item->childCount(), 1);
              ExpectObject(item->GetChild(0), {"Text", {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, [](SceneObject& t) {
                               auto text = t.GetComponent<Text>();
                               // The placeholder says that no data has been imported. It is
                               // compared exactly, so this source and the builder's must be
                               // compiled with the same encoding.
                               EXPECT_EQ(text->GetText(), "没有导入数据");
                               EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
                               EXPECT_EQ(text->fontSize, 13);
                               EXPECT_EQ(text->color, (Color{0.196f, 0.196f, 0.196f, 1}));
                           }}, "grid item text");
          }}},
        {"window", [&] { return K::CreatePrefab_KivWindow(parent); },
         {"KivWindow", {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, [&](SceneObject& o) {
              // The outer object is a dark, three-quarters opaque sheet over the whole parent; the
              // visible window is a fixed 640 by 480 box centred in it.
              image({0, 0, 0, 0.75f})(o);
              auto window = o.FindChild("Window#");
              ExpectObject(window, {"Window#", {0, 0}, {640, 480}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, [](SceneObject& w) {
                               EXPECT_TRUE(w.GetComponent<CanvasGroup>());
                           }}, "window");
              auto close = o.FindChild("Window#/closeBtn");
              // Anchored to the window's top right corner with a central pivot, the 64 by 64
              // button sticks out by 32 above and to the right.
              ExpectObject(close, {"closeBtn", {0, 0}, {64, 64}, {1, 1}, {1, 1}, {0.5f, 0.5f}, [](SceneObject& b) {
                               EXPECT_TRUE(b.GetComponent<Button>());
                           }}, "close button");
              ExpectObject(o.FindChild("Window#/closeBtn/Text"), {"Text", {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, [](SceneObject& t) {
                               auto text = t.GetComponent<Text>();
                               EXPECT_EQ(text->GetText(), "Close..");
                               EXPECT_EQ(text->fontSize, 16);
                               EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
                               auto outline = t.GetComponent<Outline>();
                               ASSERT_TRUE(outline);
                               EXPECT_EQ(outline->effectColor, (Color{1, 1, 1, 0.45f}));
                               EXPECT_EQ(outline->effectDistance, (Vec2{1, -1}));
                               // The outline keeps its own alpha of 0.45 and does not multiply it
                               // by the alpha of the text.
                               EXPECT_FALSE(outline->useGraphicAlpha);
                           }}, "close text");
          }}},
        {"page", [&] { return K::CreatePrefab_KivPage(parent); },
         {"KivPage", {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, image({1, 1, 1, 0.65f})}},
    };
    // Starts at zero because the parent is new. Each row must add exactly one direct child; a
    // stray extra object would shift the sibling index of each later row.
    int index = 0;
    for (const Row& row : rows) {
        auto o = row.build();
        ExpectObject(o, row.expect, row.what);
        // A null object fails inside ExpectObject, but that returns only from the helper. This
        // stops the test before the object is dereferenced below.
        ASSERT_TRUE(o);
        // The child refers to its parent weakly, so the reference is locked before the comparison.
        EXPECT_EQ(o->parent().lock().get(), parent.get()) << row.what;
        EXPECT_EQ(o->GetSiblingIndex(), index++) << row.what << ": creation order is sibling order";
    }

    // Without a parent the base is a root on the UI layer.
    auto root = K::CreatePrefab_UIBase({}, 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
    EXPECT_FALSE(root->parent().lock());
    EXPECT_EQ(root->layer, 5);

    auto camera = K::CreatePrefab_Camera();
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->gameObject()->name, "Camera");

    auto reset = K::ResetRectTransform(root->GetComponent<RectTransform>());
    // The root was built with the very values a reset gives, so the first call proves little.
    // Setting the size to 5 by 5 leaves the second reset something to undo.
    reset->sizeDelta = {5, 5};
    K::ResetRectTransform(reset);
    // The check goes through the root, so it also shows that ResetRectTransform works on the given
    // transform in place and returns that same one.
    ExpectObject(root, {"New Game Object", {0, 0}, {0, 0}, {0, 0}, {1, 1}, {0.5f, 0.5f}, nullptr}, "reset");
}
