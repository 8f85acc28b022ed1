// The scene registry and the scene object over the sample world and layer doubles.
#include <gtest/gtest.h>

#include "LayerDoubles.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "WorldTestSupport.h"

using namespace OrvaneEngine;
using LayerDoubles::Installed;

namespace {

// Relative to the resource root set in SetUp. The scene adds its own file names, such as
// "/SceneConfig" or "/RoadConfig".
const char* kWorld = "SceneResourcesData/SampleWorld";

// An engine I/O that can tell a missing file.
struct TellingIO : DefaultEngineIO {
    TellingIO() : DefaultEngineIO(false) {}
    // Reports paths beginning with "Missing" as absent and any other as present.
    bool HasFile(const std::string& path) override { return path.rfind("Missing", 0) != 0; }
};

// Gives the tests a clean registry with the layer doubles installed and the registry's three
// events written to a list. The registry, the hooks and the player state are static, so what a
// test leaves there would leak into the next one without the resets on both sides.
class SceneRegistry : public WorldTest::World {
protected:
    Installed layers;
    std::vector<std::string> events;
    // SceneLayers::Reset must come before Install, or it would throw away the hooks just
    // installed. With loadConfigAsync off the record is read inside LoadScene, so tests need no
    // frames before they look.
    void SetUp() override {
        World::SetUp();
        Platform::Resources::SetRoot(WorldTest::Content() / "Resources");
        OVSceneManager::Reset();
        SceneLayers::Reset();
        layers.Install();
        OVSceneManager::loadConfigAsync = false;
        // The name is read while the event runs, because the scene may be gone when the list is
        // compared.
        OVSceneManager::sceneLoaded = [this](OVScene* s) { events.push_back("loaded " + Name(s)); };
        OVSceneManager::sceneUnloaded = [this](OVScene* s) { events.push_back("unloaded " + Name(s)); };
        OVSceneManager::activeSceneChanged = [this](OVScene* s) { events.push_back("active " + Name(s)); };
    }
    // The registry goes first, while the hooks and the log that its layers write to still exist.
    void TearDown() override {
        OVSceneManager::Reset();
        Platform::Player::Reset();
        SceneLayers::Reset();
        World::TearDown();
    }
    // Also covers the event for no scene, which is logged as "active none".
    static std::string Name(OVScene* s) { return s && s->gameObject() ? s->gameObject()->name : "none"; }
    // With TerrainType -1 the terrain does not hold the load back, so the entity layer's Finish()
    // is enough to end it. The default of 0 is what this replaces.
    static std::shared_ptr<OVSceneConfig> Config() {
        auto c = std::make_shared<OVSceneConfig>();
        c->terrainInfo->TerrainType = -1;
        return c;
    }
};

TEST_F(SceneRegistry, CreateLookUpAndUnload) {
    auto a = OVSceneManager::CreateScene("A");
    auto b = OVSceneManager::CreateScene("B");
    // Build indices start at 1 while positions for GetSceneAt start at 0, so B has build index 2
    // and position 1. A new scene becomes the active one.
    EXPECT_EQ(a->buildIndex(), 1);
    EXPECT_EQ(b->buildIndex(), 2);
    EXPECT_EQ(OVSceneManager::GetActiveScene().get(), b.get());
    EXPECT_EQ(OVSceneManager::sceneCount(), 2);
    // The lookups run while the table is built, with both scenes alive. An unknown name, index or
    // position gives null.
    struct Row {
        Platform::Ref<OVScene> got;
        OVScene* want;
    } rows[] = {
        {OVSceneManager::GetSceneAt(-1), nullptr},
        {OVSceneManager::GetSceneAt(0), a.get()},
        {OVSceneManager::GetSceneAt(2), nullptr},
        {OVSceneManager::GetSceneByBuildIndex(2), b.get()},
        {OVSceneManager::GetSceneByBuildIndex(3), nullptr},
        {OVSceneManager::GetSceneByName("A"), a.get()},
        {OVSceneManager::GetSceneByName("C"), nullptr},
        {OVSceneManager::GetSceneByPath(""), a.get()},  // the first in list order
    };
    for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(rows[i].got.get(), rows[i].want) << i;

    // Unloading the active scene leaves none, without a change event; done destroys, then tells.
    events.clear();
    // Returns true at once, but the scene object goes with the next frame. The references in b and
    // in rows do not keep it alive; they turn false.
    EXPECT_TRUE(OVSceneManager::UnloadScene("B"));
    EXPECT_FALSE(OVSceneManager::GetActiveScene());
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded B"}));
    Frames(1);
    EXPECT_FALSE(b);
    // Unloading by a name, an index or a reference that finds nothing answers false and raises no
    // event.
    EXPECT_FALSE(OVSceneManager::UnloadScene("B"));
    EXPECT_FALSE(OVSceneManager::UnloadScene(7));
    EXPECT_FALSE(OVSceneManager::UnloadScene(Platform::Ref<OVScene>()));
    // Back through SetActiveScene; setting it again changes nothing.
    EXPECT_TRUE(OVSceneManager::SetActiveScene(a));
    EXPECT_TRUE(OVSceneManager::SetActiveScene(a));
    // Null is a valid argument: it clears the active scene, returns true and raises the event.
    EXPECT_TRUE(OVSceneManager::SetActiveScene(nullptr));
    EXPECT_EQ(events, (std::vector<std::string>{"unloaded B", "active A", "active none"}));
    // A destroyed scene object unloads its scene.
    Platform::DestroyNow(a->gameObject());
    EXPECT_EQ(OVSceneManager::sceneCount(), 0);
}

TEST_F(SceneRegistry, LoadSceneOfTheSampleWorld) {
    Platform::LogCapture log;
    int calls = 0, infos = 0;
    // The record callback comes before the layers load and may still change the record: the sample
    // has TerrainType 1, and setting it to -1 here takes effect in the same load.
    auto scene = OVSceneManager::LoadScene("World", kWorld, nullptr, SceneLoadType::All,
                                           [&](OVScene* s) { calls += s ? 1 : 0; },
                                           [&](std::shared_ptr<OVSceneConfig> c, OVScene*) {
                                               infos += c ? 1 : 0;
                                               c->terrainInfo->TerrainType = -1;
                                           });
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(calls, 0);  // the entity layer has not answered
    EXPECT_EQ(scene->path(), kWorld);
    EXPECT_EQ(scene->GetConfig()->SceneID, 7);
    // The factory set layers.entity when the scene was created, and finishing its load completes
    // the scene.
    layers.entity->Finish();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(scene->isLoaded());
    // The same name reuses the scene; loaded, it answers at once.
    auto again = OVSceneManager::LoadScene("World", kWorld, nullptr, SceneLoadType::All, [&](OVScene*) { ++calls; });
    EXPECT_EQ(again.get(), scene.get());
    EXPECT_EQ(again->buildIndex(), 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"active World", "loaded World", "loaded World"}));
    EXPECT_EQ(log.Count(Platform::LogType::Error), 0u);
}

