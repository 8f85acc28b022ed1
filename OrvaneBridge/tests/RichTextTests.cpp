// The rich text: its tag scanners against Python's re, sprites, links and clicks through the
// event system, the setters and font notices, measuring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/Pointer.h"

using namespace Platform;
namespace RT = OrvaneBridge::RichText;

namespace {

// Exercises KivTextIncSprites from its tag scanners up to drawn meshes and clicks. Setting a text
// strips the link tags and records the sprite tags at once, while meshes, sprite quads and link
// boxes come with the canvas rebuild, so tests call Player::Step before they look at those. The
// scanner tests need no scene; the others build a canvas and texts through the fixture's helpers.
// The hook, the input queues and the pointers are shared state, so the fixture resets them before
// and after a test.
enum class Scan { Quad, Link, AnyLink, ColorOpen, ColorClose };
struct OracleRow {
    Scan scan;
    std::u16string text;
    std::vector<std::vector<int>> matches;  // index, length, group 1, its length, group 2, its length
};
// The rows are included inside the braces, so each must initialise an OracleRow in field order. A
// match is six numbers, in the order given at the field.
const OracleRow kOracle[] = {
#include "RichTextOracle.inc"
};

// Brings the scanners under one signature, so that a row or a loop can choose one by value. The
// quad and link scanners are pattern objects, the others plain functions.
std::vector<RT::TagMatch> ScanText(Scan scan, std::u16string_view text) {
    std::vector<RT::TagMatch> out;
    switch (scan) {
        case Scan::Quad: RT::QuadTagPattern().Matches(text, out); break;
        case Scan::Link: RT::LinkTagPattern().Matches(text, out); break;
        case Scan::AnyLink: RT::AnyLinkTagMatches(text, out); break;
        case Scan::ColorOpen: RT::ColorOpenMatches(text, out); break;
        case Scan::ColorClose: RT::ColorCloseMatches(text, out); break;
    }
    return out;
}

struct RichText : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        KivTextIncSprites::OnAwake = nullptr;
    }
    void TearDown() override {
        // Cleared first, since a hook set by a test may capture locals that are gone by the time
        // the scene is torn down.
        KivTextIncSprites::OnAwake = nullptr;
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        Application::Reset();
    }
    // Without a camera the canvas keeps its default mode, which the click test uses as the overlay
    // case. The raycaster is what lets clicks reach the texts.
    static Ref<SceneObject> MakeCanvas(const Ref<Camera>& cam = {}) {
        auto c = SceneObject::Create("canvas");
        auto canvas = c->AddComponent<Canvas>();
        c->AddComponent<GraphicRaycaster>();
        if (cam) {
            canvas->renderMode = RenderMode::ScreenSpaceCamera;
            canvas->worldCamera = cam;
        }
        return c;
    }
    // Under an active parent the creation step runs at AddComponent, with an empty text and no
    // key; under an inactive one it waits. The sprite child is asked for only when `sprites` is
    // set.
    static Ref<KivTextIncSprites> MakeText(const Ref<SceneObject>& parent, Vec2 size = {300, 100}, bool sprites = false) {
        auto o = SceneObject::Create("rich", parent);
        o->AddComponent<RectTransform>()->sizeDelta = size;
        o->AddComponent<CanvasRenderer>();
        auto t = o->AddComponent<KivTextIncSprites>();
        t->fontSize(20);
        if (sprites) t->supportSpriteGraphic(true);
        return t;
    }
    static void MakeEventSystem() {
        auto o = SceneObject::Create("EventSystem");
        o->AddComponent<EventSystem>();
        o->AddComponent<StandaloneInputModule>();
    }
    // A mouse click at a screen point, through the event system.
    static void Tap(Vec2 at) {
        Input::QueueMousePosition(at);
        Player::Step(0.02);
        // Press and release go into separate frames, after one that has already moved the pointer,
        // so that the input module sees a full click on one spot.
        Input::QueueMouseButton(0, true);
        Player::Step(0.02);
        Input::QueueMouseButton(0, false);
        Player::Step(0.02);
    }
    // Turns a point in the text's own space into screen pixels, the inverse of what a click goes
    // through. A camera canvas leaves the work to the camera.
    static Vec2 ScreenOf(const KivTextIncSprites& t, Vec2 local, const Ref<Camera>& cam) {
        Vec3 world = t.transform()->TransformPoint({local.x, local.y, 0});
        if (!cam) {
            Canvas* c = t.canvas();
            const Vec3 local3 = c->transform()->InverseTransformPoint(world);
            const Rect area = c->rect();
            // The canvas's local origin need not be its corner, so the rectangle's minimum is
            // taken off first: a point on the left edge gives 0. The scale factor then turns
            // canvas units into pixels.
            return {(local3.x - area.x) * c->scaleFactor(), (local3.y - area.y) * c->scaleFactor()};
        }
        Vec3 s = cam->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    static std::shared_ptr<SpriteAsset> Atlas(bool texture = true) {
        auto a = std::make_shared<SpriteAsset>();
        if (texture) {
            a->texSource = std::make_shared<Texture2D>();
            a->texSource->width = a->texSource->height = 128;
        }
        SpriteAssetInfo x;
        x.name = "x";
        // In the 128 texel texture this cell covers u from 0.25 to 0.375 and v from 0.5 to 0.625,
        // the numbers expected of the sprite quad.
        x.rect = Rect(32, 64, 16, 16);
        a->listSpriteInfo.push_back(x);
        return a;
    }
    // Gives the mesh last handed to the renderer, so a frame must pass after a change before it
    // shows the new text.
    static std::shared_ptr<Mesh> MeshOf(const KivTextIncSprites& t) { return t.gameObject()->GetComponent<CanvasRenderer>()->mesh(); }
};

}  // namespace

