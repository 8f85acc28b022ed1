// The river file: the packed node form at both record sizes (worked bytes, the '0' rules, bad
// byte keys, caps), every character code through the file's text, Python packing and unpacking
// the same records, the reader's defaults and its refusals, and the record copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "OrvaneEngine/water/PackedNodes.h"
#include "OrvaneEngine/water/RiverConfig.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;
using Platform::Vec3;
using PackedNodes::Node;

namespace {

// A node on the x axis with small defaults, so a test states only the fields whose bytes matter to
// it.
Node N(float x, int32_t seg = 1, float l = 1, float r = 1) { return Node{Vec3(x, 0, 0), seg, l, r}; }

// Compares bits and not values: == would take 0.0 and -0.0 for the same and refuse two equal NaNs,
// while packing has to keep each byte. The ASSERT on the size leaves this helper early, so the
// loop never reads past the shorter list.
void ExpectSameNodes(const std::vector<Node>& a, const std::vector<Node>& b, bool widths = true) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a[i].vPos, &b[i].vPos, sizeof(Vec3)), 0) << i;
        EXPECT_EQ(a[i].nSegment, b[i].nSegment) << i;
        if (widths) {
            EXPECT_EQ(std::memcmp(&a[i].fLWidth, &b[i].fLWidth, 4), 0) << i;
            EXPECT_EQ(std::memcmp(&a[i].fRWidth, &b[i].fRWidth, 4), 0) << i;
        }
    }
}

