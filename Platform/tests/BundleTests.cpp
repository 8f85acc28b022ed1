// Zip archives and bundles of format 1: what the writer packs, Info-ZIP reads and lists in
// order; assets of every kind found by path or short name, requests done frames later, the
// manifest's dependencies; every rule of the format refuses a bundle that breaks it, naming the
// member or entry; the packer's bundles and catalogues.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Audio/AudioClip.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/BundleManifest.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/ZipArchive.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/AnimatorController.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Widgets.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace Platform;
using OrvaneTest::Quote;

// Copies the characters only; a literal's closing zero byte is not part of the view.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// One member for a hand-built archive. Deflated is the default, so the tests say so only where an
// entry has to be stored.
struct Entry {
    std::string name;
    std::vector<uint8_t> bytes;
    ZipWriter::Method method = ZipWriter::Method::Deflated;
};

// Packs the entries in the order given and knows nothing of the bundle format, which lets the
// tests build archives that break its rules.
std::vector<uint8_t> Zip(const std::vector<Entry>& entries) {
    ZipWriter w;
    for (const auto& e : entries) w.Add(e.name, e.bytes, e.method);
    return w.Finish();
}

// Gives null for an object of another type as well as for a null one, so a failed load and a wrong
// kind look the same to the caller.
template <typename T>
std::shared_ptr<T> As(const std::shared_ptr<Object>& o) {
    return std::dynamic_pointer_cast<T>(o);
}

// Keeps one valid bundle in two forms: its packed bytes, and its index and entries taken apart
// again. A test loads the bytes as they are, or has Changed alter one part and zip the parts anew.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Player::Reset();
        // The injector's settings outlive a test, so they are cleared on both sides: a fault left
        // over from elsewhere would fail the opens here.
        Bundle::FaultInjector::Reset();
        dir_ = OrvaneTest::ScratchDir("bundle");
        // The three sources cover plain text, 70000 seeded random bytes and an asset of no bytes
        // at all. The short names differ from the paths in case, which the lookup tests depend on.
        sources_ = {{"code/game.bytes", "Game", "text", Bytes("game module bytes")},
                    {"code/battlesystem.bytes", "BattleSystem", "text", OrvaneTest::RandomBytes(70000, 7)},
                    {"meta/core.bytes", "Core", "text", Bytes("")}};
        valid_ = Bundle::Pack("bytes", sources_);
        ZipArchive zip = ZipArchive::OpenMemory(valid_);
        // Entry 0 is the index. The second argument is a cap on the size, here 1 MiB, and not the
        // number of bytes expected.
        auto text = zip.Read(0, 1 << 20);
        index_ = Json::parse(text.begin(), text.end());
        // Starts at 1 to leave out the index, so entries_[i] belongs to assets[i] of the index.
        for (size_t i = 1; i < zip.entries().size(); ++i) entries_.push_back({zip.entries()[i].name, zip.Read(i, 1 << 20)});
    }
    void TearDown() override {
        Bundle::FaultInjector::Reset();
        // The test of damaged bundles lowers this cap for one case; a cap that stayed low would
        // make later tests refuse valid assets.
        BundleIndex::SetMaxAssetBytes(BundleIndex::kMaxAssetBytes);
        Player::Reset();
        fs::remove_all(dir_);
    }

    // The valid bundle with its index, entries or head (the index entry) changed.
    std::vector<uint8_t> Changed(const std::function<void(Json& index, std::vector<Entry>& entries, Entry& head)>& change) const {
        // Works on copies, so one test can derive many damaged bundles from the same valid parts.
        Json index = index_;
        auto entries = entries_;
        Entry head{"bundle.json", {}, ZipWriter::Method::Stored};
        change(index, entries, head);
        std::vector<Entry> all = {head};
        all.insert(all.end(), entries.begin(), entries.end());
        // The index is written out only after the change, and only if the change gave it no bytes
        // of its own. It is found by its name and not its place, since a change may swap it with
        // another entry. Sizes and CRCs in the index are not recomputed, so altered entry bytes no
        // longer agree with it.
        for (auto& e : all)
            if (e.name == "bundle.json" && e.bytes.empty()) e.bytes = Bytes(index.dump());
        return Zip(all);
    }

    TestClock clock_;
    fs::path dir_;
    std::vector<BundleSource> sources_;
    // Tests that damage these bytes copy them first.
    std::vector<uint8_t> valid_;
    Json index_;
    std::vector<Entry> entries_;  // the assets' entries, in order
};

TEST_F(BundleTest, ZipEntriesKeepTheirOrderKindsAndBytesAndDamageIsCaught) {
    const auto big = OrvaneTest::RandomBytes(300000, 3);
    const auto archive = Zip({{"b.txt", Bytes("stored"), ZipWriter::Method::Stored}, {"a/big.bin", big}, {"empty", {}}});
    // Packing the same entries twice has to give the same bytes, so nothing like the current time
    // may get into the archive.
    EXPECT_EQ(archive, Zip({{"b.txt", Bytes("stored"), ZipWriter::Method::Stored}, {"a/big.bin", big}, {"empty", {}}}));
    OrvaneTest::WriteFile(dir_ / "w.zip", archive);

    // Both ways of opening go through the same checks, as they must agree on order, kinds, sizes
    // and refusals.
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
        // The cap is inclusive: 6 is enough for six bytes, and 0 is enough for an empty entry.
        EXPECT_TRUE(zip.Read(2, 0).empty());
        std::vector<uint8_t> chunked;
        size_t chunks = 0;
        zip.ReadChunks(1, [&](std::span<const uint8_t> c) {
            EXPECT_LE(c.size(), 4096u);
            chunked.insert(chunked.end(), c.begin(), c.end());
            ++chunks;
        }, 4096);
        EXPECT_EQ(chunked, big);
        // 300000 / 4096 is 73 in whole numbers, which shows that the data came in pieces and was
        // not handed over at once.
        EXPECT_GE(chunks, big.size() / 4096);
        // Over the cap: refused before anything is read.
        EXPECT_THROW(zip.Read(1, big.size() - 1), ZipError);
        // The valid indices are 0 to 2, so 3 is one past the end and has to throw.
        EXPECT_THROW(zip.Read(3, 100), ZipError);
    }

    // A stored entry's bytes changed after packing: the CRC catches it.
    auto damaged = archive;
    // The minus one leaves out the literal's closing zero byte. The text can be found in the
    // archive only because that entry is stored and not deflated.
    auto at = std::search(damaged.begin(), damaged.end(), std::begin("stored"), std::end("stored") - 1);
    ASSERT_NE(at, damaged.end());
    *at ^= 0x20;
    // Opening still succeeds, because the CRC is compared when the entry is read.
    ZipArchive zip = ZipArchive::OpenMemory(damaged);
    EXPECT_THROW(zip.Read(0, 100), ZipError);
    EXPECT_THROW(ZipArchive::OpenMemory(Bytes("PK\x03\x04 not really")), ZipError);
    EXPECT_THROW(ZipArchive::OpenFile(dir_ / "missing.zip"), ZipError);

    ZipWriter twice;
    twice.Add("x", {}, ZipWriter::Method::Stored);
    // The second name is refused by Add itself, before an archive is finished.
    EXPECT_THROW(twice.Add("x", {}, ZipWriter::Method::Stored), ZipError);
}