TEST(RichTextPatterns, GiveTheMatchesOfPythonsRe) {
    for (const OracleRow& row : kOracle) {
        const auto got = ScanText(row.scan, row.text);
        std::vector<std::vector<int>> flat;
        // Flattened in the order of the oracle's rows, so that a plain vector comparison covers
        // position, length and both groups.
        for (const auto& m : got) flat.push_back(std::vector<int>{m.index, m.length, m.group1, m.group1Length, m.group2, m.group2Length});
        EXPECT_EQ(flat, row.matches) << static_cast<int>(row.scan) << " on " << Utf16ToUtf8(row.text);
    }
}

// Repeats unfinished tags to 100000 characters and runs each scanner over them. A scan whose cost
// grew with the square of the length would show here as a very slow test.
TEST(RichTextPatterns, TakeLongHostileTextsInOnePass) {
    // Openings that never close: a backtracking scan would revisit the rest from each of them.
    const std::u16string seeds[] = {u"<quad name=", u"<quad name=x size=1", u"<a href=x>", u"<a", u"<color=", u"<color=x"};
    for (const auto& seed : seeds) {
        std::u16string text;
        while (text.size() < 100000) text += seed;
        // Half of a surrogate pair as the last character: the scanners must cope with text that is
        // not valid UTF-16.
        text.push_back(0xD800);
        for (Scan s : {Scan::Quad, Scan::Link, Scan::AnyLink, Scan::ColorOpen, Scan::ColorClose}) {
            const auto m = ScanText(s, text);
            if (s == Scan::AnyLink || s == Scan::ColorOpen) {
                // Of the seeds only this one is a complete opening tag. It may match by itself
                // here, while the link scanner also needs the closing tag and finds nothing.
                EXPECT_TRUE(m.empty() || seed == u"<a href=x>") << Utf16ToUtf8(seed);
            } else {
                EXPECT_TRUE(m.empty()) << Utf16ToUtf8(seed);
            }
        }
    }
    int size = 0;
    // The largest int is still accepted; one more is refused by returning false, as are fractions,
    // percentages and an empty string.
    EXPECT_TRUE(RT::ParseQuadSize(u"2147483647", size));
    EXPECT_EQ(size, 2147483647);
    for (const char16_t* bad : {u"2147483648", u"1.5", u"50%", u"", u".5"}) EXPECT_FALSE(RT::ParseQuadSize(bad, size));
}

