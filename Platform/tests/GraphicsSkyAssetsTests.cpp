// What the sky draws with: curves that loop, gamma to linear colours, cube maps cut from a
// vertical cross, JSON meshes, one-camera mesh draws, image effects and frustum-corner rays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Cubemap.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/ImageEffect.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/Math/Curve.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "tests/support/AssetFiles.h"

using namespace Platform;

namespace {

// The text is handed over as plain bytes without a closing zero, and the kind alone selects the
// decoder. Refused input leaves here as an AssetError.
LoadedAsset Decode(std::string_view kind, const std::string& text) {
    AssetSource s;
    s.name = "a";
    s.label = "test";
    s.bytes.assign(text.begin(), text.end());
    return AssetKinds::Decode(kind, s);
}

// The same path for binary input; the bytes are moved into the source.
LoadedAsset DecodeBytes(std::string_view kind, std::vector<uint8_t> bytes) {
    AssetSource s;
    s.name = "a";
    s.label = "test";
    s.bytes = std::move(bytes);
    return AssetKinds::Decode(kind, s);
}

}  // namespace

TEST(SkyAssets, CurveLoopsBeforeAndAfterItsKeysAndClampsByDefault) {
    // Between the two keys the value equals the time, so the results below can be read as wrapped
    // times. With the default clamp, 25 gives the last key's 24 and -1 the first key's 0.
    Curve c = Curve::Linear(0, 0, 24, 24);
    EXPECT_EQ(c.Evaluate(25), 24);
    EXPECT_EQ(c.Evaluate(-1), 0);
    c.preWrapMode = WrapMode::Loop;
    c.postWrapMode = WrapMode::Loop;
    struct Row {
        float t, v;
    };
    // The keys span 24, and looping shifts the time by whole spans: 25 - 24 = 1, 50 - 48 = 2, -1 +
    // 24 = 23 and -25 + 48 = 23. Negative times must wrap upwards, which a bare fmod would not do.
    for (Row r : {Row{25, 1}, Row{50, 2}, Row{-1, 23}, Row{-25, 23}, Row{12, 12}}) EXPECT_NEAR(c.Evaluate(r.t), r.v, 1e-4f) << r.t;
    // One side only.
    c.preWrapMode = WrapMode::Clamp;
    EXPECT_EQ(c.Evaluate(-1), 0);
    // The two sides wrap independently: 30 - 24 = 6 after the keys, while -1 stays clamped before
    // them.
    EXPECT_NEAR(c.Evaluate(30), 6, 1e-4f);
    // A single key has no span to repeat.
    Curve one({{2, 7}});
    // First and last key coincide, so a remainder over the span would divide by zero; the key's
    // own value is expected instead.
    one.postWrapMode = WrapMode::Loop;
    EXPECT_EQ(one.Evaluate(9), 7);
}

TEST(SkyAssets, ColorLinearIsTheSrgbCurveAndKeepsAlpha) {
    // The channels cover both parts of the sRGB curve: 0.5 takes the power part, ((0.5 + 0.055) /
    // 1.055)^2.4, while 0.04 lies below the 0.04045 threshold and is just divided by 12.92. Alpha
    // is not converted, hence the exact comparison.
    const Color c = Color(0.5f, 0.04f, 1, 0.3f).linear();
    EXPECT_NEAR(c.r, 0.214041f, 1e-5f);
    EXPECT_NEAR(c.g, 0.04f / 12.92f, 1e-7f);
    EXPECT_NEAR(c.b, 1, 1e-6f);
    EXPECT_EQ(c.a, 0.3f);
}