TEST_F(BundleTest, InfoZipReadsWhatTheWriterPacksAndItsFoldersAndLinksReadAsSuch) {
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    ORVANE_REQUIRE_PROGRAM(zip, "zip");
    OrvaneTest::WriteFile(dir_ / "bytes.ovb", valid_);
    int status = -1;
    // unzip -t unpacks each entry and checks its CRC, so an independent reader confirms both the
    // data and the directory.
    std::string tested = OrvaneTest::Run(Quote(unzip) + " -t " + Quote((dir_ / "bytes.ovb").string()), &status);
    EXPECT_EQ(status, 0) << tested;
    // -Z1 prints one name a line in archive order, which proves that the index comes first and the
    // assets follow in index order.
    EXPECT_EQ(OrvaneTest::Run(Quote(unzip) + " -Z1 " + Quote((dir_ / "bytes.ovb").string())),
              "bundle.json\ncode/game.bytes\ncode/battlesystem.bytes\nmeta/core.bytes\n");

    // A bundle put together by Info-ZIP from a folder, the index stored and first.
    fs::create_directories(dir_ / "made/ui");
    const auto icon = OrvaneTest::MakePng(2, 2);
    OrvaneTest::WriteFile(dir_ / "made/ui/icon.png", icon);
    OrvaneTest::WriteFile(dir_ / "made/ui/note.txt", Bytes("made by zip"));
    Json made = {{"format", 1}, {"name", "made"}, {"assets", Json::array()}};
    made["assets"].push_back({{"path", "ui/icon.png"}, {"name", "Icon"}, {"kind", "texture"}, {"entry", "ui/icon.png"},
                              {"size", icon.size()}, {"crc32", OrvaneTest::Crc32(icon.data(), icon.size())}});
    // The size and CRC are written by hand here, as the index must match the entries: "made by
    // zip" is 11 bytes long.
    made["assets"].push_back({{"path", "ui/note.txt"}, {"name", "Note"}, {"kind", "text"}, {"entry", "ui/note.txt"},
                              {"size", 11}, {"crc32", OrvaneTest::Crc32(Bytes("made by zip").data(), 11)}});
    Files::WriteAllText(dir_ / "made/bundle.json", made.dump());
    const std::string inMade = "cd " + Quote((dir_ / "made").string()) + " && ";
    // Two runs are needed because the index must be stored and come first: the first run uses -0
    // for it alone, and the second appends the assets in index order. -D leaves out folder
    // entries, which would count as entries the index does not list, and -X leaves out extra file
    // attributes.
    OrvaneTest::Run(inMade + Quote(zip) + " -q -X -D -0 ../made.ovb bundle.json && " + Quote(zip) + " -q -X -D ../made.ovb ui/icon.png ui/note.txt",
                    &status);
    ASSERT_EQ(status, 0);
    std::string error;
    auto fromZip = Bundle::LoadFromFile(dir_ / "made.ovb", &error);
    ASSERT_TRUE(fromZip) << error;
    EXPECT_EQ(As<TextAsset>(fromZip->LoadAsset("note"))->text(), "made by zip");
    // The index gives this texture no sprite list, and the loader still makes one sprite, named as
    // the asset.
    ASSERT_EQ(fromZip->LoadAllSprites().size(), 1u);
    EXPECT_EQ(fromZip->LoadAllSprites()[0]->name, "Icon");

    fs::create_directories(dir_ / "tree/sub");
    OrvaneTest::WriteFile(dir_ / "tree/sub/f.txt", Bytes("file"));
    fs::create_symlink("sub/f.txt", dir_ / "tree/link");
    // Here -D is left out so that the folder gets its own entry, and -y stores the symbolic link
    // as a link instead of the file it points to.
    OrvaneTest::Run("cd " + Quote((dir_ / "tree").string()) + " && " + Quote(zip) + " -q -y -r ../kinds.zip sub link", &status);
    ASSERT_EQ(status, 0);
    ZipArchive kinds = ZipArchive::OpenFile(dir_ / "kinds.zip");
    std::map<std::string, ZipEntryKind> seen;
    for (const auto& e : kinds.entries()) seen[e.name] = e.kind;
    EXPECT_EQ(seen["sub/"], ZipEntryKind::Folder);
    EXPECT_EQ(seen["sub/f.txt"], ZipEntryKind::File);
    EXPECT_EQ(seen["link"], ZipEntryKind::Link);
    // Only plain files may be read. A folder or link has to throw, so that a link's target is
    // never taken for file contents.
    for (size_t i = 0; i < kinds.entries().size(); ++i)
        if (kinds.entries()[i].kind != ZipEntryKind::File) { EXPECT_THROW(kinds.Read(i, 100), ZipError) << kinds.entries()[i].name; }
}