TEST_F(RichText, TheSpriteExampleGetsItsQuadAndTheChildItsCoordinates) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {300, 100}, true);
    t->spriteGraphic_SpriteAsset(Atlas());
    t->text(u"a<quad name=x size=20 />b");
    ASSERT_EQ(t->listTagInfo.size(), 1u);
    // Checked before any frame has passed: the tag records are made in the text setter. The tag
    // starts after "a" and is 23 characters long.
    EXPECT_EQ(t->listTagInfo[0].index, 1);
    EXPECT_EQ(t->listTagInfo[0].length, 23);
    EXPECT_EQ(t->listTagInfo[0].name, "x");
    EXPECT_EQ(t->listTagInfo[0].size, 20);
    Player::Step(0.02);
    auto mesh = MeshOf(*t);
    ASSERT_TRUE(mesh);
    // Every character gets a quad, those of the tag included: 25 characters times 4 vertices.
    ASSERT_EQ(mesh->vertexCount(), 100);
    // Characters 1 to 23 are the tag and own vertices 4 to 95. Their texture coordinates are
    // zeroed, so no letters of the tag appear, while "a" before them keeps its glyph.
    for (int i = 4; i < 96; ++i) EXPECT_EQ(mesh->uv()[i], (Vec2{0, 0})) << i;
    EXPECT_NE(mesh->uv()[0], (Vec2{0, 0}));
    ASSERT_TRUE(t->m_spriteGraphic);
    SpriteGraphic& child = *t->m_spriteGraphic;
    EXPECT_EQ(child.gameObject()->name, "spriteGraphic#");
    EXPECT_EQ(child.gameObject()->layer, 5);
    EXPECT_TRUE(child.gameObject()->activeSelf());
    ASSERT_EQ(child._spriteUiVertices.size(), 4u);
    // Corners run from the top left clockwise: 32 / 128 = 0.25 and (64 + 16) / 128 = 0.625 for the
    // first.
    const Vec4 uv[4] = {{0.25f, 0.625f, 0, 0}, {0.375f, 0.625f, 0, 0}, {0.375f, 0.5f, 0, 0}, {0.25f, 0.5f, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(child._spriteUiVertices[k].uv0, uv[k]) << k;
        // The picture takes its place from the tag's last character, number 23, whose vertices
        // start at 23 * 4 = 92.
        EXPECT_EQ(child._spriteUiVertices[k].position, mesh->vertices()[92 + k]) << k;
    }
    EXPECT_EQ(child.mainTexture(), t->spriteGraphic_SpriteAsset()->texSource);

    // An unknown name, an atlas without texture, no atlas: the quad at (0, 0).
    struct Row {
        const char* what;
        std::u16string text;
        std::shared_ptr<SpriteAsset> atlas;
    };
    const Row rows[] = {{"unknown name", u"a<quad name=y size=20 />b", Atlas()},
                        {"no texture", u"b<quad name=x size=20 />a", Atlas(false)},
                        {"no atlas", u"a<quad name=x size=20 />c", nullptr}};
    for (const Row& row : rows) {
        t->spriteGraphic_SpriteAsset(row.atlas);
        if (!row.atlas) t->_spriteGraphic_SpriteAsset = nullptr;
        // The child holds its own reference to the atlas, so it is set here too and both sides
        // agree for the row.
        child.m_spriteAsset = row.atlas;
        // Each row's text differs from the one before, because setting an equal text marks nothing
        // and the quad would not be built again.
        t->text(row.text);
        Player::Step(0.02);
        ASSERT_EQ(child._spriteUiVertices.size(), 4u) << row.what;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(child._spriteUiVertices[k].uv0, (Vec4{0, 0, 0, 0})) << row.what;
        if (!row.atlas || !row.atlas->texSource) {
            // Without a texture to sample the child falls back to the white one.
            EXPECT_EQ(child.mainTexture(), Texture2D::whiteTexture()) << row.what;
        }
    }

    // A text without tags hides the child; the switch off destroys it.
    t->text(u"plain");
    // The setter itself hides the child, so no frame is needed in between.
    EXPECT_FALSE(child.gameObject()->activeSelf());
    t->supportSpriteGraphic(false);
    // The child's removal is looked for after a frame has passed.
    Player::Step(0.02);
    EXPECT_FALSE(t->m_spriteGraphic);
    EXPECT_EQ(t->transform()->childCount(), 0);
}

TEST_F(RichText, WithoutTheChildTheTagSamplesTheCornerAndNoPictureIsDrawn) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas);
    t->spriteGraphic_SpriteAsset(Atlas());
    t->text(u"a<quad name=x size=20 />b");
    Player::Step(0.02);
    EXPECT_FALSE(t->m_spriteGraphic);
    EXPECT_EQ(t->transform()->childCount(), 0);
    auto mesh = MeshOf(*t);
    ASSERT_TRUE(mesh);
    // The zeroing belongs to the text's own mesh and happens without a child as well; the tag
    // leaves a gap with no picture in it.
    for (int i = 4; i < 96; ++i) EXPECT_EQ(mesh->uv()[i], (Vec2{0, 0})) << i;
}