TEST_F(SceneRegistry, SecondLoadWhileLoadingIsQueuedAfterTheFirst) {
    std::vector<std::string> order;
    // Loading only the entity layer keeps the terrain out, so the sample record works unchanged
    // and Finish() alone ends the load.
    OVSceneManager::LoadScene("W", kWorld, nullptr, SceneLoadType::Entity, [&](OVScene*) { order.push_back("first"); });
    OVSceneManager::LoadScene("W", kWorld, nullptr, SceneLoadType::Entity, [&](OVScene*) { order.push_back("second"); });
    EXPECT_TRUE(order.empty());
    // One Finish() answers both requests, in the order they were made, and the loaded event comes
    // once per request.
    layers.entity->Finish();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(events, (std::vector<std::string>{"active W", "loaded W", "loaded W"}));
}

TEST_F(SceneRegistry, MissingRecords) {
    struct Row {
        const char* dir;
        bool tellingIO;
        bool notExistLine;
    } rows[] = {{"MissingWorld", true, true}, {"MissingWorld", false, false}, {"Nowhere/World", false, false}};
    for (const auto& r : rows) {
        // Reset also drops the event handlers and settings from SetUp, so the loop sets again what
        // it needs. The active handler is left out, which is why no "active S" is expected below.
        OVSceneManager::Reset();
        OVSceneManager::loadConfigAsync = false;
        EngineIO::Reset();
        // Only the first row can tell a missing file before opening it, so only that row expects
        // the "File is not exist" line.
        if (r.tellingIO) EngineIO::SetIOCore(std::make_shared<TellingIO>());
        Platform::LogCapture log;
        int calls = 0;
        events.clear();
        OVSceneManager::sceneLoaded = [this](OVScene* s) { events.push_back("loaded " + Name(s)); };
        auto scene = OVSceneManager::LoadScene("S", r.dir, nullptr, SceneLoadType::All, [&](OVScene*) { ++calls; });
        // The caller is answered although nothing was loaded, and without Finish(). A callback
        // therefore does not mean success; isLoaded() tells.
        EXPECT_EQ(calls, 1) << r.dir;
        EXPECT_EQ(events, (std::vector<std::string>{"loaded S"})) << r.dir;
        EXPECT_EQ(log.Contains(std::string("File is not exist: ") + r.dir + "/SceneConfig"), r.notExistLine) << r.dir;
        EXPECT_FALSE(scene->isLoaded());
    }
}