TEST_F(BundleTest, AssetsLoadInIndexOrderByPathOrShortNameInAnyCaseAndUnloadWithTheirBundle) {
    OrvaneTest::WriteFile(dir_ / "bytes.ovb", valid_);
    // In place before the first load, because a failed load writes to the log and the counts below
    // take in what is logged from here on.
    LogCapture log;
    auto bundle = Bundle::LoadFromFile(dir_ / "bytes.ovb");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "bytes");
    EXPECT_EQ(bundle->GetAllAssetNames(), (std::vector<std::string>{"code/game.bytes", "code/battlesystem.bytes", "meta/core.bytes"}));
    auto assets = bundle->LoadAllAssets();
    ASSERT_EQ(assets.size(), 3u);
    // The loaded objects, the index and the sources have to run in the same order, so index i
    // means the same asset in all three.
    for (size_t i = 0; i < assets.size(); ++i) {
        auto text = As<TextAsset>(assets[i]);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->name, sources_[i].name);
        EXPECT_EQ(text->bytes(), sources_[i].bytes);
        EXPECT_EQ(bundle->assets()[i].path, sources_[i].path);
    }
    EXPECT_EQ(As<TextAsset>(assets[0])->text(), "game module bytes");
    // Found by path or short name, case ignored; the same object each time.
    for (const char* name : {"Game", "game", "GAME", "code/game.bytes", "Code/Game.Bytes"}) {
        EXPECT_TRUE(bundle->Contains(name)) << name;
        EXPECT_EQ(bundle->LoadAsset(name), assets[0]) << name;
    }
    EXPECT_EQ(bundle->LoadAsset("battlesystem"), assets[1]);
    // A path needs its extension, and a short name has no folder, so this mixture of the two
    // matches nothing.
    EXPECT_FALSE(bundle->Contains("code/game"));
    EXPECT_FALSE(bundle->Contains("Nope"));
    std::string error;
    EXPECT_FALSE(bundle->LoadAsset("Nope", &error));
    EXPECT_EQ(error, "no asset \"Nope\" in \"bytes\"");
    // A missing asset is logged once as well as returned in the error text.
    EXPECT_EQ(log.Count(LogType::Error), 1u);

    // A Ref turns false once its object is destroyed, while the shared pointers in assets keep the
    // memory alive. Both are needed to tell destruction from release.
    Ref<TextAsset> kept = As<TextAsset>(assets[0]);
    // A second bundle from the same bytes has objects of its own, so unloading it does not touch
    // those of the first.
    auto other = Bundle::LoadFromMemory(valid_);
    auto otherAssets = other->LoadAllAssets();
    other->Unload(false);
    EXPECT_EQ(As<TextAsset>(otherAssets[0])->text(), "game module bytes");  // without objects, assets stay
    bundle->Unload(true);
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_FALSE(kept);
    // The object can still be reached through the shared pointer, but its contents were dropped by
    // the unload. Code that keeps such a pointer sees an empty asset.
    EXPECT_TRUE(As<TextAsset>(assets[1])->bytes().empty());
    // An unloaded bundle answers with an empty list and a reason; it does not throw.
    EXPECT_TRUE(bundle->LoadAllAssets(&error).empty());
    EXPECT_EQ(error, "unloaded");
    EXPECT_FALSE(bundle->LoadAsset("Game"));
    EXPECT_FALSE(Bundle::LoadFromFile(dir_ / "missing.ovb", &error));
    EXPECT_TRUE(log.Contains("Bundle: " + (dir_ / "missing.ovb").string() + ": ")) << log.Texts().back();
}

// A record type for the test alone. Its level starts at 0, so the 9 read back later can only come
// from the packed JSON.
struct Tuning {
    int level = 0;
};

TEST_F(BundleTest, EveryKindDecodesWithItsSpritesAndUnloadsWhole) {
    // Has to run before the tuning asset is loaded: the name given here is what the "type" field
    // of the packed record is matched with.
    Resources::RegisterRecord<Tuning>("Tuning", [](const Json& j) {
        auto t = std::make_shared<Tuning>();
        t->level = j.at("level").get<int>();
        return t;
    });
    auto text = [](const std::string& s) { return Bytes(s); };
    // One source or more for each kind the loads below ask for. The atlas lists two sprites, the
    // second with no pivot given; the banner lists none.
    std::vector<BundleSource> sources = {
        {"ui/atlas.png", "Atlas", "", OrvaneTest::MakePng(8, 4), std::vector<SpriteSpec>{{"Btn_OK", {0, 0, 4, 4}, {0, 1}}, {"btn_cancel", {4, 0, 4, 2}}}},
        {"ui/banner.png", "Banner", "texture", OrvaneTest::MakePng(3, 2)},
        {"ui/glass.mat", "Glass", "", text(R"({"shader": "Orvane/Glass", "floats": {"_Gloss": 0.5}})")},
        {"fx/ocean.shader", "Ocean", "", text(R"({"name": "OrvaneEngine/Ocean/OceanFFT"})")},
        {"fx/sim.compute", "Sim", "", text(R"({"name": "OrvaneEngine/Ocean/OceanSimulator"})")},
        {"ui/box.prefab", "Box", "", text(R"({"name": "Box", "components": [{"type": "Text", "fields": {"text": "OK"}}]})")},
        {"sfx/step.wav", "Step", "", OrvaneTest::MakeWav(1, 8000, 8, 4000)},
        {"anim/hero.controller", "Hero", "", text(R"({"states": ["Idle", "Run"]})")},
        {"data/tuning.asset", "Tuning", "", text(R"({"type": "Tuning", "record": {"level": 9}})")},
        {"data/notes.txt", "Notes", "", text("notes")},
    };
    std::vector<uint8_t> packed = Bundle::Pack("kinds", sources);
    LogCapture log;
    auto bundle = Bundle::LoadFromMemory(packed);
    ASSERT_TRUE(bundle);
    // The packer lists a texture's sprites always: the one named as the asset when none are given.
    ASSERT_TRUE(bundle->assets()[1].sprites);
    EXPECT_EQ(bundle->assets()[1].sprites->at(0).name, "Banner");
    EXPECT_EQ(bundle->assets()[1].kind, "texture");
    EXPECT_FALSE(bundle->assets()[2].sprites);

    auto atlas = As<Texture2D>(bundle->LoadAsset("atlas"));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->width, 8);
    // 8 by 4 pixels of 4 bytes each is 128 bytes.
    EXPECT_EQ(atlas->pixels.size(), 8u * 4 * 4);
    EXPECT_EQ(As<Material>(bundle->LoadAsset("Glass"))->GetFloat("_Gloss"), 0.5f);
    EXPECT_EQ(As<Shader>(bundle->LoadAsset("ocean"))->name, "OrvaneEngine/Ocean/OceanFFT");
    EXPECT_EQ(As<ComputeShader>(bundle->LoadAsset("fx/sim.compute"))->name, "OrvaneEngine/Ocean/OceanSimulator");
    auto box = As<SceneObject>(bundle->LoadAsset("box"));
    ASSERT_TRUE(box);
    // A prefab is loaded as a template, inactive and in no scene, so loading one does not put
    // anything on the screen.
    EXPECT_FALSE(box->activeInHierarchy());
    EXPECT_EQ(box->scene(), nullptr);
    EXPECT_EQ(As<AudioClip>(bundle->LoadAsset("step"))->samples, 4000);
    // 4000 samples at 8000 Hz last half a second.
    EXPECT_FLOAT_EQ(As<AudioClip>(bundle->LoadAsset("step"))->length, 0.5f);
    EXPECT_EQ(As<AnimatorController>(bundle->LoadAsset("hero"))->states, (std::vector<std::string>{"Idle", "Run"}));
    EXPECT_EQ(As<RecordAsset>(bundle->LoadAsset("tuning"))->Get<Tuning>()->level, 9);

    // Sprites come in the order of the index and, within a texture, in the order of its list: two
    // from the atlas, then the banner's one.
    auto sprites = bundle->LoadAllSprites();
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(sprites[0]->name, "Btn_OK");
    EXPECT_EQ(sprites[0]->pivot, (Vec2{0, 1}));
    // The sprite points to the very texture LoadAsset returned, so the pixels exist once however
    // the texture is reached.
    EXPECT_EQ(sprites[0]->texture, atlas);
    EXPECT_EQ(sprites[1]->name, "btn_cancel");
    EXPECT_EQ(sprites[1]->rect(), (Rect{4, 0, 4, 2}));
    EXPECT_EQ(sprites[2]->name, "Banner");
    // The sprite added by the packer covers the whole 3 by 2 texture.
    EXPECT_EQ(sprites[2]->rect(), (Rect{0, 0, 3, 2}));
    auto all = bundle->LoadAllAssets();
    ASSERT_EQ(all.size(), sources.size());
    EXPECT_TRUE(log.Texts().empty()) << log.Texts()[0];

    // Ten assets and three sprites are held by Ref, which shows after the unload that not one of
    // them was left out.
    std::vector<Ref<Object>> refs(all.begin(), all.end());
    refs.insert(refs.end(), sprites.begin(), sprites.end());
    bundle->Unload(true);
    for (const auto& r : refs) EXPECT_FALSE(r);
    // The test's own pointer keeps the texture object alive, but the unload has released its
    // pixels.
    EXPECT_TRUE(atlas->pixels.empty());

    // The packer refuses what the reader would: a sprite outside its texture, bytes of no kind.
    EXPECT_THROW(Bundle::Pack("bad", {{"a.png", "A", "", OrvaneTest::MakePng(2, 2), std::vector<SpriteSpec>{{"s", {1, 1, 2, 2}}}}}), BundleError);
    EXPECT_THROW(Bundle::Pack("bad", {{"a.wav", "A", "", text("RIFF")}}), BundleError);
    // A sprite list is refused on a text asset, as only a texture can have one.
    EXPECT_THROW(Bundle::Pack("bad", {{"a.txt", "A", "", text("x"), std::vector<SpriteSpec>{{"s", {0, 0, 1, 1}}}}}), BundleError);
}

