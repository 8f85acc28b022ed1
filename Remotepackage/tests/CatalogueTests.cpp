/*
 * Pins the remote package catalogue's binary form, its text form and its lookups. Small builders
 * make catalogues in memory; the tests write them to bytes, read them back and compare either the
 * bytes or a JSON description that flattens the packages and the group tree into plain values.
 * Hand-written broken byte strings are fed to the reader, and oversized catalogues to the writer,
 * to see them refused. The same JSON is the exchange format with a Python implementation run as a
 * separate process, so the binary form is also checked against a second reader and writer.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Platform/IO/MemoryStream.h"
#include "Platform/Reflect/Json.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace Remotepackage;

namespace {

// Leaves Id unset; the index written for a package comes from its position in the package list,
// not from Id.
std::shared_ptr<SingleABPackageInfo> Single(const std::string& path, uint32_t crc, int32_t size, int32_t priority) {
    auto p = std::make_shared<SingleABPackageInfo>();
    p->Path = path, p->Crc = crc, p->Size = size, p->Priority = priority;
    return p;
}

// Crc 7, size 100 and priority 2 are fixed here and spelled out again in the expected text of
// TextFormExactly, so the two must change together.
std::shared_ptr<MultiABPackageInfo> Multi(const std::string& path, std::vector<std::string> abs) {
    auto p = std::make_shared<MultiABPackageInfo>();
    p->Path = path, p->Crc = 7, p->Size = 100, p->Priority = 2;
    p->AbList(std::move(abs));
    return p;
}

// Takes two hex digits and skips one character after them, so pairs need exactly one separator;
// the trailing space is optional.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Numbers are little-endian. Bundle count 01 00, package count 01 00, then the package: kind 00,
// length 07 and the path, Crc 35 24 41 c2 (0xC2412435 = 3259049013), four-byte Size 3 and Priority
// 1. Then group count 01 00, name length 01 and 67 for "g", a four-byte package count of 1, the
// two-byte index 00 00 and a four-byte child count of 0.
const std::vector<uint8_t> kGolden = Hex(
    "01 00 01 00 00 07 61 2e 62 79 74 65 73 35 24 41 c2 03 00 00 00 01 00 00 00 01 00 01 67 01 00 00 00 00 00 00 00 00 00 ");

// One single package in group "g".
std::shared_ptr<RemoteResConfig> GoldenConfig() {
    auto c = std::make_shared<RemoteResConfig>();
    auto a = c->AddRemotePackage(Single("a.bytes", 3259049013u, 3, 1));
    c->AddGroup("g")->AbList.push_back(a);
    return c;
}

// A catalogue of each shape: packed packages (one empty), nested groups, a long and a non-ASCII path.
std::shared_ptr<RemoteResConfig> RichConfig() {
    auto c = std::make_shared<RemoteResConfig>();
    auto a = c->AddRemotePackage(Single("a.bytes", 1, 10, 3));
    auto m = c->AddRemotePackage(Multi("packs/ui.pack", {"ui/main", "ui/常用", "ui/icons"}));
    auto e = c->AddRemotePackage(Multi("packs/empty.pack", {}));
    // The 206 path bytes need a two-byte length prefix, since one prefix byte carries seven bits,
    // up to 127. The Crc is the largest unsigned value and the Priority is negative, so a mix-up
    // of signed and unsigned in either shows.
    auto l = c->AddRemotePackage(Single(std::string(200, 'p') + ".bytes", 0xFFFFFFFFu, 1 << 30, -1));
    auto top = c->AddGroup("世界");
    // Positions 1 and 0, against the list order, so sorting a group's entries on the way would be
    // noticed. Package a turns up again under "grandchild": one package may belong to several
    // groups.
    top->AbList = {m, a};
    auto child = top->AddGroup("child");
    child->AbList = {l};
    child->AddGroup("grandchild")->AbList = {e, a};
    c->AddGroup("second");
    return c;
}

Platform::Json Describe(const RemoteResConfig& c);

Platform::Json DescribeGroup(const PackageGroupInfo& g, const PackageIndex& index) {
    Platform::Json j{{"name", g.Name}, {"packages", Platform::Json::array()}, {"children", Platform::Json::array()}};
    // A package is represented by its position in the catalogue's list, looked up by object
    // identity and not by path.
    for (const auto& p : g.AbList) j["packages"].push_back(index.at(p.get()));
    for (const auto& c : g.Children) j["children"].push_back(DescribeGroup(*c, index));
    return j;
}

// The peer's JSON form of a catalogue.
Platform::Json Describe(const RemoteResConfig& c) {
    // Counts mapped bundle names, not packages: RichConfig has four packages but five bundles.
    Platform::Json j{{"bundles", c.PackageMap() ? c.PackageMap()->size() : 0},
                     {"packages", Platform::Json::array()},
                     {"groups", Platform::Json::array()}};
    if (c.PackageList())
        for (const auto& p : *c.PackageList()) {
            Platform::Json pj{{"kind", p->Packed() ? 1 : 0}, {"path", p->Path}, {"crc", p->Crc}, {"size", p->Size},
                              {"priority", p->Priority}};
            if (auto* m = dynamic_cast<const MultiABPackageInfo*>(p.get())) pj["abs"] = m->AbList();
            j["packages"].push_back(pj);
        }
    const auto index = c.IndexPackages();
    for (const auto& g : c.Children) j["groups"].push_back(DescribeGroup(*g, index));
    return j;
}

std::string Peer() { return std::string(ORVANE_SOURCE_DIR) + "/tests/peers/remote_packages.py"; }

}  // namespace

TEST(RemoteCatalogue, GoldenBytesBothWays) {
    EXPECT_EQ(GoldenConfig()->ToBytes(), kGolden);
    auto c = RemoteResConfig::From(kGolden);
    ASSERT_EQ(c->PackageList()->size(), 1u);
    auto a = c->GetRemotePackage(0);
    EXPECT_EQ(a->Id, 0);
    EXPECT_EQ(a->Path, "a.bytes");
    EXPECT_EQ(a->Crc, 3259049013u);
    EXPECT_EQ(a->Size, 3);
    EXPECT_EQ(a->Priority, 1);
    EXPECT_FALSE(a->Packed());
    // The same object, not an equal copy: after reading, groups share the packages of the list.
    EXPECT_EQ(c->GetGroup("g")->AbList.at(0), a);
    EXPECT_EQ(c->GetGroup("g")->rootConfig, c.get());

    RemoteResConfig empty;
    // Three two-byte counts of zero: bundles, packages and top-level groups.
    EXPECT_EQ(empty.ToBytes(), std::vector<uint8_t>(6, 0));
    auto back = RemoteResConfig::From(std::vector<uint8_t>(6, 0));
    ASSERT_NE(back->PackageList(), nullptr);
    EXPECT_TRUE(back->PackageList()->empty());
    EXPECT_TRUE(back->PackageMap()->empty());
    // An index outside the list gives null instead of throwing.
    EXPECT_EQ(back->GetRemotePackage(0), nullptr);
    EXPECT_EQ(empty.GetRemotePackageByABName("a"), nullptr);
}

TEST(RemoteCatalogue, RoundTripKeepsPackagesMapAndTree) {
    auto c = RichConfig();
    auto back = RemoteResConfig::From(c->ToBytes());
    // The description leaves Ids out, so they are checked separately below; the byte comparison
    // adds that writing the result again repeats the first output.
    EXPECT_EQ(Describe(*back), Describe(*c));
    EXPECT_EQ(back->ToBytes(), c->ToBytes());
    // The bytes hold no Id; reading sets it to the package's position.
    for (size_t i = 0; i < back->PackageList()->size(); ++i) EXPECT_EQ((*back->PackageList())[i]->Id, static_cast<int>(i));
    EXPECT_EQ(back->PackageMap()->size(), 5u);  // the empty pack maps nothing
    auto ui = back->GetRemotePackageByABName("ui/常用");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Path, "packs/ui.pack");
    EXPECT_TRUE(ui->ContainsAb("ui/icons"));
    EXPECT_FALSE(ui->ContainsAb("ui/ICONS"));
    // A packed package is found through the bundles inside it, not its own path, while a single
    // package is its own bundle, as the next lookup shows.
    EXPECT_EQ(back->GetRemotePackageByABName("packs/ui.pack"), nullptr);
    auto a = back->GetRemotePackageByABName("a.bytes");
    // A single package answers with its own path even for index 5.
    EXPECT_EQ(a->GetAbPathByIndex(5), "a.bytes");
    EXPECT_EQ(a->AbCount(), 1);
    const auto& grand = back->GetGroup("世界")->GetGroup("child")->GetGroup("grandchild");
    ASSERT_NE(grand, nullptr);
    EXPECT_EQ(grand->rootConfig, back.get());
    EXPECT_EQ(grand->AbList.at(1), a);

    // Written to a stream at its position, the stream left open.
    Platform::MemoryStream s;
    // With two bytes already there, a write that started at position 0 would overwrite them and
    // leave the total two bytes short.
    s.Write("xy", 2);
    c->ToStream(&s);
    EXPECT_TRUE(s.CanWrite());
    EXPECT_EQ(s.Length(), static_cast<int64_t>(2 + c->ToBytes().size()));
    EXPECT_THROW(c->ToStream(nullptr), ArgumentNullException);
}

TEST(RemoteCatalogue, GroupOperations) {
    RemoteResConfig c;
    auto first = c.AddGroup("x");
    // Names may repeat: GetGroup answers with the first match, while RemoveGroup takes out all of
    // them, so x, x, y ends as y alone.
    c.AddGroup("x");
    c.AddGroup("y");
    EXPECT_EQ(c.GetGroup("x"), first);
    EXPECT_EQ(c.GetGroup("z"), nullptr);
    auto kid = first->AddGroup("k");
    // rootConfig is the catalogue at the top of the tree, not the parent group.
    EXPECT_EQ(kid->rootConfig, &c);
    first->AddGroup("k");
    first->RemoveGroup("k");
    EXPECT_TRUE(first->Children.empty());
    c.RemoveGroup("x");
    ASSERT_EQ(c.Children.size(), 1u);
    EXPECT_EQ(c.Children[0]->Name, "y");

    // AddRemotePackage: a mapped bundle fails at that path, the package stays listed.
    auto m = c.AddRemotePackage(Multi("m", {"b1", "b2"}));
    // Nothing is rolled back: b3 was mapped to "n" before b2 collided with "m", and b4 was not
    // reached.
    EXPECT_THROW(c.AddRemotePackage(Multi("n", {"b3", "b2", "b4"})), ArgumentException);
    EXPECT_EQ(c.PackageList()->size(), 2u);
    EXPECT_EQ(c.GetRemotePackageByABName("b3")->Path, "n");
    EXPECT_EQ(c.GetRemotePackageByABName("b2"), m);
    EXPECT_EQ(c.GetRemotePackageByABName("b4"), nullptr);
    // AbList never null: setting an empty list keeps an empty list.
    MultiABPackageInfo unset;
    EXPECT_TRUE(unset.AbList().empty());
    EXPECT_EQ(unset.AbCount(), 0);
}

TEST(RemoteCatalogue, TextFormExactly) {
    auto c = std::make_shared<RemoteResConfig>();
    auto a = c->AddRemotePackage(Single("a.bytes", 3259049013u, 3, 1));
    auto m = c->AddRemotePackage(Multi("p.pack", {"x", "y"}));
    auto g = c->AddGroup("g");
    g->AbList = {a, m};
    g->AddGroup("c1")->AbList = {m};
    g->AddGroup("c2");
    c->AddGroup("h");
    // Crc, index and type are quoted, while Size, Priority and idx are bare numbers. A group lists
    // its packages by idx and path only. Top-level groups are keyed by name; nested ones stand one
    // after another directly inside the parent's Children block. The comparison is character for
    // character, tabs and the absent final newline included.
    const std::string expected =
        "{\n"
        "\t\"packageMap\":[\n"
        "\t\t{\n"
        "\t\t\t\"index\":\"0\",\n"
        "\t\t\t\"type\":\"0\",\n"
        "\t\t\t\"typeName\":\"SingleABPackageInfo\",\n"
        "\t\t\t\"Path\":\"a.bytes\",\n"
        "\t\t\t\"Crc\":\"3259049013\",\n"
        "\t\t\t\"Size\":3,\n"
        "\t\t\t\"Priority\":1\n"
        "\t\t},\n"
        "\t\t{\n"
        "\t\t\t\"index\":\"1\",\n"
        "\t\t\t\"type\":\"1\",\n"
        "\t\t\t\"typeName\":\"MultiABPackageInfo\",\n"
        "\t\t\t\"AbList\":[\n"
        "\t\t\t\t\"x\",\n"
        "\t\t\t\t\"y\"\n"
        "\t\t\t],\n"
        "\t\t\t\"Path\":\"p.pack\",\n"
        "\t\t\t\"Crc\":\"7\",\n"
        "\t\t\t\"Size\":100,\n"
        "\t\t\t\"Priority\":2\n"
        "\t\t}\n"
        "\t],\n"
        "\t\"Children\":{\n"
        "\t\t\"g\":{\n"
        "\t\t\t\"Name\":\"g\",\n"
        "\t\t\t\"AbList\":[\n"
        "\t\t\t\t{\n"
        "\t\t\t\t\t\"idx\":0,\n"
        "\t\t\t\t\t\"path\":\"a.bytes\"\n"
        "\t\t\t\t},\n"
        "\t\t\t\t{\n"
        "\t\t\t\t\t\"idx\":1,\n"
        "\t\t\t\t\t\"path\":\"p.pack\"\n"
        "\t\t\t\t}\n"
        "\t\t\t],\n"
        "\t\t\t\"Children\":{\n"
        "\t\t\t\t\"Name\":\"c1\",\n"
        "\t\t\t\t\"AbList\":[\n"
        "\t\t\t\t\t{\n"
        "\t\t\t\t\t\t\"idx\":1,\n"
        "\t\t\t\t\t\t\"path\":\"p.pack\"\n"
        "\t\t\t\t\t}\n"
        "\t\t\t\t],\n"
        "\t\t\t\t\"Children\":{\n"
        "\t\t\t\t}\n"
        "\t\t\t\t\"Name\":\"c2\",\n"
        "\t\t\t\t\"AbList\":[\n"
        "\t\t\t\t],\n"
        "\t\t\t\t\"Children\":{\n"
        "\t\t\t\t}\n"
        "\t\t\t}\n"
        "\t\t},\n"
        "\t\t\"h\":{\n"
        "\t\t\t\"Name\":\"h\",\n"
        "\t\t\t\"AbList\":[\n"
        "\t\t\t],\n"
        "\t\t\t\"Children\":{\n"
        "\t\t\t}\n"
        "\t\t}\n"
        "\t}\n"
        "}";
    EXPECT_EQ(c->ToString(), expected);
}

TEST(RemoteCatalogue, ReaderRefusals) {
    const std::vector<uint8_t> good = RichConfig()->ToBytes();
    // Builds one chain of `depth` groups, each inside the one before. The writer has to accept 100
    // levels for the refusal case to exist; the reader takes 64, so its limit lies somewhere from
    // 64 to 99.
    auto nested = [](int depth) {
        RemoteResConfig c;
        auto g = c.AddGroup("n");
        for (int i = 1; i < depth; ++i) g = g->AddGroup("n");
        return c.ToBytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each hand-written case starts with the two-byte bundle and package counts; a package's kind
    // is the byte after them. In the second case both packages claim bundle "a", one as its path,
    // one in its list. With one package the only valid group index is 0. A string length holds
    // seven bits per byte, low bits first: ff ff ff ff 0f is 2^32 - 1, and 7f announces 127 bytes
    // where two follow. In the UTF-8 case 28 cannot continue the sequence that c3 opens.
    std::vector<Case> cases = {
        {"kind 2", Hex("00 00 01 00 02 01 61 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ")},
        {"one bundle in two packages", Hex("00 00 02 00 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 "
                                           "01 01 70 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 61 00 00 ")},
        {"group index equal to the package count",
         Hex("00 00 01 00 00 01 61 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 67 01 00 00 00 01 00 00 00 00 00 ")},
        {"negative group package count", Hex("00 00 00 00 01 00 01 67 ff ff ff ff 00 00 00 00 ")},
        {"huge child count", Hex("00 00 00 00 01 00 01 67 00 00 00 00 ff ff ff 7f ")},
        {"huge package count", Hex("00 00 ff ff 00 00 ")},
        {"100 levels of nesting", nested(100)},
        {"bad UTF-8", Hex("00 00 01 00 00 02 c3 28 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ")},
        {"length of six bytes", Hex("00 00 01 00 00 80 80 80 80 80 01 ")},
        {"length past 2^31 - 1", Hex("00 00 01 00 00 ff ff ff ff 0f ")},
        {"string past the end", Hex("00 00 01 00 00 7f 61 62 ")},
    };
    // Every proper prefix must be refused, from no bytes at all to one byte short. Counts stand
    // before what they count, so no cut can pass for a complete catalogue.
    for (size_t n = 0; n < good.size(); ++n)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n))});
    for (const auto& c : cases) EXPECT_ANY_THROW(RemoteResConfig::From(c.bytes)) << c.what << " (" << c.bytes.size() << " bytes)";
    EXPECT_NO_THROW(RemoteResConfig::From(nested(64)));

    // A failed read leaves the catalogue it was read into as it was.
    RemoteResConfig into;
    into.AddRemotePackage(Single("kept", 0, 0, 0));
    // One byte short, the input fails only in the last group's child count, after all packages
    // were read. The catalogue stays unchanged only if nothing is stored in it before the whole
    // read has succeeded.
    Platform::MemoryStream s(std::vector<uint8_t>(good.begin(), good.end() - 1));
    Platform::BinaryReader r(s);
    EXPECT_ANY_THROW(into.Deseiralize(r));
    ASSERT_EQ(into.PackageList()->size(), 1u);
    EXPECT_EQ(into.GetRemotePackageByABName("kept")->Path, "kept");
}

TEST(RemoteCatalogue, WriterRefusals) {
    auto stranger = Single("stranger", 0, 0, 0);
    RemoteResConfig c;
    c.AddRemotePackage(Single("a", 0, 0, 0));
    // The package is in a group but not in the catalogue's list, so there is no index to write for
    // it.
    c.AddGroup("g")->AbList = {stranger};
    // The third call serializes the group by itself, passing just a writer, and must still notice
    // the unlisted package.
    for (const std::function<void()>& f : std::vector<std::function<void()>>{
             [&] { c.ToBytes(); }, [&] { c.ToString(); }, [&] {
                 Platform::MemoryStream s;
                 Platform::BinaryWriter w(s);
                 c.GetGroup("g")->Serialize(w);
             }}) {
        try {
            f();
            // Reached only when nothing was thrown; an exception of another type is not caught
            // here and fails the test.
            ADD_FAILURE() << "written";
        } catch (const RemotePackageException& e) {
            EXPECT_STREQ(e.what(), "未找到package索引");
        }
    }

    // The message has to name the count, so a case cannot pass because some other limit stopped
    // the write.
    auto refused = [](const RemoteResConfig& cfg, const std::string& count) {
        try {
            cfg.ToBytes();
            ADD_FAILURE() << count << " written";
        } catch (const InvalidOperationException& e) {
            EXPECT_NE(std::string(e.what()).find(count), std::string::npos) << e.what();
        }
    };
    RemoteResConfig packages;
    // 65536 is one more than a two-byte count can hold and would wrap to 0. Packs without bundles
    // keep the map empty, so the bundle count stays within its limit.
    for (int i = 0; i < 65536; ++i) packages.AddRemotePackage(Multi("p" + std::to_string(i), {}));
    refused(packages, "package count 65536");
    // A group cannot reach a package past index 65,535.
    RemoteResConfig far;
    // The path can repeat because an empty pack maps no name that could collide.
    for (int i = 0; i < 65537; ++i) far.AddRemotePackage(Multi("p", {}));
    refused(far, "package count");
    RemoteResConfig bundles;
    std::vector<std::string> many;
    // The names must differ, since a repeated one would make AddRemotePackage throw before the
    // writer is reached.
    for (int i = 0; i < 65536; ++i) many.push_back(std::to_string(i));
    bundles.AddRemotePackage(Multi("big", many));
    refused(bundles, "bundle count 65536");
    RemoteResConfig groups;
    for (int i = 0; i < 65536; ++i) groups.AddGroup("g");
    refused(groups, "top-level group count 65536");
    RemoteResConfig index;
    std::shared_ptr<PackageInfo> last;
    // The last package gets index 65535, which two bytes still hold; it is the count of 65536 that
    // does not fit.
    for (int i = 0; i < 65536; ++i) last = index.AddRemotePackage(Multi("p", {}));
    index.AddGroup("g")->AbList = {last};
    refused(index, "package count 65536");  // the list itself is refused first
}

TEST(RemoteCatalogue, PythonPeerBothWays) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = OrvaneTest::ScratchDir("remote_catalogue_peer");
    auto c = RichConfig();
    c->AddRemotePackage(Single("added-late", 5, 6, 7));  // Id never set: numbered by position
    OrvaneTest::WriteFile(dir / "ours.bytes", c->ToBytes());
    int status = 0;
    std::string out = OrvaneTest::Run(python + " " + Peer() + " read-config " + (dir / "ours.bytes").string(), &status);
    ASSERT_EQ(status, 0) << out;
    // Both sides are parsed into the same JSON type, so spacing and key order do not affect the
    // comparison.
    EXPECT_EQ(nlohmann::json::parse(out), nlohmann::json::parse(Describe(*c).dump()));

    // The other direction: the peer builds its bytes from our description, and our reader must get
    // the same catalogue out of them.
    Platform::Files::WriteAllText(dir / "theirs.json", Describe(*c).dump());
    out = OrvaneTest::Run(python + " " + Peer() + " write-config " + (dir / "theirs.json").string() + " " +
                              (dir / "theirs.bytes").string(),
                          &status);
    ASSERT_EQ(status, 0) << out;
    auto back = RemoteResConfig::From(OrvaneTest::ReadFile(dir / "theirs.bytes"));
    EXPECT_EQ(Describe(*back), Describe(*c));
    // RichConfig's four packages take positions 0 to 3, so the fifth reads back as 4.
    EXPECT_EQ(back->GetRemotePackageByABName("added-late")->Id, 4);
}