TEST_F(RichText, LinkClicksThroughTheEventSystemOnOverlayAndCameraCanvases) {
    for (bool camera : {false, true}) {
        Ref<Camera> cam;
        if (camera) {
            auto camObject = SceneObject::Create("camera");
            cam = camObject->AddComponent<Camera>();
            cam->orthographic = true;
            cam->orthographicSize = 3.6f;
        }
        MakeEventSystem();
        auto canvas = MakeCanvas(cam);
        auto t = MakeText(canvas);
        std::vector<std::string> clicked;
        // The listener refers to `clicked`, which lives for one pass of the loop.
        t->onHrefClick().AddListener([&](const std::string& target) { clicked.push_back(target); });
        t->text(u"<a href=item_42>Sword</a> ok");
        EXPECT_EQ(t->text(), u"Sword ok");
        // The record's boxes are measured from laid-out characters, so a frame has to pass first.
        Player::Step(0.02);
        ASSERT_EQ(t->m_HrefInfos.size(), 1u);
        const HrefInfo& link = t->m_HrefInfos[0];
        EXPECT_EQ(link.startIndex, 0);
        // Start and end are vertex indices and the end is inclusive: "Sword" has 5 characters, so
        // 5 * 4 - 1 = 19.
        EXPECT_EQ(link.endIndex, 19);
        EXPECT_EQ(link.name, "item_42");
        ASSERT_EQ(link.boxes.size(), 1u);
        const Rect box = link.boxes[0];
        EXPECT_GT(box.width, 0);

        Tap(ScreenOf(*t, Vec2{box.x + box.width / 2, box.y + box.height / 2}, cam));
        EXPECT_EQ(clicked, std::vector<std::string>{"item_42"}) << camera;
        // Neither this tap nor the next may add a target. A box holds its left and bottom edges
        // but not its right one.
        Tap(ScreenOf(*t, {box.xMax() + 30, Vec2{box.x + box.width / 2, box.y + box.height / 2}.y}, cam));  // on "ok"
        Tap(ScreenOf(*t, {box.xMax(), Vec2{box.x + box.width / 2, box.y + box.height / 2}.y}, cam));       // the right edge is outside
        EXPECT_EQ(clicked.size(), 1u) << camera;
        if (!camera) {
            Tap(ScreenOf(*t, {box.x, box.y}, cam));  // the bottom-left corner is inside
            EXPECT_EQ(clicked.size(), 2u);
        }
        // Takes the text and its listener away while `clicked` still exists, and leaves the next
        // pass with a single event system.
        Player::Reset();
        EventSystem::ResetPointers();
    }
}

TEST_F(RichText, LinkRangesFollowTheDisplayText) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {400, 100});
    struct Row {
        const char* what;
        std::u16string text, display;
        std::vector<std::pair<int, std::string>> links;  // start vertex and target
    };
    // A start vertex is four times the character's index in the display text: in "p Hit" the link
    // starts at character 2, hence 8. An index taken from the source text would count the removed
    // tags too.
    const Row rows[] = {
        {"quotes kept", u"<a href=\"q\">Q</a>", u"Q", {{0, "\"q\""}}},
        {"capitals: removed, no link", u"<A href=x>X</A> y", u"X y", {}},
        // The unmatched tag leaves the display text, so the next link starts at "Hit".
        {"unmatched tag before a link", u"<a name=q>p</a> <a href=t>Hit</a>", u"p Hit", {{8, "t"}}},
        {"capital tag before a link", u"<A href=x>ab</A><a href=t>c</a>", u"abc", {{8, "t"}}},
        {"tag inside a label", u"<a href=t>x<a name=y>z</a>", u"xz", {{0, "t"}}},
    };
    for (const Row& row : rows) {
        t->text(row.text);
        EXPECT_EQ(t->text(), row.display) << row.what;
        // Called directly, since the ranges need no layout; only the boxes do.
        t->UpdateHrefInfo();
        // The builder is static and shared by the texts, so it is compared right after the call
        // that filled it.
        EXPECT_EQ(KivTextIncSprites::s_TextBuilder, row.display) << row.what;
        ASSERT_EQ(t->m_HrefInfos.size(), row.links.size()) << row.what;
        for (size_t i = 0; i < row.links.size(); ++i) {
            EXPECT_EQ(t->m_HrefInfos[i].startIndex, row.links[i].first) << row.what;
            EXPECT_EQ(t->m_HrefInfos[i].name, row.links[i].second) << row.what;
        }
    }
    t->text(u"<a href=t>xz</a>");
    t->UpdateHrefInfo();
    // Two characters own vertices 0 to 7.
    EXPECT_EQ(t->m_HrefInfos[0].endIndex, 7);
}

