// The road file: records, the packed node form, hostile input, and the road entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "OrvaneEngine/water/Road.h"
#include "OrvaneEngine/water/RoadConfig.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Reflect/JsonRecord.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;
using Platform::Vec2;
using Platform::Vec3;
using Platform::Reflect::JsonRecord;
using NodeData = RoadConfig::RoadData::NodeData;

namespace {

// Parsing and validation are two separate stages, and both report through why. A record that
// parses but breaks a rule in Validate is also turned into null, so a caller needs only one check
// to know that a road file was refused.
std::shared_ptr<RoadConfig> Parse(const std::string& text, std::string* why) {
    auto rec = ResLoad::ParseRecord(text, Platform::Reflect::TypeOf<RoadConfig>(), why).Cast<RoadConfig>();
    if (rec && !rec->Validate(why)) return nullptr;
    return rec;
}

using Key = std::optional<std::vector<int32_t>>;

PackedNodes::Packed Pack(const std::vector<PackedNodes::Node>& nodes) {
    return PackedNodes::Write(nodes, PackedNodes::kRoadRecord);
}

// Hands the packed text and key back through chars and key, so a test can inspect the stored form
// as well as the nodes read from it. A failed read records a test failure and gives an empty list
// without stopping the test, so callers must assert the size before they index the result.
std::vector<PackedNodes::Node> RoundTrip(const std::vector<PackedNodes::Node>& nodes, std::u16string& chars, Key& key) {
    auto p = Pack(nodes);
    chars = p.text;
    key = p.byteKey;
    auto back = PackedNodes::Read(chars, key, PackedNodes::kRoadRecord);
    EXPECT_TRUE(back);
    return back ? *back : std::vector<PackedNodes::Node>{};
}

}  // namespace

TEST(RoadFile, PackedNodes) {
    std::u16string chars;
    Key key;
    // Two nodes along x: nearly every byte is 0, none is a real '0'.
    auto back = RoundTrip({{{0, 0, 0}, 1}, {{1, 0, 0}, 1}}, chars, key);
    // A record is three floats and one int32, 16 bytes, and each byte becomes one character: 2
    // nodes give 32.
    EXPECT_EQ(chars.size(), 32u);
    // 1.0f is 00 00 80 3F, so the second node's x has two bytes that are not zero, and each
    // nSegment of 1 adds one more. That leaves 32 - 4 = 28 zero bytes, each written as '0'.
    EXPECT_EQ(std::count(chars.begin(), chars.end(), u'0'), 28);
    // With no byte equal to 0x30 the key is null, not an empty list. The Python comparison below
    // depends on the same distinction.
    EXPECT_FALSE(key);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[1].vPos.ExactEquals({1, 0, 0}));
    EXPECT_EQ(back[0].nSegment, 1);

    // 2.75 has the bytes 00 00 30 40; 48 segments the bytes 30 00 00 00.
    back = RoundTrip({{{2.75f, 0, 0}, 1}, {{0, -3.5f, 1e8f}, 48}}, chars, key);
    ASSERT_TRUE(key);
    // A zero byte is stored as '0', whose own code is 0x30, so real 0x30 bytes must be listed by
    // position. The first is byte 2 of node 0, inside 2.75; the second is byte 12 of node 1, where
    // its nSegment starts.
    EXPECT_EQ(*key, (std::vector<int32_t>{2, 16 + 12}));
    // The real 0x30 looks exactly like a stored zero here. Without the key this x would be read
    // back with a different value.
    EXPECT_EQ(chars[2], u'0');
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].vPos.x, 2.75f);
    EXPECT_TRUE(back[1].vPos.ExactEquals({0, -3.5f, 1e8f}));
    EXPECT_EQ(back[1].nSegment, 48);
    // The list holds every '0' in the text, stored zeros and real 0x30 bytes alike. Node 0 has 3
    // in x, 4 in y, 4 in z and 3 in nSegment; node 1 has 4, 2, 0 and 4; together 14 + 10 = 24.
    EXPECT_EQ(RoadInfo::GetSpecialList(chars, u'0')->size(), 24u);
    // A character that does not occur gives no list at all, not an empty one.
    EXPECT_FALSE(RoadInfo::GetSpecialList(chars, u'z'));

    // Short text and a partial tail; a ByteKey entry outside the bytes refuses the packed nodes.
    constexpr auto kRoad = PackedNodes::kRoadRecord;
    // 15 characters are one short of a record. That counts as a successful read of no nodes, not
    // as an error.
    auto out = PackedNodes::Read(std::u16string(15, u'a'), {}, kRoad);
    EXPECT_TRUE(out && out->empty());
    // 40 characters hold two whole records of 16; the last 8 are ignored.
    out = PackedNodes::Read(std::u16string(40, u'0'), {}, kRoad);
    EXPECT_TRUE(out && out->size() == 2u);
    out = PackedNodes::Read(std::nullopt, {}, kRoad);
    EXPECT_TRUE(out && out->empty());
    // The valid positions for 32 characters are 0 to 31, so 32 is the first one past the end. The
    // valid 3 in front shows that one bad entry is enough to refuse the whole list.
    for (int32_t bad : {-1, 32, 1 << 30}) {
        std::string why;
        EXPECT_FALSE(PackedNodes::Read(std::u16string(32, u'0'), std::vector<int32_t>{3, bad}, kRoad, &why)) << bad;
        EXPECT_NE(why.find("ByteKey entry " + std::to_string(bad)), std::string::npos) << why;
    }
}

