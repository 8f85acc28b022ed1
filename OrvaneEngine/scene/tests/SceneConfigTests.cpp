// The scene configuration records: defaults, the sample world, groups, picks, Validate, and the
// written form as python3 reads it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/Reflect/JsonRecord.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace WorldTest {
namespace {

using namespace OrvaneEngine;
using Platform::Json;
using Platform::Reflect::JsonRecord;

// Reads the record without running Validate, so a test can look at the values as they were read.
std::shared_ptr<OVSceneConfig> Parse(const std::string& text) {
    return JsonRecord::Read<OVSceneConfig>(Json::parse(text), JsonRecord::World());
}

using SceneConfigTest = World;

// The nested records are absent from the text and yet are dereferenced without a check, because a
// new OVSceneConfig already holds them with their defaults.
TEST_F(SceneConfigTest, OnlySceneIdKeepsEveryDefault) {
    auto c = Parse(R"({"SceneID": 7})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->SceneID, 7);
    EXPECT_EQ(c->Version, "1.0");
    const auto& r = *c->rangeInfo;
    EXPECT_EQ(r.terrainRange, Platform::Vec2(2000, 2000));
    EXPECT_EQ(r.terrainOffset, Platform::Vec2(0, 0));
    EXPECT_EQ(r.entityRange, 2000.f);
    EXPECT_EQ(r.entityScanRadius, 1000.f);
    EXPECT_EQ(r.entityImpostorDistance, 600);
    EXPECT_FALSE(r.checkBlockByCamera);
    EXPECT_FALSE(r.loadAllTerrainBlock);
    const auto& t = *c->terrainInfo;
    EXPECT_EQ(t.BlockSize, 1000.f);
    EXPECT_EQ(t.XBlockNum, 8);
    EXPECT_EQ(t.ZBlockNum, 8);
    EXPECT_EQ(t.MaxHeight, 500.f);
    EXPECT_EQ(t.BlendNormalScale, 1.f);
    EXPECT_EQ(t.TerrainType, 0);
    EXPECT_TRUE(t.ResPath.empty());
    EXPECT_TRUE(t.Materials.empty());
    const auto& e = *c->entityInfo;
    EXPECT_EQ(e.BlockSize, 1000);
    EXPECT_EQ(e.XBlockNum, 8);
    EXPECT_TRUE(e.entityGroupInfo.empty());
    // The defaults must pass validation themselves, since a scene may be written with nothing but
    // its id.
    EXPECT_TRUE(c->Validate());
    // Built by hand because the default configuration has an empty group list to look at.
    EntityGroup g;
    EXPECT_EQ(g.scanRadius, 1000);
    EXPECT_EQ(g.gpuBillboardDistance, 600.f);
    EXPECT_TRUE(g.visible);
}

TEST_F(SceneConfigTest, SampleWorldThroughTheEngineIO) {
    Platform::Resources::SetRoot(Content() / "Resources");
    std::shared_ptr<OVSceneConfig> c;
    int calls = 0;
    // Goes through the engine's own loading path, not Parse. The lambda captures locals by
    // reference, which works here because the callback runs before the call returns.
    ResLoad::LoadJsonFromFile<OVSceneConfig>("SceneResourcesData/SampleWorld/SceneConfig", [&](std::shared_ptr<OVSceneConfig> got) {
        ++calls;
        c = std::move(got);
    });
    EXPECT_EQ(calls, 1);  // no active scene: at once
    ASSERT_TRUE(c);
    // A count of 0 shows that loading left no reference to the text behind; the record lives on
    // through its shared pointer alone.
    EXPECT_EQ(EngineIO::Instance()->GetRefCount("SceneResourcesData/SampleWorld/SceneConfig"), 0);
    EXPECT_EQ(c->SceneID, 7);
    EXPECT_EQ(c->rangeInfo->terrainRange, Platform::Vec2(3000, 3000));
    const auto& t = *c->terrainInfo;
    EXPECT_EQ(t.BlockSize, 1000.f);
    EXPECT_EQ(t.XBlockNum, 8);
    EXPECT_EQ(t.ZBlockNum, 8);
    EXPECT_EQ(t.OriginalPoint, Platform::Vec3(-3000, 25, 1500));
    EXPECT_EQ(t.TerrainType, 1);
    EXPECT_FALSE(t.PreloadLodMesh);
    EXPECT_EQ(t.ResPath, "SceneResourcesData/SampleWorld/Terrain");
    const auto& e = *c->entityInfo;
    EXPECT_EQ(e.OriginalPoint, Platform::Vec3(-3000, 25, 1500));
    ASSERT_EQ(e.entityGroupInfo.size(), 2u);
    EXPECT_EQ(e.getGroup(0)->tag, "Tree");
    EXPECT_TRUE(e.getGroup(0)->gpuInstance);
    EXPECT_EQ(e.getGroup(1)->tag, "Building");
    EXPECT_EQ(e.getGroup(1)->scanRadius, 1500);
    EXPECT_FALSE(e.getGroup(2));  // at the length
    // Compares pointers, not contents: a search by tag returns the very group held in the list, so
    // a change through one is seen through the other.
    EXPECT_EQ(e.findGroupWithTag("Building"), e.getGroup(1));
    EXPECT_FALSE(e.findGroupWithTag("Rock"));
}

TEST_F(SceneConfigTest, GroupsAndPicks) {
    // With an empty list both lookups answer null, so callers need no size check before asking.
    EntityConfig e;
    EXPECT_FALSE(e.getGroup(0));
    EXPECT_FALSE(e.findGroupWithTag("Tree"));
    // Two groups with one tag: the search returns the first in list order.
    for (int i = 0; i < 2; ++i) {
        auto g = std::make_shared<EntityGroup>();
        g->ID = static_cast<uint8_t>(i);
        g->tag = "Tree";
        e.entityGroupInfo.push_back(g);
    }
    EXPECT_EQ(e.findGroupWithTag("Tree"), e.entityGroupInfo[0]);
    using P = OVScenePick::PickType;
    // None and Road count as neither terrain nor water, so IsWater() is not simply the opposite of
    // IsTerrain().
    struct Row {
        P type;
        bool terrain, water;
    } rows[] = {{P::None, false, false}, {P::Terrain, true, false}, {P::Ocean, false, true},
                {P::Road, false, false}, {P::River, false, true},   {P::Lake, false, true}};
    for (const auto& r : rows) {
        OVScenePick pick{r.type, 1.f};
        EXPECT_EQ(pick.IsTerrain(), r.terrain) << static_cast<int>(r.type);
        EXPECT_EQ(pick.IsWater(), r.water) << static_cast<int>(r.type);
    }
    EXPECT_TRUE(HasLayer(SceneLoadType::All, SceneLoadType::Entity));
    // Layer types combine as bits: 3 is Terrain together with Ocean, and testing it for Road
    // fails.
    EXPECT_EQ(static_cast<SceneLoadType>(3), SceneLoadType::Terrain | SceneLoadType::Ocean);
    EXPECT_FALSE(HasLayer(static_cast<SceneLoadType>(3), SceneLoadType::Road));
}

TEST_F(SceneConfigTest, ValidateRefusesNumbersThatWouldDivideOrLoopBadly) {
    const float inf = std::numeric_limits<float>::infinity();
    // The rows sit on the edges of the accepted ranges. A block count may be 0 or 1024 but not -1
    // or 1025; a block position may be -1048576 (-2^20) but not 1048577. Sizes must be above 0 and
    // finite, and a null nested record or group is reported by name instead of being followed.
    struct Row {
        const char* field;  // what *why starts with; null for a sound record
        // A plain function pointer accepts only lambdas without captures, so a row must spell out
        // the values it uses.
        void (*change)(OVSceneConfig&);
    } rows[] = {
        {nullptr, [](OVSceneConfig&) {}},
        {nullptr, [](OVSceneConfig& c) { c.terrainInfo->XBlockNum = 1024; }},
        {nullptr, [](OVSceneConfig& c) { c.terrainInfo->XBlockNum = 0; }},
        {nullptr, [](OVSceneConfig& c) { c.terrainInfo->XBlockPos = -(1 << 20); }},
        {"terrainInfo.BlockSize", [](OVSceneConfig& c) { c.terrainInfo->BlockSize = 0; }},
        {"terrainInfo.BlockSize", [](OVSceneConfig& c) { c.terrainInfo->BlockSize = std::nanf(""); }},
        {"entityInfo.BlockSize", [](OVSceneConfig& c) { c.entityInfo->BlockSize = -5; }},
        {"terrainInfo.XBlockNum", [](OVSceneConfig& c) { c.terrainInfo->XBlockNum = 1025; }},
        {"entityInfo.ZBlockNum", [](OVSceneConfig& c) { c.entityInfo->ZBlockNum = -1; }},
        {"terrainInfo.ZBlockPos", [](OVSceneConfig& c) { c.terrainInfo->ZBlockPos = (1 << 20) + 1; }},
        {"rangeInfo.entityRange", [](OVSceneConfig& c) { c.rangeInfo->entityRange = std::numeric_limits<float>::infinity(); }},
        {"terrainInfo.OriginalPoint.y", [](OVSceneConfig& c) { c.terrainInfo->OriginalPoint.y = std::nanf(""); }},
        {"terrainInfo.SplatTiling[1].x", [](OVSceneConfig& c) { c.terrainInfo->SplatTiling = {{1, 1}, {-std::numeric_limits<float>::infinity(), 1}}; }},
        {"rangeInfo", [](OVSceneConfig& c) { c.rangeInfo = nullptr; }},
        {"entityInfo.entityGroupInfo[0]", [](OVSceneConfig& c) { c.entityInfo->entityGroupInfo = {nullptr}; }},
    };
    (void)inf;
    for (const auto& r : rows) {
        // A fresh record per row keeps one row's damage out of the next.
        OVSceneConfig c;
        r.change(c);
        std::string why;
        EXPECT_EQ(c.Validate(&why), r.field == nullptr) << (r.field ? r.field : "sound");
        if (r.field) {
            // rfind with position 0 is a prefix test. The colon ends the name, so a row expecting
            // "rangeInfo" is not satisfied by a message about "rangeInfo.entityRange".
            EXPECT_EQ(why.rfind(std::string(r.field) + ":", 0), 0u) << why;
        }
    }
}

TEST_F(SceneConfigTest, RefusedOrMalformedTextReachesTheCallerAsMissing) {
    struct Row {
        const char* text;
        const char* error;  // part of the one error line
        bool read;
    } rows[] = {
        {R"({"SceneID": 7, "Colour": 3})", nullptr, true},  // unknown member: one warning, still read
        {R"({"terrainInfo": {"BlockSize": 0}})", "terrainInfo.BlockSize: must be above 0", false},
        {R"({"terrainInfo": {"XBlockNum": 4294967296}})", "OVSceneConfig.terrainInfo.XBlockNum: out of range", false},
        {R"({"rangeInfo": {"terrainRange": {"x": "far"}}})", "OVSceneConfig.rangeInfo.terrainRange.x: not a number", false},
        {R"({"SceneID": 1.5})", "OVSceneConfig.SceneID: not an integer", false},
        {R"({"SceneID": )", "not valid JSON", false},
    };
    for (const auto& r : rows) {
        // A capture per row, so the warning count covers this text alone.
        Platform::LogCapture log;
        std::string why;
        auto read = ResLoad::ParseRecord(r.text, Platform::Reflect::TypeOf<OVSceneConfig>(), &why);
        auto c = read.Cast<OVSceneConfig>();
        // Runs only after a successful read, so the reader's message in why is kept when the text
        // itself was refused. The BlockSize 0 row reads well and fails here; 4294967296 is 2^32
        // and already fails in the reader.
        if (c && !c->Validate(&why)) c = nullptr;
        EXPECT_EQ(c != nullptr, r.read) << r.text;
        if (r.error) {
            EXPECT_NE(why.find(r.error), std::string::npos) << r.text << " -> " << why;
        } else {
            EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u) << r.text;
            EXPECT_TRUE(log.Contains("OVSceneConfig.Colour")) << r.text;
        }
    }
    // Deep nesting is refused at the first level that does not fit, naming it.
    std::string deep = R"({"entityInfo": {"entityGroupInfo": )";
    // Opens as many arrays as the depth limit. The outermost is the group list itself; its first
    // element is an array where a group is expected, hence the [0] in the message below.
    for (int i = 0; i < JsonRecord::kMaxDepth; ++i) deep += "[";
    std::string why;
    // Closes the arrays and both objects, so the text is complete JSON and is not refused for
    // being cut off.
    EXPECT_FALSE(ResLoad::ParseRecord(deep + std::string(JsonRecord::kMaxDepth, ']') + "}}",
                                      Platform::Reflect::TypeOf<OVSceneConfig>(), &why));
    EXPECT_EQ(why.rfind("OVSceneConfig.entityInfo.entityGroupInfo[0]: ", 0), 0u) << why;
    // One byte over the limit. Blank text would also fail as JSON, so the exact message below
    // shows that the size was the reason.
    EXPECT_FALSE(ResLoad::ParseRecord(std::string(ResLoad::kMaxJsonBytes + 1, ' '), Platform::Reflect::TypeOf<OVSceneConfig>(), &why));
    EXPECT_EQ(why, "above 4 MiB");
}

TEST_F(SceneConfigTest, WrittenFormReadsBackAndPythonAgrees) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // The values are ones a careless writer would damage: 9007199254740993 is 2^53 + 1 and would
    // turn into ...992 if it passed through a double, 0.1, 1e-5 and 0.3 have no exact float form,
    // and the material name holds a quote that needs escaping.
    auto c = Parse(R"({"SceneID": 9007199254740993, "rangeInfo": {"entityRange": 0.1, "terrainOffset": {"x": 1e-5, "y": -3.25}},
                       "terrainInfo": {"SplatTiling": [{"x": 0.3, "y": 7}], "Materials": ["a\"b", "c"]},
                       "entityInfo": {"entityGroupInfo": [{"ID": 2, "tag": "Tree"}]}})");
    ASSERT_TRUE(c);
    const std::string text = JsonRecord::Write(c, 2, JsonRecord::World());
    auto back = JsonRecord::Read<OVSceneConfig>(Json::parse(text), JsonRecord::World());
    // Writing, reading and writing again must give the same text, which covers every written
    // member without listing them.
    EXPECT_EQ(JsonRecord::Write(back, 2, JsonRecord::World()), text);
    EXPECT_EQ(back->SceneID, 9007199254740993);
    EXPECT_EQ(back->rangeInfo->terrainOffset, c->rangeInfo->terrainOffset);

    const auto dir = OrvaneTest::ScratchDir("scene_config_write");
    const auto file = dir / "SceneConfig.json";
    OrvaneTest::WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    // The helper f packs a number into 32 bits and back. Python reads doubles, so both sides are
    // rounded to float before comparing, and the check does not depend on how many digits were
    // written.
    const std::string script =
        "import json,struct,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "f=lambda v: struct.unpack('<f',struct.pack('<f',v))[0]\n"
        "print(','.join(d.keys()))\n"
        "print(','.join(d['rangeInfo'].keys()))\n"
        "print(','.join(d['rangeInfo']['terrainOffset'].keys()))\n"
        "print(d['SceneID'])\n"
        "print(f(d['rangeInfo']['entityRange'])==f(0.1), f(d['rangeInfo']['terrainOffset']['x'])==f(1e-5),"
        " f(d['terrainInfo']['SplatTiling'][0]['x'])==f(0.3))\n"
        "print(d['terrainInfo']['Materials'][0], d['entityInfo']['entityGroupInfo'][0]['tag'])\n";
    // Starts at -1 so that a status that was not filled in fails the check for 0.
    int status = -1;
    // The script holds line breaks and quotes, so each argument is quoted for the shell.
    const std::string out =
        OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " " + OrvaneTest::Quote(file.string()), &status);
    EXPECT_EQ(status, 0);
    // Python keeps keys in file order, so these lines also fix the order in which members are
    // written: Version comes first and SceneID last.
    EXPECT_EQ(out,
              "Version,rangeInfo,terrainInfo,entityInfo,SceneID\n"
              "terrainRange,terrainOffset,entityRange,entityScanRadius,entityOffset,entityImpostorDistance,checkBlockByCamera,"
              "loadAllTerrainBlock\n"
              "x,y\n"
              "9007199254740993\n"
              "True True True\n"
              "a\"b Tree\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace WorldTest
