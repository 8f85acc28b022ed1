// Component and interface lookups, disposal, layers, paths, text widths and cuts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "OrvaneBridge/GlobalExtends.h"
#include "Platform/App/Application.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

namespace ExtendsSample {

// The number tells the tests which object's component a lookup returned.
struct Mark : Platform::Behaviour {
    int id = 0;
};
ORVANE_REFLECT(Mark) { b.template Base<Platform::Behaviour>(); }

// Not a component itself, so it can be found only through the components that implement it.
struct IGlow {
    virtual ~IGlow() = default;
    virtual int Glow() const = 0;
};
ORVANE_REFLECT(IGlow) { b.AsInterface(); }

struct Lamp : Platform::Behaviour, IGlow {
    int glow = 0;
    int Glow() const override { return glow; }
};
ORVANE_REFLECT(Lamp) { b.template Base<Platform::Behaviour>().template Interface<IGlow>(); }

// Does not name IGlow; a lookup has to reach the interface through Lamp.
struct Torch : Lamp {};
ORVANE_REFLECT(Torch) { b.template Base<Lamp>(); }

}  // namespace ExtendsSample

using namespace ExtendsSample;
using Platform::Ref;
using Platform::SceneObject;
using Platform::Transform;

namespace {

struct Extends : ::testing::Test {
    Platform::TestClock clock;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
    }
    void TearDown() override {
        // The disposal test switches to the editor platform, which would change how later tests
        // dispose of objects.
        Platform::Application::platform(Platform::RuntimePlatform::LinuxPlayer);
        Platform::Player::Reset();
    }
    // A mark of -1 adds no Mark, and an empty parent makes a root. The object is switched off
    // last, after its component is in place.
    Ref<SceneObject> Node(const std::string& name, const Ref<SceneObject>& parent, int mark = -1, bool active = true) {
        auto o = parent ? SceneObject::Create(name, parent) : SceneObject::Create(name);
        if (mark >= 0) o->AddComponent<Mark>()->id = mark;
        o->SetActive(active);
        return o;
    }
};

// Marks in the tests are 0 or higher, so -1 can stand for "none found".
int IdOf(const Ref<Mark>& m) { return m ? m->id : -1; }

// No list gives {-1}, while an empty list gives {}. The tests can therefore tell the two apart and
// demand that a search without a match returns no list at all.
std::vector<int> Ids(const std::optional<std::vector<Ref<Mark>>>& list) {
    if (!list) return {-1};
    std::vector<int> out;
    for (const auto& m : *list) out.push_back(m->id);
    return out;
}

std::vector<int> Glows(const std::optional<std::vector<std::shared_ptr<IGlow>>>& list) {
    if (!list) return {-1};
    std::vector<int> out;
    for (const auto& g : *list) out.push_back(g->Glow());
    return out;
}

}  // namespace