TEST_F(SceneRegistry, RefusedRecordEndsTheLoadAsAMissingOne) {
    // A record whose block size is zero fails Validate: one error, the callbacks as for a missing one.
    Platform::Resources::SetRoot(WorldTest::IoData());
    Platform::LogCapture log;
    int calls = 0;
    // The root now points at test data where BadWorld has the refused record. The load ends inside
    // this call, since no layer has been started that could keep it open.
    auto scene = OVSceneManager::LoadScene("S", "BadWorld", nullptr, SceneLoadType::All, [&](OVScene*) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(scene->isLoaded());
    EXPECT_EQ(events, (std::vector<std::string>{"active S", "loaded S"}));
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
}

TEST_F(SceneRegistry, SceneUnloadedWhileItsRecordLoadsCallsNobody) {
    // The record now arrives in a later frame, which leaves a gap for unloading the scene first.
    OVSceneManager::loadConfigAsync = true;
    Platform::LogCapture log;
    int calls = 0;
    auto scene = OVSceneManager::LoadScene("S", kWorld, nullptr, SceneLoadType::All, [&](OVScene*) { ++calls; });
    EXPECT_TRUE(OVSceneManager::UnloadScene(scene));
    // Drops the events of creating and unloading, so the empty list below speaks for the late
    // record alone.
    events.clear();
    Frames(3);
    EXPECT_TRUE(log.Contains(std::string("Scene is null: ") + kWorld));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(SceneRegistry, LoadWithAndWithoutTerrain) {
    struct Row {
        SceneLoadType type;
        bool routine;
    } rows[] = {{SceneLoadType::All, false}, {SceneLoadType::Entity | SceneLoadType::Ocean, false}, {SceneLoadType::All, true}};
    for (const auto& r : rows) {
        // Starts each row without scenes, so "S" is new and the load flags are back to their
        // defaults before the row sets its own.
        OVSceneManager::Reset();
        OVSceneManager::loadCallBackByRoutine = r.routine;
        layers.log.calls.clear();
        auto scene = OVSceneManager::CreateScene("S");
        int calls = 0;
        // A null record is refused before anything starts: false comes back and the callback is
        // not run.
        EXPECT_FALSE(scene->Load(kWorld, nullptr, nullptr, r.type, [&] { ++calls; }));  // no record
        EXPECT_TRUE(scene->Load(kWorld, nullptr, Config(), r.type, [&] { ++calls; }));
        // While a load runs, a further Load on the scene answers true but drops its callback; had
        // it been kept, calls would reach 11. OVSceneManager::LoadScene, in contrast, queues the
        // second caller.
        EXPECT_TRUE(scene->Load(kWorld, nullptr, Config(), r.type, [&] { calls += 10; }));  // ignored
        EXPECT_EQ(calls, 0);
        // The instantiation limit is 9999 during the load and goes down to 50 once the entity
        // layer has finished.
        EXPECT_TRUE(layers.log.Has("entity.SetMaxInstantiateNum 9999"));
        EXPECT_TRUE(layers.log.Has("entity.SetImpostorDistance 600"));
        // The numbers are the record's defaults: entityRange 2000, entityScanRadius 1000 and an
        // offset of 0,0.
        EXPECT_TRUE(layers.log.Has("entity.SetLoadRange 2000,1000,0,0"));
        EXPECT_TRUE(layers.log.Has("entity.Load " + std::string(kWorld) + "/SceneInfoData"));
        // Has() compares the whole text, so finding the line without " cb" proves that no callback
        // was passed.
        EXPECT_TRUE(layers.log.Has("ocean.Load " + std::string(kWorld) + "/OceanConfig"));  // no callback
        EXPECT_EQ(layers.log.Has("road.Load " + std::string(kWorld) + "/RoadConfig"), r.type == SceneLoadType::All);
        layers.entity->Finish();
        EXPECT_TRUE(layers.log.Has("entity.SetMaxInstantiateNum 50"));
        // With loadCallBackByRoutine the callback waits for a frame; without it, it runs inside
        // Finish().
        EXPECT_EQ(calls, r.routine ? 0 : 1);
        Frames(2);
        EXPECT_EQ(calls, 1);  // LoadOver once
        EXPECT_TRUE(scene->isLoaded());
    }
}

TEST_F(SceneRegistry, LoadProgress) {
    // Progress covers half of the remaining distance per step, rounded down but by at least one
    // point. Toward 100 that gives 50, 75, 87, 93, 96, 98, 99 and then 100, where plain halving
    // would stick at 99. In the first row it settles at 65 because ten entities are still waiting.
    // Nothing to wait for counts as complete.
    struct Row {
        int terrain, entities;
        std::vector<int> want;
    } rows[] = {
        {10, 20, {0, 32, 48, 56, 60, 62, 63, 64, 65, 65}},
        {0, 0, {50, 75, 87, 93, 96, 98, 99, 100, 100}},
    };
    for (const auto& r : rows) {
        OVSceneManager::Reset();
        auto scene = OVSceneManager::CreateScene("S");
        scene->Load(kWorld, nullptr, Config(), SceneLoadType::All, nullptr);
        scene->GetTerrainManager()->SetWaitLoadNumForTest(r.terrain);
        layers.entity->waiting = r.entities;
        std::vector<int> got;
        for (size_t i = 0; i < r.want.size(); ++i) {
            // The first call sees the full counts and so reports 0 in the first row; the counts
            // drop only after it.
            scene->UpdateLoadProgress();
            got.push_back(scene->GetLoadProgress());
            // After the first frame all terrain blocks and half the entities are in.
            scene->GetTerrainManager()->SetWaitLoadNumForTest(0);
            // Taken from the row's number, not from the current count, so the amount left stays
            // the same for the remaining steps.
            layers.entity->waiting = r.entities / 2;
        }
        EXPECT_EQ(got, r.want);
    }
}

TEST_F(SceneRegistry, LoadTimeLine) {
    EXPECT_EQ(SceneLoadName("a/b"), "b");
    EXPECT_EQ(SceneLoadName("b"), "b");
    // A slash at the very start does not count as a separator, so the text comes back unchanged.
    EXPECT_EQ(SceneLoadName("/b"), "/b");
    OVSceneManager::outputLoadTime = true;
    Platform::LogCapture log;
    auto scene = OVSceneManager::CreateScene("S");
    // Terrain alone with TerrainType -1 leaves nothing to wait for, so the load ends inside this
    // call and the line is already logged. It names the last part of the path, not the scene "S".
    scene->Load(kWorld, nullptr, Config(), SceneLoadType::Terrain, nullptr);
    EXPECT_TRUE(log.Contains("场景SampleWorld加载耗时："));
}

TEST_F(SceneRegistry, FrameStepCentresAndPositionChanges) {
    auto scene = OVSceneManager::CreateScene("S");
    auto config = Config();
    // The y of the offset is added to z: the player at (10, 5, 20) gives the load position (110,
    // 5, 220).
    config->rangeInfo->terrainOffset = {100, 200};
    config->rangeInfo->checkBlockByCamera = true;
    auto player = Platform::SceneObject::Create("Player");
    player->transform()->position({10, 5, 20});
    scene->Load(kWorld, player->transform()->GetComponent<Platform::Transform>(), config, SceneLoadType::All, nullptr);
    EXPECT_EQ(scene->GetLoadPos(), (Platform::Vec3{110, 5, 220}));
    int changes = 0;
    scene->posChanged = [&](Platform::Vec3) { ++changes; };
    layers.log.calls.clear();
    Frames(1);
    // Order and positions both matter. Road and river get the offset position, ocean and entity
    // the player's own, and " cam" shows that checkBlockByCamera reached the road, river and
    // entity layers.
    EXPECT_EQ(layers.log.calls, (std::vector<std::string>{"ocean.Update 10,5,20", "road.Update 110,5,220 cam",
                                                          "river.Update 110,5,220 cam", "entity.Update 10,5,20 cam",
                                                          "light.Update"}));
    // A move of 0.9 is not reported and leaves the load position alone; reaching 11, a whole unit
    // away, is reported once.
    player->transform()->position({10.9f, 5, 20});
    Frames(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(scene->GetLoadPos(), (Platform::Vec3{110, 5, 220}));
    player->transform()->position({11, 5, 20});
    Frames(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scene->GetLoadPos(), (Platform::Vec3{111, 5, 220}));

    // A dead player counts as none: the camera, then the origin.
    auto camera = Platform::SceneObject::Create("Cam")->AddComponent<Platform::Camera>();
    camera->transform()->position({-4, 0, 8});
    scene->SetCamera(camera);
    // From here the scene still holds a reference to a destroyed player and must test it before
    // reading a position.
    Platform::DestroyNow(player);
    layers.log.calls.clear();
    Frames(1);
    EXPECT_TRUE(layers.log.Has("ocean.Update -4,0,8"));
    Platform::DestroyNow(camera->gameObject());
    layers.log.calls.clear();
    Frames(1);
    EXPECT_TRUE(layers.log.Has("ocean.Update 0,0,0"));

    // An inactive scene steps only its progress.
    scene->SetActive(false);
    layers.log.calls.clear();
    // Progress approaches its goal by halves, so after five frames it is still below 100 and a
    // rise can be seen.
    const int before = scene->GetLoadProgress();
    Frames(1);
    EXPECT_TRUE(layers.log.calls.empty());
    EXPECT_GT(scene->GetLoadProgress(), before);
}

TEST_F(SceneRegistry, LayerSwitches) {
    auto scene = OVSceneManager::CreateScene("S");
    scene->Load(kWorld, nullptr, Config(), SceneLoadType::All, nullptr);
    layers.log.calls.clear();
    // The type must be a single layer or 255 for all. 3 combines two layers, so setting it does
    // nothing and reading it gives false.
    scene->SetEnable(true, 3);
    EXPECT_TRUE(layers.log.calls.empty());
    EXPECT_TRUE(scene->GetEnable(1));
    EXPECT_FALSE(scene->GetEnable(3));
    scene->SetEnable(false, 255);
    // The entity layer is stopped through SetThread and the renderer through SetVisible. The
    // doubles log nothing for their root objects, so those are checked separately below.
    EXPECT_EQ(layers.log.calls, (std::vector<std::string>{"entity.SetThread false", "instanced.SetVisible false"}));
    for (auto* root : {layers.ocean->root.get(), layers.road->root.get(), layers.river->root.get(), layers.entity->root.get()})
        EXPECT_FALSE(root->activeSelf());
    for (int type : {1, 2, 4, 8, 16, 255}) EXPECT_FALSE(scene->GetEnable(type)) << type;

    // The scale is held between 0 and 2. Something that is not a number fails ordinary
    // comparisons, so it needs a case of its own and becomes 0.
    struct Scale {
        float in, stored;
    } scales[] = {{-1, 0}, {5, 2}, {0.5f, 0.5f}, {NAN, 0}};
    for (const auto& s : scales) {
        scene->SetScanRadiusScale(s.in);
        EXPECT_EQ(scene->GetScanRadiusScale(), s.stored) << s.in;
    }
}

TEST_F(SceneRegistry, SetActiveFalseLeavesTheLastActiveScene) {
    auto a = OVSceneManager::CreateScene("A");
    auto b = OVSceneManager::CreateScene("B");
    auto c = OVSceneManager::CreateScene("C");
    OVSceneManager::SetActiveScene(a);
    events.clear();
    // The remaining scenes are made active one after another in list order, so listeners hear B
    // and then C, and the last one stays.
    a->SetActive(false);
    EXPECT_EQ(OVSceneManager::GetActiveScene().get(), c.get());
    EXPECT_EQ(events, (std::vector<std::string>{"active B", "active C"}));
    EXPECT_FALSE(a->gameObject()->activeSelf());
    // Switching a scene's object on also makes that scene the active one again.
    a->SetActive(true);
    EXPECT_EQ(OVSceneManager::GetActiveScene().get(), a.get());
}

TEST_F(SceneRegistry, PlayerCameraFromAnInactiveChild) {
    auto scene = OVSceneManager::CreateScene("S");
    auto player = Platform::SceneObject::Create("Player");
    auto child = Platform::SceneObject::Create("Eye", player);
    auto cam = child->AddComponent<Platform::Camera>();
    // An ordinary search would pass over an inactive object, so this shows that the camera search
    // looks at inactive children too.
    child->SetActive(false);
    scene->SetPlayer(player->transform()->GetComponent<Platform::Transform>());
    EXPECT_EQ(scene->GetCamera().get(), cam.get());
    // SetPlayer also hands the player on to the terrain manager, which must follow the same object
    // as the scene.
    EXPECT_EQ(scene->GetTerrainManager()->GetThePlayer().get(), player->transform());
}

TEST_F(SceneRegistry, PickOnWater) {
    auto scene = OVSceneManager::CreateScene("S");
    // The ocean is asked first: where it answers, river and lake do not count, as the fourth row
    // shows. The river and lake heights are 0, the ground height without terrain, and not the 3
    // passed to PickOn.
    struct Row {
        float sea;
        bool river, lake;
        OVScenePick::PickType type;
        float height;
    } rows[] = {
        {-1e9f, false, false, OVScenePick::PickType::None, 0},
        {-1e9f, true, false, OVScenePick::PickType::River, 0},  // the terrain's height (none: 0)
        {12, false, false, OVScenePick::PickType::Ocean, 12},
        {12, true, true, OVScenePick::PickType::Ocean, 12},
        {-1e9f, false, true, OVScenePick::PickType::Lake, 0},
    };
    const OVScenePick* first = nullptr;
    for (const auto& r : rows) {
        // The layers exist from CreateScene on, so no load is needed before picking.
        layers.ocean->seaLevel = r.sea;
        layers.river->onRiver = r.river;
        layers.lakeAnswer = r.lake;
        const auto& pick = scene->PickOn(1, 3, 2, 0.5f);
        if (!first) first = &pick;
        // PickOn fills and returns one object each time, so a caller must copy the result to keep
        // it past the next pick.
        EXPECT_EQ(&pick, first);
        EXPECT_EQ(pick.type, r.type);
        EXPECT_EQ(pick.height, r.height);
    }
}

TEST_F(SceneRegistry, UnloadClearsLayersInOrder) {
    auto scene = OVSceneManager::CreateScene("S");
    scene->Load(kWorld, nullptr, Config(), SceneLoadType::All, nullptr);
    layers.entity->Finish();
    layers.log.calls.clear();
    EXPECT_TRUE(OVSceneManager::UnloadScene(scene));
    EXPECT_EQ(layers.log.calls, (std::vector<std::string>{"ocean.ClearAll true", "road.ClearAll true",
                                                          "river.ClearAll true", "entity.ClearAll true"}));
    // The scene can still be asked here because its object is destroyed with the next frame, not
    // inside UnloadScene.
    EXPECT_FALSE(scene->isLoaded());
    EXPECT_EQ(scene->GetLoadProgress(), 0);
}

TEST_F(SceneRegistry, ActiveSceneConfigChangesAndPreloads) {
    auto scene = OVSceneManager::CreateScene("S");
    // Creating a scene makes it active, which already makes its layers current before anything is
    // loaded.
    for (const char* c : {"ocean.current", "road.current", "river.current", "entity.current", "light.NeedRefuse"})
        EXPECT_TRUE(layers.log.Has(c)) << c;
    EXPECT_EQ(TerrainManager::current, scene->GetTerrainManager());
    auto config = Config();
    config->rangeInfo->terrainOffset = {10, 20};
    scene->Load(kWorld, nullptr, config, SceneLoadType::All, nullptr);
    // A changed record reaches the layers; the scene's camera flag stays as loaded.
    config->rangeInfo->checkBlockByCamera = true;
    // The scene shares this record, so changing it here is enough; the layers learn of it when
    // ApplyConfigChanged() runs.
    config->rangeInfo->entityRange = 900;
    layers.log.calls.clear();
    scene->ApplyConfigChanged();
    EXPECT_EQ(layers.log.calls, (std::vector<std::string>{"entity.SetLoadRange 900,1000,0,0", "entity.ApplyConfigChanged"}));
    layers.log.calls.clear();
    Frames(1);
    // Without player and camera the position is the origin plus the offset. The missing " cam"
    // proves that the flag changed after loading was not taken over.
    EXPECT_TRUE(layers.log.Has("road.Update 10,0,20"));
    // Preload: the road and river at the offset position; the terrain answers with the given one.
    layers.log.calls.clear();
    // Starts at -1 so that the equality below proves the callback ran inside the call.
    Platform::Vec3 got{-1, -1, -1};
    EXPECT_FALSE(scene->PreloadPlace(1, 2, 3, SceneLoadType::None, [&](Platform::Vec3 p) { got = p; }));
    EXPECT_EQ(got, (Platform::Vec3{1, 2, 3}));
    // The offset (10, 20) turns (1, 2, 3) into (11, 2, 23). Road and river are told even though
    // the type passed is None.
    EXPECT_EQ(layers.log.calls, (std::vector<std::string>{"road.PreloadPlace 11,2,23", "river.PreloadPlace 11,2,23"}));
    EXPECT_FALSE(scene->CheckNeedLoad(1, 2, 3));
}

}  // namespace
