// Project-file writes, the editor read and the conversion of the older scene records, over a
// scratch project.
#include <gtest/gtest.h>

#include "OrvaneEngine/authoring/Authoring.h"
#include "OrvaneEngine/authoring/EnvironmentAuthoring.h"
#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

using namespace OrvaneEngine;
namespace fs = std::filesystem;

// Gives each test its own scratch project and points two process-wide roots at it: the project
// root, where authoring writes go, and the resource root, where the store reads. Keeping them
// apart lets a test move the store elsewhere and prove that a read came from the project.
class AuthoringTest : public WorldTest::World {
protected:
    fs::path project;
    void SetUp() override {
        World::SetUp();
        project = OrvaneTest::ScratchDir("authoring");
        fs::create_directories(project / "Resources");
        Authoring::Project::SetRoot(project);
        Platform::Resources::SetRoot(project / "Resources");
    }
    // Undoes the global state before the base fixture goes down, so no hook, root or platform
    // setting reaches the next test. The folder goes last, once nothing points at it.
    void TearDown() override {
        Authoring::Uninstall();
        Authoring::Project::SetRoot({});
        Platform::Application::Reset();
        World::TearDown();
        fs::remove_all(project);
    }
    // Writes a file under the project's Resources, making missing folders on the way.
    void Put(const std::string& relative, const std::string& text) {
        fs::create_directories((project / "Resources" / relative).parent_path());
        OrvaneTest::WriteFile(project / "Resources" / relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Runs a conversion and returns its result, adding each callback to `calls`. The callback must
    // arrive before Convert returns: it holds references to locals, and a later answer would miss
    // the returned value.
    std::shared_ptr<OVSceneConfig> Converted(const std::string& sceneDir, int* calls) {
        std::shared_ptr<OVSceneConfig> got;
        Authoring::SceneConfigConversion::Convert(sceneDir, [&](std::shared_ptr<OVSceneConfig> c) {
            ++*calls;
            got = std::move(c);
        });
        return got;
    }
};

// Covers both directions: a save inside the project with a refused escape, then an editor read of
// the saved file.
TEST_F(AuthoringTest, SaveJsonToFileWritesUnderTheProjectAndTheEditorReadsIt) {
    auto c = std::make_shared<OVSceneConfig>();
    c->SceneID = 12;
    c->terrainInfo->OriginalPoint = {1, 2, 3};
    EXPECT_TRUE(Authoring::ResLoad::SaveJsonToFile(c, "SceneResourcesData/New/SceneConfig"));
    ASSERT_TRUE(fs::exists(project / "Resources/SceneResourcesData/New/SceneConfig.json"));
    Platform::LogCapture log;
    EXPECT_FALSE(Authoring::ResLoad::SaveJsonToFile(c, "../Outside/SceneConfig"));
    // From Resources, "../Outside" would land in this folder, so its absence shows that nothing
    // was written before the refusal.
    EXPECT_FALSE(fs::exists(project / "Outside"));
    EXPECT_TRUE(log.Contains("Authoring: refused path"));

    // The editor read skips the engine I/O (no reference); outside the editor the store answers.
    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    // The platform is set first because Install chooses its hooks by it; installed under the
    // player platform, it leaves the block writer out, as the block file test shows.
    Authoring::Install();
    Platform::Resources::SetRoot(WorldTest::IoData());  // a store without the file
    std::shared_ptr<OVSceneConfig> read;
    ResLoad::LoadJsonFromFile<OVSceneConfig>("SceneResourcesData/New/SceneConfig", [&](auto got) { read = std::move(got); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SceneID, 12);
    EXPECT_EQ(read->terrainInfo->OriginalPoint, Platform::Vec3(1, 2, 3));
    EXPECT_EQ(EngineIO::Instance()->GetRefCount("SceneResourcesData/New/SceneConfig"), 0);
    Put("Blank.json", "");
    // Starts non-null so that the check below proves the callback ran and delivered null for the
    // empty file.
    read = std::make_shared<OVSceneConfig>();
    ResLoad::LoadJsonFromFile<OVSceneConfig>("Blank", [&](auto got) { read = std::move(got); });
    EXPECT_FALSE(read);
}

// Feeds a terrain record and a binary scene info through the conversion and checks where each old
// value ends up in the new record.
TEST_F(AuthoringTest, ConvertsTheOlderRecords) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    Put("Old/OvTerrain.asset", R"({"type": "OVTotalMapInfoAsset", "record": {"pos": {"x": -3000, "y": 25, "z": 1500},
        "materials": ["m0", "m1"], "splatTiling": [{"x": 4, "y": 4}], "maxHeight": 300, "maxMapNum": 6, "mapWidth": 512,
        "resPath": "Old/Terrain", "BlendNormalScale": 0.5, "TerrainType": 1, "LightMapInfo": ["l0"], "LowestY": -10}})");
    fs::create_directories(project / "Resources/Old/SceneInfoData");
    int status = -1;
    // Python packs two little-endian ints and two floats, 16 bytes in all, so the layout is
    // checked against a writer independent of the C++ code.
    OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " +
                        OrvaneTest::Quote("import struct,sys; open(sys.argv[1],'wb').write(struct.pack('<iiff',5,250,-1.5,2.25))") +
                        " " + OrvaneTest::Quote((project / "Resources/Old/SceneInfoData/SceneInfo.bytes").string()),
                    &status);
    ASSERT_EQ(status, 0);
    // True because the folder holds the older records and no SceneConfig yet.
    EXPECT_TRUE(Authoring::SceneConfigConversion::HasOlderRecordsOnly("Old"));
    int calls = 0;
    auto c = Converted("Old", &calls);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(c);
    // Neither input holds range fields, so these expectations pin the values a converted record
    // carries without any source for them.
    EXPECT_EQ(c->rangeInfo->terrainRange, Platform::Vec2(1000, 1000));
    EXPECT_EQ(c->rangeInfo->terrainOffset, Platform::Vec2(0, 1000));
    EXPECT_EQ(c->rangeInfo->entityRange, 1500.f);
    EXPECT_EQ(c->rangeInfo->entityScanRadius, 2000.f);
    EXPECT_EQ(c->rangeInfo->entityOffset, Platform::Vec2(0, 700));
    const auto& t = *c->terrainInfo;
    EXPECT_EQ(t.BlockSize, 512.f);
    // The old record has one count, maxMapNum, for a square terrain; it fills both axes.
    EXPECT_EQ(t.XBlockNum, 6);
    EXPECT_EQ(t.ZBlockNum, 6);
    EXPECT_EQ(t.OriginalPoint, Platform::Vec3(-3000, 25, 1500));
    EXPECT_EQ(t.MaxHeight, 300.f);
    EXPECT_EQ(t.ResPath, "Old/Terrain");
    EXPECT_EQ(t.BlendNormalScale, 0.5f);
    EXPECT_EQ(t.TerrainType, 1);
    EXPECT_EQ(t.Materials, (std::vector<std::string>{"m0", "m1"}));
    EXPECT_EQ(t.SplatTiling, (std::vector<Platform::Vec2>{{4, 4}}));
    EXPECT_EQ(t.LightMapInfo, (std::vector<std::string>{"l0"}));
    EXPECT_EQ(t.LowestY, -10.f);
    const auto& e = *c->entityInfo;
    // The scene info also stores a single count, 5, used for both axes.
    EXPECT_EQ(e.XBlockNum, 5);
    EXPECT_EQ(e.ZBlockNum, 5);
    EXPECT_EQ(e.BlockSize, 250);
    // The two packed floats are x and z; the old format has no height, so y is 0.
    EXPECT_EQ(e.OriginalPoint, Platform::Vec3(-1.5f, 0, 2.25f));
    // The conversion must not leave engine references on the files it read.
    EXPECT_EQ(EngineIO::Instance()->GetRefCount("Old/OvTerrain"), 0);
    EXPECT_EQ(EngineIO::Instance()->GetRefCount("Old/SceneInfoData/SceneInfo"), 0);
}