// Every character code 1..255 survives the record serializer, and null arrays stay null.
TEST(RoadFile, SerializerCarriesPackedText) {
    auto config = std::make_shared<RoadConfig>();
    auto road = std::make_shared<RoadConfig::RoadData>();
    std::u16string all;
    // The range covers control characters, the quote, the backslash and codes above 127, which a
    // JSON writer has to escape or encode. Code 0 is left out because the packed form writes a
    // zero byte as '0'.
    for (char16_t c = 1; c <= 255; ++c) all += c;
    road->NodesByte = all;
    // The value is 17179869183, which needs 34 bits, so a reader or writer that narrowed block
    // indices to 32 bits would fail the comparison below.
    road->BlockIndex = std::vector<int64_t>{(int64_t{3} << 32) | 0xFFFFFFFFll};
    config->Roads = std::vector<std::shared_ptr<RoadConfig::RoadData>>{road};
    const std::string text = JsonRecord::Write(config, 2, JsonRecord::World());
    std::string why;
    auto back = Parse(text, &why);
    ASSERT_TRUE(back) << why;
    ASSERT_TRUE(back->Roads && back->Roads->size() == 1u);
    const auto& r = *(*back->Roads)[0];
    EXPECT_EQ(*r.NodesByte, all);
    // Fields that were never set must come back null. An empty key or node list would be a
    // different record.
    EXPECT_FALSE(r.ByteKey);
    EXPECT_FALSE(r.Nodes);
    EXPECT_FALSE(r.strName);
    EXPECT_EQ(*r.BlockIndex, *road->BlockIndex);
    EXPECT_EQ(back->GetVersionID(), 2);
}

TEST(RoadFile, KeysAndVersions) {
    std::string why;
    auto c = Parse(R"({"Version": "1.0", "Roads": [{"nID": 4, "fRaise": 1, "RoadColor": {"r": 0.5},
                      "vUVTiling": {"x": 0, "y": 0.5}, "Nodes": [{"vPos": {"x": 1, "y": 2, "z": 3}, "nSegment": 7}]}]})",
                   &why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->GetVersionID(), 1);
    const auto& r = *(*c->Roads)[0];
    EXPECT_EQ(r.nID, 4);
    EXPECT_EQ(r.nCornerAngle, 45);  // missing keys keep a new record's defaults
    EXPECT_FALSE(r.materialPath);
    EXPECT_EQ(r.RoadColor.r, 0.5f);
    // The file gives only r for RoadColor. Defaults are kept inside a nested record too, so alpha
    // stays 1.
    EXPECT_EQ(r.RoadColor.a, 1.f);
    EXPECT_TRUE(r.Nodes->at(0)->vPos.ExactEquals({1, 2, 3}));
    EXPECT_EQ(r.Nodes->at(0)->nSegment, 7);

    struct Case {
        const char* version;
        int32_t id;
    };
    // Only the two known version strings get an ID of their own. Another string or a null maps to
    // 0 and still parses, so an unknown version alone does not refuse a file.
    for (const Case& v : {Case{R"("2.0")", 2}, Case{R"("1.0")", 1}, Case{R"("3.0")", 0}, Case{"null", 0}}) {
        auto cv = Parse(std::string(R"({"Version": )") + v.version + "}", &why);
        ASSERT_TRUE(cv) << why;
        EXPECT_EQ(cv->GetVersionID(), v.id) << v.version;
        // Without a Roads key the list is null, so code that walks the roads must test the
        // pointer-like value before using it.
        EXPECT_FALSE(cv->Roads);
    }
}