TEST_F(RichText, AWrappedLabelHasTwoBoxesACentredOneHasOne) {
    auto canvas = MakeCanvas();
    struct Row {
        TextAnchor alignment;
        const char16_t* text;
        size_t boxes;
    };
    // Left: the label starts mid-line, its second line starts left of it. Centred: the label
    // starts a long line, the short second line starts further right.
    const Row rows[] = {{TextAnchor::UpperLeft, u"aaaa <a href=w>bb bb bb bb</a>", 2},
                        {TextAnchor::UpperCenter, u"<a href=w>bb bb bb bb bb</a>", 1}};
    // A new box begins where a character lies left of the one before it. That is why the centred
    // row, whose second line starts further right, ends up with one box over both lines.
    for (const Row& row : rows) {
        auto t = MakeText(canvas, {110, 200});
        t->alignment(row.alignment);
        t->text(row.text);
        Player::Step(0.02);
        ASSERT_EQ(t->m_HrefInfos.size(), 1u);
        EXPECT_EQ(t->m_HrefInfos[0].boxes.size(), row.boxes) << static_cast<int>(row.alignment);
        // Proves that the label did wrap, so that a single box is not merely the result of a
        // single line.
        EXPECT_GT(t->cachedTextGenerator().lineCount(), 1);
        // Removed at once, so that the next row's text is alone on the canvas.
        DestroyNow(t->gameObject());
    }
}

// Counts the vertex marks around each setter call to tell a real change from a repeated value,
// then follows a setter that throws halfway.
TEST_F(RichText, SettersMarkOnlyOnChangesAndRaiseForABadSize) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas);
    // Lets the first rebuild pass, so that the count read below is a settled starting point.
    Player::Step(0.02);
    EXPECT_FALSE(t->m_bHasReplace);
    const int before = t->verticesDirtyCount();
    t->text(u"");  // empty on empty: nothing at all
    EXPECT_FALSE(t->m_bHasReplace);
    EXPECT_EQ(t->verticesDirtyCount(), before);
    t->text(u"abc");
    EXPECT_TRUE(t->m_bHasReplace);
    EXPECT_EQ(t->verticesDirtyCount(), before + 1);
    t->text(u"abc");
    EXPECT_EQ(t->verticesDirtyCount(), before + 1);
    // The size MakeText has already set.
    t->fontSize(20);  // unchanged
    EXPECT_EQ(t->verticesDirtyCount(), before + 1);
    t->text(u"");
    EXPECT_EQ(t->text(), u"");
    EXPECT_EQ(t->originalText, u"");
    // Going back to an empty text is a change like any other, unlike setting empty on empty.
    EXPECT_EQ(t->verticesDirtyCount(), before + 2);

    // A fraction, a percentage behind a valid link, and 2 to the power of 32, which does not fit
    // an int.
    for (const char16_t* bad : {u"<quad name=x size=1.5 />", u"<a href=l>k</a><quad name=x size=50% />", u"<quad name=x size=4294967296 />"}) {
        const int marks = t->verticesDirtyCount();
        EXPECT_THROW(t->text(bad), OrvaneEngineCore::FormatException);
        // Shows how far the setter gets before it throws: the source text is stored and the links
        // are stripped, but the vertices are not marked. A caller that catches the exception is
        // left with the new text and no redraw requested.
        EXPECT_EQ(t->originalText, bad);
        EXPECT_EQ(t->m_Text.find(u"<a"), std::u16string::npos);
        EXPECT_EQ(t->verticesDirtyCount(), marks);
    }
    // A settings change scans the same text and raises too.
    EXPECT_THROW(t->fontSize(21), OrvaneEngineCore::FormatException);

    // Outside the setters the bad tag gets no record, one warning, and the marks are set.
    LogCapture log;
    const int marks = t->verticesDirtyCount();
    // Enabling scans the stored text again, still the last one of the loop. Here the bad size is
    // logged, because no caller of a setter is there to catch an exception.
    t->enabled(false);
    t->enabled(true);
    EXPECT_TRUE(t->listTagInfo.empty());
    EXPECT_GT(t->verticesDirtyCount(), marks);
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("4294967296"));
    EXPECT_NO_THROW(Player::Step(0.02));  // the end-of-frame routine scans again
}

