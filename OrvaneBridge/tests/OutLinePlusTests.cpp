// The font outline effect: the settings written into the text's material and the glyph quads
// enlarged, upright and turned, with their texture rectangle and corner marks.
#include <gtest/gtest.h>

#include <memory>

#include "OrvaneBridge/effects/OutLinePlus.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/VertexHelper.h"

using OrvaneClient::GUI::KivUI::effects::OutLinePlus;
using Platform::Color;
using Platform::Color8;
using Platform::Ref;
using Platform::SceneObject;
using Platform::UIVertex;
using Platform::Vec3;
using Platform::Vec4;
using Platform::VertexHelper;

namespace {

// Checks what OutLinePlus does in ModifyMesh: it copies its settings into the text's material and
// rewrites the vertices four at a time. Make builds a text with the effect, Mesh builds the vertex
// list by hand, and At reads single vertices back after the call. The expected numbers are written
// out for two glyph quads, one upright and one turned in the atlas, and the last test covers input
// that leaves the material or some vertices alone.
struct OutLinePlusTest : ::testing::Test {
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
    }
    void TearDown() override { Platform::Player::Reset(); }
};

// Corners run top left, top right, bottom right, bottom left. The effect's corner marks depend on
// this order.
struct Quad {
    Vec3 pos[4];
    Vec4 uv[4];
};
// Upright Latin glyph: tl and tr share v.
const Quad kUpright{{{0, 10, 2}, {20, 10, 2}, {20, 0, 2}, {0, 0, 2}},
                    {{0.1f, 0.2f, 2, 0}, {0.3f, 0.2f, 2, 0}, {0.3f, 0.1f, 2, 0}, {0.1f, 0.1f, 2, 0}}};
// A CJK glyph stored turned in the atlas: tl and tr differ in v.
const Quad kTurned{{{30, 10, 0}, {40, 10, 0}, {40, 0, 0}, {30, 0, 0}},
                   {{0.6f, 0.4f, 0, 0}, {0.6f, 0.6f, 0, 0}, {0.5f, 0.6f, 0, 0}, {0.5f, 0.4f, 0, 0}}};

// Vertex k of quad q lands at index 4q + k. `extra` appends loose vertices behind the quads to
// make a count that is no multiple of 4. No triangles are added, since the checks read vertices
// only.
VertexHelper Mesh(std::initializer_list<Quad> quads, int extra = 0) {
    VertexHelper vh;
    for (const auto& q : quads)
        for (int i = 0; i < 4; ++i) vh.AddVert(q.pos[i], Color8{255, 255, 255, 255}, q.uv[i]);
    for (int i = 0; i < extra; ++i) vh.AddVert({1, 2, 3}, Color8{1, 1, 1, 1}, {0.7f, 0.7f, 0, 0});
    return vh;
}

UIVertex At(const VertexHelper& vh, int i) {
    UIVertex v;
    vh.PopulateUIVertex(v, i);
    return v;
}

void ExpectVec(const Vec4& got, const Vec4& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what;
    EXPECT_NEAR(got.w, want.w, 1e-5) << what;
}

struct Subject {
    Ref<Platform::Text> text;
    Ref<OutLinePlus> effect;
};
// The object stays inactive until text, material and effect are together, so the effect never
// wakes beside a half-built text. A null material is allowed and is what the warning test passes.
Subject Make(std::shared_ptr<Platform::Material> material) {
    auto o = SceneObject::Create("text");
    o->SetActive(false);
    Subject s;
    s.text = o->AddComponent<Platform::Text>();
    s.text->material = std::move(material);
    s.effect = o->AddComponent<OutLinePlus>();
    o->SetActive(true);
    return s;
}

}  // namespace

TEST_F(OutLinePlusTest, WritesItsSettingsIntoTheTextsMaterial) {
    auto mat = std::make_shared<Platform::Material>("Custom/Fonts/Default Font");
    auto s = Make(mat);
    EXPECT_EQ(s.effect->Size, 1.f);
    s.effect->Size = 3;
    s.effect->TextColorTop = {1, 0, 0, 1};
    s.effect->TextColorBottom = {0, 1, 0, 1};
    s.effect->LineColorTop = {0, 0, 1, 1};
    s.effect->LineColorBottom = {1, 1, 0, 1};
    VertexHelper vh = Mesh({kUpright});
    s.effect->ModifyMesh(vh);
    // The texel size comes from the texture of the font's own material, while the results are
    // written into the material set on the text.
    auto tex = s.text->font->material->GetTexture("_MainTex");
    ASSERT_TRUE(tex);
    // One over width and height: a texture 256 texels wide would give 0.00390625 for x.
    ExpectVec(mat->GetVector("_size"), {1.f / tex->width, 1.f / tex->height, 0, 0}, "_size");
    EXPECT_EQ(mat->GetFloat("_Offset"), 3.f);
    EXPECT_EQ(mat->GetColor("_ColorT"), (Color{1, 0, 0, 1}));
    EXPECT_EQ(mat->GetColor("_ColorB"), (Color{0, 1, 0, 1}));
    EXPECT_EQ(mat->GetColor("_OutLineColorT"), (Color{0, 0, 1, 1}));
    EXPECT_EQ(mat->GetColor("_OutLineColorB"), (Color{1, 1, 0, 1}));
}