// Separates the two kinds of bad input: a missing or short scene info still yields a record, while
// an unusable terrain record yields null. Both are logged.
TEST_F(AuthoringTest, ConversionEdges) {
    const std::string terrain = R"({"type": "OVTotalMapInfoAsset", "record": {"maxMapNum": 2, "mapWidth": 100}})";
    struct Row {
        const char* name;
        const char* terrainFile;  // under the scene folder
        std::string terrainText;
        const char* sceneInfo;    // bytes of SceneInfo.bytes, null for none
        // Whether a non-null config is expected.
        bool record;
        // Text that the captured log must contain.
        const char* log;
    } rows[] = {
        {"short SceneInfo", "OvTerrain.asset", terrain, "0123456789", true, "under 16 bytes"},
        {"no SceneInfo", "OvTerrain.asset", terrain, nullptr, true, "missing"},
        {"terrain of another kind", "OvTerrain.txt", "just text", nullptr, false, "is not a"},
        {"refused record", "OvTerrain.asset", R"({"type": "OVTotalMapInfoAsset", "record": {"mapWidth": 0}})", nullptr, false,
         "terrainInfo.BlockSize"},
    };
    int n = 0;
    for (const auto& r : rows) {
        // A folder per row keeps one row's files out of the next; Case0 is used again further
        // down.
        const std::string dir = "Case" + std::to_string(n++);
        Put(dir + "/" + r.terrainFile, r.terrainText);
        if (r.sceneInfo) Put(dir + "/SceneInfoData/SceneInfo.bytes", r.sceneInfo);
        Platform::LogCapture log;
        int calls = 0;
        auto c = Converted(dir, &calls);
        // Exactly one callback is due on failure too, otherwise a caller waiting for the scene
        // would hang or continue twice.
        EXPECT_EQ(calls, 1) << r.name;
        EXPECT_EQ(c != nullptr, r.record) << r.name;
        EXPECT_TRUE(log.Contains(r.log)) << r.name;
        if (c) {
            EXPECT_EQ(c->entityInfo->XBlockNum, 8) << r.name;  // left as constructed
            // maxMapNum from the terrain text, which shows that the terrain half was converted
            // even though the scene info was unusable.
            EXPECT_EQ(c->terrainInfo->XBlockNum, 2) << r.name;
        }
    }
    Put("Both/SceneConfig.json", "{}");
    Put("Both/OvTerrain.asset", terrain);
    // A new record next to the old one wins, so there is nothing to convert; a folder with neither
    // is not a candidate either.
    EXPECT_FALSE(Authoring::SceneConfigConversion::HasOlderRecordsOnly("Both"));
    EXPECT_FALSE(Authoring::SceneConfigConversion::HasOlderRecordsOnly("Nowhere"));
    Authoring::Install();
    ASSERT_TRUE(OVSceneManager::configConversion());
    // The hook declines by returning false and must not touch the callback, which is null here.
    EXPECT_FALSE(OVSceneManager::configConversion()("Both", nullptr));
    int calls = 0;
    // For a folder with only older records it returns true and takes over the answer. The lambda
    // counts only non-null configs, so 1 means that a real record arrived.
    EXPECT_TRUE(OVSceneManager::configConversion()("Case0", [&](std::shared_ptr<OVSceneConfig> c) { calls += c ? 1 : 0; }));
    EXPECT_EQ(calls, 1);
}