TEST_F(RichText, FontNoticesDuringAndOutsideARebuild) {
    // A font of its own, so that the tracked count and the notices concern just the texts of this
    // test.
    auto font = std::make_shared<Font>("notice.ttf");
    auto canvas = MakeCanvas();
    auto a = MakeText(canvas);
    auto b = MakeText(canvas);
    a->font(font);
    b->font(font);
    EXPECT_EQ(KivFontUpdateTracker::TrackedCount(font.get()), 2);
    a->text(u"first");
    b->text(u"second");
    Player::Step(0.02);

    // Outside a rebuild a notice marks the text.
    int marks = b->verticesDirtyCount();
    // Raised by hand, in place of a font that has rebuilt its texture.
    font->textureRebuilt.Invoke();
    EXPECT_GT(b->verticesDirtyCount(), marks);
    Player::Step(0.02);

    // While a's mesh is built its own notices are ignored; b rebuilds its geometry at once.
    a->m_DisableFontTextureRebuiltCallback = true;
    marks = a->verticesDirtyCount();
    font->textureRebuilt.Invoke();
    EXPECT_EQ(a->verticesDirtyCount(), marks);
    a->m_DisableFontTextureRebuiltCallback = false;

    // The rich-text switch off still clears the build flag: later notices reach the text.
    a->supportRichText(false);
    Player::Step(0.02);
    // A flag left standing would cut the text off from later notices, so it must come down on this
    // path too.
    EXPECT_FALSE(a->m_DisableFontTextureRebuiltCallback);
    marks = a->verticesDirtyCount();
    font->textureRebuilt.Invoke();
    EXPECT_GT(a->verticesDirtyCount(), marks);
    Player::Step(0.02);

    // New glyphs in a's layout raise the notice inside the canvas rebuild: b lays out at once.
    const int meshes = b->gameObject()->GetComponent<CanvasRenderer>()->setMeshCount();
    // Characters no text here has used so far, so the font has to add glyphs. The text of `b`
    // stays as it is, and only the notice can give it a new mesh.
    a->text(u"\u4e00\u4e01\u4e02 new glyphs");
    Player::Step(0.02);
    EXPECT_GT(b->gameObject()->GetComponent<CanvasRenderer>()->setMeshCount(), meshes);

    // A destroyed text leaves the list during the walk; the one after it still gets the notice.
    auto c = MakeText(canvas);
    c->font(font);
    Player::Step(0.02);
    DestroyNow(a->gameObject());
    marks = c->verticesDirtyCount();
    font->textureRebuilt.Invoke();
    EXPECT_GT(c->verticesDirtyCount(), marks);
    // `b` and `c` remain; disabling `b` below takes it out of the tracking as well, without
    // destroying it.
    EXPECT_EQ(KivFontUpdateTracker::TrackedCount(font.get()), 2);
    b->enabled(false);
    EXPECT_EQ(KivFontUpdateTracker::TrackedCount(font.get()), 1);
}

