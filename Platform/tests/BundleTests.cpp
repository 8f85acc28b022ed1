// Zip archives and bundles of format 1: what the writer packs, Info-ZIP reads and lists in
// order; every rule of the format refuses a bundle that breaks it, naming the member or entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/ZipArchive.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace Platform;
using OrvaneTest::Quote;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
    ZipWriter::Method method = ZipWriter::Method::Deflated;
};

std::vector<uint8_t> Zip(const std::vector<Entry>& entries) {
    ZipWriter w;
    for (const auto& e : entries) w.Add(e.name, e.bytes, e.method);
    return w.Finish();
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = OrvaneTest::ScratchDir("bundle");
        sources_ = {{"code/game.bytes", "Game", "text", Bytes("game module bytes")},
                    {"code/battlesystem.bytes", "BattleSystem", "text", OrvaneTest::RandomBytes(70000, 7)},
                    {"meta/core.bytes", "Core", "text", Bytes("")}};
        valid_ = Bundle::Pack("bytes", sources_);
        ZipArchive zip = ZipArchive::OpenMemory(valid_);
        auto text = zip.Read(0, 1 << 20);
        index_ = Json::parse(text.begin(), text.end());
        for (size_t i = 1; i < zip.entries().size(); ++i) entries_.push_back({zip.entries()[i].name, zip.Read(i, 1 << 20)});
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::vector<BundleSource> sources_;
    std::vector<uint8_t> valid_;
    Json index_;
    std::vector<Entry> entries_;  // the assets' entries, in order
};

TEST_F(BundleTest, ZipEntriesKeepTheirOrderKindsAndBytesAndDamageIsCaught) {
    const auto big = OrvaneTest::RandomBytes(300000, 3);
    const auto archive = Zip({{"b.txt", Bytes("stored"), ZipWriter::Method::Stored}, {"a/big.bin", big}, {"empty", {}}});
    EXPECT_EQ(archive, Zip({{"b.txt", Bytes("stored"), ZipWriter::Method::Stored}, {"a/big.bin", big}, {"empty", {}}}));
    OrvaneTest::WriteFile(dir_ / "w.zip", archive);

    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        ZipArchive zip = fromFile ? ZipArchive::OpenFile(dir_ / "w.zip") : ZipArchive::OpenMemory(archive);
        ASSERT_EQ(zip.entries().size(), 3u);
        EXPECT_EQ(zip.entries()[0].name, "b.txt");
        EXPECT_TRUE(zip.entries()[0].stored);
        EXPECT_EQ(zip.entries()[1].name, "a/big.bin");
        EXPECT_FALSE(zip.entries()[1].stored);
        EXPECT_EQ(zip.entries()[1].size, big.size());
        EXPECT_EQ(zip.Read(0, 6), Bytes("stored"));
        EXPECT_TRUE(zip.Read(2, 0).empty());
        std::vector<uint8_t> chunked;
        size_t chunks = 0;
        zip.ReadChunks(1, [&](std::span<const uint8_t> c) {
            EXPECT_LE(c.size(), 4096u);
            chunked.insert(chunked.end(), c.begin(), c.end());
            ++chunks;
        }, 4096);
        EXPECT_EQ(chunked, big);
        EXPECT_GE(chunks, big.size() / 4096);
        // Over the cap: refused before anything is read.
        EXPECT_THROW(zip.Read(1, big.size() - 1), ZipError);
        EXPECT_THROW(zip.Read(3, 100), ZipError);
    }

    // A stored entry's bytes changed after packing: the CRC catches it.
    auto damaged = archive;
    auto at = std::search(damaged.begin(), damaged.end(), std::begin("stored"), std::end("stored") - 1);
    ASSERT_NE(at, damaged.end());
    *at ^= 0x20;
    ZipArchive zip = ZipArchive::OpenMemory(damaged);
    EXPECT_THROW(zip.Read(0, 100), ZipError);
    EXPECT_THROW(ZipArchive::OpenMemory(Bytes("PK\x03\x04 not really")), ZipError);
    EXPECT_THROW(ZipArchive::OpenFile(dir_ / "missing.zip"), ZipError);

    ZipWriter twice;
    twice.Add("x", {}, ZipWriter::Method::Stored);
    EXPECT_THROW(twice.Add("x", {}, ZipWriter::Method::Stored), ZipError);
}