TEST_F(Extends, FindsOverATreeWithInactiveBranches) {
    // root[0]
    //   a[1]: a1 (inactive)[2] > a1x[3]; a2[4]; a3; a4
    //   b: b1 (inactive)[5]; b2 > b2x[6]; b3
    auto root = Node("root", {}, 0);
    auto a = Node("a", root, 1);
    auto a1 = Node("a1", a, 2, false);
    auto a1x = Node("a1x", a1, 3);
    auto a2 = Node("a2", a, 4);
    auto a3 = Node("a3", a);
    auto a4 = Node("a4", a);
    auto b = Node("b", root);
    auto b1 = Node("b1", b, 5, false);
    auto b2 = Node("b2", b);
    auto b2x = Node("b2x", b2, 6);
    auto b3 = Node("b3", b);
    using GE = GlobalExtends;

    struct Case {
        const char* what;
        std::function<int()> find;
        int expected;
    };
    // The search from b shows the rule: b has no Mark, b1 has 5 but is inactive, so the result is
    // 6 from b2x. Starting at b1 itself still finds 5, as the activity of the starting object does
    // not count. The parent forms turn to the ancestors after the object and its descendants have
    // given nothing.
    const std::vector<Case> finds = {
        {"own", [&] { return IdOf(GE::FindComponent<Mark>(root)); }, 0},
        {"own on an inactive object", [&] { return IdOf(GE::FindComponent<Mark>(b1)); }, 5},
        {"active descendant, inactive branch skipped", [&] { return IdOf(GE::FindComponent<Mark>(b)); }, 6},
        {"transform form", [&] { return IdOf(GE::FindComponent<Mark>(b->transform())); }, 6},
        {"descendants only, not ancestors", [&] { return IdOf(GE::FindComponent<Mark>(a3)); }, -1},
        {"ancestor", [&] { return IdOf(GE::FindComponentIncParent<Mark>(a3)); }, 1},
        {"ancestor up to the root", [&] { return IdOf(GE::FindComponentIncParent<Mark>(b3->transform())); }, 0},
        {"descendant before ancestor", [&] { return IdOf(GE::FindComponentIncParent<Mark>(b2)); }, 6},
        {"create form finds the ancestor's", [&] { return IdOf(GE::FindOrCreateComponentIncParent<Mark>(a4)); }, 1},
        {"destroyed object", [&] { return IdOf(GE::FindComponent<Mark>(Ref<SceneObject>())); }, -1},
    };
    for (const auto& c : finds) EXPECT_EQ(c.find(), c.expected) << c.what;
    // The one component is the transform that every object has.
    EXPECT_EQ(a4->components().size(), 1u);  // the ancestor's was found, nothing added

    auto made = GE::FindOrCreateComponent<Mark>(a3);
    ASSERT_TRUE(made);
    // The new component must sit on a3 itself, although its parent a has a Mark that the parent
    // form would have returned.
    EXPECT_EQ(made->gameObject(), a3);
    EXPECT_EQ(GE::FindOrCreateComponent<Mark>(a3), made);  // found the second time
    auto madeUp = GE::FindOrCreateComponentIncParent<Mark>(b1->transform());
    EXPECT_EQ(IdOf(madeUp), 5);  // own
    // Set before the lists below run, so that the Mark just added to a3 shows up as 7 between a2's
    // 4 and b1's 5.
    made->id = 7;

    struct ListCase {
        const char* what;
        std::function<std::vector<int>()> list;
        std::vector<int> expected;
    };
    // The order is depth first: an object comes before its children, and a whole branch before the
    // next sibling. The last case starts at the deepest object, climbs to the root and lists from
    // there.
    const std::vector<ListCase> lists = {
        {"children in order, inactive too", [&] { return Ids(GE::FindAllComponentsInChildrenInOrder<Mark>(root)); },
         {1, 2, 3, 4, 7, 5, 6}},
        {"the object itself left out", [&] { return Ids(GE::FindAllComponentsInChildrenInOrder<Mark>(a->transform())); },
         {2, 3, 4, 7}},
        {"none without descendants", [&] { return Ids(GE::FindAllComponentsInChildrenInOrder<Mark>(b2x)); }, {-1}},
        {"none when no descendant has one", [&] { return Ids(GE::FindAllComponentsInChildrenInOrder<Mark>(b3)); }, {-1}},
        {"from the root, its own first", [&] { return Ids(GE::FindAllComponentsInOrder<Mark>(b2x->transform())); },
         {0, 1, 2, 3, 4, 7, 5, 6}},
    };
    for (const auto& c : lists) EXPECT_EQ(c.list(), c.expected) << c.what;

    // Names are joined with slashes from the root down, without a leading one; the inactive a1 is
    // part of the path.
    EXPECT_EQ(GE::getHierarchyPath(a1x), "root/a/a1/a1x");
    EXPECT_EQ(GE::getHierarchyPath(a1x->transform()), "root/a/a1/a1x");
    EXPECT_EQ(GE::getHierarchyPath(root), "root");
    EXPECT_EQ(GE::getHierarchyPath(Ref<SceneObject>()), "");
}