TEST(RoadFile, BadInputIsRefusedClearly) {
    struct Case {
        const char* text;
        const char* says;
    };
    // The first case has an empty fragment, which find locates in any string, so it checks the
    // refusal but not the message. 1e300 is valid JSON but beyond the range of a float, and 1.5 is
    // not an integer. The last case asks for 900000 + 900000 = 1800000 segments in one road, and
    // its message must name the road by nID.
    const Case cases[] = {
        {"{\"Roads\": [", ""},
        {R"({"Roads": 3})", "Roads"},
        {R"({"Roads": [{"nID": "a"}]})", "nID"},
        {R"({"Roads": [{"fWidth": 1e300}]})", "fWidth"},
        {R"({"Roads": [{"ByteKey": [1.5]}]})", "ByteKey"},
        {R"({"Roads": [null]})", "Roads[0] is null"},
        {R"({"Roads": [{"nID": 9, "Nodes": [{"nSegment": 900000}, {"nSegment": 900000}]}]})", "road 9"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Parse(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << " -> " << why;
    }
}

TEST(RoadFile, CopyParaAndCopyNode) {
    RoadConfig::RoadData a, b;
    b.nID = 5;
    b.strName = "b";
    b.fWidth = 3;
    b.nCornerAngle = 30;
    b.vNarrowDis2 = {4, 0.5f};
    b.materialPath = "m";
    b.nOrder = 2;
    b.ByteKey = std::vector<int32_t>{1};
    // The shape and material values are taken over, while the identity (nID and strName) and the
    // node data stay with the target. That lets one road take another's look without becoming it.
    a.CopyPara(b);
    EXPECT_EQ(a.nID, 0);
    EXPECT_FALSE(a.strName);
    EXPECT_EQ(a.fWidth, 3.f);
    EXPECT_EQ(a.nCornerAngle, 30);
    EXPECT_TRUE(a.vNarrowDis2.ExactEquals({4, 0.5f}));
    EXPECT_EQ(a.materialPath, "m");
    EXPECT_FALSE(a.ByteKey);

    // The target gets its own block list and packed text first. Otherwise the checks below could
    // not tell a field that was kept or cleared from one that was null all along.
    a.BlockIndex = std::vector<int64_t>{7};
    a.NodesByte = std::u16string(1, u'x');
    auto node = std::make_shared<NodeData>();
    node->nSegment = 3;
    b.Nodes = std::vector<std::shared_ptr<NodeData>>{node};
    a.CopyNode(b);
    EXPECT_FALSE(a.NodesByte);          // always taken
    EXPECT_EQ(*a.BlockIndex, std::vector<int64_t>{7});  // null in the source: kept
    EXPECT_EQ(*a.ByteKey, std::vector<int32_t>{1});
    ASSERT_TRUE(a.Nodes && a.Nodes->size() == 1u);
    EXPECT_NE((*a.Nodes)[0], node);  // new records
    EXPECT_EQ((*a.Nodes)[0]->nSegment, 3);
    (*b.ByteKey)[0] = 9;
    // The source's key was changed to 9 after the copy. Still reading 1 here shows that the target
    // owns its own vector.
    EXPECT_EQ((*a.ByteKey)[0], 1);
}

// Python packs seeded random node lists with struct.pack('<fffi') and reads ours back.
TEST(RoadFile, PythonAgreesOnThePackedForm) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const auto dir = OrvaneTest::ScratchDir("road_packed_nodes");
    // The script has two modes: write makes eight random roads with the nodes in both plain and
    // packed form, and read prints the nodes unpacked from a file. f rounds each value to a 32-bit
    // float first, so the plain numbers in the JSON match the packed ones exactly. The choices
    // 2.75 and 48 are there to produce real 0x30 bytes, and an empty key list is written as null.
    const std::string script =
        "import json,random,struct,sys\n"
        "def pack(nodes):\n"
        "  b=b''.join(struct.pack('<fffi',*n) for n in nodes)\n"
        "  key=[k for k,c in enumerate(b) if c==0x30]\n"
        "  return ''.join('0' if c==0 else chr(c) for c in b),(key or None)\n"
        "def unpack(text,key):\n"
        "  b=bytearray(0 if ch=='0' else ord(ch)&255 for ch in text)\n"
        "  for p in key or []: b[p]=0x30\n"
        "  return [struct.unpack_from('<fffi',b,i*16) for i in range(len(b)//16)]\n"
        "f=lambda v: struct.unpack('<f',struct.pack('<f',v))[0]\n"
        "if sys.argv[1]=='write':\n"
        "  r=random.Random(int(sys.argv[3])); roads=[]\n"
        "  for i in range(8):\n"
        "    nodes=[(f(r.uniform(-5e3,5e3)),f(r.choice([0,2.75,r.uniform(-9,9)])),f(r.uniform(-5e3,5e3)),"
        "r.choice([0,1,48,r.randint(0,300)])) for _ in range(r.randint(1,12))]\n"
        "    t,k=pack(nodes)\n"
        "    roads.append({'nID':i,'NodesByte':t,'ByteKey':k,'Nodes':[{'vPos':{'x':n[0],'y':n[1],'z':n[2]},"
        "'nSegment':n[3]} for n in nodes]})\n"
        "  json.dump({'Version':'2.0','Roads':roads},open(sys.argv[2],'w'))\n"
        "else:\n"
        "  d=json.load(open(sys.argv[2]))\n"
        "  for road in d['Roads']:\n"
        "    print(road['nID'],';'.join('%r,%r,%r,%d'%n for n in unpack(road['NodesByte'],road['ByteKey'])))\n";
    // The seeds are fixed so that a failure can be repeated, and because the same seed is used a
    // second time below to make the same file again.
    for (uint32_t seed : {1u, 7u, 2024u}) {
        const auto file = dir / "RoadConfig.json";
        // Starts as a failure value, so a run that never reports a status cannot pass the check.
        int status = -1;
        OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " write " +
                            OrvaneTest::Quote(file.string()) + " " + std::to_string(seed), &status);
        ASSERT_EQ(status, 0);
        const auto bytes = OrvaneTest::ReadFile(file);
        std::string why;
        auto config = Parse(std::string(bytes.begin(), bytes.end()), &why);
        ASSERT_TRUE(config) << why;
        ASSERT_TRUE(config->Roads && config->Roads->size() == 8u);
        std::string expected;
        for (const auto& road : *config->Roads) {
            // The file carries the same nodes twice. Unpacking Python's text here and comparing it
            // with its plain list tests our reader against an independent writer.
            auto read = PackedNodes::Read(road->NodesByte, road->ByteKey, PackedNodes::kRoadRecord);
            ASSERT_TRUE(read && road->Nodes);
            const auto& packed = *read;
            ASSERT_EQ(packed.size(), road->Nodes->size()) << seed;
            for (size_t i = 0; i < packed.size(); ++i) {
                EXPECT_TRUE(packed[i].vPos.ExactEquals((*road->Nodes)[i]->vPos)) << seed << " " << road->nID;
                EXPECT_EQ(packed[i].nSegment, (*road->Nodes)[i]->nSegment);
            }
            // Written again by us: the same text and key as Python's.
            auto again = Pack(packed);
            const std::u16string& chars = again.text;
            const Key& key = again.byteKey;
            EXPECT_EQ(chars, *road->NodesByte);
            // Whether the key is null is compared first, because the contents can only be compared
            // when both sides have one.
            EXPECT_EQ(static_cast<bool>(key), static_cast<bool>(road->ByteKey));
            if (key && road->ByteKey) {
                EXPECT_EQ(*key, *road->ByteKey);
            }
            road->NodesByte = chars;
            road->ByteKey = key;
            // The plain list is dropped so that the file written next carries our packed text as
            // its only copy of the nodes.
            road->Nodes.reset();
        }
        // Ours read by Python: the same nodes as the plain form it wrote.
        const std::string ours = JsonRecord::Write(config, 2, JsonRecord::World());
        OrvaneTest::WriteFile(file, std::vector<uint8_t>(ours.begin(), ours.end()));
        const std::string out =
            OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " read " +
                                OrvaneTest::Quote(file.string()), &status);
        EXPECT_EQ(status, 0);
        // The same seed gives the same nodes, so this overwrites our file with Python's own
        // version of it. The read that follows supplies the reference output for our file.
        OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " write " +
                            OrvaneTest::Quote(file.string()) + " " + std::to_string(seed), &status);
        const std::string again =
            OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " read " +
                                OrvaneTest::Quote(file.string()), &status);
        EXPECT_EQ(out, again) << seed;
        // Two empty outputs would also be equal. A semicolon is printed only between nodes, so
        // finding one proves that some road with at least two nodes was really read.
        EXPECT_NE(out.find(";"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

namespace {

// Level ground at height 2 with 4 by 4 blocks of size 100, all reported as ready. Position
// therefore has no influence on the terrain answers. GetAllBlockNum must stay the product of the
// two block counts.
struct Flat : ITerrainManager {
    float GetHeight(float, float) override { return 2; }
    float GetInterpolatedHeight(float, float) override { return 2; }
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 500; }
    float GetBlockSize() override { return 100; }
    int32_t GetLoadRange() override { return 1; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 4; }
    int32_t GetBlockNumZ() override { return 4; }
    int32_t GetAllBlockNum() override { return 16; }
};

class RoadEntry : public WorldTest::World {
protected:
    // The terrain interface is passed on as a raw pointer to this member. It is declared before
    // the manager so that it is destroyed after it.
    Flat ground;
    std::unique_ptr<RoadManager> manager;

    void SetUp() override {
        World::SetUp();
        manager = std::make_unique<RoadManager>();
        manager->m_TerrainUtil->InitTerrainInterface(&ground, {0, 0, 0});
    }
    void TearDown() override {
        // The manager goes first, while the world that its roads live in still exists.
        manager.reset();
        World::TearDown();
    }
    // Builds an entry as it looks before Create: a record but no live road. The ID is set on both
    // the entry and its record.
    static RoadInfo Entry(int32_t ver, std::vector<Vec3> nodes = {}) {
        RoadInfo info;
        info.nID = 3;
        info.nVer = ver;
        info.pData = std::make_shared<RoadConfig::RoadData>();
        info.pData->nID = 3;
        info.pData->fWidth = 4;
        std::vector<std::shared_ptr<NodeData>> plain;
        for (const auto& p : nodes) {
            auto n = std::make_shared<NodeData>();
            n->vPos = p;
            n->nSegment = 4;
            plain.push_back(n);
        }
        // With no positions given, Nodes stays null instead of becoming an empty list. Tests that
        // need the empty list set it themselves.
        if (!plain.empty()) info.pData->Nodes = std::move(plain);
        return info;
    }
};

}  // namespace

TEST_F(RoadEntry, CreateFixUpsAndSave) {
    struct Case {
        int32_t ver;
        Vec3 alpha2;
        bool on;
    };
    // The switch is derived only for old data: version 1 with a y of 3 turns it on, the same
    // vector in version 2 does not, and in version 1 a z alone does not either.
    for (const Case& c : {Case{1, {0, 3, 0}, true}, Case{2, {0, 3, 0}, false}, Case{1, {0, 0, 2}, false},
                          Case{0, {5, 0, 0}, false}}) {
        RoadInfo info = Entry(c.ver);
        info.pData->vAlphaDis2 = c.alpha2;
        info.Create(manager.get(), {});
        EXPECT_EQ(info.pData->bAlphaDis, c.on) << c.ver;
        info.pRoad->Destroy();
    }

    RoadInfo info = Entry(2, {{0, 0, 0}, {50, 0, 0}});
    info.pData->fRaise = 1;
    info.pData->strName = "Main";
    auto road = info.Create(manager.get(), {});
    // While the road is alive, a second Create returns it and builds nothing new.
    EXPECT_EQ(info.Create(manager.get(), {}), road);
    // The record holds the raise in units a hundred times smaller than the live road's: 1 becomes
    // 0.01 here, and SaveData turns it back into 1 below. Mixing the two up would change the
    // height by a factor of 100 on each save.
    EXPECT_FLOAT_EQ(road->GetRaise(), 0.01f);
    EXPECT_EQ(road->GetName(), "Main");
    EXPECT_EQ(info.GetName(), "Main");
    EXPECT_TRUE(info.pData->vUVTiling.ExactEquals({1, 1}));
    EXPECT_EQ(road->GetNodeList().size(), 2u);
    EXPECT_GT(road->GetMeshNum(), 0);

    // The flag picks the stored form. True leaves only the packed text, 2 nodes of 16 characters;
    // false leaves only the plain list. Each save clears the other form, since Create reads both
    // and would otherwise add the nodes twice.
    info.SaveData(true);
    EXPECT_FLOAT_EQ(info.pData->fRaise, 1.f);
    EXPECT_FALSE(info.pData->Nodes);
    ASSERT_TRUE(info.pData->NodesByte);
    EXPECT_EQ(info.pData->NodesByte->size(), 32u);
    ASSERT_TRUE(info.pData->BlockIndex);
    info.SaveData(false);
    EXPECT_FALSE(info.pData->NodesByte);
    EXPECT_TRUE(info.pData->Nodes && info.pData->Nodes->size() == 2u);

    RoadInfo half = Entry(2);
    half.pData->vUVTiling = {0, 0.5f};
    half.pData->Nodes = std::vector<std::shared_ptr<NodeData>>{};
    half.pData->BlockIndex = std::vector<int64_t>{5};
    half.Create(manager.get(), {});
    // One zero component is not enough to have the tiling replaced; the record's own (0, 0.5)
    // survives Create.
    EXPECT_TRUE(half.pData->vUVTiling.ExactEquals({0, 0.5f}));
    half.SaveData(true);  // no nodes: nodes and blocks stay
    EXPECT_TRUE(half.pData->Nodes);
    EXPECT_EQ(*half.pData->BlockIndex, std::vector<int64_t>{5});
    // Asking for the packed form does not produce an empty text for a road without nodes.
    EXPECT_FALSE(half.pData->NodesByte);
    EXPECT_EQ(half.pData->nID, 3);
    half.pRoad->Destroy();
    road->Destroy();
}

TEST_F(RoadEntry, HostileNodesAreDropped) {
    // The NaN and the 1e9 position are dropped, which leaves 0 and 10. Of the packed nodes below
    // only 20 is kept, because the other has an infinite z, so the road ends up with 2 + 1 = 3
    // nodes.
    RoadInfo info = Entry(2, {{0, 0, 0}, {NAN, 0, 0}, {1e9f, 0, 0}, {10, 0, 0}});
    const std::u16string chars = Pack({{{20, 0, 0}, 2, 0, 0}, {{-30, 0, INFINITY}, 2, 0, 0}}).text;
    info.pData->NodesByte = chars;
    info.Create(manager.get(), {});
    ASSERT_EQ(info.pRoad->GetNodeList().size(), 3u);  // plain first, then packed
    EXPECT_EQ(info.pRoad->GetNodeList()[2].vPos.x, 20.f);
    info.pRoad->Destroy();

    RoadInfo refused = Entry(2, {{0, 0, 0}});
    refused.pData->NodesByte = chars;
    refused.pData->ByteKey = std::vector<int32_t>{40};
    refused.Create(manager.get(), {});
    // Position 40 lies outside the 32 characters, so the packed text is refused as a whole,
    // including its good node. The plain node is not affected.
    EXPECT_EQ(refused.pRoad->GetNodeList().size(), 1u);
    refused.pRoad->Destroy();
}

TEST_F(RoadEntry, BlocksAndCopies) {
    RoadInfo info = Entry(2, {{0, 0, 0}, {50, 0, 0}});
    info.LoadBlock(1);  // no live road: nothing
    EXPECT_TRUE(info.m_listBlock.empty());
    auto road = info.Create(manager.get(), {});
    info.LoadBlock(1);
    info.SetBlockVisible(1, false);
    EXPECT_FALSE(road->GetSceneObject()->activeSelf());
    info.LoadBlock(1);  // listed: visible again only
    ASSERT_EQ(info.m_listBlock.size(), 1u);
    EXPECT_TRUE(info.m_listBlock[0].bVisible);
    EXPECT_TRUE(road->GetSceneObject()->activeSelf());
    info.LoadBlock(2);
    info.SetBlockVisible(1, false);
    // A road is shown as long as at least one of its listed blocks is visible. Block 1 is hidden,
    // but block 2 still keeps the object active.
    EXPECT_TRUE(road->GetSceneObject()->activeSelf());
    info.DestroyBlock(2);
    EXPECT_TRUE(info.pRoad);
    // The blocks act as the road's holders: removing block 2 left it alive, and removing the last
    // one destroys it and clears pRoad.
    info.DestroyBlock(1);
    EXPECT_FALSE(info.pRoad);
    info.Create(manager.get(), {});
    info.LoadBlock(7);
    EXPECT_EQ(info.GetBlockIndex(7), 0);
    // The new road gets both nodes again, so building the first one did not use up the record.
    EXPECT_EQ(info.pRoad->GetNodeList().size(), 2u);

    RoadInfo other = Entry(2, {{100, 0, 0}, {150, 0, 0}});
    other.pData->fWidth = 9;
    other.pData->nCornerAngle = 20;
    other.pData->bSmoothCorner = true;
    info.CopyNode(other);
    ASSERT_EQ(info.pRoad->GetNodeList().size(), 4u);  // appended after the road's own
    EXPECT_EQ(info.pRoad->GetNodeList()[2].vPos.x, 100.f);
    // Parameters reach the live road at once, not just the record, and the entry keeps its own ID.
    info.CopyFrom(other);
    EXPECT_EQ(info.pRoad->GetWidth(), 9.f);
    EXPECT_TRUE(info.pRoad->Parameter().bSmoothCorner);
    EXPECT_EQ(info.pRoad->Parameter().nCornerAngle, 20);
    EXPECT_EQ(info.pData->nID, 3);
    info.pRoad->Destroy();
}

namespace {

// A store of two road materials and a world folder; the engine I/O counts references.
class RoadManagerTest : public RoadEntry {
protected:
    std::filesystem::path root;
    std::shared_ptr<DefaultEngineIO> io;

    void SetUp() override {
        RoadEntry::SetUp();
        // The test's name is part of the path, so tests of this fixture do not share a folder.
        // Removing it first clears what an aborted run may have left.
        root = std::filesystem::temp_directory_path() /
               ("road-manager-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "GameAssets/Materials");
        std::filesystem::create_directories(root / "World");
        const auto mats = WorldTest::Content() / "Resources/GameAssets/Materials";
        // One material is stored under two names, which gives two separate resource keys for the
        // preload and reference checks.
        std::filesystem::copy_file(mats / "Road.mat", root / "GameAssets/Materials/Road.mat");
        std::filesystem::copy_file(mats / "Road.mat", root / "GameAssets/Materials/Road2.mat");
        Platform::Resources::SetRoot(root);
        Platform::ShaderRegistry::LoadList((WorldTest::Content() / "shaders.json").string());
        io = std::make_shared<DefaultEngineIO>(true);
        EngineIO::SetIOCore(io);
        ActivateScene();
    }
    void TearDown() override {
        // The manager is released before the engine I/O so that its references go back while the
        // counter still exists. ConfigType is static and is changed by some tests, so it must
        // return to json or it would leak into the next test.
        manager.reset();
        io.reset();
        RoadManager::ConfigType = RoadManager::eConfigType::json;
        RoadEntry::TearDown();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& text) {
        // The temporary stream is closed at the end of the statement, so the whole text is on disk
        // before a following Load.
        std::ofstream(root / "World/RoadConfig.json") << text;
    }
    // Adds up the counts of all resources. After a full clear the sum must be 0, or something
    // still holds a reference.
    int Refs() const {
        int n = 0;
        for (const auto& [path, c] : io->resourceDic) n += io->GetRefCount(path);
        return n;
    }
};

// Road 3 lists block 0 twice to test that duplicates are merged. Road 5 shares its material with
// road 3, road 9 has a path that leaves the resource root, and road 11 has no material or blocks.
const char* kThreeRoads = R"({"Version": "2.0", "Roads": [
  {"nID": 3, "materialPath": "GameAssets/Materials/Road", "fWidth": 4, "BlockIndex": [0, 0, 1],
   "Nodes": [{"vPos": {"x": 10, "y": 0, "z": 10}, "nSegment": 4}, {"vPos": {"x": 60, "y": 0, "z": 10}}]},
  {"nID": 7, "materialPath": "GameAssets/Materials/Road2", "fWidth": 2, "BlockIndex": [1],
   "Nodes": [{"vPos": {"x": 10, "y": 0, "z": 50}, "nSegment": 4}, {"vPos": {"x": 60, "y": 0, "z": 50}}]},
  {"nID": 5, "materialPath": "GameAssets/Materials/Road", "BlockIndex": [0]},
  {"nID": 9, "materialPath": "../outside/Road"},
  {"nID": 11}
]})";

}  // namespace

