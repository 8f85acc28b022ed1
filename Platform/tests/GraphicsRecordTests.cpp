/*
 * Checks the per-frame graphics record and the meshes, materials, textures and animations behind
 * it. The fixture resets the player and the application, and its helpers build objects with a mesh
 * filter and a renderer. In the census test, Player::Step runs a frame, after which GraphicsDevice
 * holds both that frame's record and the one before it. The other tests step no frame and call the
 * assets and components directly.
 */
#include <gtest/gtest.h>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Animation.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

struct GraphicsRecord : ::testing::Test {
    // Being a member, the clock exists before SetUp and is destroyed after TearDown, so both
    // player resets run with it in place.
    TestClock clock;
    void SetUp() override {
        Player::Reset();
        Application::Reset();
    }
    void TearDown() override { Player::Reset(); }

    static std::shared_ptr<Mesh> Quad(const std::string& name) {
        auto m = std::make_shared<Mesh>();
        m->name = name;
        // A unit square in the z = 0 plane. No triangles are set, and the census still lists such
        // a mesh.
        m->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
        return m;
    }
    static Ref<MeshRenderer> Drawn(const std::string& name, std::shared_ptr<Mesh> mesh) {
        auto o = SceneObject::Create(name);
        // A null mesh is allowed: the filter then exists but holds nothing, which is the "empty"
        // case of the census.
        o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        auto r = o->AddComponent<MeshRenderer>();
        r->sharedMaterial = std::make_shared<Material>("Unlit/Texture");
        return r;
    }
};

}  // namespace

TEST_F(GraphicsRecord, CensusListsEnabledRenderersOnActiveObjectsWithAMesh) {
    auto a = Drawn("a", Quad("qa"));
    auto off = Drawn("off", Quad("qoff"));
    auto hidden = Drawn("hidden", Quad("qh"));
    auto empty = Drawn("empty", nullptr);
    auto gone = Drawn("gone", Quad("qg"));
    // Two separate switches: one turns off the component alone, the other the whole object.
    off->enabled(false);
    hidden->gameObject()->SetActive(false);
    Player::Step(0.02);
    auto& census = GraphicsDevice::record().census();
    ASSERT_EQ(census.size(), 2u);  // a and gone
    EXPECT_EQ(census[0].objectName, "a");
    EXPECT_EQ(census[0].vertexCount, 4);
    EXPECT_EQ(census[0].mesh.get()->name, "qa");
    EXPECT_EQ(census[0].material.get(), a->sharedMaterial.get());
    EXPECT_EQ(census[0].renderer, Ref<Renderer>(a));

    // A mesh destroyed by its owner is no longer drawn; the previous frame's record stays.
    DestroyAsset(*gone->GetComponent<MeshFilter>()->sharedMesh);
    // The gone renderer is still enabled and its object active; only the destroyed mesh takes it
    // out of the new census.
    Player::Step(0.02);
    EXPECT_EQ(GraphicsDevice::record().census().size(), 1u);
    EXPECT_EQ(GraphicsDevice::previousRecord().census().size(), 2u);
    EXPECT_TRUE(GraphicsDevice::record().CensusOf("gone").empty());
}

TEST_F(GraphicsRecord, RendererMaterialIsItsOwnCopyMadeOnFirstRead) {
    auto r = Drawn("a", Quad("q"));
    auto shared = r->sharedMaterial;
    shared->name = "glass";
    // The first read also stores the copy back into sharedMaterial, so the original is reachable
    // here only through the local pointer.
    auto own = r->material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(own->shaderName, "Unlit/Texture");
    EXPECT_EQ(own->name, "glass (Instance)");
    EXPECT_EQ(r->sharedMaterial, own);
    EXPECT_EQ(r->material(), own);  // once
    auto other = std::make_shared<Material>("Other");
    // Remembering merely that a copy was once made would hand back this material itself; the
    // renderer has to notice that its current material is not its own copy.
    r->sharedMaterial = other;
    EXPECT_NE(r->material(), other);  // a new shared material gets its own copy again
}

TEST_F(GraphicsRecord, MeshStreamsBoundsAndRefusedTriangles) {
    auto m = Quad("q");
    EXPECT_EQ(m->bounds().size(), Vec3::zero);  // only RecalculateBounds computes them
    m->RecalculateBounds();
    EXPECT_EQ(m->bounds().center, Vec3(0.5f, 0.5f, 0));
    EXPECT_EQ(m->bounds().extents, Vec3(0.5f, 0.5f, 0));
    EXPECT_TRUE(m->SetTriangles({0, 1, 2, 2, 3, 0}));
    LogCapture cap;
    // Four vertices allow indices 0 to 3. A refused list leaves the earlier six indices in place.
    EXPECT_FALSE(m->SetTriangles({0, 1, 4}));
    EXPECT_TRUE(cap.Contains("triangle index 4 is outside its 4 vertices"));
    EXPECT_EQ(m->triangles().size(), 6u);
    m->Clear();
    EXPECT_EQ(m->vertexCount(), 0);
    EXPECT_TRUE(m->triangles().empty());
}

TEST_F(GraphicsRecord, MaterialFromAShaderAndTheWhiteTexture) {
    auto s = std::make_shared<Shader>();
    s->name = "UI/Default";
    Material m(s);
    EXPECT_EQ(m.shader, s);
    EXPECT_EQ(m.shaderName, "UI/Default");
    const auto& white = Texture2D::whiteTexture();
    EXPECT_EQ(white, Texture2D::whiteTexture());
    EXPECT_EQ(white->width, 4);
    // 64 bytes are 4 x 4 pixels of four channels, all at full value.
    EXPECT_EQ(white->pixels, std::vector<uint8_t>(64, 255));
}

TEST_F(GraphicsRecord, AnimationPlaysOneNamedStateAtATime) {
    auto a = SceneObject::Create("a")->AddComponent<Animation>();
    a->AddState("Idle");
    a->AddState("Run");
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(a->Play("Run"));
    EXPECT_FALSE(a->Play("Fly"));  // unknown: nothing changes
    EXPECT_TRUE(a->IsPlaying("Run"));
    // Playing Idle replaces Run, so Run no longer reports as playing.
    EXPECT_TRUE(a->Play("Idle"));
    EXPECT_FALSE(a->IsPlaying("Run"));
    a->Stop();
    EXPECT_FALSE(a->isPlaying());
}