TEST_F(Extends, InterfacesInComponentOrderAndNoneForAClassType) {
    // The Mark on this object, and the one added between the lamps, do not implement IGlow and
    // must be passed over.
    auto o = Node("lamps", {}, 10);
    o->AddComponent<Lamp>()->glow = 1;
    o->AddComponent<Mark>();
    o->AddComponent<Torch>()->glow = 2;  // derived: implements through its base
    auto on = Node("on", o);
    on->AddComponent<Lamp>()->glow = 3;
    auto off = Node("off", o, -1, false);
    off->AddComponent<Lamp>()->glow = 4;
    auto plain = Node("plain", {}, 11);
    using GE = GlobalExtends;

    auto first = GE::GetInterface<IGlow>(o);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Glow(), 1);
    EXPECT_EQ(GE::GetInterface<IGlow>(on->transform())->Glow(), 3);
    // The order is that in which the components were added: Lamp with 1, then Torch with 2.
    EXPECT_EQ(Glows(GE::GetInterfaces<IGlow>(o)), (std::vector<int>{1, 2}));
    EXPECT_EQ(GE::ts.size(), o->components().size());  // the shared scratch list holds the object's components
    // The inactive child with 4 is skipped when the search starts above it.
    EXPECT_EQ(Glows(GE::GetInterfacesInChildren<IGlow>(o)), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Glows(GE::GetInterfacesInChildren<IGlow>(off)), (std::vector<int>{4}));  // the object itself counts

    // A class type gives none even where components of that class exist; so does no match.
    EXPECT_FALSE(GE::GetInterface<Lamp>(o));
    EXPECT_FALSE(GE::GetInterfaces<Lamp>(o));
    EXPECT_FALSE(GE::GetInterfaces<Mark>(o));
    EXPECT_FALSE(GE::GetInterfacesInChildren<Lamp>(o));
    EXPECT_FALSE(GE::GetInterface<IGlow>(plain));
    EXPECT_FALSE(GE::GetInterfaces<IGlow>(plain->transform()));
    EXPECT_FALSE(GE::GetInterfacesInChildren<IGlow>(plain));

    // A destroyed component is not handed out.
    Platform::DestroyNow(Ref<Platform::Component>(o->GetComponent<Lamp>()));
    // The Lamp with glow 1 was the first match and is the one destroyed; the Torch, a Lamp by
    // inheritance, remains.
    EXPECT_EQ(Glows(GE::GetInterfaces<IGlow>(o)), (std::vector<int>{2}));
}

TEST_F(Extends, CloneCopiesAndKeepsNone) {
    std::optional<std::vector<int>> none;
    EXPECT_FALSE(GlobalExtends::clone(none));
    std::optional<std::vector<int>> list = std::vector<int>{3, 1, 2};
    auto copy = GlobalExtends::clone(list);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy, *list);
    // Growing the copy must leave the source at three elements, so the two share no storage.
    copy->push_back(4);
    EXPECT_EQ(list->size(), 3u);
}

// The platform decides: on a player platform the object lives until the frame ends, on the editor
// platform it is gone when the call returns. Both the object and the transform form are tried, and
// the transform form removes the whole object.
TEST_F(Extends, DisposeWaitsForTheFrameEndInPlayAndActsAtOnceInTheEditor) {
    auto kept = Node("kept", {});
    auto later = Node("later", kept);
    GlobalExtends::Dispose(later->transform());
    EXPECT_TRUE(later);  // until the end of the frame
    // One step brings the end of the frame, where the waiting destruction is carried out.
    Platform::Player::Step(0.02);
    EXPECT_FALSE(later);
    EXPECT_TRUE(kept);

    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    auto now = Node("now", kept);
    GlobalExtends::Dispose(now);
    // No frame is stepped in between, so the destruction must have happened inside the call.
    EXPECT_FALSE(now);
    GlobalExtends::Dispose(kept->transform());
    EXPECT_FALSE(kept);
    GlobalExtends::Dispose(Ref<SceneObject>());  // nothing to do
}