TEST_F(RoadManagerTest, LoadsPreloadsAndStreams) {
    Write(kThreeRoads);
    auto parent = Platform::SceneObject::Create("Scene");
    int called = 0;
    manager->Load("World/RoadConfig", parent, [&] { ++called; });
    EXPECT_FALSE(manager->m_bUpdate);
    // Loading is spread over frames: right after the call the manager is not ready, and the roads,
    // materials and callback arrive while frames run.
    Frames(4);
    ASSERT_EQ(called, 1);
    EXPECT_TRUE(manager->m_bUpdate);
    ASSERT_EQ(manager->GetRoadNum(), 5);
    // The next ID is one above the largest in use, 11 + 1, and not the number of roads plus one.
    EXPECT_EQ(manager->GetNewID(), 12);
    EXPECT_EQ(manager->GetConfigPath(), "World/RoadConfig");
    // Two materials and the refused escaping key (null); no null or empty key.
    EXPECT_EQ(manager->m_preLoadMaterials.size(), 3u);
    EXPECT_EQ(manager->m_preLoadMaterials.count(""), 0u);
    EXPECT_TRUE(manager->GetPreLoadMaterials("GameAssets/Materials/Road"));
    EXPECT_TRUE(manager->GetPreLoadMaterials("GameAssets/Materials/Road2"));
    EXPECT_FALSE(manager->GetPreLoadMaterials("../outside/Road"));
    // Roads 3 and 5 use the same material, but the preload takes one reference for each distinct
    // path.
    EXPECT_EQ(io->GetRefCount("GameAssets/Materials/Road"), 1);
    ASSERT_TRUE(manager->GetRoot(false));
    EXPECT_EQ(manager->GetRoot(false)->parent(), parent);

    // Block 0 lists road 3 once, then road 5; block 1 roads 3 and 7.
    EXPECT_EQ(manager->m_mMapID[0], (std::vector<int32_t>{3, 5}));
    EXPECT_EQ(manager->m_mMapID[1], (std::vector<int32_t>{3, 7}));
    manager->LoadBlock(Pos2L(0, 0));
    // GetRoad takes the position in the file, not the ID: 0, 1 and 2 are roads 3, 7 and 5.
    ASSERT_TRUE(manager->GetRoad(0) && manager->GetRoad(2));
    EXPECT_FALSE(manager->GetRoad(1));
    EXPECT_EQ(manager->GetRoad(0)->GetSceneObject()->parent(), manager->GetRoot(false));
    const auto shared = manager->GetPreLoadMaterials("GameAssets/Materials/Road");
    ASSERT_TRUE(manager->GetRoad(0)->GetMaterial());
    EXPECT_NE(manager->GetRoad(0)->GetMaterial(), shared);  // a private copy
    manager->UseInstantiateMaterial(false);  // live roads reload: the preloaded one itself
    EXPECT_EQ(manager->GetRoad(0)->GetMaterial(), shared);
    EXPECT_EQ(manager->GetRoad(2)->GetMaterial(), shared);
    manager->UseInstantiateMaterial(true);
    EXPECT_NE(manager->GetRoad(0)->GetMaterial(), shared);
    manager->LoadBlock(Pos2L(0, 1));
    EXPECT_TRUE(manager->GetRoad(1));
    // Road 7 is only in block 1 and disappears. Road 3 is also in block 0, which is still visible.
    manager->SetBlockVisible(Pos2L(0, 1), false);
    EXPECT_FALSE(manager->GetRoad(1)->GetSceneObject()->activeSelf());
    EXPECT_TRUE(manager->GetRoad(0)->GetSceneObject()->activeSelf());
    manager->UnloadBlock(Pos2L(0, 0));
    EXPECT_TRUE(manager->GetRoad(0));  // block 1 still holds it
    EXPECT_FALSE(manager->GetRoad(2));
    EXPECT_EQ(manager->GetRoadIndex(manager->GetRoad(1)), 1);
    manager->LoadBlock(Pos2L(7, 7));  // no entry: nothing
    // Five roads have the indices 0 to 4, so 5 is past the end and gives null. FindRoadInfo, in
    // contrast, searches by ID.
    EXPECT_FALSE(manager->GetRoadInfo(5));
    EXPECT_EQ(manager->FindRoadInfo(7)->nID, 7);

    // Saving with the asset form answers false but refreshes the records.
    manager->GetRoad(0)->SetWidth(6);
    RoadManager::ConfigType = RoadManager::eConfigType::asset;
    EXPECT_FALSE(manager->SaveConfig("World/RoadConfig", true));
    EXPECT_EQ(manager->GetRoadData(0)->fWidth, 6.f);
    EXPECT_TRUE(manager->GetRoadData(0)->NodesByte);

    // Without the flag the roads, records and material references go, but the root object and the
    // static current pointer stay. Passing true drops those as well.
    manager->ClearAll(false);
    EXPECT_TRUE(manager->GetRoot(false));
    EXPECT_EQ(RoadManager::current, manager.get());
    EXPECT_EQ(manager->GetRoadNum(), 0);
    EXPECT_TRUE(manager->m_preLoadMaterials.empty());
    EXPECT_EQ(Refs(), 0);
    EXPECT_TRUE(manager->m_bUpdate);  // kept
    manager->ClearAll(true);
    EXPECT_FALSE(manager->GetRoot(false));
    EXPECT_EQ(RoadManager::current, nullptr);
}

