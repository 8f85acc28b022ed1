// The outline's mesh step, the colour gradient, and the gradient effect: recolouring, blending,
// its outline step and its gray state, alone and under subtree graying.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneBridge/GrayManager.h"
#include "OrvaneBridge/effects/Gradient.h"
#include "Platform/Math/Gradient.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/VertexHelper.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using GradientFx = OrvaneClient::GUI::KivUI::effects::Gradient;
using Platform::Color;
using Platform::Color8;
using Platform::Ref;
using Platform::SceneObject;
using Platform::UIVertex;
using Platform::VertexHelper;

namespace {

// Graying keeps old colours in a static map that outlives a single test, so the fixture empties it
// before each one and no test starts with another's saved colours.
struct EffectsTest : ::testing::Test {
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        GrayManager::oldColorsForGray.clear();
    }
    void TearDown() override { Platform::Player::Reset(); }
};

// Quads side by side along x at the given left edges, 10 high, each vertex in `c`.
VertexHelper Strip(const std::vector<float>& xs, Color8 c) {
    VertexHelper vh;
    // n edges give n - 1 quads, so {0, 50, 100} gives two, each with vertices of its own. The i +
    // 1 form keeps an empty list from wrapping size() - 1.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const int b = vh.currentVertCount();
        vh.AddVert({xs[i], 0, 0}, c, {0, 0, 0, 0});
        vh.AddVert({xs[i], 10, 0}, c, {0, 1, 0, 0});
        vh.AddVert({xs[i + 1], 10, 0}, c, {1, 1, 0, 0});
        vh.AddVert({xs[i + 1], 0, 0}, c, {1, 0, 0, 0});
        vh.AddTriangle(b, b + 1, b + 2);
        vh.AddTriangle(b + 2, b + 3, b);
    }
    return vh;
}

std::vector<UIVertex> Stream(const VertexHelper& vh) {
    std::vector<UIVertex> s;
    // One entry per triangle corner, not per vertex added: a quad has four vertices but takes six
    // entries, and the sizes and indexes in the tests count these.
    vh.GetUIVertexStream(s);
    return s;
}

Ref<GradientFx> MakeGradient(Color first, Color last) {
    auto o = SceneObject::Create("g");
    Ref<GradientFx> g = o->AddComponent<GradientFx>();
    g->GetGradient().SetKeys({{first, 0}, {last, 1}}, {{first.a, 0}, {last.a, 1}});
    // A fully transparent effect colour gives the outline's copies alpha 0, which lets the tests
    // tell them from the recoloured originals.
    g->effectColor = {0, 0, 0, 0};
    return g;
}

}  // namespace

TEST_F(EffectsTest, ColourGradientIsLinearBetweenKeysAndHeldAtTheEnds) {
    Platform::Gradient g;
    EXPECT_EQ(g.Evaluate(0.3f), (Color{1, 1, 1, 1}));  // a new one: white
    // Alpha has keys of its own, 0 at time 0 and 1 at time 0.5. At t = 0.25 the colour is a
    // quarter of the way from red to blue, (0.75, 0, 0.25), while alpha is already half way, 0.5;
    // from 0.5 on it stays at 1.
    g.SetKeys({{Color{0, 0, 1, 1}, 1}, {Color{1, 0, 0, 1}, 0}}, {{0, 0}, {1, 0.5f}});  // given unsorted
    struct Row {
        float t;
        Color want;
    } rows[] = {{-1, {1, 0, 0, 0}}, {0, {1, 0, 0, 0}}, {0.25f, {0.75f, 0, 0.25f, 0.5f}},
                {0.5f, {0.5f, 0, 0.5f, 1}}, {1, {0, 0, 1, 1}}, {7, {0, 0, 1, 1}}, {NAN, {1, 0, 0, 0}}};
    for (const auto& r : rows) {
        Color c = g.Evaluate(r.t);
        EXPECT_NEAR(c.r, r.want.r, 1e-6) << r.t;
        EXPECT_NEAR(c.b, r.want.b, 1e-6) << r.t;
        EXPECT_NEAR(c.a, r.want.a, 1e-6) << r.t;
    }
    auto keys = g.colorKeys();
    keys.clear();  // a copy
    EXPECT_EQ(g.colorKeys().size(), 2u);
}

