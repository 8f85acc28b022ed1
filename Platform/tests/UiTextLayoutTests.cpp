/*
 * Checks text on its way from layout to drawn mesh. The layout tests call TextLayout directly on a
 * box at the origin and compare vertices, lines, preferred sizes and font atlas cells with numbers
 * worked out by hand. The fixture's tests put graphics on a canvas and step the player or force a
 * canvas update, so that layout, mesh building and mesh modifiers run in their real order. Probe,
 * Shift and Sizer write into one shared log there, which shows that order. Screen points, the
 * pixel grid and the texture coordinate sets of a mesh are checked at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasUpdateRegistry.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/FontModel.h"
#include "Platform/UI/RectTransformUtility.h"
#include "Platform/UI/TextLayout.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

namespace {

// Size 10, a 100 x 100 box whose top-left corner is the origin: x grows right, y down from 0.
TextGenerationSettings Box(float w = 100, float h = 100) {
    TextGenerationSettings s;
    s.font = Font::GetBuiltin(Font::kBuiltinName);
    s.fontSize = 10;
    s.pivot = {0, 1};
    s.generationExtents = {w, h};
    return s;
}

// Catches the warnings logged while `run` works. Messages of other types are dropped meanwhile,
// since the sink takes the place of the previous one.
std::vector<std::string> Warnings(const std::function<void()>& run) {
    std::vector<std::string> out;
    auto previous = Log::SetSink([&](const LogMessage& m) {
        if (m.type == LogType::Warning) out.push_back(m.text);
    });
    run();
    // The sink writes into the local `out`, so it has to be taken out before the function returns.
    Log::SetSink(previous);
    return out;
}

struct UiText : ::testing::Test {
    void SetUp() override {
        Player::Reset();
        Application::Reset();
    }
    void TearDown() override { Player::Reset(); }

    // A scaler is added only for a scale other than 1. On a 1280 x 720 screen, scale 2 gives a
    // reference of 640 x 360 and so a factor of 2.
    static Ref<SceneObject> MakeCanvas(float scale = 1) {
        auto c = SceneObject::Create("canvas");
        c->AddComponent<Canvas>();
        if (scale != 1) {
            auto s = c->AddComponent<CanvasScaler>();
            s->uiScaleMode = ScaleMode::ScaleWithScreenSize;
            s->referenceResolution = {1280 / scale, 720 / scale};
        }
        return c;
    }
    static Ref<SceneObject> Child(const std::string& name, const Ref<SceneObject>& parent, Vec2 size, Vec2 at = {}) {
        auto o = SceneObject::Create(name, parent);
        auto r = o->AddComponent<RectTransform>();
        r->sizeDelta = size;
        r->anchoredPosition = at;
        o->AddComponent<CanvasRenderer>();
        return o;
    }
};

// A graphic that records what the rebuild shows it.
struct Probe : MaskableGraphic {
    std::vector<std::string>* log = nullptr;
    int sizeNotices = 0;
    // Both start at the value the test does not expect, so its checks pass only if the mesh was
    // really asked for.
    bool sawGraphicsFlag = false, sawLayoutFlag = true;
    void OnPopulateMesh(VertexHelper& vh) override {
        sawGraphicsFlag = CanvasUpdateRegistry::IsRebuildingGraphics();
        sawLayoutFlag = CanvasUpdateRegistry::IsRebuildingLayout();
        if (log) log->push_back("graphic");
        // The base builds the quad that the modifiers then move.
        MaskableGraphic::OnPopulateMesh(vh);
    }
    void OnRectTransformDimensionsChange() override {
        ++sizeNotices;
        // Counting must not swallow the notice: the base class gets it too.
        MaskableGraphic::OnRectTransformDimensionsChange();
    }
};

// Moves every vertex by `dx` and notes its turn.
struct Shift : Behaviour, IMeshModifier {
    std::vector<std::string>* log = nullptr;
    std::string tag;
    float dx = 0;
    void ModifyMesh(VertexHelper& vh) override {
        if (log) log->push_back(tag);
        // A vertex is read into a local, changed and written back; changing the local alone would
        // leave the mesh as it was. Shifts add up: modifiers of 1 and 2 move the mesh by 3.
        for (int i = 0; i < vh.currentVertCount(); ++i) {
            UIVertex v;
            vh.PopulateUIVertex(v, i);
            v.position.x += dx;
            vh.SetUIVertex(v, i);
        }
    }
};

// Answers the layout queries and notes when it is asked.
struct Sizer : Behaviour, ILayoutElement {
    std::vector<std::string>* log = nullptr;
    bool sawLayoutFlag = false;
    // Only the horizontal query logs, so one layout pass leaves one entry.
    void CalculateLayoutInputHorizontal() override {
        sawLayoutFlag = CanvasUpdateRegistry::IsRebuildingLayout();
        if (log) log->push_back("layout");
    }
    // Unlike the width of 10 the test gives the rectangle, so a fitted width of 77 must have come
    // from here.
    float preferredWidth() const override { return 77; }
    float preferredHeight() const override { return 33; }
};

}  // namespace

TEST(UiTextLayout, TableOfLayouts) {
    struct Case {
        const char* what;
        std::u16string text;
        std::function<void(TextGenerationSettings&)> tweak;
        // Tags and line breaks count too: each UTF-16 unit kept has four vertices, and one more
        // quad follows at the end. "ab" gives (2 + 1) * 4 = 12. `visible` is the number of units
        // kept, without that last quad.
        int verts, visible, lines;
        // Divided by 4 it gives the unit: 16 in "<b>a</b>b" is the first corner of unit 4, the '<'
        // of the closing tag.
        int probe;      // a vertex to check (-1: none)
        Vec2 at;        // its position
        std::vector<int> lineStarts;
    };
    const auto none = [](TextGenerationSettings&) {};
    const auto overflow = [](TextGenerationSettings& s) { s.horizontalOverflow = HorizontalWrapMode::Overflow; };
    // A bold 'a' is 5.5 wide, so the empty quad after it lies at (5.5, -9), the pen on the
    // baseline. 4294967296 is 2^32, which 32 bits would wrap to 0, so that tag has to stay text. A
    // space that ends a line stays on it: at width 12, "aa aa" starts its second line at unit 3.
    const Case cases[] = {
        // 'a' 5 wide, glyphs from baseline - 2 to + 8; line 12 high, baseline at -9.
        {"plain", u"ab", none, 12, 2, 1, 4, {5, -1}, {0}},
        {"trailing quad at the pen", u"ab", none, 12, 2, 1, 8, {10, -9}, {0}},
        {"bold tag: zero quads, wider glyph", u"<b>a</b>b", none, 40, 9, 1, 16, {5.5f, -9}, {0}},
        {"unopened closing tag is text", u"</b>a", none, 24, 5, 1, 16, {14, -1}, {0}},
        {"unknown tag is text", u"<x>a", none, 20, 4, 1, 12, {11, -1}, {0}},
        {"size tag", u"<size=20>a</size>", none, 72, 17, 1, 36, {0, -2}, {0}},
        {"size past 32 bits is text", u"<size=4294967296>a", none, 76, 18, 1, 0, {0, -1}, {0}},
        {"quad square on its last unit", u"<quad name=x size=20 />a", none, 100, 24, 1, 88, {0, 2}, {0}},
        {"quad: next glyph after the square", u"<quad name=x size=20 />a", none, 100, 24, 1, 92, {20, -10}, {0}},
        {"surrogate pair: glyph, then zero", u"\U0001F600a", none, 16, 3, 1, 4, {10, -9}, {0}},
        {"line break", u"a\nb", none, 16, 3, 2, 8, {0, -13}, {0, 2}},
        {"wrap at a space", u"aa aa", [](TextGenerationSettings& s) { s.generationExtents.x = 12; }, 24, 5, 2, 12,
         {0, -13}, {0, 3}},
        {"wide units wrap anywhere", u"中文字", [](TextGenerationSettings& s) { s.generationExtents.x = 25; }, 16, 3, 2,
         8, {0, -13}, {0, 2}},
        {"a word wider than the line breaks inside", u"aaaa", [](TextGenerationSettings& s) { s.generationExtents.x = 12; },
         20, 4, 2, 8, {0, -13}, {0, 2}},
        {"overflow keeps one line", u"aa aa", [](TextGenerationSettings& s) {
             // A width of 12 would wrap; kept on one line, the second word starts at 5 + 5 + 2.5 =
             // 12.5.
             s.generationExtents.x = 12;
             s.horizontalOverflow = HorizontalWrapMode::Overflow;
         }, 24, 5, 1, 12, {12.5f, -1}, {0}},
        {"truncation drops lines below the box", u"a\nb\nc", [](TextGenerationSettings& s) { s.generationExtents.y = 25; },
         20, 4, 2, 16, {5, -21}, {0, 2}},
        {"vertical overflow keeps them", u"a\nb\nc", [](TextGenerationSettings& s) {
             // Two lines take 24 of the 25, so the third would be cut; here it stays, its glyph
             // top at -24 - 1 = -25.
             s.generationExtents.y = 25;
             s.verticalOverflow = VerticalWrapMode::Overflow;
         }, 24, 5, 3, 16, {0, -25}, {0, 2, 4}},
        {"rich text off: tags are text", u"<b>a", [](TextGenerationSettings& s) { s.richText = false; }, 20, 4, 1, 12,
         {11, -1}, {0}},
        {"unclosed quad tag is text", u"<quad size=5 a", overflow, 60, 14, 1, -1, {}, {0}},
    };
    // One layout serves the whole table, so nothing of one case, such as an open tag or a line,
    // may leak into the next.
    TextLayout layout;
    for (const Case& c : cases) {
        auto s = Box();
        c.tweak(s);
        layout.Populate(c.text, s);
        EXPECT_EQ(layout.vertexCount(), c.verts) << c.what;
        EXPECT_EQ(layout.characterCountVisible(), c.visible) << c.what;
        EXPECT_EQ(layout.characterCount(), c.visible + 1) << c.what;
        // Asserted, not just expected, because the loop below indexes lines() by this count; a
        // miss ends the whole test.
        ASSERT_EQ(layout.lineCount(), c.lines) << c.what;
        for (int l = 0; l < c.lines; ++l) EXPECT_EQ(layout.lines()[l].startCharIdx, c.lineStarts[l]) << c.what;
        if (c.probe >= 0) {
            ASSERT_LT(c.probe, layout.vertexCount()) << c.what;
            const Vec3 p = layout.verts()[c.probe].position;
            EXPECT_NEAR(p.x, c.at.x, 1e-4) << c.what;
            EXPECT_NEAR(p.y, c.at.y, 1e-4) << c.what;
        }
    }
}

TEST(UiTextLayout, RecordsColoursAndQuadsFollowTheModel) {
    TextLayout layout;
    layout.Populate(u"ab\ncd", Box());
    // Characters: pen x, the line's top and the advance; one past the end.
    const std::vector<UICharInfo>& ch = layout.characters();
    // Five units and the end record. Unit 2 is the line break, so 'c' is unit 3 and starts the
    // second line at y = -12.
    ASSERT_EQ(ch.size(), 6u);
    EXPECT_EQ(ch[1].cursorPos, Vec2(5, 0));
    EXPECT_FLOAT_EQ(ch[1].charWidth, FontModel::Advance(u'b', 10, false));
    EXPECT_EQ(ch[3].cursorPos, Vec2(0, -12));
    EXPECT_EQ(ch[5].cursorPos, Vec2(10, -12));
    EXPECT_FLOAT_EQ(ch[5].charWidth, 0);
    EXPECT_FLOAT_EQ(layout.lines()[1].height, FontModel::LineHeight(10, 1));
    EXPECT_FLOAT_EQ(layout.lines()[1].topY, -12);
    // One quad: top-left, top-right, bottom-right, bottom-left.
    const auto& v = layout.verts();
    // The glyph reaches from 8 above the baseline at -9 to 2 below it, hence -1 and -11.
    EXPECT_EQ(v[0].position, Vec3(0, -1, 0));
    EXPECT_EQ(v[1].position, Vec3(5, -1, 0));
    EXPECT_EQ(v[2].position, Vec3(5, -11, 0));
    EXPECT_EQ(v[3].position, Vec3(0, -11, 0));

    layout.Populate(u"<color=#FF000080>a</color><color=blue>b</color>c", Box());
    // The units checked are the '>' of each tag, not the letters: a tag's colour, or its end,
    // already holds at its last unit. "<color=#FF000080>" is 17 units long, so its '>' is unit 16,
    // and hex 80 is an alpha of 128.
    EXPECT_EQ(layout.verts()[16 * 4].color, Color8(255, 0, 0, 128));
    // 17 units, the 'a', then 8 and 12 make 38 up to the end of the blue tag, so its '>' is unit
    // 37.
    EXPECT_EQ(layout.verts()[(17 + 8 + 12) * 4].color, Color8(0, 0, 255, 255));
    EXPECT_EQ(layout.verts()[(17 + 8 + 12 + 1 + 8) * 4].color, Color8(255, 255, 255, 255));

    // The four digits past 16,382 units get no quads, with one warning.
    std::u16string longText(TextLayout::kMaxUnits + 1, u'a');
    auto s = Box();
    // Wrapped, the text would be cut long before the limit: 20 letters of 5 fit the width and 8
    // lines of 12 the height, 160 units in all.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    const auto warnings = Warnings([&] { layout.Populate(longText, s); });
    EXPECT_EQ(warnings.size(), 1u);
    // The one unit too many is gone; the + 1 here is the trailing quad.
    EXPECT_EQ(layout.vertexCount(), (TextLayout::kMaxUnits + 1) * 4);
}

TEST(UiTextLayout, AlignmentsBestFitAndPreferredSizes) {
    TextLayout layout;
    // "ab" is 10 wide and 12 high in a 100 x 60 box.
    const float xs[] = {0, 45, 90}, tops[] = {0, -24, -48};
    // The free space is 100 - 10 across and 60 - 12 down, taken at none, half or all. The anchors
    // run row by row: 4 is column 1 of row 1, so the first corner is at (45, -24 - 1).
    for (int a = 0; a < 9; ++a) {
        auto s = Box(100, 60);
        s.textAnchor = static_cast<TextAnchor>(a);
        layout.Populate(u"ab", s);
        EXPECT_EQ(layout.verts()[0].position, Vec3(xs[a % 3], tops[a / 3] - 1, 0)) << a;
    }

    auto s = Box(40, 100);
    // On one line only the width limits the size here. With wrapping, size 40 could break into two
    // lines of two letters, 96 high, and still fit the 100 of the box.
    s.horizontalOverflow = HorizontalWrapMode::Overflow;
    s.resizeTextForBestFit = true;
    s.resizeTextMinSize = 10;
    s.resizeTextMaxSize = 40;
    layout.Populate(u"aaaa", s);  // four units of half the size fit 40 up to size 20
    EXPECT_EQ(layout.fontSizeUsedForBestFit(), 20);
    s.generationExtents = {1, 1};
    layout.Populate(u"aaaa", s);  // nothing fits: the smallest
    EXPECT_EQ(layout.fontSizeUsedForBestFit(), 10);

    // Widest line unwrapped; all lines wrapped at the width; scaled into pixels.
    auto p = Box(0, 0);
    // Bold letters are 5.5 wide, so the second line's 4 * 5.5 = 22 beats the 10 of the first. The
    // zero extents do not limit it.
    EXPECT_FLOAT_EQ(layout.GetPreferredWidth(u"ab\n<b>abcd</b>", p), 22);
    p.generationExtents = {12, 0};
    // A height of 0 cuts nothing here: both lines of 12 are counted.
    EXPECT_FLOAT_EQ(layout.GetPreferredHeight(u"aa aa", p), 24);
    p.scaleFactor = 2;
    EXPECT_FLOAT_EQ(layout.GetPreferredHeight(u"aa aa", p), 48);  // size 20 in 24 pixels: two lines
    // Two letters, each 10 wide at the scaled size of 20.
    EXPECT_FLOAT_EQ(layout.GetPreferredWidth(u"ab", p), 20);
}

TEST(UiTextLayout, RepeatedLayoutsKeepTheirBuffers) {
    TextLayout layout;
    auto s = Box();
    // Both texts are 18 units long, so the second fits the room of the first; an unchanged data
    // pointer shows that the vertices did not move to a new buffer.
    layout.Populate(u"<b>hello</b> world", s);
    const UIVertex* before = layout.verts().data();
    layout.Invalidate();
    layout.Populate(u"<i>jelly</i> wirld", s);
    EXPECT_EQ(layout.verts().data(), before);
}

TEST(UiTextLayout, FontAtlasCellsTurnedGlyphsAndRebuiltNotice) {
    // A font of its own, not the builtin one that other tests share, so the glyphs and notices
    // below are counted from an empty atlas.
    auto font = std::make_shared<Font>("test");
    int notices = 0;
    font->textureRebuilt.AddListener([&] { ++notices; });
    auto s = Box();
    s.font = font;
    TextLayout layout;
    layout.Populate(u"a中", s);
    // Two new glyphs in one call still make one notice.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(font->glyphCount(), 2);
    TextLayout other;
    other.Populate(u"a中a", s);  // no new glyph: no notice
    EXPECT_EQ(notices, 1);
    other.Populate(u"ab", s);
    EXPECT_EQ(notices, 2);

    layout.Populate(u"a中", s);
    const auto& v = layout.verts();
    // Vertices 0 and 1 are the two top corners. They share a texture row when the glyph is upright
    // and differ when it is turned.
    EXPECT_EQ(v[0].uv0.y, v[1].uv0.y);  // a Latin glyph stands upright
    EXPECT_NE(v[4].uv0.y, v[5].uv0.y);  // a wide one is stored turned
    // (0, 0) is the clear corner of the atlas, so a glyph vertex pointing there would miss its
    // cell.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(v[i].uv0.x == 0 && v[i].uv0.y == 0) << i;
    // The cell is filled, its margin (and the atlas corner) clear.
    const auto& atlas = *font->atlas();
    // Vertex 3 is the bottom-left corner; times the atlas side, its coordinates name a pixel at
    // the cell's edge, and one to the left lies the margin.
    const int cx = static_cast<int>(v[3].uv0.x * Font::kAtlasSide), cy = static_cast<int>(v[3].uv0.y * Font::kAtlasSide);
    EXPECT_EQ(atlas.GetPixel(cx, cy).a, 1.0f);
    EXPECT_EQ(atlas.GetPixel(cx - 1, cy).a, 0.0f);
    EXPECT_EQ(atlas.GetPixel(0, 0).a, 0.0f);
    EXPECT_TRUE(font->HasCharacter(u'a'));
    EXPECT_FALSE(font->HasCharacter(u'\n'));
    EXPECT_EQ(font->material->shaderName, "UI/Default Font");
    EXPECT_EQ(font->material->GetTexture("_MainTex"), font->atlas());
}

TEST_F(UiText, TextMeshComesFromTheLayoutInTheFramesRebuild) {
    auto canvas = MakeCanvas(2);
    auto o = Child("text", canvas, {100, 40});
    auto t = o->AddComponent<Text>();
    t->fontSize = 10;
    t->SetText("ab 中");
    EXPECT_EQ(t->font, Font::GetBuiltin("Arial.ttf"));
    EXPECT_FLOAT_EQ(t->pixelsPerUnit(), 2);
    Player::Step(0.02);
    auto mesh = o->GetComponent<CanvasRenderer>()->mesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), 16);  // every unit, without the trailing quad
    EXPECT_EQ(o->GetComponent<CanvasRenderer>()->texture(), t->font->atlas());
    // Laid out in pixels, drawn in canvas units: 'a' is 5 units wide at any scale.
    EXPECT_NEAR(mesh->vertices()[1].x - mesh->vertices()[0].x, 5, 1e-4);
    std::vector<Vec4> uv;
    mesh->GetUVs(0, uv);
    // The wide character is unit 3, so vertices 12 and 13 are its top corners: the turned cell
    // came through to the mesh.
    EXPECT_NE(uv[12].y, uv[13].y);

    // A tag-free text laid out rich or plain gives the same mesh.
    auto plain = Child("plain", canvas, {100, 40})->AddComponent<Text>();
    plain->fontSize = 10;
    plain->supportRichText = false;
    plain->SetText("ab 中");
    Player::Step(0.02);
    EXPECT_EQ(plain->canvasRenderer()->mesh()->vertices(), mesh->vertices());

    // Preferred sizes in canvas units.
    EXPECT_FLOAT_EQ(t->preferredWidth(), 22.5f);
    // Both sizes are pixels divided by the scale of 2: 45 becomes 22.5 and a line of 24 becomes
    // 12.
    EXPECT_FLOAT_EQ(t->preferredHeight(), 12);
}

TEST_F(UiText, OneFrameRebuildsLayoutThenGraphics) {
    std::vector<std::string> log;
    auto canvas = MakeCanvas();
    auto o = Child("g", canvas, {10, 10});
    auto sizer = o->AddComponent<Sizer>();
    sizer->log = &log;
    auto fitter = o->AddComponent<ContentSizeFitter>();
    // Only the width is fitted, so the height stays at the 10 given above until the test changes
    // it.
    fitter->horizontalFit = FitMode::PreferredSize;
    auto probe = o->AddComponent<Probe>();
    probe->log = &log;
    auto first = o->AddComponent<Shift>();
    first->log = &log, first->tag = "first", first->dx = 1;
    auto second = o->AddComponent<Shift>();
    second->log = &log, second->tag = "second", second->dx = 2;
    int callbacks = 0;
    const int id = probe->RegisterDirtyVerticesCallback([&] { ++callbacks; });

    Player::Step(0.02);
    // Each stage needs the one before: the fitter uses the layout answers, the mesh the fitted
    // width, and the modifiers the finished mesh, in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"layout", "graphic", "first", "second"}));
    EXPECT_TRUE(sizer->sawLayoutFlag);
    EXPECT_TRUE(probe->sawGraphicsFlag);
    EXPECT_FALSE(probe->sawLayoutFlag);
    // Outside the rebuild both flags are down again.
    EXPECT_FALSE(CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout());
    // The fitter set the width before the mesh was made; both modifiers moved it.
    EXPECT_FLOAT_EQ(o->GetComponent<RectTransform>()->rect().width, 77);
    // A centred pivot puts the left edge at -77 / 2 = -38.5; with the old width of 10 it would be
    // -5. The 3 is 1 + 2 from the modifiers.
    EXPECT_FLOAT_EQ(probe->canvasRenderer()->mesh()->vertices()[0].x, -38.5f + 3);

    log.clear();
    Player::Step(0.02);  // nothing marked: nothing rebuilt
    EXPECT_TRUE(log.empty());
    probe->SetVerticesDirty();
    // The callback runs on the mark itself, before another frame is stepped.
    EXPECT_EQ(callbacks, 1);
    probe->UnregisterDirtyVerticesCallback(id);
    probe->SetVerticesDirty();
    EXPECT_EQ(callbacks, 1);
    Player::Step(0.02);
    EXPECT_EQ(log, (std::vector<std::string>{"graphic", "first", "second"}));  // rebuilt once

    // A new size tells the graphic, which is rebuilt in the same frame.
    log.clear();
    o->GetComponent<RectTransform>()->sizeDelta.y = 30;
    Player::Step(0.02);
    // The counter is not cleared with the log, so this is the total since the probe was made.
    EXPECT_EQ(probe->sizeNotices, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"graphic", "first", "second"}));
}

TEST_F(UiText, ContentSizeFitterGivesATextItsPreferredSize) {
    auto canvas = MakeCanvas();
    auto o = Child("t", canvas, {10, 10});
    auto t = o->AddComponent<Text>();
    t->fontSize = 10;
    t->horizontalOverflow = HorizontalWrapMode::Overflow;
    auto fitter = o->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = fitter->verticalFit = FitMode::PreferredSize;
    t->SetText("abcd");
    // A line of 12 does not fit the starting height of 10, so the fitter has to act before the
    // mesh is built.
    Player::Step(0.02);
    const Rect r = o->GetComponent<RectTransform>()->rect();
    EXPECT_FLOAT_EQ(r.width, 20);
    EXPECT_FLOAT_EQ(r.height, 12);
    EXPECT_EQ(t->canvasRenderer()->mesh()->vertexCount(), 16);  // nothing truncated at the new size
}

TEST_F(UiText, ScreenPointsOntoRectanglesAndThePixelGrid) {
    // Overlay: the screen's centre is the canvas origin.
    auto canvas = MakeCanvas();
    auto box = Child("box", canvas, {100, 100}, {100, 50});
    // Lays the canvases out at once, without a player step.
    Canvas::ForceUpdateCanvases();
    Vec2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*box->GetComponent<RectTransform>(),
                                                                          {640 + 110, 360 + 45}, nullptr, local));
    // The box's centre is 100 right of and 50 above the canvas centre; a point 110 right and 45
    // above is thus 10 right of and 5 below it.
    EXPECT_NEAR(local.x, 10, 1e-3);
    EXPECT_NEAR(local.y, -5, 1e-3);

    // Camera canvas: the camera's ray meets the rectangle's plane.
    auto camObject = SceneObject::Create("cam");
    auto cam = camObject->AddComponent<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 3.6f;
    auto camCanvas = MakeCanvas();
    // The same box and screen point as above must give the same local point when seen through a
    // camera.
    camCanvas->GetComponent<Canvas>()->renderMode = RenderMode::ScreenSpaceCamera;
    camCanvas->GetComponent<Canvas>()->worldCamera = cam;
    auto camBox = Child("camBox", camCanvas, {100, 100}, {100, 50});
    Canvas::ForceUpdateCanvases();
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(*camBox->GetComponent<RectTransform>(),
                                                                          {640 + 110, 360 + 45}, cam.get(), local));
    EXPECT_NEAR(local.x, 10, 1e-2);
    EXPECT_NEAR(local.y, -5, 1e-2);

    // A canvas scaled by 2: half a unit is one pixel.
    auto scaled = MakeCanvas(2)->GetComponent<Canvas>();
    const Transform* t = scaled->transform();
    // Units are doubled to pixels, rounded and halved: 0.3 is 0.6 pixels, rounds to 1 and comes
    // back as 0.5, while 0.2 is 0.4 and rounds to 0. Below zero, -0.3 is -0.6 pixels, which gives
    // -1 and so -0.5.
    EXPECT_NEAR(scaled->PixelAdjustPoint({0.3f, 0.2f}, t).x, 0.5f, 1e-4);
    EXPECT_NEAR(scaled->PixelAdjustPoint({0.3f, 0.2f}, t).y, 0, 1e-4);
    EXPECT_NEAR(scaled->PixelAdjustPoint({1.2f, -0.3f}, t).x, 1.0f, 1e-4);
    EXPECT_NEAR(scaled->PixelAdjustPoint({1.2f, -0.3f}, t).y, -0.5f, 1e-4);
}

TEST(UiTextMesh, UvSetsOfFourFloats) {
    Mesh m;
    m.SetVertices({{0, 0, 0}, {1, 0, 0}});
    EXPECT_TRUE(m.SetUVs(0, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_TRUE(m.SetUVs(2, {{9, 9, 9, 9}, {8, 8, 8, 8}}));
    // A set number of 4 is refused, and the caller learns it only from the return value.
    EXPECT_FALSE(m.SetUVs(4, {}));
    EXPECT_EQ(m.uv()[1], Vec2(5, 6));  // set 0 is uv() too
    std::vector<Vec4> out;
    m.GetUVs(2, out);
    EXPECT_EQ(out[1], Vec4(8, 8, 8, 8));
    m.SetUVs({{1, 1}, {2, 2}});  // two floats: z and w read 0
    m.GetUVs(0, out);
    EXPECT_EQ(out[1], Vec4(2, 2, 0, 0));
    // `out` still holds two values here, so this also shows that reading a set without data clears
    // the vector.
    m.GetUVs(1, out);
    EXPECT_TRUE(out.empty());
}