TEST_F(RoadManagerTest, EmptyMissingBrokenAndStale) {
    struct Case {
        const char* text;  // null: no file
        bool root;
    };
    // An empty road list is a successful load, with a callback and a root. A missing, broken or
    // refused file gives neither, yet m_bUpdate still becomes true, so a failed load does not
    // leave the manager waiting.
    for (const Case& c : {Case{R"({"Roads": []})", true}, Case{nullptr, false}, Case{"{\"Roads\": [", false},
                          Case{R"({"Roads": [{"nID": 1, "Nodes": [{"nSegment": 2000000}]}]})", false}}) {
        std::filesystem::remove(root / "World/RoadConfig.json");
        if (c.text) Write(c.text);
        int called = 0;
        manager->Load("World/RoadConfig", {}, [&] { ++called; });
        Frames(3);
        EXPECT_TRUE(manager->m_bUpdate) << (c.text ? c.text : "none");
        EXPECT_EQ(manager->GetRoadNum(), 0);
        EXPECT_EQ(called, c.root ? 1 : 0);
        EXPECT_EQ(static_cast<bool>(manager->GetRoot(false)), c.root);
        manager->ClearAll(true);
    }

    // A newer Load and ClearAll make earlier arrivals stale.
    Write(kThreeRoads);
    manager->Load("World/RoadConfig", {}, nullptr);
    // Clearing before any frame has run means the results arrive for a load that no longer counts.
    // They must add no roads and must give back their references.
    manager->ClearAll(true);
    Frames(4);
    EXPECT_EQ(manager->GetRoadNum(), 0);
    EXPECT_EQ(Refs(), 0);
    manager->Load("World/RoadConfig", {}, nullptr);
    Frames(1);
    // The second Load starts one frame into the first. The result must be 5 roads, not 10, and a
    // single reference to the shared material.
    manager->Load("World/RoadConfig", {}, nullptr);
    Frames(4);
    EXPECT_EQ(manager->GetRoadNum(), 5);
    EXPECT_TRUE(manager->m_bUpdate);
    EXPECT_EQ(io->GetRefCount("GameAssets/Materials/Road"), 1);
    manager->ClearAll(true);
    EXPECT_EQ(Refs(), 0);

    // The asset form.
    std::filesystem::remove(root / "World/RoadConfig.json");
    std::ofstream(root / "World/RoadConfig.asset")
        << R"({"type": "RoadConfigAsset", "record": {"config": {"Roads": [{"nID": 4, "BlockIndex": [0]}]}}})";
    RoadManager::ConfigType = RoadManager::eConfigType::asset;
    manager->Load("World/RoadConfig", {}, nullptr);
    Frames(3);
    EXPECT_TRUE(manager->m_bUpdate);
    ASSERT_EQ(manager->GetRoadNum(), 1);
    EXPECT_EQ(manager->GetRoadData(0)->nID, 4);
    EXPECT_EQ(manager->m_mMapID[0], std::vector<int32_t>{4});
    manager->ClearAll(true);
    EXPECT_EQ(Refs(), 0);

    // An unsupported form.
    RoadManager::ConfigType = RoadManager::eConfigType::svg;
    manager->Load("World/RoadConfig", {}, nullptr);
    // No frames are run here: an unsupported form finishes inside the call itself.
    EXPECT_TRUE(manager->m_bUpdate);
    EXPECT_EQ(manager->GetRoadNum(), 0);
}