TEST_F(BundleTest, RequestsFinishOnALaterFrameAndTheInjectorDelaysOrFailsThem) {
    OrvaneTest::WriteFile(dir_ / "kinds.ovb",
                          Bundle::Pack("kinds", {{"ui/a.png", "A", "", OrvaneTest::MakePng(2, 2)}, {"t/b.txt", "B", "", Bytes("b")}}));
    // Even with nothing slowing it down, an open is not done in the call that starts it. Until the
    // next step the caller must cope with a null bundle.
    auto open = Bundle::LoadFromFileAsync(dir_ / "kinds.ovb");
    EXPECT_FALSE(open->isDone());
    EXPECT_FALSE(open->assetBundle());
    Player::Step(0.1);
    ASSERT_TRUE(open->isDone());
    auto bundle = open->assetBundle();
    ASSERT_TRUE(bundle);

    // Two requests are pending at once and both finish in the same step, so requests do not queue
    // one behind the other.
    auto one = bundle->LoadAssetAsync("B");
    auto sprites = bundle->LoadAllSpritesAsync();
    EXPECT_FALSE(one->isDone() || sprites->isDone());
    EXPECT_FALSE(one->asset());
    Player::Step(0.1);
    EXPECT_EQ(As<TextAsset>(one->asset())->text(), "b");
    ASSERT_EQ(sprites->allAssets().size(), 1u);
    EXPECT_EQ(sprites->allAssets()[0]->name, "A");

    // With a latency of 2 frames the first step leaves the request half done, at progress 0.5, and
    // the second completes it.
    Bundle::FaultInjector::LatencyFrames(2);
    auto slow = bundle->LoadAssetAsync("a");
    Player::Step(0.1);
    EXPECT_FALSE(slow->isDone());
    EXPECT_EQ(slow->progress(), 0.5f);
    Player::Step(0.1);
    EXPECT_TRUE(As<Texture2D>(slow->asset()));

    LogCapture log;
    // The latency of 2 is still set, which is why two steps follow. A failed request still becomes
    // done, with a null asset, so code waiting on isDone does not wait for ever.
    Bundle::FaultInjector::FailRequests(true);
    auto failed = bundle->LoadAssetAsync("B");
    Player::Step(0.1);
    Player::Step(0.1);
    EXPECT_TRUE(failed->isDone());
    EXPECT_FALSE(failed->asset());
    EXPECT_TRUE(log.Contains("asset request for \"B\" failed (fault injected)"));
    // This fault hits a direct open at once, while an open by request reports it only after the
    // two frames of latency.
    Bundle::FaultInjector::FailOpens(true);
    std::string error;
    EXPECT_FALSE(Bundle::LoadFromFile(dir_ / "kinds.ovb", &error));
    EXPECT_EQ(error, "cannot be opened (fault injected)");
    auto refused = Bundle::LoadFromFileAsync(dir_ / "kinds.ovb");
    Player::Step(0.1);
    Player::Step(0.1);
    EXPECT_TRUE(refused->isDone());
    EXPECT_FALSE(refused->assetBundle());
}