// Saves through the scene manager's authoring half and loads through the ordinary entry point with
// the conversion hook installed.
TEST_F(AuthoringTest, TheRegistrySavesAndLoadsASceneRecord) {
    auto c = std::make_shared<OVSceneConfig>();
    c->SceneID = 21;
    EXPECT_TRUE(Authoring::OVSceneManagerAuthoring::SaveSceneConfig("Saved", c));
    Authoring::Install();
    // Makes the load answer before LoadSceneConfig returns, so the checks can follow directly.
    OVSceneManager::loadConfigAsync = false;
    std::shared_ptr<OVSceneConfig> read;
    int calls = 0;
    // A folder with its record is read as it stands, not converted.
    OVSceneManager::LoadSceneConfig("Saved", [&](std::shared_ptr<OVSceneConfig> got) {
        ++calls;
        read = std::move(got);
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->SceneID, 21);
}

}  // namespace

namespace {

// Checks the environment save with its two refusals, then reads the saved text back through the
// editor hook.
TEST_F(AuthoringTest, EnvironmentSaveJsonAndTheEditorRead) {
    Environment env;
    env.ID = 903;
    env.CloudTextureScale = 2.5f;
    ASSERT_TRUE(Authoring::EnvironmentLoaderAuthoring::SaveJson(env, "SceneResourcesData/New/EnvironmentConfig_903"));
    ASSERT_TRUE(fs::exists(project / "Resources/SceneResourcesData/New/EnvironmentConfig_903.json"));
    Platform::LogCapture log;
    EXPECT_FALSE(Authoring::EnvironmentLoaderAuthoring::SaveJson(env, "../Outside/Env"));
    // JSON has no form for NaN, so encoding refuses the record, and the check below confirms that
    // no file was started.
    env.CloudTextureScale = NAN;
    EXPECT_FALSE(Authoring::EnvironmentLoaderAuthoring::SaveJson(env, "SceneResourcesData/New/Bad"));
    EXPECT_FALSE(fs::exists(project / "Resources/SceneResourcesData/New/Bad.json"));

    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    Authoring::Install();
    Platform::Resources::SetRoot(WorldTest::IoData());  // a store without the file
    std::string text;
    // Tells a callback that came with null from one that never came; `text` alone would be empty
    // in both cases.
    bool answered = false;
    EnvironmentLoader::LoadJsonString("SceneResourcesData/New/EnvironmentConfig_903", [&](const std::string* t) {
        answered = true;
        if (t) text = *t;
    });
    ASSERT_TRUE(answered);
    Environment back;
    auto map = JsonEnv::Decode(text, back);
    // The ID is read from the returned map, so this proves that the text held the key, not merely
    // that the struct has a value.
    EXPECT_EQ(map.at("ID").get<int64_t>(), 903);
    EXPECT_EQ(EngineIO::Instance()->GetRefCount("SceneResourcesData/New/EnvironmentConfig_903"), 0);
    // TearDown uninstalls again, so Uninstall has to bear being called twice.
    Authoring::Uninstall();
    EXPECT_FALSE(EnvironmentLoader::editorReader);
}

}  // namespace