TEST_F(EffectsTest, OutlineDrawsFourShiftedCopiesInItsColourThenTheOriginal) {
    auto o = SceneObject::Create("o");
    Ref<Platform::Outline> line = o->AddComponent<Platform::Outline>();
    line->effectColor = {1, 0, 0, 0.5f};
    line->effectDistance = {2, 3};
    VertexHelper vh = Strip({0, 10}, Color8{10, 20, 30, 128});
    const auto before = Stream(vh);
    line->ModifyMesh(vh);
    const auto after = Stream(vh);
    // Five blocks of equal size: blocks 0 to 3 are the copies shifted by shifts[k], and block 4 is
    // the untouched original, last in the stream and so drawn over them.
    ASSERT_EQ(after.size(), before.size() * 5);
    const float shifts[4][2] = {{2, 3}, {2, -3}, {-2, 3}, {-2, -3}};
    const size_t n = before.size();
    for (size_t k = 0; k < 5; ++k)
        for (size_t i = 0; i < n; ++i) {
            const UIVertex& v = after[k * n + i];
            if (k == 4) {
                EXPECT_EQ(v.position, before[i].position);
                EXPECT_EQ(v.color, before[i].color);
                continue;
            }
            EXPECT_EQ(v.position.x, before[i].position.x + shifts[k][0]) << k;
            EXPECT_EQ(v.position.y, before[i].position.y + shifts[k][1]) << k;
            EXPECT_EQ(v.color, (Color8{255, 0, 0, 64}));  // 128 (0.5) times 128 over 255
        }
    // With the graphic's alpha left out only the effect's own 0.5 counts: 127.5 is stored as 128,
    // where the multiplied form gave 64.
    line->useGraphicAlpha = false;
    VertexHelper vh2 = Strip({0, 10}, Color8{10, 20, 30, 128});
    line->ModifyMesh(vh2);
    EXPECT_EQ(Stream(vh2)[0].color, (Color8{255, 0, 0, 128}));
    line->enabled(false);
    VertexHelper vh3 = Strip({0, 10}, Color8{10, 20, 30, 128});
    line->ModifyMesh(vh3);
    EXPECT_EQ(Stream(vh3).size(), n);
}

TEST_F(EffectsTest, GradientRecoloursAlongItsAxisWithTheOffset) {
    auto g = MakeGradient({1, 0, 0, 1}, {0, 0, 1, 1});
    g->BlendMode(GradientFx::Blend::Override);
    // t is the place along the axis, from 0 to 1, less the offset: x = 0 gives -0.5, x = 50 gives
    // 0 and x = 100 gives 0.5. The first two are held at the red key, and only the right edge
    // moves toward blue.
    g->Offset(0.5f);
    VertexHelper vh = Strip({0, 50, 100}, Color8{255, 255, 255, 255});
    g->ModifyMesh(vh);
    const auto s = Stream(vh);
    ASSERT_EQ(s.size(), 12u * 5);
    for (size_t i = 48; i < 60; ++i) {  // the originals, after the outline's copies
        const UIVertex& v = s[i];
        if (v.position.x <= 50) {
            EXPECT_EQ(v.color, (Color8{255, 0, 0, 255})) << v.position.x;  // at or below time 0
        } else {
            EXPECT_EQ(v.color, (Color8{128, 0, 128, 255}));  // the colour at 0.5, 127.5 to even
        }
    }
    // Vertical: the same quads along y, both edges at the first key's side.
    g->GradientType(GradientFx::Type::Vertical);
    // Back to 0, or the upper edge would stop at t = 0.5: now y = 0 gives t = 0, red, and y = 10
    // gives t = 1, blue.
    g->Offset(0);
    VertexHelper v2 = Strip({0, 100}, Color8{255, 255, 255, 255});
    g->ModifyMesh(v2);
    for (const auto& v : Stream(v2)) {
        if (v.color.a == 0) continue;  // the outline's copies
        EXPECT_EQ(v.color, v.position.y == 0 ? (Color8{255, 0, 0, 255}) : (Color8{0, 0, 255, 255}));
    }
}

TEST_F(EffectsTest, GradientBlendModesOnVertexColours) {
    struct Row {
        GradientFx::Blend blend;
        Color8 vertex;
        Color key;  // a flat gradient
        Color8 want;
    } rows[] = {
        {GradientFx::Blend::Multiply, {10, 128, 200, 77}, {1, 1, 1, 1}, {10, 128, 200, 77}},
        {GradientFx::Blend::Multiply, {255, 128, 0, 255}, {0.5f, 0.5f, 1, 1}, {128, 64, 0, 255}},
        {GradientFx::Blend::Add, {100, 200, 0, 255}, {0.2f, 0.5f, 0.1f, 0}, {151, 255, 26, 255}},
        {GradientFx::Blend::Override, {1, 2, 3, 4}, {0.25f, 0.75f, 1, 0.5f}, {64, 191, 255, 128}},
    };
    // Both ends get the same colour, so position plays no part. For Add, 100 + 0.2 * 255 = 151,
    // 200 + 127.5 is capped at 255, and 25.5 becomes 26. Multiply turns 255 * 0.5 = 127.5 into
    // 128, and Override stores 0.75 * 255 = 191.25 as 191.
    for (const auto& r : rows) {
        auto g = MakeGradient(r.key, r.key);
        g->BlendMode(r.blend);
        VertexHelper vh = Strip({0, 10}, r.vertex);
        g->ModifyMesh(vh);
        const auto s = Stream(vh);
        EXPECT_EQ(s.back().color, r.want) << static_cast<int>(r.blend);
        EXPECT_EQ(g->BlendColor({0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}).r,
                  r.blend == GradientFx::Blend::Override ? 0.5f : r.blend == GradientFx::Blend::Add ? 1.f : 0.25f);
    }
}