TEST_F(BundleTest, TheManifestGivesDependenciesDepthFirstEachOnceAndEndsCycles) {
    // a, b and d form a cycle, and c leads into it, so a walk that did not remember where it had
    // been would never end.
    auto manifest = BundleManifest::Make({{"a.ovb", {"b.ovb", "c.ovb"}}, {"b.ovb", {"d.ovb", "a.ovb"}}, {"c.ovb", {"d.ovb"}},
                                          {"d.ovb", {"b.ovb"}}, {"e.ovb", {}}});
    // The manifest travels as an ordinary asset in a bundle of its own, so this also checks that
    // it survives being written as JSON and read again.
    auto packed = Bundle::Pack("streamingassets", {{BundleManifest::kAssetPath, BundleManifest::kAssetName, "", Bytes(manifest->ToJson().dump())}});
    auto bundle = Bundle::LoadFromMemory(packed);
    ASSERT_TRUE(bundle);
    auto read = As<BundleManifest>(bundle->LoadAsset("manifest"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetAllAssetBundles(), (std::vector<std::string>{"a.ovb", "b.ovb", "c.ovb", "d.ovb", "e.ovb"}));
    EXPECT_EQ(read->GetDirectDependencies("a.ovb"), (std::vector<std::string>{"b.ovb", "c.ovb"}));
    struct Row {
        const char* bundle;
        std::vector<std::string> all;
    };
    // From a.ovb the walk goes to b, then to b's first dependency d. Next d's b has been seen, and
    // b's a is the start, which is left out; last comes c. The result is b, d, c. A bundle with no
    // dependencies and an unknown one both give an empty list.
    const Row rows[] = {{"a.ovb", {"b.ovb", "d.ovb", "c.ovb"}},
                        {"d.ovb", {"b.ovb", "a.ovb", "c.ovb"}},
                        {"c.ovb", {"d.ovb", "b.ovb", "a.ovb"}},
                        {"e.ovb", {}},
                        {"unknown.ovb", {}}};
    for (const auto& row : rows) EXPECT_EQ(read->GetAllDependencies(row.bundle), row.all) << row.bundle;
    EXPECT_TRUE(read->GetDirectDependencies("unknown.ovb").empty());

    // The manifest refuses a dependency on a bundle it does not list, the same bundle twice and,
    // when read from JSON, an empty name.
    EXPECT_THROW(BundleManifest::Make({{"a.ovb", {"x.ovb"}}}), AssetError);
    EXPECT_THROW(BundleManifest::Make({{"a.ovb", {}}, {"a.ovb", {}}}), AssetError);
    EXPECT_THROW(BundleManifest::FromJson(Json::parse(R"({"bundles": [{"name": ""}]})")), AssetError);
}

// Writes an archive whose one asset entry inflates to far more than the size its directory and
// local header claim (Python's zipfile, then both size fields patched), the index agreeing.
std::vector<uint8_t> OverInflating(const std::string& python, const fs::path& dir) {
    // The script goes into the test's own folder, which TearDown deletes.
    const auto script = dir / "overinflate.py";
    // Offsets 14, 18 and 22 of a local header hold the CRC, the packed size and the full size; 16
    // and 24 of a directory record hold the CRC and the full size. The CRC written is that of the
    // first 1000 bytes, so a reader that stopped at the claimed size would find everything in
    // order. The packed size is written back unchanged, and the last directory record belongs to
    // a.txt, which was added last.
    Files::WriteAllText(script, R"(import io, json, struct, sys, zipfile, zlib
data = b"\0" * 1000000
claimed = 1000
index = {"format": 1, "name": "bomb", "assets": [{"path": "a.txt", "name": "A", "kind": "text", "entry": "a.txt",
          "size": claimed, "crc32": zlib.crc32(data[:claimed])}]}
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    z.writestr(zipfile.ZipInfo("bundle.json"), json.dumps(index), compress_type=zipfile.ZIP_STORED)
    z.writestr(zipfile.ZipInfo("a.txt"), data, compress_type=zipfile.ZIP_DEFLATED)
b = bytearray(buf.getvalue())
with zipfile.ZipFile(io.BytesIO(bytes(b))) as z:
    local = z.getinfo("a.txt").header_offset
struct.pack_into("<II", b, local + 14, zlib.crc32(data[:claimed]), struct.unpack_from("<I", b, local + 18)[0])
struct.pack_into("<I", b, local + 22, claimed)
central = b.rfind(b"PK\x01\x02")
struct.pack_into("<I", b, central + 16, zlib.crc32(data[:claimed]))
struct.pack_into("<I", b, central + 24, claimed)
sys.stdout.buffer.write(bytes(b))
)");
    // The archive contains zero bytes, so it is copied by length. If Python fails, the result is
    // too short, which the caller asserts against.
    std::string out = OrvaneTest::Run(Quote(python) + " " + Quote(script.string()));
    return {out.begin(), out.end()};
}

TEST_F(BundleTest, DamagedBundlesAreRefusedWithTheirReason) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const auto bomb = OverInflating(python, dir_);
    ASSERT_GT(bomb.size(), 100u);
    // The entry is stored so that its text can be found in the archive and one bit of it changed;
    // in deflated data the words would not appear.
    auto flipped = Changed([](Json&, std::vector<Entry>& e, Entry&) { e[0].method = ZipWriter::Method::Stored; });
    auto at = std::search(flipped.begin(), flipped.end(), std::begin("game module"), std::end("game module") - 1);
    ASSERT_NE(at, flipped.end());
    *at ^= 0x01;
    // Zip readers start from the end record, which is at least 22 bytes long and stands last, so
    // cutting 40 bytes removes it.
    auto truncated = valid_;
    truncated.resize(truncated.size() - 40);

    using Change = std::function<void(Json&, std::vector<Entry>&, Entry&)>;
    // A case either fails to open, with error set, or opens and then refuses a single asset, with
    // asset and reason set. The cap is the normal one unless a case lowers it.
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        std::string error;      // the open's; empty: it opens
        std::string asset = {};  // then this asset is refused for this reason (the others load)
        std::string reason = {};
        uint64_t cap = BundleIndex::kMaxAssetBytes;
    };
    auto changed = [&](const Change& c) { return Changed(c); };
    // Each case breaks one rule, and its text shows where it is caught. Entry numbers count the
    // index as 0, so assets[0] is entry 1. 300u << 20 is 314572800, over the cap of 268435456; the
    // cap is checked first, so the mismatch with the real entry is not what gets reported. A bad
    // flip or inflated size shows only when its asset is loaded.
    const std::vector<Case> cases = {
        {"truncated", truncated, "zip in memory: "},
        {"a flipped byte in an entry", flipped, "", "Game", "asset \"code/game.bytes\" of \"bytes\": zip in memory: code/game.bytes: CRC error"},
        {"an over-inflating entry", bomb, "", "A", "asset \"a.txt\" of \"bomb\": zip in memory: a.txt: more bytes than its size 1000"},
        {"an oversized entry", valid_, "bundle.json: assets[1].size: 70000 is over 60000", {}, {}, 60000},
        {"index missing", Zip({{"code/game.bytes", Bytes("x")}}), "the first entry is \"code/game.bytes\", not bundle.json"},
        {"index not first", changed([](Json&, std::vector<Entry>& e, Entry& head) { std::swap(head, e[0]); }),
         "the first entry is \"code/game.bytes\", not bundle.json"},
        {"index deflated", changed([](Json&, std::vector<Entry>&, Entry& head) { head.method = ZipWriter::Method::Deflated; }),
         "bundle.json: not a stored file"},
        {"index unreadable", changed([](Json&, std::vector<Entry>&, Entry& head) { head.bytes = Bytes("{\"format\": 1,"); }),
         "bundle.json: not a JSON object"},
        {"format 2", changed([](Json& j, std::vector<Entry>&, Entry&) { j["format"] = 2; }), "bundle.json: format 2 is not known (this reader knows 1)"},
        {"no name", changed([](Json& j, std::vector<Entry>&, Entry&) { j.erase("name"); }), "bundle.json: name: missing"},
        {"path twice", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][1]["path"] = "code/game.bytes"; }),
         "bundle.json: assets[1].path: \"code/game.bytes\" twice"},
        {"name twice", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][2]["name"] = "Game"; }),
         "bundle.json: assets[2].name: \"Game\" twice (case ignored)"},
        {"name twice in another case", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][2]["name"] = "gAME"; }),
         "bundle.json: assets[2].name: \"gAME\" twice (case ignored)"},
        {"an index naming an absent entry", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["entry"] = "code/absent.bytes"; }),
         "entry 1 \"code/game.bytes\": the index puts \"code/absent.bytes\" here (assets[0])"},
        {"an entry missing", changed([](Json&, std::vector<Entry>& e, Entry&) { e.pop_back(); }),
         "bundle.json: 3 assets listed, 2 entries after the index"},
        {"an entry outside the index", changed([](Json&, std::vector<Entry>& e, Entry&) { e.push_back({"extra.txt", Bytes("x")}); }),
         "bundle.json: 3 assets listed, 4 entries after the index"},
        {"another kind", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["kind"] = "sprite"; }),
         "bundle.json: assets[0].kind: \"sprite\" is not a known kind"},
        {"a kind its extension does not have", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["kind"] = "texture"; }),
         "bundle.json: assets[0].kind: \"texture\" does not fit the extension of \"code/game.bytes\""},
        {"sprites on a text", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["sprites"] = Json::array(); }),
         "bundle.json: assets[0].sprites: only a texture lists sprites"},
        {"upper-case path", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "code/Game.bytes"; }),
         "bundle.json: assets[0].path: \"code/Game.bytes\" is not a lower-case relative path with an extension"},
        {"path without extension", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "code/game"; }),
         "bundle.json: assets[0].path: \"code/game\" is not a lower-case relative path with an extension"},
        {"path leaving its root", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["path"] = "../game.bytes"; }),
         "bundle.json: assets[0].path: \"../game.bytes\" is not a lower-case relative path with an extension"},
        {"entries out of index order", changed([](Json&, std::vector<Entry>& e, Entry&) { std::swap(e[0], e[1]); }),
         "entry 1 \"code/battlesystem.bytes\": the index puts \"code/game.bytes\" here (assets[0])"},
        {"size differs", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][1]["size"] = 70001; }),
         "entry 2 \"code/battlesystem.bytes\": 70000 bytes, the index says 70001"},
        {"CRC differs", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["crc32"] = j["assets"][0]["crc32"].get<uint32_t>() ^ 1; }),
         "entry 1 \"code/game.bytes\": CRC differs from the index"},
        {"asset over the cap", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["size"] = 300u << 20; }),
         "bundle.json: assets[0].size: 314572800 is over 268435456"},
        {"negative size", changed([](Json& j, std::vector<Entry>&, Entry&) { j["assets"][0]["size"] = -1; }),
         "bundle.json: assets[0].size: not a whole number of at least 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Set for each case, so the normal cap is back right after the case that lowers it.
        BundleIndex::SetMaxAssetBytes(c.cap);
        LogCapture log;
        std::string error;
        auto bundle = Bundle::LoadFromMemory(c.bytes, &error);
        if (!c.error.empty()) {
            EXPECT_FALSE(bundle);
            // rfind from position 0 asks whether the error starts with the expected text, since
            // the zip layer may add details of its own after it.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            // A refused open is logged exactly once, so callers need not log it again.
            EXPECT_EQ(log.Count(LogType::Error), 1u);
            EXPECT_TRUE(log.Contains("Bundle: in memory: " + c.error));
            continue;
        }
        ASSERT_TRUE(bundle) << error;
        // The open succeeded, because entry contents are checked against their CRC and size only
        // when they are unpacked.
        EXPECT_FALSE(bundle->LoadAsset(c.asset, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(log.Count(LogType::Error), 1u);
        EXPECT_TRUE(log.Contains("Bundle: in memory: " + c.reason));
        // The others still load.
        EXPECT_EQ(bundle->LoadAllAssets(&error).size(), bundle->assets().size() - 1);
        // In both cases that get this far the refused asset is the first, so the error has to name
        // its path.
        EXPECT_NE(error.find(bundle->assets()[static_cast<size_t>(0)].path), std::string::npos) << error;
    }
    std::string error;
    LogCapture log;
    EXPECT_FALSE(Bundle::LoadFromMemory(Bytes("not a zip"), &error));
    EXPECT_NE(error.find("zip in memory: "), std::string::npos) << error;
    // The packer keeps to the same rules.
    EXPECT_THROW(Bundle::Pack("bytes", {{"a.bytes", "A", "text", {}}, {"b.bytes", "a", "text", {}}}), BundleError);
    // What the reader refuses, the packer refuses as well: here a path with an upper-case letter,
    // next a kind that does not exist.
    EXPECT_THROW(Bundle::Pack("bytes", {{"A.bytes", "A", "text", {}}}), BundleError);
    EXPECT_THROW(Bundle::Pack("bytes", {{"a.bytes", "A", "sprite", {}}}), BundleError);
}

// Runs the packer; its output (stdout and stderr) and exit status.
std::string Bundlepack(const fs::path& layout, const fs::path& out, bool md5, int* status) {
    // The tool is run from the build folder, so it must have been built before these tests run.
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "bundlepack").string();
    return OrvaneTest::Run(Quote(tool) + " " + Quote(layout.string()) + " " + Quote(out.string()) + (md5 ? " --md5" : "") + " 2>&1", status);
}