namespace {

// Saves the same block under the player, under the editor and through an escaping folder, with one
// log capture spanning all three.
TEST_F(AuthoringTest, BlockFilesAreWrittenUnderTheProjectInTheEditorOnly) {
    auto entity = std::make_shared<OVEntity>();
    entity->mszResPath = "T/A";
    auto block = std::make_shared<MapBlock>();
    // The coordinates make the file name: u = 2 and v = 5 give SceneBlock2_5.bytes.
    block->u = 2;
    block->v = 5;
    block->LoadState = 2;
    block->listEntity = std::make_shared<EntityList>(EntityList{entity});
    VeskEntityResLoader loader("SceneResourcesData/W/SceneInfoData", 600, nullptr, nullptr);
    Authoring::Install();  // the player: no writer
    Platform::LogCapture log;
    loader.SaveBlock(block);
    EXPECT_FALSE(fs::exists(project / "Resources/SceneResourcesData"));
    // Without a writer the save must be reported once, not dropped silently.
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);

    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    // Installing again after the platform change is what brings the writer in.
    Authoring::Install();
    loader.SaveBlock(block);
    const auto file = project / "Resources/SceneResourcesData/W/SceneInfoData/SceneBlock2_5.bytes";
    ASSERT_TRUE(fs::exists(file));
    // Passes the file's bytes to the loader's own decoder, so the check is a round trip and does
    // not depend on the byte layout.
    MapBlockData data{block, "b", false, OrvaneTest::ReadFile(file)};
    auto back = loader.DealBlockData(data);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0]->mszResPath, "T/A");
    // A block folder that climbs out of the project is refused.
    loader.SetFilePath("../Outside");
    loader.SaveBlock(block);
    EXPECT_FALSE(fs::exists(project / "Outside"));
    EXPECT_TRUE(log.Contains("Authoring: refused path"));
}

}  // namespace