TEST_F(BundleTest, InfoZipReadsWhatTheWriterPacksAndItsFoldersAndLinksReadAsSuch) {
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    OrvaneTest::WriteFile(dir_ / "bytes.ovb", valid_);
    int status = -1;
    std::string tested = OrvaneTest::Run(Quote(unzip) + " -t " + Quote((dir_ / "bytes.ovb").string()), &status);
    EXPECT_EQ(status, 0) << tested;
    std::string listed = OrvaneTest::Run(Quote(unzip) + " -l " + Quote((dir_ / "bytes.ovb").string()));
    size_t a = listed.find(" bundle.json\n"), b = listed.find(" code/game.bytes\n"), c = listed.find(" code/battlesystem.bytes\n"),
           d = listed.find(" meta/core.bytes\n");
    EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << listed;

    fs::create_directories(dir_ / "tree/sub");
    OrvaneTest::WriteFile(dir_ / "tree/sub/f.txt", Bytes("file"));
    fs::create_symlink("sub/f.txt", dir_ / "tree/link");
    OrvaneTest::Run("cd " + Quote((dir_ / "tree").string()) + " && " + Quote(zip) + " -q -y -r ../kinds.zip sub link", &status);
    ASSERT_EQ(status, 0);
    ZipArchive kinds = ZipArchive::OpenFile(dir_ / "kinds.zip");
    std::map<std::string, ZipEntryKind> seen;
    for (const auto& e : kinds.entries()) seen[e.name] = e.kind;
    EXPECT_EQ(seen["sub/"], ZipEntryKind::Folder);
    EXPECT_EQ(seen["sub/f.txt"], ZipEntryKind::File);
    EXPECT_EQ(seen["link"], ZipEntryKind::Link);
    for (size_t i = 0; i < kinds.entries().size(); ++i)
        if (kinds.entries()[i].kind != ZipEntryKind::File) EXPECT_THROW(kinds.Read(i, 100), ZipError) << kinds.entries()[i].name;
}

TEST_F(BundleTest, AssetsLoadInIndexOrderAndUnloadWithTheirBundle) {
    OrvaneTest::WriteFile(dir_ / "bytes.ovb", valid_);
    LogCapture log;
    auto bundle = Bundle::LoadFromFile(dir_ / "bytes.ovb");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "bytes");
    auto assets = bundle->LoadAllAssets();
    ASSERT_EQ(assets.size(), 3u);
    for (size_t i = 0; i < assets.size(); ++i) {
        EXPECT_EQ(assets[i]->name, sources_[i].name);
        EXPECT_EQ(assets[i]->bytes(), sources_[i].bytes);
        EXPECT_EQ(bundle->assets()[i].path, sources_[i].path);
    }
    EXPECT_EQ(assets[0]->text(), "game module bytes");

    Ref<TextAsset> kept = assets[0];
    auto other = Bundle::LoadFromMemory(valid_);
    auto otherAssets = other->LoadAllAssets();
    other->Unload(false);
    EXPECT_EQ(otherAssets[0]->text(), "game module bytes");  // without objects, assets stay
    bundle->Unload(true);
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_FALSE(kept);
    EXPECT_TRUE(assets[1]->bytes().empty());
    std::string error;
    EXPECT_TRUE(bundle->LoadAllAssets(&error).empty());
    EXPECT_EQ(error, "unloaded");
    EXPECT_EQ(log.Count(LogType::Error), 1u);

    // An asset damaged inside a well-formed bundle: the bundle opens, its assets do not load.
    auto entries = entries_;
    entries[0].method = ZipWriter::Method::Stored;
    std::vector<Entry> all = {{"bundle.json", Bytes(index_.dump()), ZipWriter::Method::Stored}};
    all.insert(all.end(), entries.begin(), entries.end());
    auto damaged = Zip(all);
    auto at = std::search(damaged.begin(), damaged.end(), std::begin("game module"), std::end("game module") - 1);
    ASSERT_NE(at, damaged.end());
    *at ^= 0x01;
    auto bad = Bundle::LoadFromMemory(damaged);
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->LoadAllAssets(&error).empty());
    EXPECT_NE(error.find("code/game.bytes"), std::string::npos) << error;
    EXPECT_FALSE(Bundle::LoadFromFile(dir_ / "missing.ovb", &error));
    EXPECT_TRUE(log.Contains("Bundle: " + (dir_ / "missing.ovb").string() + ": ")) << log.Texts().back();
}