// printf is used because echo would add a line break and change the digest. md5sum prints the 32
// hex digits first and then a file name, which is cut off.
std::string Md5Of(const std::string& md5sum, const std::string& text) {
    return OrvaneTest::Run("printf '%s' " + Quote(text) + " | " + Quote(md5sum)).substr(0, 32);
}

TEST_F(BundleTest, BundlepackPacksTheLayoutByteForByteAlike) {
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    fs::create_directories(dir_ / "src");
    // Each file is named after its asset's short name, such as BattleSystem.bytes, while the path
    // in the bundle stays in lower case.
    for (const auto& s : sources_) OrvaneTest::WriteFile(dir_ / "src" / (s.name + ".bytes"), s.bytes);
    Json layout = {{"root", "src"}, {"bundles", Json::array()}};
    Json assets = Json::array();
    // No name is given in the layout, so the tool has to take it from the source file. The
    // comparison with valid_ below holds only if BattleSystem keeps its capitals.
    for (const auto& s : sources_) assets.push_back({{"source", s.name + ".bytes"}, {"path", s.path}, {"kind", "text"}});
    layout["bundles"].push_back({{"name", "bytes"}, {"assets", assets}});
    Files::WriteAllText(dir_ / "layout.json", layout.dump());

    int status = -1;
    Bundlepack(dir_ / "layout.json", dir_ / "out1", false, &status);
    ASSERT_EQ(status, 0);
    Bundlepack(dir_ / "layout.json", dir_ / "out2", false, &status);
    const fs::path packed = dir_ / "out1" / ("bytes" + Application::bundleSuffix());
    EXPECT_EQ(packed.filename(), "bytes.ovb");
    for (const char* file : {"bytes.ovb", "streamingassets", "localassetsinfo.txt", "asset2abname.txt"})
        EXPECT_EQ(OrvaneTest::ReadFile(dir_ / "out1" / file), OrvaneTest::ReadFile(dir_ / "out2" / file)) << file;
    // The tool and Bundle::Pack have to give the same bytes for the same assets, so either may
    // stand in for the other.
    EXPECT_EQ(OrvaneTest::ReadFile(packed), valid_);
    EXPECT_EQ(OrvaneTest::Run(Quote(unzip) + " -Z1 " + Quote(packed.string())),
              "bundle.json\ncode/game.bytes\ncode/battlesystem.bytes\nmeta/core.bytes\n");

    layout["bundles"][0]["assets"][1]["path"] = "Code/Battle.bytes";
    Files::WriteAllText(dir_ / "layout.json", layout.dump());
    std::string said = Bundlepack(dir_ / "layout.json", dir_ / "out3", false, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("bundlepack: bundles[0] \"bytes\": \"Code/Battle.bytes\" is not a lower-case"), std::string::npos) << said;
    // Not even the output folder may exist: the layout is checked before anything is written.
    EXPECT_FALSE(fs::exists(dir_ / "out3"));
}

