// The entity layer's stand-ins through the scene, the instanced renderer, the impostor runners and
// the frustum planes.
#include <gtest/gtest.h>

#include "OrvaneEngine/entities/Entities.h"
#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/entities/GPUSkinningUtils.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/entities/Impostors.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Scene/Player.h"

using namespace OrvaneEngine;

namespace {

// Scenes, the player loop and the layer hooks are static state shared by the whole process, so
// each test using this fixture starts and ends with a reset of scenes and player.
class EntityLayer : public ::testing::Test {
protected:
    // Install comes after SceneLayers::Reset, so the reset cannot wipe out what it registers.
    // Scenes created in a test then get their entity manager from this layer.
    void SetUp() override {
        Platform::Player::Reset();
        OVSceneManager::Reset();
        SceneLayers::Reset();
        Entities::Install();
    }
    // Scenes go first, while the entity layer is still installed, so their entity managers are
    // torn down before Uninstall.
    void TearDown() override {
        OVSceneManager::Reset();
        Platform::Player::Reset();
        Entities::Uninstall();
    }
    // Steps the player by a fixed 1/30 s, so timing does not depend on the machine: 30 frames are
    // one simulated second.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
};

TEST_F(EntityLayer, LoadThroughTheScene) {
    auto scene = OVSceneManager::CreateScene("S");
    // The cast is unchecked and relies on Install having made EntityManager the scene's entity
    // layer.
    auto* entities = static_cast<EntityManager*>(scene->GetEntityManager());
    ASSERT_NE(entities, nullptr);
    EXPECT_EQ(EntityManager::current, entities);
    auto config = std::make_shared<OVSceneConfig>();
    // The range, offsets and impostor distance all differ, so a value copied into the wrong
    // setting fails the checks below.
    config->rangeInfo->entityRange = 1500;
    config->rangeInfo->entityOffset = {3, 4};
    config->rangeInfo->entityImpostorDistance = 700;
    auto player = Platform::SceneObject::Create("P");
    player->transform()->position({30, 0, 40});
    int calls = 0;
    // The scan on the main thread, so each frame is one whole step.
    entities->SetThread(false);
    scene->Load("W", player->transform()->GetComponent<Platform::Transform>(), config, SceneLoadType::Entity, [&] { ++calls; });
    // The instantiation limit is 9999 while the first load runs and is back at 50 once the
    // callback has fired.
    EXPECT_EQ(entities->maxInstantiateNum(), 9999);
    EXPECT_EQ(entities->loadRadius(), 1500);
    EXPECT_EQ(entities->offsetX(), 3);
    EXPECT_EQ(entities->offsetZ(), 4);
    EXPECT_EQ(entities->impostorDistance(), 700);
    EXPECT_EQ(entities->centerX(), 30);
    EXPECT_EQ(entities->path(), "W/SceneInfoData");
    ASSERT_TRUE(entities->GetRoot());
    EXPECT_EQ(entities->GetRoot()->Path(), "S/Entity");
    // Kept until every block of the window has arrived (no files here: each arrives empty).
    for (int i = 0; i < 200 && calls == 0; ++i) Frames(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(entities->GetWaitLoadNum(), 0);
    EXPECT_EQ(entities->maxInstantiateNum(), 50);
    // Two more frames show that the completion callback is not repeated.
    Frames(2);
    EXPECT_EQ(calls, 1);

    // Switching the layer off hides the root, stops the thread flag and instanced drawing.
    auto group = std::make_shared<GeometryInstancingGroup>(nullptr, nullptr, 0);
    GeometryInstancingManager::Instance()->AddGroup(group);
    // The flag was turned off before the load, so it is set here to make the later false prove
    // that SetEnable cleared it.
    entities->SetThread(true);
    scene->SetEnable(false, 16);
    EXPECT_FALSE(entities->GetRoot()->activeSelf());
    EXPECT_FALSE(entities->threadEnabled());
    EXPECT_FALSE(group->IsVisible());
    // The renderer is a shared instance that outlives this test, so the group is taken out by
    // hand.
    GeometryInstancingManager::Instance()->RemoveGroup(group);
    // A scale of 5 reads back as 2: the manager limits the value instead of storing it as given.
    scene->SetScanRadiusScale(5);
    EXPECT_EQ(entities->scanRadiusScale(), 2);
    scene->ApplyConfigChanged();

    EXPECT_TRUE(OVSceneManager::UnloadScene(scene));
    EXPECT_EQ(EntityManager::current, nullptr);
}

// With a null config the callback runs inside Load, no root is created and nothing is left
// waiting.
TEST_F(EntityLayer, LoadWithoutConfigAnswersAtOnce) {
    EntityManager entities;
    int calls = 0;
    entities.Load("W/SceneInfoData", nullptr, nullptr, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(entities.GetRoot());
    EXPECT_EQ(entities.GetWaitLoadNum(), 0);
    entities.SetThread(false, [&] { ++calls; });  // no change: at once
    EXPECT_EQ(calls, 2);
}

TEST_F(EntityLayer, KeptRunners) {
    auto* renderer = GeometryInstancingManager::Instance();
    EXPECT_EQ(renderer, GeometryInstancingManager::Instance());
    EXPECT_EQ(renderer->gameObject()->name, "GeometryInstancingManager");
    EXPECT_TRUE(renderer->IsObjectActive());
    EXPECT_EQ(SceneLayers::Hooks().instancedRenderer(), renderer);

    auto* snapshot = ImpostorSnapshotUtils::Instance();
    // Pausing switches off both the object and its camera, and Continue must restore both.
    snapshot->Pause();
    EXPECT_TRUE(snapshot->IsPaused());
    EXPECT_FALSE(snapshot->gameObject()->activeSelf());
    EXPECT_FALSE(snapshot->camera()->enabled());
    snapshot->Continue();
    EXPECT_TRUE(snapshot->gameObject()->activeSelf());
    EXPECT_TRUE(snapshot->camera()->enabled());
    auto* atlas = ImpostorSnapshotAtlas::Instance();
    atlas->Pause();
    EXPECT_TRUE(atlas->IsPaused());
    atlas->Continue();
    EXPECT_FALSE(atlas->IsPaused());
    EXPECT_EQ(SceneLayers::Hooks().impostorAtlas(), atlas);
}

TEST(FrustumPlanes, PointsInAndOutOfAKnownFrustum) {
    // A camera at the origin looking down -z: 90 degrees, aspect 1, near 1, far 100.
    const auto m = Platform::Mat4::Perspective(90, 1, 1, 100);
    std::vector<Platform::Plane> planes(6);
    GPUSkinningUtils::CalculateFrustumPlanes(&planes, m);
    // At 90 degrees and aspect 1 the half-width equals the depth: at z = -50 the side planes lie
    // at x = ±50, so 49 is inside and 51 outside. Depths 0.5 and 101 miss the near and far planes
    // at 1 and 100.
    struct Row {
        Platform::Vec3 p;
        bool inside;
    } rows[] = {
        {{0, 0, -50}, true},    {{0, 0, -0.5f}, false}, {{0, 0, -101}, false}, {{49, 0, -50}, true},
        {{51, 0, -50}, false},  {{0, -51, -50}, false}, {{0, 9, -10}, true},   {{0, 0, 5}, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Platform::Frustum::ContainsPoint(planes.data(), r.p), r.inside) << r.p.x << "," << r.p.y << "," << r.p.z;
    Platform::Bounds box;
    box.center = {55, 0, -50};
    // The box spans x 45 to 65 and crosses the side plane near x = 50. With extent 2 it spans 53
    // to 57 and lies wholly outside, though its centre is unchanged.
    box.extents = {10, 1, 1};
    EXPECT_TRUE(Platform::Frustum::TestPlanesAABB(planes.data(), box));
    box.extents = {2, 1, 1};
    EXPECT_FALSE(Platform::Frustum::TestPlanesAABB(planes.data(), box));

    // A short or missing array is left alone.
    std::vector<Platform::Plane> shortList(5);
    // A marker value: if it is still 7 after the call, the five-element array was not written to.
    shortList[0].distance = 7;
    GPUSkinningUtils::CalculateFrustumPlanes(&shortList, m);
    EXPECT_EQ(shortList[0].distance, 7);
    GPUSkinningUtils::CalculateFrustumPlanes(static_cast<std::vector<Platform::Plane>*>(nullptr), m);
}

}  // namespace