TEST_F(BundleTest, EveryBreachOfTheFormatRefusesTheBundle) {
    struct Case {
        const char* label;
        std::function<void(Json& index, std::vector<Entry>& entries, Entry& head)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"index not first", [](Json&, std::vector<Entry>& e, Entry& head) { std::swap(head, e[0]); },
         "the first entry is \"code/game.bytes\", not bundle.json"},
        {"index deflated", [](Json&, std::vector<Entry>&, Entry& head) { head.method = ZipWriter::Method::Deflated; },
         "bundle.json: not a stored file"},
        {"no JSON", [](Json&, std::vector<Entry>&, Entry& head) { head.bytes = Bytes("{\"format\": 1,"); }, "bundle.json: not a JSON object"},
        {"format 2", [](Json& j, std::vector<Entry>&, Entry&) { j["format"] = 2; }, "bundle.json: format 2 is not known (this reader knows 1)"},
        {"no name", [](Json& j, std::vector<Entry>&, Entry&) { j.erase("name"); }, "bundle.json: name: missing"},
        {"path twice", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][1]["path"] = "code/game.bytes"; },
         "bundle.json: assets[1].path: \"code/game.bytes\" twice"},
        {"name twice", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][2]["name"] = "Game"; },
         "bundle.json: assets[2].name: \"Game\" twice"},
        {"missing entry", [](Json&, std::vector<Entry>& e, Entry&) { e.pop_back(); }, "bundle.json: 3 assets listed, 2 entries after the index"},
        {"extra entry", [](Json&, std::vector<Entry>& e, Entry&) { e.push_back({"extra.txt", Bytes("x")}); },
         "bundle.json: 3 assets listed, 4 entries after the index"},
        {"another kind", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["kind"] = "sprite"; },
         "bundle.json: assets[0].kind: \"sprite\" is not a known kind"},
        {"upper-case path", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "code/Game.bytes"; },
         "bundle.json: assets[0].path: \"code/Game.bytes\" is not a lower-case relative path with an extension"},
        {"path without extension", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "code/game"; },
         "bundle.json: assets[0].path: \"code/game\" is not a lower-case relative path with an extension"},
        {"path leaving its root", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "../game.bytes"; },
         "bundle.json: assets[0].path: \"../game.bytes\" is not a lower-case relative path with an extension"},
        {"entries out of index order", [](Json&, std::vector<Entry>& e, Entry&) { std::swap(e[0], e[1]); },
         "entry 1 \"code/battlesystem.bytes\": the index puts \"code/game.bytes\" here (assets[0])"},
        {"size differs", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][1]["size"] = 70001; },
         "entry 2 \"code/battlesystem.bytes\": 70000 bytes, the index says 70001"},
        {"CRC differs", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["crc32"] = j["assets"][0]["crc32"].get<uint32_t>() ^ 1; },
         "entry 1 \"code/game.bytes\": CRC differs from the index"},
        {"asset over the cap", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["size"] = 300u << 20; },
         "bundle.json: assets[0].size: 314572800 is over 268435456"},
        {"negative size", [](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["size"] = -1; },
         "bundle.json: assets[0].size: not a whole number of at least 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Json index = index_;
        auto entries = entries_;
        Entry head{"bundle.json", {}, ZipWriter::Method::Stored};
        c.change(index, entries, head);
        std::vector<Entry> all = {head};
        all.insert(all.end(), entries.begin(), entries.end());
        for (auto& e : all)
            if (e.name == "bundle.json" && e.bytes.empty()) e.bytes = Bytes(index.dump());
        LogCapture log;
        std::string error;
        EXPECT_FALSE(Bundle::LoadFromMemory(Zip(all), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(log.Contains("Bundle: in memory: " + c.error));
    }
    std::string error;
    LogCapture log;
    EXPECT_FALSE(Bundle::LoadFromMemory(Bytes("not a zip"), &error));
    EXPECT_NE(error.find("zip in memory: "), std::string::npos) << error;
    // The packer keeps to the same rules.
    EXPECT_THROW(Bundle::Pack("bytes", {{"a.bytes", "A", "text", {}}, {"b.bytes", "A", "text", {}}}), BundleError);
    EXPECT_THROW(Bundle::Pack("bytes", {{"A.bytes", "A", "text", {}}}), BundleError);
    EXPECT_THROW(Bundle::Pack("bytes", {{"a.bytes", "A", "sprite", {}}}), BundleError);
}

TEST_F(BundleTest, BundlepackPacksTheLayoutByteForByteAlike) {
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "bundlepack").string();
    fs::create_directories(dir_ / "src");
    for (const auto& s : sources_) OrvaneTest::WriteFile(dir_ / "src" / (s.name + ".bytes"), s.bytes);
    Json layout = {{"root", "src"}, {"bundles", Json::array()}};
    Json assets = Json::array();
    for (const auto& s : sources_) assets.push_back({{"source", s.name + ".bytes"}, {"path", s.path}, {"kind", "text"}});
    layout["bundles"].push_back({{"name", "bytes"}, {"assets", assets}});
    Files::WriteAllText(dir_ / "layout.json", layout.dump());

    int status = -1;
    auto pack = [&](const std::string& out) {
        return OrvaneTest::Run(Quote(tool) + " " + Quote((dir_ / "layout.json").string()) + " " + Quote((dir_ / out).string()) + " 2>&1",
                               &status);
    };
    pack("out1");
    ASSERT_EQ(status, 0);
    pack("out2");
    const fs::path packed = dir_ / "out1" / ("bytes" + Application::bundleSuffix());
    EXPECT_EQ(packed.filename(), "bytes.ovb");
    EXPECT_EQ(OrvaneTest::ReadFile(packed), OrvaneTest::ReadFile(dir_ / "out2" / "bytes.ovb"));
    EXPECT_EQ(OrvaneTest::ReadFile(packed), valid_);
    std::string listed = OrvaneTest::Run(Quote(unzip) + " -l " + Quote(packed.string()));
    EXPECT_LT(listed.find(" bundle.json\n"), listed.find(" code/game.bytes\n")) << listed;
    EXPECT_LT(listed.find(" code/battlesystem.bytes\n"), listed.find(" meta/core.bytes\n")) << listed;

    layout["bundles"][0]["assets"][1]["path"] = "Code/Battle.bytes";
    Files::WriteAllText(dir_ / "layout.json", layout.dump());
    std::string said = pack("out3");
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("bundlepack: bundles[0] \"bytes\": \"Code/Battle.bytes\" is not a lower-case"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir_ / "out3"));
}

}  // namespace