TEST_F(RoadManagerTest, EditingInterface) {
    EXPECT_EQ(manager->GetNewID(), 1);
    auto road = manager->NewRoad({});
    ASSERT_TRUE(road);
    EXPECT_EQ(road->GetID(), 1);
    ASSERT_TRUE(manager->GetRoadData(0));
    EXPECT_EQ(manager->GetRoadData(0)->nID, 1);
    // A new road has no blocks yet, so it has no entry in the block map.
    EXPECT_TRUE(manager->m_mMapID.empty());
    road->AddNode({0, 0, 0}, 4);
    road->AddNode({30, 0, 0}, 0);
    // The argument is the road's ID, 1, while the check below uses its index, 0.
    manager->SaveOneRoadData(1, false);
    EXPECT_TRUE(manager->GetRoadData(0)->Nodes && manager->GetRoadData(0)->Nodes->size() == 2u);
    RoadConfig config;
    manager->SaveDataToConfig(config, true);
    ASSERT_TRUE(config.Roads && config.Roads->size() == 1u);
    EXPECT_TRUE((*config.Roads)[0]->NodesByte);
    EXPECT_EQ(manager->PickRoad({}), Platform::Ref<Road>{});
    manager->UseInstantiateMaterial(false);
    EXPECT_FALSE(manager->UseInstantiateMaterial());
    // Only the live roads go; the records stay. That is why CreateRoadByID can rebuild the road
    // below with its two saved nodes, whereas RemoveRoad deletes the record too.
    manager->ClearAllRoad();
    EXPECT_FALSE(manager->GetRoad(0));
    EXPECT_EQ(manager->GetRoadNum(), 1);
    EXPECT_TRUE(manager->CreateRoadByID(1, {}));
    EXPECT_EQ(manager->GetRoad(0)->GetNodeList().size(), 2u);
    manager->RemoveRoad(manager->GetRoad(0));
    EXPECT_EQ(manager->GetRoadNum(), 0);
}
