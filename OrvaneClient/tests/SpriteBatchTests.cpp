// Batched sprites, read from what each frame drew.
#include <gtest/gtest.h>

#include "OrvaneClient/Sprite/OVSprite.h"
#include "OrvaneClient/Sprite/OVSpriteManager.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Scene/Scene.h"

namespace SpriteBatchTest {

using namespace AppTest;
using Platform::GraphicsDevice;

// The base SetUp has to run first, since the application object is created in the scene that it
// prepares. Sprites are then judged by the frame record, so a test runs a frame before it reads
// what was drawn.
struct SpriteBatch : Fixture {
    void SetUp() override {
        Fixture::SetUp();
        SceneObject::Create("OVApplication")->AddComponent<OVApplication>();
    }
    static std::shared_ptr<Platform::Material> Mat(const std::string& name) {
        auto m = std::make_shared<Platform::Material>("Sprites/Default");
        // The name matters: a batch object is called "OVSpriteEntity@" plus the material's name,
        // and Drawn() looks it up by that.
        m->name = name;
        return m;
    }
    // The sprite is added first and given its material afterwards, so it joins a batch through
    // Material(). With a null material it joins none.
    static Ref<OVSprite> Sprite(const std::shared_ptr<Platform::Material>& m, Platform::Vec3 at = {}) {
        auto o = SceneObject::Create("sprite");
        o->transform()->localPosition = at;
        auto s = o->AddComponent<OVSprite>();
        s->Material(m);
        return s;
    }
    // The vertex count drawn for that batch object this frame (-1: not drawn, -2: drawn twice).
    static int Drawn(const std::string& object) {
        auto e = GraphicsDevice::record().CensusOf(object);
        return e.empty() ? -1 : e.size() == 1 ? e[0].vertexCount : -2;
    }
    // Counts every object with that name, so a second, stray manager would show up as 2.
    static size_t Managers() { return Platform::SceneObject::FindAllByName("OVSpriteManager").size(); }
};

TEST_F(SpriteBatch, BuffersDoubleWhenFullAndHalveBelowAQuarter) {
    auto leaf = Mat("leaf");
    std::vector<Ref<OVSprite>> sprites;
    // Eight sprites exactly fill the first buffer. With 4 vertices per slot that draws 32, and the
    // drawn count follows the slots, not the members.
    for (int i = 0; i < 8; ++i) sprites.push_back(Sprite(leaf));
    Frames(1);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 4 * 8);
    sprites.push_back(Sprite(leaf));  // the ninth
    Frames(1);
    // Nine sprites no longer fit 8 slots, so the buffer doubles to 16 and 64 vertices are drawn,
    // 28 of them for empty slots.
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 4 * 16);
    auto entity = OVSpriteManager::Existing()->EntityOf(leaf.get());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->Indices.size(), 6u * 16);
    // Indices 6 to 11 belong to the second quad, whose vertices are 4 to 7. Its triangles 4, 5, 7
    // and 7, 5, 6 are the pattern 0, 1, 3 and 3, 1, 2 shifted by 4.
    EXPECT_EQ(std::vector<int>(entity->Indices.begin() + 6, entity->Indices.begin() + 12),
              (std::vector<int>{4, 5, 7, 7, 5, 6}));

    for (int i = 0; i < 5; ++i) Platform::DestroyNow(sprites[i]);  // 4 left: 16 > 4 x 4 stays
    Frames(1);
    EXPECT_EQ(entity->bufferCount(), 16);
    // Vertex 16 is the first corner of slot 4. A live sprite at the origin would have (-0.5, -0.5,
    // 0) there, so zero shows that the slot was emptied.
    EXPECT_EQ(entity->Vertices[4 * 4], Platform::Vec3::zero);  // the freed slot draws nothing
    Platform::DestroyNow(sprites[5]);                          // 3 left: 12 < 16 halves
    Frames(1);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 4 * 8);
    EXPECT_EQ(entity->Count(), 3);
}