// A river record is 24 little-endian bytes: x, y and z at 0 to 11, the segment at 12, then the
// left and right widths. Each byte becomes one character, and a zero byte is written as '0', which
// is 0x30. Bytes that really are 0x30 are listed by position in the byte key.
TEST(PackedNodes, WorkedRecordsAndTheZeroRules) {
    struct Case {
        std::vector<Node> nodes;
        size_t length;
        std::optional<std::vector<int32_t>> key;
    };
    // Positions count through the whole text and not within a record: the second node's segment
    // starts at 24 + 12 = 36. With no real 0x30 byte the key is null, not an empty list.
    const std::vector<Case> cases = {
        {{N(0), N(1)}, 48, std::nullopt},  // 1.0f is 00 00 80 3F: no byte 0x30
        {{N(2.75f)}, 24, std::vector<int32_t>{2}},  // 2.75f is 00 00 30 40
        {{N(2.75f), N(0, 48)}, 48, std::vector<int32_t>{2, 36}},  // 48 is 30 00 00 00
        {{}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = PackedNodes::Write(c.nodes, PackedNodes::kRiverRecord);
        EXPECT_EQ(p.text.size(), c.length);
        EXPECT_EQ(p.byteKey, c.key);
        // The '0' rule exists to keep the zero character out of the text, so none may be left.
        EXPECT_EQ(p.text.find(char16_t(0)), std::u16string::npos);
        std::string why;
        auto back = PackedNodes::Read(p.text, p.byteKey, PackedNodes::kRiverRecord, &why);
        ASSERT_TRUE(back) << why;
        ExpectSameNodes(*back, c.nodes);
    }
    // Two nodes at 0 and 1: 12 bytes are not zero (1.0f has two, a segment of 1 one).
    auto p = PackedNodes::Write({N(0), N(1)}, PackedNodes::kRiverRecord);
    // The first node has 1 + 2 + 2 = 5 bytes that are not zero, and the second has 7 because of
    // its x. That leaves 48 - 12 = 36 zero bytes, each written as '0'.
    EXPECT_EQ(std::count(p.text.begin(), p.text.end(), u'0'), 36);
    // 2.75's real '0' reads like a zero byte until the key says otherwise.
    auto q = PackedNodes::Write({N(2.75f)}, PackedNodes::kRiverRecord);
    EXPECT_EQ(q.text[2], u'0');
    auto plain = PackedNodes::Read(q.text, std::nullopt, PackedNodes::kRiverRecord);
    ASSERT_TRUE(plain);
    // Without the key, byte 2 is read as zero, and 00 00 00 40 is 2.0. Reading still succeeds, so
    // a lost key gives wrong numbers and no error.
    EXPECT_NE((*plain)[0].vPos.x, 2.75f);

    // Road records: 16 bytes, no widths.
    auto road = PackedNodes::Write({N(2.75f, 48, 9, 9), N(-1, 3, 9, 9)}, PackedNodes::kRoadRecord);
    // Two records of 16 bytes. The key holds 2 for the x of 2.75 and 12 for the segment of 48. The
    // widths of 9 are not stored and read back as 0.
    EXPECT_EQ(road.text.size(), 32u);
    EXPECT_EQ(road.byteKey, (std::vector<int32_t>{2, 12}));
    auto roadBack = PackedNodes::Read(road.text, road.byteKey, PackedNodes::kRoadRecord);
    ASSERT_TRUE(roadBack);
    ExpectSameNodes(*roadBack, {N(2.75f, 48, 0, 0), N(-1, 3, 0, 0)});
}

// Short or missing text is accepted quietly and gives fewer nodes, while a bad key or too many
// records refuses the whole read and says why.
TEST(PackedNodes, QuietRulesAndRefusals) {
    const auto one = PackedNodes::Write({N(5, 7, 0.5f, 2)}, PackedNodes::kRiverRecord);
    // Null, shorter than a record, a short tail.
    EXPECT_EQ(PackedNodes::Read(std::nullopt, std::nullopt, 24)->size(), 0u);
    // 23 characters do not fill one record, so the result is an empty list and not a failure.
    EXPECT_EQ(PackedNodes::Read(one.text.substr(0, 23), std::nullopt, 24)->size(), 0u);
    // 24 + 5 characters hold one whole record; the tail is ignored. The same holds below, where 24
    // characters are read as 16-byte records and 8 are left over.
    EXPECT_EQ(PackedNodes::Read(one.text + u"abcde", std::nullopt, 24)->size(), 1u);
    EXPECT_EQ(PackedNodes::Read(one.text, std::nullopt, 16)->size(), 1u);
    // Characters above 0xFF give their low byte.
    std::u16string wide = one.text;
    // Character 12 is the low byte of the segment. 0x0107 is cut to 0x07, so the segment is still
    // 7.
    wide[12] = char16_t(0x0107);
    EXPECT_EQ((*PackedNodes::Read(wide, std::nullopt, 24))[0].nSegment, 7);

    struct Bad {
        std::optional<std::vector<int32_t>> key;
        const char* why;
    };
    // Valid entries run from 0 to 23, so 24 is the first one past the end. In the second case a
    // good entry comes first, and the read is still refused. The lowest int32 is there because
    // negating it would overflow.
    for (const auto& b : {Bad{std::vector<int32_t>{-1}, "ByteKey entry -1 is outside the 24 packed characters"},
                          Bad{std::vector<int32_t>{3, 24}, "ByteKey entry 24 is outside"},
                          Bad{std::vector<int32_t>{std::numeric_limits<int32_t>::min()}, "outside"}}) {
        std::string why;
        EXPECT_FALSE(PackedNodes::Read(one.text, b.key, 24, &why));
        EXPECT_NE(why.find(b.why), std::string::npos) << why;
    }
    std::string why;
    // One record above the cap, at the smaller record size. The refusal has to name the cap.
    EXPECT_FALSE(PackedNodes::Read(std::u16string((PackedNodes::kMaxRecords + 1) * 16, u'0'), std::nullopt, 16, &why));
    EXPECT_NE(why.find("above the cap of 1000000"), std::string::npos) << why;
    // The cap counts whole records, so exactly the cap plus a tail of 15 characters is still
    // accepted.
    EXPECT_TRUE(PackedNodes::Read(std::u16string(PackedNodes::kMaxRecords * 16 + 15, u'0'), std::nullopt, 16));
}

// The packed text can hold any code from 1 to 255, including quotes, backslashes, control
// characters and those that take two bytes in UTF-8. All of them must pass through the JSON text
// unchanged.
TEST(RiverFile, EveryCodeSurvivesTheText) {
    auto config = std::make_shared<RiverConfig>();
    auto river = std::make_shared<RiverConfig::RiverData>();
    std::u16string all;
    // Code 0 is left out because packing never produces it.
    for (int c = 1; c <= 255; ++c) all.push_back(char16_t(c));
    // 255 + 9 = 264 characters, which is 11 * 24, so the text holds only whole records.
    river->NodesByte = all + all.substr(0, 9);  // 11 river records
    // Index 0x2F is 47, where code 48 stands, the real '0' of the run. 263 is the last valid
    // position in the text.
    river->ByteKey = std::vector<int32_t>{0x2F, 263};
    config->Rivers.emplace().push_back(river);
    const std::string text = RiverFile::Write(config);
    auto back = RiverFile::Read(text);
    ASSERT_TRUE(back && back->Rivers && back->Rivers->size() == 1);
    const auto& r = *(*back->Rivers)[0];
    EXPECT_EQ(r.NodesByte, river->NodesByte);
    EXPECT_EQ(r.ByteKey, river->ByteKey);
    // Writing what was read gives the same text again, so loading and saving a file does not
    // change it.
    EXPECT_EQ(RiverFile::Write(back), text);

    // Null and empty stay apart.
    river->NodesByte = std::u16string();
    river->ByteKey.reset();
    back = RiverFile::Read(RiverFile::Write(config));
    // The config holds the same river object, so the changes above are what gets written. An empty
    // text has to come back as empty and a missing key as null, since the two mean different
    // things to CopyNode.
    EXPECT_EQ((*back->Rivers)[0]->NodesByte, std::u16string());
    EXPECT_FALSE((*back->Rivers)[0]->ByteKey);
    EXPECT_FALSE((*back->Rivers)[0]->Nodes);
}

// The reader starts from a record that holds its defaults and overwrites only the keys it finds,
// so a file with nothing but an id is complete.
TEST(RiverFile, MissingKeysKeepDefaultsAndVersions) {
    auto c = RiverFile::Read(R"({"Rivers": [{"nID": 3}]})");
    ASSERT_TRUE(c && c->Rivers && c->Rivers->size() == 1);
    EXPECT_EQ(c->Version, "2.0");
    const auto& r = *(*c->Rivers)[0];
    EXPECT_EQ(r.nID, 3);
    EXPECT_FALSE(r.strName);
    EXPECT_EQ(r.fEdgeWidth, 2);
    EXPECT_EQ(r.vUVTiling, Platform::Vec2(0, 0));
    EXPECT_EQ(r.fDepth, 1);
    EXPECT_FLOAT_EQ(r.fEdgeRaise, 0.01f);
    EXPECT_FLOAT_EQ(r.fWaterSpeed, 0.74f);
    EXPECT_TRUE(r.bRiverWave && r.bRiverEdge && r.bClipRiverBed);
    EXPECT_EQ(r.WaterColor, Platform::Color(1, 1, 1, 1));
    EXPECT_EQ(r.vEdgeUV_Border, Platform::Vec2(1, 1));
    // Optional fields have no default value; a missing key leaves them null.
    EXPECT_FALSE(r.Nodes || r.NodesByte || r.ByteKey || r.BlockIndex || r.materialPath || r.materialEdge);

    // The id comes from the version text. An unknown or null version gives 0, but a missing one
    // keeps the default "2.0" and gives 2. Rivers stays null in each of them, as the key is
    // absent.
    for (auto [text, id] : {std::pair{R"({"Version": "2.0"})", 2}, std::pair{R"({"Version": "1.0"})", 1},
                            std::pair{R"({"Version": "3.0"})", 0}, std::pair{R"({"Version": null})", 0},
                            std::pair{R"({})", 2}}) {
        auto v = RiverFile::Read(text);
        ASSERT_TRUE(v) << text;
        EXPECT_EQ(v->GetVersionID(), id) << text;
        EXPECT_FALSE(v->Rivers) << text;
    }
    auto full = RiverFile::Read(R"({"Version": "2.0", "SunDirection": 30, "NorthPoleOffset": -2, "Rivers": [
        {"nID": 1, "vUVTiling": {"x": 0, "y": 0.5}, "WaterColor": {"r": 0.5, "g": 0.25, "b": 1, "a": 0.5},
         "Nodes": [{"vPos": {"x": 1, "y": 2, "z": 3}, "nSegment": 4, "fLWidth": 0.5, "fRWidth": 2}],
         "BlockIndex": [4294967297, -1]}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->SunDirection, 30);
    EXPECT_EQ(full->NorthPoleOffset, -2);
    const auto& f = *(*full->Rivers)[0];
    EXPECT_EQ(f.vUVTiling, Platform::Vec2(0, 0.5f));
    EXPECT_EQ(f.WaterColor, Platform::Color(0.5f, 0.25f, 1, 0.5f));
    ASSERT_TRUE(f.Nodes && f.Nodes->size() == 1);
    EXPECT_EQ((*f.Nodes)[0]->vPos, Vec3(1, 2, 3));
    EXPECT_EQ((*f.Nodes)[0]->nSegment, 4);
    // 4294967297 is 2^32 + 1. Passing through 32 bits would turn it into 1, so block indices must
    // be kept as 64-bit integers.
    EXPECT_EQ(f.BlockIndex, (std::vector<int64_t>{(int64_t(1) << 32) | 1, -1}));
}

// Damage is contained at the smallest level that holds it. Broken JSON or a bad top-level number
// gives no config, a Rivers value that is not a list gives a config without rivers, and a bad
// river is dropped while its neighbours stay.
TEST(RiverFile, BadInputCostsOnlyWhatIsBad) {
    struct Case {
        std::string text;
        const char* error;
        int rivers;  // -1: no config
        std::vector<int32_t> ids = {};
    };
    // The bad values include 3000000000, which is above int32, and 1e39, which is above float;
    // range errors cost the river just as wrong types do. An unknown key such as vPos is ignored,
    // so river 10 is kept.
    const std::vector<Case> cases = {
        {"{\"Rivers\": [", "RiverConfig: not JSON", -1},
        {"[1, 2]", "RiverConfig: not a record", -1},
        {R"({"SunDirection": "north"})", "SunDirection: not a number", -1},
        {R"({"Rivers": 5})", "RiverConfig: Rivers: not a list", 0},
        {R"({"Rivers": [{"nID": 1}, {"nID": 2, "fWidth": "wide"}, {"nID": 3}]})",
         "RiverConfig: Rivers[1] (river 2): ", 2, {1, 3}},
        {R"({"Rivers": [{"nID": 4, "nSegments": 3000000000}, null, {"nID": 5, "ByteKey": [1.5]}, {"nID": 6}]})",
         "Rivers[0] (river 4)", 1, {6}},
        {R"({"Rivers": [{"nID": 7, "fDepth": 1e39}, {"nID": 8, "NodesByte": 12}, {"nID": 9}]})",
         "Rivers[1] (river 8)", 1, {9}},
        {R"({"Rivers": [{"nID": 10, "vPos": 1}, "river", {"nID": 11}]})", "Rivers[1]", 2, {10, 11}},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message logged by an earlier one cannot satisfy this
        // check.
        Platform::LogCapture cap;
        auto config = RiverFile::Read(c.text);
        EXPECT_TRUE(cap.Contains(c.error)) << c.text;
        if (c.rivers < 0) {
            EXPECT_FALSE(config) << c.text;
            continue;
        }
        ASSERT_TRUE(config) << c.text;
        std::vector<int32_t> ids;
        // Rivers may still be null here, as when the file gives 5 in place of a list; that counts
        // as no rivers.
        if (config->Rivers)
            for (const auto& r : *config->Rivers) ids.push_back(r->nID);
        EXPECT_EQ(static_cast<int>(ids.size()), c.rivers) << c.text;
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    Platform::LogCapture cap;
    // 4 << 20 is 4194304, and one byte more is refused. Blanks alone would fail as JSON too, so
    // the message is what shows that the size was the reason.
    EXPECT_FALSE(RiverFile::Read(std::string((4 << 20) + 1, ' ')));
    EXPECT_TRUE(cap.Contains("above the cap of 4194304"));
}

// The two copies split a river between them: CopyPara takes the settings, CopyNode takes the
// geometry. The id and the name stay with the destination.
TEST(RiverFile, CopyParaAndCopyNode) {
    RiverConfig::RiverData src, dst;
    src.nID = 5;
    src.strName = "src";
    src.fWidth = 7;
    src.vEdgeUV_Border = {3, 4};
    src.materialEdge = "Bank";
    src.NodesByte = std::u16string(u"abc");
    dst.nID = 1;
    dst.strName = "dst";
    dst.Nodes.emplace().push_back(std::make_shared<RiverConfig::RiverData::NodeData>());
    dst.ByteKey = std::vector<int32_t>{1};
    dst.BlockIndex = std::vector<int64_t>{9};
    dst.CopyPara(src);
    EXPECT_EQ(dst.nID, 1);
    EXPECT_EQ(dst.strName, "dst");
    EXPECT_EQ(dst.fWidth, 7);
    EXPECT_EQ(dst.vEdgeUV_Border, Platform::Vec2(3, 4));
    EXPECT_EQ(dst.materialEdge, "Bank");
    // The source does have packed text at this point, so a null here shows that CopyPara leaves
    // the node data alone.
    EXPECT_FALSE(dst.NodesByte);

    dst.CopyNode(src);  // src's nulls keep ours; the text is always taken
    EXPECT_EQ(dst.NodesByte, u"abc");
    EXPECT_EQ(dst.Nodes->size(), 1u);
    EXPECT_EQ(dst.ByteKey, std::vector<int32_t>{1});
    EXPECT_EQ(dst.BlockIndex, std::vector<int64_t>{9});
    src.Nodes.emplace().push_back(std::make_shared<RiverConfig::RiverData::NodeData>());
    (*src.Nodes)[0]->nSegment = 6;
    // An empty list is not null, so this one replaces the destination's list, while the null
    // before it did not.
    src.BlockIndex = std::vector<int64_t>{};
    src.NodesByte.reset();
    dst.CopyNode(src);
    // The packed text follows the source even when that is null, unlike the other three fields,
    // which keep the old value.
    EXPECT_FALSE(dst.NodesByte);
    ASSERT_EQ(dst.Nodes->size(), 1u);
    // The nodes are held by shared pointers, so copying only the pointers would let an edit of one
    // river change the other.
    EXPECT_NE((*dst.Nodes)[0], (*src.Nodes)[0]);  // fresh records
    EXPECT_EQ((*dst.Nodes)[0]->nSegment, 6);
    EXPECT_EQ(dst.BlockIndex, std::vector<int64_t>{});
}

// Python packs seeded node lists by the file's rules; we read the same nodes. Then Python
// unpacks a file we wrote.
TEST(RiverFile, PythonPacksAndUnpacksTheSameNodes) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const auto dir = OrvaneTest::ScratchDir("river_config_python");
    // Fixed seeds give the same node lists on each run, so a failing seed can be run again.
    for (int seed : {1, 2, 3}) {
        const auto file = dir / ("RiverConfig" + std::to_string(seed));
        // About half the values come from a short list rich in 0x00 and 0x30 bytes, because random
        // floats alone would seldom touch the '0' rules. The script writes the river file and
        // prints the nodes unpacked from its own bytes, so the expected values already have float
        // precision.
        const std::string script =
            "import json,random,struct,sys\n"
            "random.seed(int(sys.argv[2]))\n"
            "f=lambda b: struct.unpack('<f',b)[0]\n"
            "pick=[0.0,1.0,2.75,-1.5,f(b'\\x30\\x30\\x30\\x30'),f(b'\\x00\\x30\\x00\\x30')]\n"
            "v=lambda: random.choice(pick) if random.random()<0.5 else random.uniform(-1e5,1e5)\n"
            "nodes=[(v(),v(),v(),random.choice([0,1,48,0x30303030,-1,random.randint(-2**31,2**31-1)]),v(),v())"
            " for i in range(random.randint(1,40))]\n"
            "b=b''.join(struct.pack('<fffiff',*n) for n in nodes)\n"
            "text=''.join('0' if c==0 else chr(c) for c in b)\n"
            "key=[i for i,c in enumerate(b) if c==0x30] or None\n"
            "json.dump({'Version':'2.0','Rivers':[{'nID':int(sys.argv[2]),'NodesByte':text,'ByteKey':key}]},open(sys.argv[1],'w'))\n"
            "for n in struct.iter_unpack('<fffiff',b): print(' '.join(repr(x) for x in n))\n";
        int status = -1;
        const std::string out = OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " " +
                                                    OrvaneTest::Quote(file.string()) + " " + std::to_string(seed),
                                                &status);
        ASSERT_EQ(status, 0) << out;
        std::vector<Node> expected;
        std::istringstream lines(out);
        // Six words make one node, in record order. Python prints enough digits that strtof gives
        // back the same float bit for bit, which the exact comparison below needs.
        for (std::string x, y, z, s, l, r; lines >> x >> y >> z >> s >> l >> r;)
            expected.push_back(Node{Vec3(std::strtof(x.c_str(), nullptr), std::strtof(y.c_str(), nullptr),
                                         std::strtof(z.c_str(), nullptr)),
                                    static_cast<int32_t>(std::stol(s)), std::strtof(l.c_str(), nullptr),
                                    std::strtof(r.c_str(), nullptr)});
        // Without this, a script that printed nothing would leave an empty list to compare
        // against.
        ASSERT_FALSE(expected.empty());
        const auto bytes = OrvaneTest::ReadFile(file);
        auto config = RiverFile::Read(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(config && config->Rivers && config->Rivers->size() == 1);
        const auto& r = *(*config->Rivers)[0];
        EXPECT_EQ(r.nID, seed);
        auto nodes = PackedNodes::Read(r.NodesByte, r.ByteKey, PackedNodes::kRiverRecord);
        ASSERT_TRUE(nodes);
        ExpectSameNodes(*nodes, expected);

        // Our writing of the same nodes gives Python's text and keys exactly.
        auto packed = PackedNodes::Write(expected, PackedNodes::kRiverRecord);
        // The decoded characters are compared and not the file bytes, since two JSON writers may
        // escape the same character differently. Python's None for an empty key matches our null.
        EXPECT_EQ(packed.text, r.NodesByte);
        EXPECT_EQ(packed.byteKey, r.ByteKey);
    }

    // Python decodes a file we wrote by the reading steps.
    auto config = std::make_shared<RiverConfig>();
    auto river = std::make_shared<RiverConfig::RiverData>();
    // The first node needs no key. The second has 0x30 in both its x and its segment, and the
    // third in its segment, so keys from later records are covered as well.
    const std::vector<Node> ours = {N(0), N(2.75f, 48, 0.5f, -3), Node{Vec3(-1e-7f, 12345.5f, 7), 0x30, 0, 1}};
    auto packed = PackedNodes::Write(ours, PackedNodes::kRiverRecord);
    river->NodesByte = packed.text;
    river->ByteKey = packed.byteKey;
    config->Rivers.emplace().push_back(river);
    const auto file = dir / "Ours";
    const std::string text = RiverFile::Write(config);
    OrvaneTest::WriteFile(file, std::vector<uint8_t>(text.begin(), text.end()));
    // The steps have to run in this order: first each '0' becomes a zero byte, then the key puts
    // 0x30 back at its positions. A null key counts as an empty list, and the slice drops an
    // incomplete record.
    const std::string script =
        "import json,struct,sys\n"
        "r=json.load(open(sys.argv[1]))['Rivers'][0]\n"
        "b=bytearray(0 if c=='0' else ord(c)&255 for c in r['NodesByte'])\n"
        "for p in r['ByteKey'] or []: b[p]=0x30\n"
        "for n in struct.iter_unpack('<fffiff',bytes(b[:len(b)//24*24])): print(' '.join(repr(x) for x in n))\n";
    int status = -1;
    const std::string out = OrvaneTest::Run(
        OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " " + OrvaneTest::Quote(file.string()), &status);
    EXPECT_EQ(status, 0);
    // Python prints the stored float widened to a double, so -1e-7f shows the digits of its
    // nearest float and not the short form.
    EXPECT_EQ(out,
              "0.0 0.0 0.0 1 1.0 1.0\n"
              "2.75 0.0 0.0 48 0.5 -3.0\n"
              "-1.0000000116860974e-07 12345.5 7.0 48 0.0 1.0\n");
    // A failed ASSERT returns before this line, so the scratch files of a failing seed are still
    // there to look at.
    std::filesystem::remove_all(dir);
}

}  // namespace