TEST_F(EffectsTest, GradientOnAFlatMeshOrAnUnknownTypeStaysFinite) {
    auto g = MakeGradient({1, 0, 0, 1}, {0, 0, 1, 1});
    g->BlendMode(GradientFx::Blend::Override);
    // Zero width leaves no range to divide by. With t = 0 - (-0.5) = 0.5 each vertex gets the
    // middle colour, and Override takes alpha 255 from the keys instead of the vertex's 9.
    g->Offset(-0.5f);
    VertexHelper flat = Strip({5, 5}, Color8{9, 9, 9, 9});  // no width: t is -Offset everywhere
    g->ModifyMesh(flat);
    for (const auto& v : Stream(flat)) {
        if (v.color.a == 0) continue;
        EXPECT_EQ(v.color, (Color8{128, 0, 128, 255}));
    }
    // Set through the field, past the setter, to reach a value that is neither axis. The
    // recolouring is then skipped and the vertices keep (9, 9, 9, 9).
    g->_gradientType = static_cast<GradientFx::Type>(7);
    VertexHelper other = Strip({0, 10}, Color8{9, 9, 9, 9});
    g->ModifyMesh(other);
    const auto s = Stream(other);
    ASSERT_EQ(s.size(), 30u);  // the outline step still ran
    EXPECT_EQ(s.back().color, (Color8{9, 9, 9, 9}));
}