TEST_F(BundleTest, BundlepackWritesTheManifestAndCataloguesPlainAndUnderMd5Names) {
    ORVANE_REQUIRE_PROGRAM(unzip, "unzip");
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    fs::create_directories(dir_ / "src/ui");
    Files::WriteAllText(dir_ / "src/a.txt", "a");
    OrvaneTest::WriteFile(dir_ / "src/ui/Icons.png", OrvaneTest::MakePng(4, 4));
    // A file beside the picture, with .sprites.json after its full name, lists its sprites. This
    // one covers half of the 4 by 4 texture.
    Files::WriteAllText(dir_ / "src/ui/Icons.png.sprites.json", R"({"sprites": [{"name": "Up", "rect": [0, 0, 4, 2]}]})");
    Files::WriteAllText(dir_ / "src/ui/b.txt", "b");
    // The second bundle depends on the first and has a folder in its name, which matters for the
    // file names expected below.
    const Json layout = Json::parse(R"({"root": "src", "bundles": [
        {"name": "base", "assets": [{"source": "a.txt", "path": "config/a.txt"}]},
        {"name": "ui/common", "dependencies": ["base"], "assets": [
            {"source": "ui/Icons.png", "path": "ui/common/icons.png"}, {"source": "ui/b.txt", "path": "ui/common/b.txt"}]}]})");
    Files::WriteAllText(dir_ / "layout.json", layout.dump());
    // For each bundle the catalogue has a bracket, the bundle's name, a semicolon and the MD5s of
    // its asset paths without their extension, joined by bars. config/a.txt is therefore hashed as
    // config/a.
    const std::string catalogue = "[base;" + Md5Of(md5sum, "config/a") + "[ui/common;" + Md5Of(md5sum, "ui/common/icons") + "|" +
                                  Md5Of(md5sum, "ui/common/b");
    // An MD5 name keeps only the last part of the bundle's name but hashes the whole of it, so
    // ui/common becomes _md5+common+ and the digest of "ui/common".
    const std::string md5Base = "_md5+base+" + Md5Of(md5sum, "base"), md5Common = "_md5+common+" + Md5Of(md5sum, "ui/common"),
                      md5Manifest = "_md5+streamingassets+" + Md5Of(md5sum, "streamingassets");
    struct Mode {
        bool md5;
        std::string base, common, manifest;
    };
    for (const Mode& m : {Mode{false, "base.ovb", "ui/common.ovb", "streamingassets"}, Mode{true, md5Base, md5Common, md5Manifest}}) {
        SCOPED_TRACE(m.md5 ? "md5" : "plain");
        const fs::path out = dir_ / (m.md5 ? "md5" : "plain");
        int status = -1;
        std::string said = Bundlepack(dir_ / "layout.json", out, m.md5, &status);
        ASSERT_EQ(status, 0) << said;
        // The file names stand in layout order with the manifest last, and no line break follows
        // it.
        EXPECT_EQ(Files::ReadAllText(out / "localassetsinfo.txt"), m.base + "\n" + m.common + "\n" + m.manifest);
        // The same catalogue is expected in both modes, so it does not depend on how the bundle
        // files are named.
        EXPECT_EQ(Files::ReadAllText(out / "asset2abname.txt"), catalogue);
        for (const auto& file : {m.base, m.common, m.manifest}) {
            // Run returns the summary line of unzip -tq, of which the first 9 characters are
            // enough.
            EXPECT_EQ(OrvaneTest::Run(Quote(unzip) + " -tq " + Quote((out / file).string()), &status).substr(0, 9), "No errors") << file;
            EXPECT_EQ(status, 0) << file;
        }
        EXPECT_EQ(OrvaneTest::Run(Quote(unzip) + " -Z1 " + Quote((out / m.common).string())), "bundle.json\nui/common/icons.png\nui/common/b.txt\n");

        auto manifestBundle = Bundle::LoadFromFile(out / m.manifest);
        ASSERT_TRUE(manifestBundle);
        EXPECT_EQ(manifestBundle->name(), "streamingassets");
        auto manifest = As<BundleManifest>(manifestBundle->LoadAsset("manifest"));
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->GetAllAssetBundles(), (std::vector<std::string>{"base.ovb", "ui/common.ovb"}));  // plain names in both modes
        EXPECT_EQ(manifest->GetAllDependencies("ui/common.ovb"), std::vector<std::string>{"base.ovb"});
        auto common = Bundle::LoadFromFile(out / m.common);
        ASSERT_TRUE(common);
        // The name stored inside the bundle stays plain, even where the file has an MD5 name.
        EXPECT_EQ(common->name(), "ui/common");
        auto sprites = common->LoadAllSprites();
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0]->name, "Up");
    }

    // The sample layout: every kind packs.
    int status = -1;
    std::string said = Bundlepack(fs::path(ORVANE_SOURCE_DIR) / "samples/bundles/layout.json", dir_ / "samples", false, &status);
    ASSERT_EQ(status, 0) << said;
    for (const char* file : {"base.ovb", "shaders.ovb", "ui/common.ovb", "game/hero.ovb", "streamingassets"})
        EXPECT_TRUE(Bundle::LoadFromFile(dir_ / "samples" / file)) << file;
}