TEST_F(Extends, LayersSetFilteredSavedAndRestored) {
    // top(0) > x(3) > x1(0); y(1) > y1(2)
    auto top = Node("top", {});
    auto x = Node("x", top);
    auto x1 = Node("x1", x, -1, false);
    auto y = Node("y", top);
    auto y1 = Node("y1", y);
    // Reads the current layers in the fixed order top, x, x1, y, y1, which the expected lists
    // below follow. x1 is inactive, so every check also covers inactive objects.
    auto layers = [&] { return std::vector<int>{top->layer, x->layer, x1->layer, y->layer, y1->layer}; };
    auto reset = [&] {
        top->layer = 0, x->layer = 3, x1->layer = 0, y->layer = 1, y1->layer = 2;
    };
    using GE = GlobalExtends;

    reset();
    GE::SetLayer(top->transform(), 5, 3);  // x keeps its layer, its child is still visited
    EXPECT_EQ(layers(), (std::vector<int>{5, 3, 5, 5, 5}));

    reset();
    std::vector<std::string> visited;
    // The filter lets through names of two characters, x1 and y1. An object that fails it is still
    // walked through, or its child would not be reached, and the callback runs just for the
    // objects whose layer was set.
    GE::SetLayer(top->transform(), 6, [](Transform* t) { return t->owner()->name.size() == 2; },
                 [&](Transform* t) { visited.push_back(t->owner()->name); });
    EXPECT_EQ(layers(), (std::vector<int>{0, 3, 6, 1, 6}));
    EXPECT_EQ(visited, (std::vector<std::string>{"x1", "y1"}));
    GE::SetLayer(top->transform(), 4);  // no filter: every object
    EXPECT_EQ(layers(), (std::vector<int>{4, 4, 4, 4, 4}));

    reset();
    GE::LayerDic saved;
    GE::SetLayerAndSaveDic(top->transform(), 5, &saved);
    // If this call wrote over the entries, the map would hold 5 throughout and the restore below
    // could not bring back 0, 3, 0, 1, 2.
    GE::SetLayerAndSaveDic(top->transform(), 7, &saved);  // the first recorded layers stay
    EXPECT_EQ(layers(), (std::vector<int>{7, 7, 7, 7, 7}));
    EXPECT_EQ(saved.size(), 5u);
    // Entries are keyed by the transform's hash code and hold the layer from before the first
    // change.
    EXPECT_EQ(saved.at(x->transform()->GetHashCode()), 3);
    GE::SetLayerByDic(top->transform(), &saved);
    EXPECT_EQ(layers(), (std::vector<int>{0, 3, 0, 1, 2}));

    // Only objects with an entry are put back; a missing map records and restores nothing.
    GE::SetLayerAndSaveDic(top->transform(), 9, nullptr);
    // Created after the map was filled, so it has no entry and must keep its 8 through the
    // restore.
    auto late = Node("late", top);
    late->layer = 8;
    // Without its entry y1 stays on 9, the layer set last, while the other four go back.
    saved.erase(y1->transform()->GetHashCode());
    GE::SetLayerByDic(top->transform(), &saved);
    // The missing map must leave the layers as the call before it put them.
    GE::SetLayerByDic(top->transform(), nullptr);
    EXPECT_EQ(layers(), (std::vector<int>{0, 3, 0, 1, 9}));
    EXPECT_EQ(late->layer, 8);
}