TEST_F(EffectsTest, GradientGrayRoundTripGivesBackItsColourAndKeys) {
    auto g = MakeGradient({1, 0, 0, 1}, {0, 0, 1, 0.5f});
    g->effectColor = {0.3f, 0.4f, 0.5f, 0.6f};
    g->SetGray(true);
    // Had this call saved again, the gray values would replace the real ones, and SetGray(false)
    // would bring back 0.02 gray.
    g->SetGray(true);  // no second save
    EXPECT_TRUE(g->IsGray());
    ASSERT_EQ(g->GetGradient().colorKeys().size(), 1u);
    EXPECT_EQ(g->GetGradient().colorKeys()[0].color, (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(g->GetGradient().colorKeys()[0].time, 0.f);
    EXPECT_EQ(g->GetGradient().alphaKeys().size(), 2u);  // alpha keys stay
    EXPECT_EQ(g->effectColor, (Color{0.02f, 0.02f, 0.02f, 0.6f}));
    g->SetGray(false);
    EXPECT_EQ(g->effectColor, (Color{0.3f, 0.4f, 0.5f, 0.6f}));
    ASSERT_EQ(g->GetGradient().colorKeys().size(), 2u);
    EXPECT_EQ(g->GetGradient().colorKeys()[1].color, (Color{0, 0, 1, 0.5f}));

    // Under subtree graying the member step alone handles it: the restore is its own colour.
    auto root = SceneObject::Create("root");
    // Puts the effect inside the subtree that the manager walks. Were its outline colour saved
    // there too, after the member step had changed it, the restore would end on 0.02 gray.
    g->owner()->SetParent(root);
    GrayManager::SetGaryWithAllChildren(root->transform(), true);
    EXPECT_EQ(g->effectColor, (Color{0.02f, 0.02f, 0.02f, 0.6f}));
    GrayManager::SetGaryWithAllChildren(root->transform(), false);
    EXPECT_EQ(g->effectColor, (Color{0.3f, 0.4f, 0.5f, 0.6f}));
    EXPECT_EQ(g->GetGradient().colorKeys().size(), 2u);
}

namespace {
std::string Hex(float v) {
    // Eight digits and the terminator. The bit pattern, such as 3f800000 for 1.0, hands the peer
    // the exact float, with no loss through decimal text.
    char b[9];
    std::snprintf(b, sizeof b, "%08x", std::bit_cast<uint32_t>(v));
    return b;
}
}  // namespace

TEST_F(EffectsTest, GradientColoursMatchThePeer) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // A small fixed generator: the table is the same on every run.
    uint32_t state = 12345;
    auto next = [&] {
        // Unsigned arithmetic wraps at 2^32 by definition, and the generator relies on it. The low
        // 8 bits are dropped because they repeat with short periods; the result lies in 0 to
        // 65535.
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    auto unit = [&] { return static_cast<float>(next()) / 65535.f; };
    // Places along the axis lie in 0 to 1, so t covers 1 to 2 at offset -1 and -1 to 0 at offset
    // 1: both held ends are tested as well as the stretch between.
    const float offsets[] = {-1, -0.5f, 0, 0.3f, 0.5f, 1};
    std::string script;
    std::vector<std::string> ours;
    for (int type = 0; type < 2; ++type)
        for (int blend = 0; blend < 3; ++blend)
            for (float offset : offsets) {
                auto o = SceneObject::Create("g");
                Ref<GradientFx> g = o->AddComponent<GradientFx>();
                g->GradientType(static_cast<GradientFx::Type>(type));
                g->BlendMode(static_cast<GradientFx::Blend>(blend));
                g->Offset(offset);
                std::vector<Platform::GradientColorKey> ck;
                std::vector<Platform::GradientAlphaKey> ak;
                const int nc = 1 + static_cast<int>(next() % 4), na = 1 + static_cast<int>(next() % 3);
                // A case line has four parts split by bars: type, blend and offset, then colour
                // keys, alpha keys and vertices, each after its count. The keys are written as
                // drawn, not sorted by time.
                std::string line = std::to_string(type) + " " + std::to_string(blend) + " " + Hex(offset) + " | " +
                                   std::to_string(nc);
                for (int i = 0; i < nc; ++i) {
                    ck.push_back({Color{unit(), unit(), unit(), 1}, i == 0 ? 0.5f : unit()});  // a tie at 0.5 now and then
                    const auto& k = ck.back();
                    line += " " + Hex(k.color.r) + " " + Hex(k.color.g) + " " + Hex(k.color.b) + " " + Hex(k.color.a) + " " +
                            Hex(k.time);
                }
                line += " | " + std::to_string(na);
                for (int i = 0; i < na; ++i) {
                    ak.push_back({unit(), unit()});
                    line += " " + Hex(ak.back().alpha) + " " + Hex(ak.back().time);
                }
                g->GetGradient().SetKeys(ck, ak);
                VertexHelper vh;
                for (int q = 0; q < 3; ++q) {
                    const int b = vh.currentVertCount();
                    // The compiler may evaluate the position and colour arguments in either order.
                    // That does not matter here, because the case line is written from the
                    // finished stream and not from the generator.
                    for (int i = 0; i < 4; ++i)
                        vh.AddVert({unit() * 300 - 100, unit() * 80, 0},
                                   Color8{static_cast<uint8_t>(next()), static_cast<uint8_t>(next()),
                                          static_cast<uint8_t>(next()), static_cast<uint8_t>(next())},
                                   {0, 0, 0, 0});
                    vh.AddTriangle(b, b + 1, b + 2);
                    vh.AddTriangle(b + 2, b + 3, b);
                }
                const auto before = Stream(vh);
                line += " | " + std::to_string(before.size());
                for (const auto& v : before)
                    line += " " + Hex(v.position.x) + " " + Hex(v.position.y) + " " + std::to_string(v.color.r) + " " +
                            std::to_string(v.color.g) + " " + std::to_string(v.color.b) + " " + std::to_string(v.color.a);
                script += line + "\n";
                g->ModifyMesh(vh);
                const auto after = Stream(vh);
                std::string mine;
                // Only the last 18 of the 90 entries are compared, the recoloured originals; the
                // outline's four copies come before them.
                for (size_t i = after.size() - before.size(); i < after.size(); ++i) {
                    const Color8 c = after[i].color;
                    mine += (mine.empty() ? "" : " ") + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                            std::to_string(c.b) + " " + std::to_string(c.a);
                }
                ours.push_back(mine);
            }
    auto dir = OrvaneTest::ScratchDir("ui_gradient");
    OrvaneTest::WriteFile(dir / "cases.txt", std::vector<uint8_t>(script.begin(), script.end()));
    int status = -1;
    const std::string peer = std::string(ORVANE_SOURCE_DIR) + "/tests/peers/ui_gradient.py";
    const std::string out = OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(peer) + " < " +
                                                OrvaneTest::Quote((dir / "cases.txt").string()),
                                            &status);
    // Removed before the first ASSERT, which returns from the test at once on failure and would
    // leave the folder behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(status, 0);
    std::vector<std::string> theirs;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) theirs.push_back(l);
    // Checked first, because the loop indexes both lists with the same i. Offsets count fastest in
    // the case number: case 20 is 18 + 2, so type 1, blend 0, offset 0.
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << "case " << i;
}