TEST_F(OutLinePlusTest, WarnsAtStartWhenTheTextHasNoMaterial) {
    // The capture has to exist before the step below, during which the warning is logged.
    Platform::LogCapture log;
    Make(nullptr);
    Platform::Player::Step(0.02);
    // The message says that the Text component must use the matching CustomFont shader material.
    EXPECT_TRUE(log.Contains("Text组件必须使用配套的CustomFont Shader材质球"));
}

TEST_F(OutLinePlusTest, EnlargesUprightAndTurnedGlyphsAboutTheirCentres) {
    // Size keeps its default of 1, and the expected numbers below hold for that value.
    auto s = Make(std::make_shared<Platform::Material>("Custom/Fonts/Default Font"));
    // Two quads in one mesh show that each is enlarged by itself: the second has its own centre at
    // x = 35.
    VertexHelper vh = Mesh({kUpright, kTurned});
    s.effect->ModifyMesh(vh);
    // The first mark is 1 on the left corners and the second is 1 on the top ones, whichever way
    // the glyph lies in the atlas.
    const Vec4 marks[4] = {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    // Upright: position centre (10, 5), uv centre (0.2, 0.25).
    const Vec3 up[4] = {{-5, 12.5f, 3}, {25, 12.5f, 3}, {25, -2.5f, 3}, {-5, -2.5f, 3}};
    // Distances grow by 1.5: u is 0.2 + (0.1 - 0.2) * 1.5 = 0.05 on the left, and x goes from 0 to
    // 10 - 10 * 1.5 = -5. The third component is multiplied as it stands, without a centre, so 2
    // becomes 3 in position and uv alike.
    const Vec4 upUv[4] = {{0.05f, 0.175f, 3, 0}, {0.35f, 0.175f, 3, 0}, {0.35f, 0.025f, 3, 0}, {0.05f, 0.025f, 3, 0}};
    // Turned: position centre (35, 5), uv centre (0.55, 0.7).
    const Vec3 tu[4] = {{27.5f, 12.5f, 0}, {42.5f, 12.5f, 0}, {42.5f, -2.5f, 0}, {27.5f, -2.5f, 0}};
    // In a turned glyph u changes from top to bottom, not from left to right: 0.55 + (0.6 - 0.55)
    // * 1.5 = 0.625 along the top.
    const Vec4 tuUv[4] = {{0.625f, 0.25f, 0, 0}, {0.625f, 0.55f, 0, 0}, {0.475f, 0.55f, 0, 0}, {0.475f, 0.25f, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        UIVertex a = At(vh, i), b = At(vh, 4 + i);
        ExpectVec({a.position.x, a.position.y, a.position.z, 0}, {up[i].x, up[i].y, up[i].z, 0}, "upright position");
        ExpectVec(a.uv0, upUv[i], "upright uv0");
        // The tangent holds the texture rectangle from before the enlargement, as least u,
        // greatest v, greatest u, least v. The four vertices of a quad carry the same value.
        ExpectVec(a.tangent, {0.1f, 0.2f, 0.3f, 0.1f}, "upright tangent");
        ExpectVec(a.uv1, marks[i], "upright uv1");
        ExpectVec({b.position.x, b.position.y, b.position.z, 0}, {tu[i].x, tu[i].y, tu[i].z, 0}, "turned position");
        ExpectVec(b.uv0, tuUv[i], "turned uv0");
        // The same order for the turned glyph: u from 0.5 to 0.6 and v from 0.6 down to 0.4.
        ExpectVec(b.tangent, {0.5f, 0.6f, 0.6f, 0.4f}, "turned tangent");
        ExpectVec(b.uv1, marks[i], "turned uv1");
    }
}

TEST_F(OutLinePlusTest, EdgeCasesOfFontUvAndVertexCount) {
    // No font: the material is untouched, the quads still grow.
    auto mat = std::make_shared<Platform::Material>("Custom/Fonts/Default Font");
    auto s = Make(mat);
    s.text->font = nullptr;
    VertexHelper vh = Mesh({kUpright});
    s.effect->ModifyMesh(vh);
    // The font supplies the texture, so without one not even the colours are written.
    EXPECT_EQ(mat->changeCount(), 0u);
    EXPECT_NEAR(At(vh, 0).position.x, -5, 1e-5);

    // A zero uv0 on the first vertex: no quad changes.
    Quad zero = kUpright;
    zero.uv[0] = {0, 0, 0, 0};
    VertexHelper z = Mesh({zero, kTurned});
    s.effect->ModifyMesh(z);
    EXPECT_EQ(At(z, 0).position.x, 0.f);
    // The second quad has a proper uv0, yet it stays at 30 and does not move to 27.5: the first
    // vertex decides for the whole mesh.
    EXPECT_EQ(At(z, 4).position.x, 30.f);

    // A count that is no multiple of 4 (left by an earlier modifier): the tail stays.
    VertexHelper tail = Mesh({kUpright}, 2);
    // Six vertices hold one whole quad; indices 4 and 5 are left over.
    s.effect->ModifyMesh(tail);
    EXPECT_NEAR(At(tail, 0).position.x, -5, 1e-5);
    EXPECT_EQ(At(tail, 4).position, (Vec3{1, 2, 3}));
    // Vertex 5 would be a second corner and carry the mark (0, 1) had it been processed.
    EXPECT_EQ(At(tail, 5).uv1, (Vec4{0, 0, 0, 0}));

    // Inactive: nothing.
    s.effect->enabled(false);
    VertexHelper off = Mesh({kUpright});
    s.effect->ModifyMesh(off);
    EXPECT_EQ(At(off, 0).position.x, 0.f);
}