TEST_F(BundleTest, BundlepackRefusesBadLayoutsWithOneLineAndWritesNothing) {
    fs::create_directories(dir_ / "src");
    Files::WriteAllText(dir_ / "src/a.txt", "a");
    // With a.txt this gives two sources whose short names, a and A, clash once case is ignored.
    Files::WriteAllText(dir_ / "src/A.json", "{}");
    // The file exists, so the row that reaches for it is refused for leaving the root and not for
    // a missing source.
    Files::WriteAllText(dir_ / "outside.txt", "outside");
    Files::WriteAllText(dir_ / "src/t.png", "no picture");
    struct Row {
        const char* label;
        std::string layout;
        std::string error;
    };
    // Each row is the bundle list of a layout with one thing wrong. In the row with a path twice
    // the short names a and A clash too, which shows that paths are checked first.
    const std::vector<Row> rows = {
        {"a source outside the root", R"([{"name": "b", "assets": [{"source": "../outside.txt", "path": "o.txt"}]}])",
         "bundles[0].assets[0].source: \"../outside.txt\": '..' in path"},
        {"an unknown kind", R"([{"name": "b", "assets": [{"source": "a.txt", "path": "a.txt", "kind": "sprite"}]}])",
         "bundles[0] \"b\": a.txt: \"sprite\" is not a known kind"},
        {"an extension of no kind", R"([{"name": "b", "assets": [{"source": "a.txt", "path": "a.zzz"}]}])",
         "bundles[0] \"b\": a.zzz: no asset kind has the extension of \"a.zzz\""},
        {"bytes that are not their kind", R"([{"name": "b", "assets": [{"source": "t.png", "path": "t.png"}]}])",
         "bundles[0] \"b\": t.png: not a readable PNG"},
        {"a dependency on an undefined bundle", R"([{"name": "b", "dependencies": ["nope"], "assets": []}])",
         "bundles[0].dependencies[0]: \"nope\" is no bundle of the layout"},
        {"a path twice", R"([{"name": "b", "assets": [{"source": "a.txt", "path": "a.txt"}, {"source": "A.json", "path": "a.txt"}]}])",
         "bundles[0] \"b\": path \"a.txt\" twice"},
        {"a short name twice", R"([{"name": "b", "assets": [{"source": "a.txt", "path": "a.txt"}, {"source": "A.json", "path": "b.json"}]}])",
         "bundles[0] \"b\": asset name \"A\" twice (case ignored)"},
        {"a path not in lower case", R"([{"name": "b", "assets": [{"source": "a.txt", "path": "A.txt"}]}])",
         "bundles[0] \"b\": \"A.txt\" is not a lower-case relative path with an extension"},
        {"a bundle name not in lower case", R"([{"name": "UI", "assets": []}])", "bundles[0].name: \"UI\" is not in lower case"},
        {"a bundle twice", R"([{"name": "b", "assets": []}, {"name": "b", "assets": []}])", "bundles[1].name: \"b\" twice"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Files::WriteAllText(dir_ / "layout.json", R"({"root": "src", "bundles": )" + row.layout + "}");
        int status = -1;
        std::string said = Bundlepack(dir_ / "layout.json", dir_ / "out", false, &status);
        EXPECT_EQ(status, 1);
        // The text has to start with the tool's name and the place in the layout; what follows may
        // vary.
        EXPECT_EQ(said.rfind("bundlepack: " + row.error, 0), 0u) << said;
        // One line break means one message: the tool stops at the first problem it finds.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // All rows share the same output folder, so a folder left by one row would fail the rows
        // after it as well.
        EXPECT_FALSE(fs::exists(dir_ / "out"));
    }
}

}  // namespace