TEST_F(RichText, MeasuringCountsBreakTagsAndAPlainTextGivesTheSameMesh) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {300, 100});
    t->text(u"a");
    const float one = t->preferredHeight();
    t->text(u"a<br>b<br />c<br/>d<BR>e<BR />f<BR/>g");
    // Six break tags in different spellings make seven lines.
    EXPECT_FLOAT_EQ(t->preferredHeight(), one * 7);
    EXPECT_EQ(KivTextIncSprites::SupportBRTag(u"x<br>y<BR/>"), u"x\ny\n");
    Player::Step(0.02);
    // Only the measuring treats the tags as breaks. The mesh still has four vertices for each
    // character, those of the tags included.
    EXPECT_EQ(MeshOf(*t)->vertexCount(), 4 * static_cast<int>(t->text().size()));  // the tags are drawn

    auto o = SceneObject::Create("plain", canvas);
    o->AddComponent<RectTransform>()->sizeDelta = {300, 100};
    o->AddComponent<CanvasRenderer>();
    auto plain = o->AddComponent<Text>();
    // Matches the size set in MakeText; with the same rectangle, the two components then differ
    // only in their class.
    plain->fontSize = 20;
    plain->SetText("A plain <b>text</b>, wrapped at the end of its line maybe");
    t->text(u"A plain <b>text</b>, wrapped at the end of its line maybe");
    Player::Step(0.02);
    auto mine = MeshOf(*t);
    auto theirs = o->GetComponent<CanvasRenderer>()->mesh();
    ASSERT_TRUE(mine && theirs);
    EXPECT_EQ(mine->vertices(), theirs->vertices());
    EXPECT_EQ(mine->uv(), theirs->uv());
    EXPECT_EQ(mine->triangles(), theirs->triangles());
    EXPECT_FLOAT_EQ(t->preferredWidth(), plain->preferredWidth());

    // Closing tags match in either case, but an opening tag whose value would start with a line
    // break is no tag and stays in the text.
    EXPECT_EQ(KivTextIncSprites::DeleteRichText_Color(u"<color=red>r</color> <color=\n>x</COLOR>"), u"r <color=\n>x");
}

TEST_F(RichText, TheLanguageHookRunsOnceAtCreation) {
    int calls = 0;
    KivTextIncSprites::OnAwake = [&](const std::string& key, KivTextIncSprites& t) {
        ++calls;
        t.text(Utf8ToUtf16("translated:" + key));
    };
    auto canvas = MakeCanvas();
    auto inactive = SceneObject::Create("template", canvas);
    // An inactive parent holds the creation step back, so the key can be set before the hook is
    // asked.
    inactive->SetActive(false);
    auto o = SceneObject::Create("rich", inactive);
    o->AddComponent<RectTransform>();
    auto t = o->AddComponent<KivTextIncSprites>();
    t->languageKey = "title";
    inactive->SetActive(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t->text(), u"translated:title");
    inactive->SetActive(false);
    // Activation alone is not creation: the second time round the hook stays silent.
    inactive->SetActive(true);
    EXPECT_EQ(calls, 1);
    // A text set before creation keeps the hook away.
    auto o2 = SceneObject::Create("rich2", inactive);
    // The parent is active again at this point. Switched off now, it keeps AddComponent from
    // running the creation step before key and text are set.
    inactive->SetActive(false);
    auto t2 = o2->AddComponent<KivTextIncSprites>();
    t2->languageKey = "title";
    t2->text(u"mine");
    inactive->SetActive(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t2->text(), u"mine");
}

TEST_F(RichText, TruncatedTagsGetNoQuadAndLinksOnlyTheirLaidOutBoxes) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {300, 30}, true);  // one line of size 20 fits
    t->spriteGraphic_SpriteAsset(Atlas());
    t->text(u"<quad name=x size=10 /><a href=w>ab\ncd</a>\n<quad name=x size=10 /><a href=gone>zz</a>");
    // Both tags are recorded from the text, whether or not their lines fit; what was cut shows
    // only after the layout.
    ASSERT_EQ(t->listTagInfo.size(), 2u);
    Player::Step(0.02);
    const int kept = MeshOf(*t)->vertexCount();
    // The layout drops the lines that do not fit, so the mesh has fewer than four vertices per
    // character. Code that turns a tag's index into a vertex index must check it against this
    // shorter list.
    EXPECT_LT(kept, 4 * static_cast<int>(t->text().size()));
    ASSERT_TRUE(t->m_spriteGraphic);
    EXPECT_EQ(t->m_spriteGraphic->_spriteUiVertices.size(), 4u);  // the first tag only
    ASSERT_EQ(t->m_HrefInfos.size(), 2u);
    ASSERT_EQ(t->m_HrefInfos[0].boxes.size(), 1u);  // "ab" only: "cd" was cut
    // The record of the second link stays without a box, so no point can hit it.
    EXPECT_TRUE(t->m_HrefInfos[1].boxes.empty());
}