TEST(SkyAssets, CubemapIsCutFromAVerticalCrossAndOtherShapesAreRefused) {
    // Each pixel names its block of the cross (column, row from the top) and its place inside it.
    const int f = 2;
    // The picture is 6 x 8, three blocks by four. Pixel (5, 2), for example, stores column 2, row
    // 1 and place (1, 0) inside that block, so a face's bytes tell where it was cut from.
    auto png = OrvaneTest::MakePng(3 * f, 4 * f, [](uint32_t x, uint32_t y) {
        return OrvaneTest::Rgba{uint8_t(x / f), uint8_t(y / f), uint8_t(x % f), uint8_t(y % f)};
    });
    auto cube = std::dynamic_pointer_cast<Cubemap>(DecodeBytes("cubemap", png).object);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->width, f);
    EXPECT_EQ(AssetKinds::KindOf("sky/MilkyWay.cubemap"), "cubemap");
    struct Row {
        CubemapFace face;
        int column, row;
    };
    for (Row r : {Row{CubemapFace::PositiveX, 2, 1}, Row{CubemapFace::NegativeX, 0, 1}, Row{CubemapFace::PositiveY, 1, 0},
                  Row{CubemapFace::NegativeY, 1, 2}, Row{CubemapFace::PositiveZ, 1, 1}, Row{CubemapFace::NegativeZ, 1, 3}}) {
        const auto& face = cube->face(r.face);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->width, f);
        EXPECT_EQ(face->pixels[0], r.column);
        EXPECT_EQ(face->pixels[1], r.row);
        // The first stored byte is the block's top-left pixel, except -Z, stored turned half round.
        const bool turned = r.face == CubemapFace::NegativeZ;
        // With f = 2 the first pixel of -Z comes from place (1, 1), the bottom-right of its block;
        // the other faces start at (0, 0).
        EXPECT_EQ(face->pixels[2], turned ? f - 1 : 0);
        EXPECT_EQ(face->pixels[3], turned ? f - 1 : 0);
    }
    // Width must be three faces and height four of the same size. 6 x 6 would give faces of 2
    // across but 1.5 down, and 7 x 8 does not divide by three.
    for (auto [w, h] : {std::pair{6, 6}, {4, 8}, {2, 3}, {7, 8}})
        EXPECT_THROW(DecodeBytes("cubemap", OrvaneTest::MakePng(w, h)), AssetError) << w << " x " << h;
    EXPECT_THROW(DecodeBytes("cubemap", {1, 2, 3}), AssetError);
    Texture2D cross(3 * 8, 4 * 8);
    // The cross is 24 x 32, so its faces are 8. A face size of 4 divides both sides evenly and is
    // still refused, because it does not match the picture.
    EXPECT_THROW(Cubemap::FromVerticalCross(cross, 4), AssetError);
    EXPECT_NO_THROW(Cubemap::FromVerticalCross(cross, 8));
}

TEST(SkyAssets, MeshReadsItsArraysAndRefusesDisagreeingCounts) {
    auto mesh = std::dynamic_pointer_cast<Mesh>(
        Decode("mesh", R"({"vertices": [[0,0,0],[1,0,0],[0,2,0]], "uv": [[0,0],[1,0],[0,1]],
                           "normals": [[0,0,1],[0,0,1],[0,0,1]], "triangles": [0,1,2]})")
            .object);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), 3);
    EXPECT_EQ(mesh->triangles(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(mesh->uv().size(), 3u);
    EXPECT_EQ(mesh->normals().size(), 3u);
    // Loading computes the bounds: the third vertex puts the top at y = 2. A mesh filled through
    // SetVertices has to ask for that with RecalculateBounds.
    EXPECT_NEAR(mesh->bounds().max().y, 2, 1e-6f);
    EXPECT_EQ(AssetKinds::KindOf("Nelu/Hemisphere.mesh"), "mesh");
    for (const char* bad : {
             R"({"vertices": [[0,0,0]], "triangles": [0,0,1]})",                       // index past the vertices
             R"({"vertices": [[0,0,0],[1,0,0]], "uv": [[0,0]], "triangles": []})",     // uv count
             R"({"vertices": [[0,0,0]], "normals": [[0,0,1],[0,0,1]], "triangles": []})",  // normals count
             R"({"vertices": [[0,0,0],[1,0,0],[0,1,0]], "triangles": [0,1]})",          // not whole triangles
             R"({"vertices": [[0,0]], "triangles": []})",                               // a short vertex
             R"({"vertices": [[0,0,0]], "triangles": [-1,0,0]})",                       // negative index
             R"({"vertices": [[0,0,0]]})",                                              // no triangles
             R"([1,2])", "not json"}) {
        // Broken JSON and well-formed JSON of the wrong shape must both surface as AssetError, so
        // a caller needs to catch only one type.
        EXPECT_THROW(Decode("mesh", bad), AssetError) << bad;
    }
}

namespace {

// Runs its action each frame before the cameras render.
class Late : public Behaviour {
public:
    std::function<void()> action;
    void LateUpdate() override {
        // Calling an empty std::function throws, and the component exists before a test gives it
        // an action.
        if (action) action();
    }
};

// Notes which textures it is given and draws nothing. The pointers serve only for comparing
// identity, since the temporaries return to the pool after the frame. The list must be set before
// a frame is stepped.
class Recolour : public ImageEffect {
public:
    std::vector<std::pair<RenderTexture*, RenderTexture*>>* calls = nullptr;
    void OnRenderImage(const std::shared_ptr<RenderTexture>& source, const std::shared_ptr<RenderTexture>& destination) override {
        calls->push_back({source.get(), destination.get()});
    }
};

struct SkyDraws : ::testing::Test {
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        // Comes after Reset so that the reset cannot undo it; the tests below look at single draw
        // items in the record.
        GraphicsDevice::SetRecordMode(RecordMode::Full);
    }
    void TearDown() override { Player::Reset(); }
    static Ref<Camera> MakeCamera(const std::string& name, float depth) {
        auto o = SceneObject::Create(name);
        auto c = o->AddComponent<Camera>();
        c->depth = depth;
        return c;
    }
    // Counts the draws of the camera's first pass only. Zero can mean either that the camera has
    // no pass or that its pass is empty.
    static size_t DrawsOf(const std::string& camera) {
        const auto& rec = GraphicsDevice::record();
        auto passes = rec.PassesOf(camera);
        return passes.empty() ? 0 : rec.Draws(*passes[0]).size();
    }
};

}  // namespace