TEST(GlobalExtendsText, WidthsAndCuts) {
    const std::u16string wide = u"中文字";
    // In UTF-16 the emoji is two units, and each counts as wide, so its width is 4 and that of the
    // whole string 5.
    const std::u16string emoji = u"\U0001F600x";  // a pair of surrogates, then one narrow unit
    EXPECT_EQ(GlobalExtends::GetUWidthLength(u""), 0);
    // U+00FF is the last character of width 1 and U+0100 the first of width 2; these two lines pin
    // the border.
    EXPECT_EQ(GlobalExtends::GetUWidthLength(u"abc\u00FF"), 4);
    EXPECT_EQ(GlobalExtends::GetUWidthLength(u"a\u0100"), 3);
    EXPECT_EQ(GlobalExtends::GetUWidthLength(wide), 6);
    EXPECT_EQ(GlobalExtends::GetUWidthLength(u"\U0001F600"), 4);
    // The surrogate counts 2 by its value alone, whether or not it has a partner, and the letter
    // adds 1.
    EXPECT_EQ(GlobalExtends::GetUWidthLength(std::u16string(1, char16_t(0xDC00)) + u"a"), 3);  // a lone surrogate

    struct Case {
        std::u16string text;
        int start, length;
        std::u16string expected;
    };
    // Start and length are in width units, not characters. For the wide text from 1 with length 4,
    // the first character is cut by the start and costs 1, the second costs 2, and the third would
    // bring the total to 5, so two characters come back.
    const std::vector<Case> cuts = {
        {u"abcdef", 0, 4, u"abcd"},
        {u"abcdef", 0, 10, u"abcdef"},
        {wide, 1, 2, u"中"},
        {wide, 2, 10, u"文字"},
        {wide, 1, 4, u"中文"},       // cut by the start: belongs to the result, costs one unit
        {u"a中b", 0, 2, u"a"},       // cut by the end: left out
        {u"ab中c", 1, 2, u"b"},
        {u"ab中c", 1, 3, u"b中"},
        {u"ab中c", 1, 4, u"b中c"},
        {u"abcdef", 2, 10, u"cdef"},  // past the end: to the end
        {u"abcdef", 2, 4, u"cdef"},
        {u"abcdef", 6, 1, u""},       // start at the total width
        {u"abcdef", 9, 1, u""},
        {u"", 0, 5, u""},
        {u"abc", 0, 0, u""},
        {u"abc", 1, 0, u""},
        {wide, 1, 0, u""},
        {u"abc", 0, -1, u""},         // negative length
        {u"abc", 1, -3, u""},
        {u"abc", -2, 2, u"ab"},       // negative start counts as 0
        {emoji, 0, 4, u"\U0001F600"},
        {emoji, 0, 2, std::u16string(1, char16_t(0xD83D))},  // may split a pair, as the widths say
        {emoji, 2, 3, std::u16string(1, char16_t(0xDE00)) + u"x"},
    };
    for (const auto& c : cuts)
        EXPECT_EQ(GlobalExtends::CutByteString(c.text, c.start, c.length), c.expected)
            << c.start << "," << c.length << " of " << c.text.size() << " units";

    const std::u16string longNarrow(100000, u'a');
    const std::u16string longWide(100000, u'中');
    EXPECT_EQ(GlobalExtends::GetUWidthLength(longWide), 200000);
    EXPECT_EQ(GlobalExtends::CutByteString(longNarrow, 0, 50000).size(), 50000u);
    // The first character costs 1 and the other 99999 cost 199998, together 199999 of the 200000
    // allowed, so the whole text is returned.
    EXPECT_EQ(GlobalExtends::CutByteString(longWide, 1, 200000).size(), 100000u);
    // Unit 100001 is the second half of a character, which costs 1. Of the 3 units left the next
    // character takes 2, and the last unit is too little for another.
    EXPECT_EQ(GlobalExtends::CutByteString(longWide, 100001, 4).size(), 2u);  // starts inside a wide character
}

TEST(GlobalExtendsText, FloatEquelDefaultsToExactEquality) {
    EXPECT_TRUE(GlobalExtends::FloatEquel(1.5f, 1.5f));
    // The two zeros differ in their sign bit but compare equal as numbers, so a comparison of bits
    // would fail here.
    EXPECT_TRUE(GlobalExtends::FloatEquel(0.0f, -0.0f));
    EXPECT_FALSE(GlobalExtends::FloatEquel(1.0f, std::nextafter(1.0f, 2.0f)));
    // The smallest float above zero already counts as different, so the default leaves no
    // tolerance at all.
    EXPECT_FALSE(GlobalExtends::FloatEquel(0.0f, std::numeric_limits<float>::denorm_min()));
    // NaN equals nothing, itself included, and the function keeps that rule.
    EXPECT_FALSE(GlobalExtends::FloatEquel(NAN, NAN));
    EXPECT_TRUE(GlobalExtends::FloatEquel(1.0f, 1.05f, 0.1f));
    // Rounding decides this one: as floats, 1.1 minus 1.0 is about 0.10000002, just above the
    // tolerance of about 0.100000001. It says nothing about a difference exactly equal to the
    // tolerance.
    EXPECT_FALSE(GlobalExtends::FloatEquel(1.0f, 1.1f, 0.1f));
}