TEST_F(SpriteBatch, TheLastMemberLeavingDestroysTheBatchAndTheNextMakesANewOne) {
    auto leaf = Mat("leaf");
    auto s = Sprite(leaf);
    Frames(1);
    auto object = Platform::SceneObject::Find("OVSpriteManager/OVSpriteEntity@leaf");
    ASSERT_TRUE(object);
    // Both references are held across the teardown and test false once their target is destroyed.
    // The mesh has to go with the batch object, not merely stop being drawn.
    Ref<Platform::Mesh> mesh = OVSpriteManager::Existing()->EntityOf(leaf.get())->Mesh;
    EXPECT_EQ(mesh->name, "OVSpriteMesh@leaf");
    s->enabled(false);
    Frames(1);
    EXPECT_FALSE(object);
    EXPECT_FALSE(mesh);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), -1);
    // The sprite kept its material while disabled, so enabling it is enough to join. The new batch
    // starts at 8 slots again and draws 32 vertices for one sprite.
    s->enabled(true);
    Frames(1);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 4 * 8);
    EXPECT_EQ(OVSpriteManager::Existing()->entityCount(), 1);
}

TEST_F(SpriteBatch, OnlySpritesWithAMaterialAreBatchedOneDrawPerMaterial) {
    auto bare = Sprite(nullptr);
    Frames(1);
    EXPECT_TRUE(GraphicsDevice::record().census().empty());
    EXPECT_EQ(Managers(), 0u);  // nothing to batch: no manager either

    auto leaf = Mat("leaf"), rock = Mat("rock");
    bare->Material(leaf);  // given one while enabled: joins
    Sprite(rock)->gameObject()->layer = 5;
    Frames(1);
    EXPECT_EQ(GraphicsDevice::record().census().size(), 2u);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 32);
    EXPECT_EQ(Drawn("OVSpriteEntity@rock"), 32);
    // The rock sprite's layer 5 must not reach the batch of the other material.
    EXPECT_EQ(Platform::SceneObject::Find("OVSpriteManager/OVSpriteEntity@leaf")->layer, 0);

    bare->Material(rock);  // moves to the other batch; the emptied one goes
    Frames(1);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), -1);
    EXPECT_EQ(OVSpriteManager::Existing()->EntityOf(rock.get())->Count(), 2);
    bare->Material(nullptr);
    // Read without a frame in between: a sprite leaves its batch at once when its material is
    // cleared.
    EXPECT_EQ(OVSpriteManager::Existing()->EntityOf(rock.get())->Count(), 1);
}

TEST_F(SpriteBatch, AMovedTransformChangesItsQuadInTheNextFrame) {
    auto leaf = Mat("leaf");
    auto s = Sprite(leaf, {10, 0, 0});
    s->transform()->localScale = {2, 2, 2};
    s->Colors[1] = {1, 0, 0, 1};
    Frames(1);
    auto mesh = OVSpriteManager::Existing()->EntityOf(leaf.get())->Mesh;
    // The quad is one unit wide and centred on the transform. At x = 10 with scale 2 it runs from
    // 9 to 11, and in y from -1 to 1.
    EXPECT_EQ(mesh->vertices()[0], Platform::Vec3(9, -1, 0));
    EXPECT_EQ(mesh->vertices()[2], Platform::Vec3(11, 1, 0));
    EXPECT_EQ(mesh->colors()[1].g, 0);
    // Only the maximum is compared, because the empty slots at the origin would pull the minimum x
    // down to 0.
    EXPECT_EQ(mesh->bounds().max(), Platform::Vec3(11, 1, 0));  // the empty slots sit at the origin
    s->transform()->localPosition = {0, 5, 0};
    Frames(1);
    // Read through the mesh fetched before the move, so the quad is rewritten in place: 0 - 1 = -1
    // and 5 - 1 = 4.
    EXPECT_EQ(mesh->vertices()[0], Platform::Vec3(-1, 4, 0));
}

TEST_F(SpriteBatch, NoStrayManagerAfterASceneChange) {
    auto leaf = Mat("leaf");
    Sprite(leaf);
    auto kept = Sprite(leaf);
    // Only this sprite outlives the scene change; the other sprite and the manager go with the old
    // scene.
    Platform::DontDestroyOnLoad(kept->gameObject());
    Frames(1);
    EXPECT_EQ(Managers(), 1u);
    Platform::SceneManager::LoadScene("Next");
    Frames(1);
    // The surviving sprite is still enabled, yet running a frame does not bring a manager back by
    // itself.
    EXPECT_FALSE(OVSpriteManager::Existing());
    kept->enabled(false);  // leaving needs no manager
    Frames(1);
    EXPECT_EQ(Managers(), 0u);
    kept->enabled(true);  // joining makes one in the new scene
    Frames(1);
    EXPECT_EQ(Managers(), 1u);
    EXPECT_EQ(Drawn("OVSpriteEntity@leaf"), 32);
}

}  // namespace SpriteBatchTest