TEST_F(SkyDraws, DrawMeshReachesOneCameraOnOneLayerWithoutInstancing) {
    // The second camera shows that a draw given to B stays out of A.
    auto a = MakeCamera("A", 0), b = MakeCamera("B", 1);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "dome";
    mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    auto material = std::make_shared<Material>("Sky/Dome");
    auto issuer = SceneObject::Create("Issuer")->AddComponent<Late>();
    // The lambda captures locals by reference, which holds because every Step happens inside this
    // test. It issues the draw anew on each frame, before the cameras render.
    issuer->action = [&] { Graphics::DrawMesh(mesh, Mat4::identity, material, 4, b.get()); };
    Player::Step(0.02);
    EXPECT_EQ(DrawsOf("A"), 0u);
    ASSERT_EQ(DrawsOf("B"), 1u);
    const FrameItem* d = GraphicsDevice::record().Draws(*GraphicsDevice::record().PassesOf("B")[0])[0];
    EXPECT_EQ(d->layer, 4);
    EXPECT_EQ(d->instanceCount, 1);
    // Outside B's mask: not drawn.
    b->cullingMask = ~(1 << 4);
    Player::Step(0.02);
    EXPECT_EQ(DrawsOf("B"), 0u);
}

TEST_F(SkyDraws, ImageEffectsChainFromATemporaryToTheCameraTarget) {
    auto cam = MakeCamera("Fogged", 0);
    auto target = std::make_shared<RenderTexture>(32, 16, 24);
    cam->targetTexture = target;
    std::vector<std::pair<RenderTexture*, RenderTexture*>> calls;
    auto first = cam->gameObject()->AddComponent<Recolour>();
    auto second = cam->gameObject()->AddComponent<Recolour>();
    // Both effects append to one list, which therefore also shows the order in which they ran.
    first->calls = second->calls = &calls;
    Player::Step(0.02);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].first, target.get());
    // The chain is camera to temporary, first effect to an intermediate texture, second effect to
    // the target. What one effect writes is exactly what the next one reads.
    EXPECT_EQ(calls[0].second, calls[1].first);
    EXPECT_EQ(calls[1].second, target.get());
    // After the frame the camera must still hold the caller's target, whatever it rendered into
    // meanwhile.
    EXPECT_EQ(cam->targetTexture, target);
    // The rendered pass went to the temporary; the temporaries are back in the pool.
    EXPECT_EQ(RenderTexture::outstanding(), 0);
    // A disabled effect is skipped: the one left draws straight into the target.
    second->enabled(false);
    calls.clear();
    Player::Step(0.02);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].second, target.get());
}

TEST_F(SkyDraws, FrustumCornerRaysReachTheFarPlaneCorners) {
    auto cam = MakeCamera("Eye", 0);
    // Placed away from the origin on purpose: the expected rays do not contain this offset, so
    // they are measured from the camera and are not world positions.
    cam->transform()->position({1, 2, 3});
    cam->fieldOfView = 90;
    cam->aspect(2);
    cam->farClipPlane = 10;
    Vec3 rays[4];
    cam->FrustumCornerRays(rays);
    // Half of 90 degrees has tangent 1, so at distance 10 the half height is 10, and aspect 2
    // makes the half width 20. The order is top left, top right, bottom right, bottom left.
    const Vec3 expected[4] = {{-20, 10, 10}, {20, 10, 10}, {20, -10, 10}, {-20, -10, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rays[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(rays[i].y, expected[i].y, 1e-3f) << i;
        EXPECT_NEAR(rays[i].z, expected[i].z, 1e-3f) << i;
    }
}