TEST_F(RichText, TheAtlasRecordLoadsWithItsTextureAndDrawsItsCells) {
    // The path is built from a macro that the build must define as the source directory.
    Resources::SetRoot(std::string(ORVANE_SOURCE_DIR) + "/content/Resources");
    auto atlas = SpriteAsset::Load("SampleUI/SampleAtlasRecord");
    ASSERT_TRUE(atlas);
    ASSERT_TRUE(atlas->texSource);
    EXPECT_EQ(atlas->texSource->width, 64);
    EXPECT_EQ(atlas->texSource->height, 32);
    ASSERT_EQ(atlas->listSpriteInfo.size(), 3u);  // star, gem and the chat field's emoji 1f600
    EXPECT_EQ(atlas->listSpriteInfo[1].name, "gem");
    EXPECT_EQ(atlas->listSpriteInfo[2].name, "1f600");
    EXPECT_EQ(atlas->listSpriteInfo[1].rect, Rect(32, 0, 32, 32));

    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {300, 100}, true);
    t->spriteGraphic_SpriteAsset(atlas);
    t->text(u"<quad name=gem size=20 />");
    Player::Step(0.02);
    ASSERT_TRUE(t->m_spriteGraphic);
    const auto& v = t->m_spriteGraphic->_spriteUiVertices;
    ASSERT_EQ(v.size(), 4u);
    // The cell starts at 32 of 64 texels and fills the height of 32, so u runs from 0.5 to 1 and v
    // from 0 to 1.
    const Vec4 uv[4] = {{0.5f, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0.5f, 0, 0, 0}};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k].uv0, uv[k]) << k;
    EXPECT_EQ(t->m_spriteGraphic->mainTexture(), atlas->texSource);
    // The root and the loaded resources are shared by the process, so both are put back for the
    // tests that follow.
    Resources::UnloadAll();
    Resources::SetRoot({});

    // Malformed records are refused naming the member.
    const char* bad[] = {R"([])", R"({"listSpriteInfo": 3})", R"({"listSpriteInfo": [{"rect": [1, 2]}]})",
                         R"({"texSource": 4, "listSpriteInfo": []})", R"({"listSpriteInfo": [{"ID": "x"}]})"};
    // Each row is well-formed JSON, so the exception comes from FromJson's own checks of shape and
    // type.
    for (const char* text : bad) EXPECT_THROW(SpriteAsset::FromJson(Json::parse(text), nullptr), std::runtime_error) << text;
}

TEST_F(RichText, NoFontNoMeshAndTheChildRedrawsOnlyAtItsOwnRebuild) {
    auto canvas = MakeCanvas();
    auto t = MakeText(canvas, {300, 100}, true);
    t->text(u"a<quad name=x size=20 />b");
    Player::Step(0.02);
    auto renderer = t->gameObject()->GetComponent<CanvasRenderer>();
    const int meshes = renderer->setMeshCount();
    ASSERT_TRUE(t->m_spriteGraphic);
    SpriteGraphic& child = *t->m_spriteGraphic;
    // Read after the first frame, so that any later mark on the child would show as a difference.
    const int childMarks = child.verticesDirtyCount();

    // Without a font: no mesh, no tracking; the old mesh stays.
    auto font = t->font();
    t->font(nullptr);
    // Without a font there is nothing to listen to, and the text leaves the tracking at once.
    EXPECT_EQ(KivFontUpdateTracker::TrackedCount(font.get()), 0);
    t->text(u"c<quad name=x size=20 />d");
    Player::Step(0.02);
    // The new text has not been drawn: the renderer still holds the mesh of the first one until a
    // font is back.
    EXPECT_EQ(renderer->setMeshCount(), meshes);
    t->font(font);
    EXPECT_EQ(KivFontUpdateTracker::TrackedCount(font.get()), 1);
    Player::Step(0.02);
    EXPECT_GT(renderer->setMeshCount(), meshes);
    // The new quads reached the child without asking it for a redraw.
    EXPECT_EQ(child.verticesDirtyCount(), childMarks);
    EXPECT_FALSE(child._fillEmpty);

    // Enable hands the child atlas, material and colour when all three exist.
    t->enabled(false);
    // Written to the fields, past the setters, while the text is disabled, so that the values
    // found in the child below were handed over by enabling.
    t->_spriteGraphic_SpriteAsset = Atlas();
    t->_spriteGraphic_Material = std::make_shared<Material>();
    t->_spriteGraphic_Color = Color{1, 0, 0, 1};
    t->enabled(true);
    EXPECT_EQ(child.m_spriteAsset, t->spriteGraphic_SpriteAsset());
    EXPECT_EQ(child.material, t->spriteGraphic_Material());
    EXPECT_EQ(child.color, (Color{1, 0, 0, 1}));
}
