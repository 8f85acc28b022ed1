// The height-map block kind over an engine I/O the test delivers by hand: its files in turn, the
// shared material slots and their references, heights on the exact triangle, refusals and
// missing files ending the load, and loads overtaken by UnLoad or the layer's clear.
#include <gtest/gtest.h>

#include <cmath>

#include "OrvaneEngine/authoring/WorldGen.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Terrain/BlockByTex.h"
#include "OrvaneEngine/scene/Terrain/CutOffFile.h"
#include "OrvaneEngine/scene/tests/HeldEngineIO.h"
#include "OrvaneEngine/scene/tests/WorldTestSupport.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;
using Platform::Texture2D;
using Platform::Vec3;

namespace {

// World units. A block is 1000 wide in 32 cells of 31.25, so it has 33 by 33 vertices. Heights run
// up to 500, which makes kMaxHeight / 255, the usual tolerance below, about 1.96.
constexpr float kSize = 1000;
constexpr float kMaxHeight = 500;
constexpr int kSlots = 3;

std::shared_ptr<Platform::Shader> NamedShader(const std::string& name) {
    auto s = std::make_shared<Platform::Shader>();
    s->name = name;
    return s;
}

// Every pixel gets the same alpha, 4 * (layer + 1) out of 255, so layer 0 gives 4 and layer 2
// gives 12. Layer 0 therefore never looks like an empty mask.
std::shared_ptr<Texture2D> Mask(int layer) {
    auto t = std::make_shared<Texture2D>(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y) t->SetPixel(x, y, Platform::Color(0, 0, 0, static_cast<float>(4 * (layer + 1)) / 255.0f));
    return t;
}

// Gives "R/TD_1_2" for block (1, 2). The "R" must match the root the tests pass to Load, or no
// path here is ever asked for.
std::string Dir(const Pos2L& p) { return "R/" + p.ToShortString(); }

// Every block made by Block() shares this fixture's I/O, terrain manager, slot book and cancel
// flag, so a test can see what one block's load or unload does to another's.
struct TexKind : WorldTest::World {
    std::shared_ptr<WorldTest::HeldEngineIO> io = std::make_shared<WorldTest::HeldEngineIO>();
    std::shared_ptr<OVTerrainManager> reg;
    // Blocks hold a plain pointer to this book, so it has to outlive them. As a fixture member it
    // does, since the tests keep their blocks in local variables.
    OVMapInfoManager book;
    // Setting this to true tells every block holding it that the layer has been cleared while its
    // loads were still waiting.
    std::shared_ptr<bool> layerGone = std::make_shared<bool>(false);
    // The same field fills the height textures and gives the expected heights. Its fixed seed
    // keeps the two in step on every run.
    const WorldGen::HeightField field{20261228};
    Platform::Ref<Platform::SceneObject> root;
    // The number ending each name must equal its index here, because a material is checked against
    // the slot it was loaded for.
    std::vector<std::string> matPaths{"M/Layer_0", "M/Layer_1", "M/Layer_2"};

    void SetUp() override {
        World::SetUp();
        EngineIO::SetIOCore(io);
        SceneLayers::Reset();
        ASSERT_TRUE(Platform::LayerMask::Load((WorldTest::Content() / "layers.json").string()));
        root = Platform::SceneObject::Create("Terrain");
        reg = std::make_shared<OVTerrainManager>();
        reg->Init(4, 4, root, NamedShader("OrvaneEngine/Terrain/MaskSplit"), NamedShader("OrvaneEngine/Terrain/TerrainSplatMap"),
                  NamedShader("OrvaneEngine/Terrain/TerrainSplatLodMap"), 1, kSize, 0.5f, 1);
        reg->SetSplatMaterial(OVTerrainManager::Materials(kSlots), std::vector<Platform::Vec2>(kSlots, {10, 10}));
        // Three parallel lists indexed by slot: how many blocks use it, the path of the installed
        // material, and 1 while a material load has been asked and not completed.
        book.mMatInts.assign(kSlots, 0);
        book.mMatPaths.assign(kSlots, "");
        book.mMatCurrentLoad.assign(kSlots, 0);
        for (int i = 0; i < kSlots; ++i) io->assets[matPaths[static_cast<size_t>(i)]] = std::make_shared<Platform::Material>("L");
        // Forgets anything asked during setup, so that Loads() counts only what the test itself
        // causes.
        io->requests.clear();
    }
    // The manager is deleted while the world still stands. Layer masks and scene layers are
    // process-wide, so they are reset to keep one test from leaking into the next.
    void TearDown() override {
        reg->SafeDelete();
        Platform::LayerMask::Reset();
        SceneLayers::Reset();
        World::TearDown();
    }
    // The three files of a block using `layers` (the first one main, the others on every other
    // triangle).
    void PutFiles(const Pos2L& p, std::vector<int32_t> layers) {
        // `layers` must not be empty, since its first entry is read as the main layer. Order
        // matters: {2, 0} makes 2 the main layer, not 0.
        CutOffFile::Data d;
        d.layers = layers;
        d.mainLayer = static_cast<uint8_t>(layers[0]);
        // Starts at 1 because the main layer has no triangle list of its own. {2, 0} gives a
        // single list, for layer 0, with triangles 0, 2, 4 and so on set.
        for (size_t i = 1; i < layers.size(); ++i) {
            std::vector<bool> t(CutOffFile::kTriangles);
            for (size_t k = 0; k < t.size(); k += 2) t[k] = true;
            d.triangles.push_back(t);
        }
        PutBytes(p, CutOffFile::Encode(d));
        io->assets[Dir(p) + "/HighQuality/" + p.ToShortString() + "_mk"] = Mask(layers[0]);
        auto info = std::make_shared<OVMapInfoAsset>();
        info->OVMaskHeight = field.BlockTexture(p.u, p.v, kSize);
        info->mBlendMap = std::make_shared<Texture2D>(2, 2);
        info->mBlendNormalMap = std::make_shared<Texture2D>(2, 2);
        PutInfo(p, info);
    }
    // Replaces any cut-off file already at this position. It takes raw bytes rather than encoded
    // data, so a test can put content the encoder would not be asked to write.
    void PutBytes(const Pos2L& p, std::vector<uint8_t> bytes) {
        io->assets[Dir(p) + "/HighQuality/" + p.ToShortString() + "_bt"] = std::make_shared<Platform::TextAsset>("bt", std::move(bytes));
    }
    void PutInfo(const Pos2L& p, std::shared_ptr<OVMapInfoAsset> info) {
        io->assets[Dir(p) + "/Basic/" + p.ToShortString() + "_info"] =
            std::make_shared<Platform::RecordAsset>("OVMapInfoAsset", std::type_index(typeid(OVMapInfoAsset)), info);
    }
    // Wires the block by hand with the shared fields it needs, all before Load. `matPaths` is read
    // here, so a test that changes a path must do so before calling this.
    std::shared_ptr<BlockByTex> Block(const Pos2L& p) {
        auto b = std::make_shared<BlockByTex>();
        b->Init(p, kSize);
        b->mManager = reg;
        b->mOvMapInfoMgr = &book;
        b->mMatPaths = matPaths;
        b->mMaxHeight = kMaxHeight;
        b->mLayerCancelled = layerGone;
        return b;
    }
    // Counts requests, not deliveries or held references. A failed load still counts, and giving
    // an asset back does not lower the number.
    int Loads(const std::string& path) const {
        return static_cast<int>(std::count(io->requests.begin(), io->requests.end(), path));
    }
};

// y of the plane through three points at (x, z).
float Plane(const Vec3& a, const Vec3& b, const Vec3& c, float x, float z) {
    // The cross product of two edges gives the plane's normal, and the height follows from the
    // slope along x and z. For (0,0,0), (1,2,0), (0,0,1) the normal is (2,-1,0), so x = 0.5 gives
    // 0 - 1 / -1 = 1. The order of the points does not matter, but they must not lie on one line
    // seen from above, or n.y is zero.
    const Vec3 u = b - a, w = c - a;
    const Vec3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    return a.y - (n.x * (x - a.x) + n.z * (z - a.z)) / n.y;
}

TEST_F(TexKind, ABlockLoadsItsFilesBuildsAndAnswersHeightsOnTheExactTriangle) {
    const Pos2L p(1, 2);
    PutFiles(p, {2, 0});
    auto b = Block(p);
    int called = 0;
    b->Load("R", {}, [&](TerrainBlock* done) {
        ++called;
        EXPECT_EQ(done, b.get());
    });
    // The files are asked in turn, so with nothing delivered yet the counter stands at its first
    // step.
    EXPECT_EQ(b->_nLoaded, 1);
    // Runs the whole chain, because loads asked from inside a delivery are delivered too: the
    // block's files and then its materials.
    io->DeliverAll();
    ASSERT_EQ(called, 1);
    ASSERT_TRUE(b->IsLoaded());
    OVTerrainBlock* built = reg->FindBlock(p.id);
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->mObj);
    ASSERT_EQ(b->vertices.size(), 1089u);
    EXPECT_FALSE(b->_MapCutOffInfo);
    // The block's own record keeps the file's order, main layer first, while the book's lists
    // below are indexed by slot. Layers {2, 0} therefore show as users {1, 0, 1}, with slot 1 left
    // empty.
    EXPECT_EQ(book.mMapMaterialInfos[p.id], (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(book.mMatInts, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(book.mMatPaths, (std::vector<std::string>{"M/Layer_0", "", "M/Layer_2"}));
    EXPECT_EQ(book.mMapAssetsInfo[p.id], Dir(p) + "/Basic/TD_1_2_info");
    EXPECT_TRUE((*reg->maSplatMaterial)[0] && (*reg->maSplatMaterial)[2]);
    // The cut-off data went back at once; the record and the materials are held.
    EXPECT_EQ(io->GetRefCount(Dir(p) + "/HighQuality/TD_1_2_bt"), 0);
    EXPECT_EQ(io->GetRefCount(Dir(p) + "/Basic/TD_1_2_info"), 1);

    // Vertex heights follow the field within one height step; queries match the plane through
    // the cell's three corners on both sides of the diagonal.
    for (const Vec3& v : b->vertices)
        ASSERT_NEAR(v.y, kMaxHeight * field.Height(kSize * 1 + v.x, kSize * 2 + v.z), kMaxHeight / 255 + 1e-3) << v.x << "," << v.z;
    const float cell = kSize / 32;
    // Vertices are stored column by column along z: cell (7, 19) starts at 7 * 33 + 19 = 250, and
    // the last vertex is 32 * 33 + 32 = 1088.
    auto vert = [&](int xi, int zi) { return b->vertices[static_cast<size_t>(xi * 33 + zi)]; };
    // The first and last cells reach both ends of the vertex list, and the uneven pair (7, 19)
    // would show x and z being swapped.
    for (auto [xi, zi] : {std::pair{0, 0}, std::pair{7, 19}, std::pair{31, 31}}) {
        const float lx = cell * static_cast<float>(xi), lz = cell * static_cast<float>(zi);
        // Below the diagonal (near corner (xi, zi)) and above it (near (xi+1, zi+1)).
        const float nearX = lx + 0.2f * cell, nearZ = lz + 0.3f * cell, farX = lx + 0.8f * cell, farZ = lz + 0.7f * cell;
        // The diagonal joins (xi, zi + 1) to (xi + 1, zi), where the two fractions add up to 1.
        // The near point has 0.2 + 0.3 = 0.5 and the far one 0.8 + 0.7 = 1.5, so they fall in
        // different triangles. Queries take world positions, hence the added block offset of 1000
        // and 2000.
        EXPECT_NEAR(b->GetInterpolatedHeight(kSize + nearX, 2 * kSize + nearZ),
                    Plane(vert(xi, zi + 1), vert(xi + 1, zi), vert(xi, zi), nearX, nearZ), 1e-2);
        EXPECT_NEAR(b->GetInterpolatedHeight(kSize + farX, 2 * kSize + farZ),
                    Plane(vert(xi, zi + 1), vert(xi + 1, zi), vert(xi + 1, zi + 1), farX, farZ), 1e-2);
    }
    // The far edges and outside give 0; a moved origin is subtracted and added back.
    EXPECT_EQ(b->GetInterpolatedHeight(2 * kSize, 2 * kSize + 10), 0);
    // The block covers x from 1000 up to but not including 2000, and z from 2000 up to but not
    // including 3000. A point exactly on the far edge gets no height from it.
    EXPECT_EQ(b->GetInterpolatedHeight(kSize + 10, 3 * kSize), 0);
    EXPECT_EQ(b->GetInterpolatedHeight(kSize - 1, 2 * kSize + 10), 0);
    const float h = b->GetInterpolatedHeight(kSize + 123, 2 * kSize + 456);
    b->mTerrainPos = {-3000, 25, 1500};
    // With the origin moved, the same spot lies at (-1877, 3956). The answer must be the old
    // height plus the origin's own 25.
    EXPECT_NEAR(b->GetInterpolatedHeight(-3000 + kSize + 123, 1500 + 2 * kSize + 456), h + 25, 1e-3);

    // Visibility goes to the built block every time.
    b->SetVisible(false);
    EXPECT_FALSE(built->mObj->activeSelf());
    b->SetVisible(false);
    EXPECT_FALSE(built->mObj->activeSelf());
    b->SetVisible(true);
    EXPECT_TRUE(built->mObj->activeSelf());

    b->UnLoad();
    // From here the manager no longer knows the block, so `built` must not be used again.
    EXPECT_FALSE(reg->FindBlock(p.id));
    EXPECT_TRUE(b->vertices.empty());
    EXPECT_EQ(b->GetInterpolatedHeight(kSize + 123, 2 * kSize + 456), 0);
    EXPECT_EQ(book.mMatInts, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(book.mMatPaths, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(book.mMapMaterialInfos.empty());
    EXPECT_TRUE(book.mMapAssetsInfo.empty());
    EXPECT_FALSE((*reg->maSplatMaterial)[0]);
    Frames(2);  // the mask's alpha-control tasks end and give the mask back
    EXPECT_EQ(io->TotalRefs(), 0);
    EXPECT_TRUE(io->overReleased.empty());
}

TEST_F(TexKind, MaterialSlotsAreSharedLoadedOnceAndGivenBackAfterTheLastUser) {
    const Pos2L a(0, 0), c(1, 0), d(2, 0);
    PutFiles(a, {0, 1});
    PutFiles(c, {1});
    auto ba = Block(a), bc = Block(c);
    ba->Load("R", {}, nullptr);
    bc->Load("R", {}, nullptr);
    io->DeliverAll();
    EXPECT_EQ(Loads("M/Layer_1"), 1);
    // Slot 1 is counted once for each block, yet its material was asked for only once: a slot
    // whose load is already under way or done just gains a user.
    EXPECT_EQ(book.mMatInts, (std::vector<int32_t>{1, 2, 0}));
    // Slot 0 falls from 1 user to 0 and gives its material back. Slot 1 falls from 2 to 1 and has
    // to keep its own for the other block.
    ba->UnLoad();
    EXPECT_EQ(book.mMatPaths, (std::vector<std::string>{"", "M/Layer_1", ""}));
    EXPECT_EQ(io->GetRefCount("M/Layer_0"), 0);
    EXPECT_EQ(io->GetRefCount("M/Layer_1"), 1);
    bc->UnLoad();
    EXPECT_EQ(io->GetRefCount("M/Layer_1"), 0);

    // A material that fails stays loading and is not asked again; its reference goes back.
    io->assets.erase("M/Layer_2");
    PutFiles(d, {2});
    auto bd = Block(d);
    bd->Load("R", {}, nullptr);
    io->DeliverAll();
    EXPECT_EQ(book.mMatCurrentLoad[2], 1);
    bd->UnLoad();
    bd->Load("R", {}, nullptr);
    io->DeliverAll();
    // The second Load asks for the block's files again but not for the material, because the
    // slot's loading mark is still 1 from the failed attempt.
    EXPECT_EQ(Loads("M/Layer_2"), 1);
    EXPECT_EQ(io->GetRefCount("M/Layer_2"), 0);
    bd->UnLoad();

    // One arriving after its last user left is still installed (and given back with the scene).
    auto again = Block(c);
    again->Load("R", {}, nullptr);
    // Delivering by name stops the chain at a chosen point. Each file is asked only after the one
    // before it arrives, so this order is required, and afterwards only the material is waiting.
    ASSERT_TRUE(io->Deliver("_bt"));
    ASSERT_TRUE(io->Deliver("_mk"));
    ASSERT_TRUE(io->Deliver("_info"));
    again->UnLoad();
    // The user count drops at once, without waiting for the material still on its way.
    EXPECT_EQ(book.mMatInts[1], 0);
    ASSERT_TRUE(io->Deliver("M/Layer_1"));
    EXPECT_EQ(book.mMatPaths[1], "M/Layer_1");
    EXPECT_EQ(book.mMatCurrentLoad[1], 0);
    EXPECT_TRUE((*reg->maSplatMaterial)[1]);
    EXPECT_TRUE(io->overReleased.empty());
}

TEST_F(TexKind, MaterialNamesGiveTheirSlotAndAMismatchIsRefused) {
    struct Row {
        const char* name;
        int slot;
    };
    // The rows show the rule: the last non-empty piece between underscores must be a number, so a
    // trailing underscore is ignored. No number gives -1, and so does 99999999999, which does not
    // fit a 32-bit int.
    for (const Row row : {Row{"Layer_3", 3}, Row{"__a__b_12_", 12}, Row{"M/Layer_0", 0}, Row{"Layer", -1},
                          Row{"Layer_x", -1}, Row{"___", -1}, Row{"", -1}, Row{"L_99999999999", -1}}) {
        EXPECT_EQ(BlockByTex::ParseMaterialIndex(row.name), row.slot) << row.name;
    }
    // Slot 0's path delivers a material named for slot 1: refused, given back, still loading.
    matPaths[0] = "M/Wrong_1";
    io->assets["M/Wrong_1"] = std::make_shared<Platform::Material>("L");
    const Pos2L p(0, 0);
    PutFiles(p, {0});
    auto b = Block(p);
    // The capture has to exist before the load starts, or the refusal message would be missed.
    Platform::LogCapture log;
    b->Load("R", {}, nullptr);
    io->DeliverAll();
    EXPECT_TRUE(log.Contains("Terrain material M/Wrong_1: its name gives slot 1, it was loaded for slot 0"));
    EXPECT_EQ(book.mMatCurrentLoad[0], 1);
    EXPECT_EQ(book.mMatPaths[0], "");
    // The refused material is not put in the slot its name gives either; both slots stay empty.
    EXPECT_FALSE((*reg->maSplatMaterial)[1]);
    EXPECT_EQ(io->GetRefCount("M/Wrong_1"), 0);
    b->UnLoad();
}

TEST_F(TexKind, MissingOrRefusedFilesEndTheLoadAndGiveEverythingBack) {
    struct Row {
        const char* what;
        // Runs after a full valid set has been put, so each row differs from a working block in
        // one file only.
        std::function<void(const Pos2L&)> spoil;
        // Part of the message the log must hold. Null means the row asks for no particular
        // message.
        const char* error;
    };
    const std::vector<Row> rows = {
        {"no _bt", [&](const Pos2L& p) { io->assets.erase(Dir(p) + "/HighQuality/" + p.ToShortString() + "_bt"); }, nullptr},
        {"no _mk", [&](const Pos2L& p) { io->assets.erase(Dir(p) + "/HighQuality/" + p.ToShortString() + "_mk"); }, nullptr},
        {"no _info", [&](const Pos2L& p) { io->assets.erase(Dir(p) + "/Basic/" + p.ToShortString() + "_info"); }, nullptr},
        {"refused _bt", [&](const Pos2L& p) { PutBytes(p, {1, 0, 0, 0, 7, 0, 0, 0, 0}); }, "cut-off data refused: layer 7 outside 0..2"},
        {"index past the slots", [&](const Pos2L& p) { PutBytes(p, {64, 0, 0, 0}); }, "cut-off data refused: layer count 64"},
        {"_info without height", [&](const Pos2L& p) { PutInfo(p, std::make_shared<OVMapInfoAsset>()); }, "has no height texture"},
        {"_info not a record", [&](const Pos2L& p) { io->assets[Dir(p) + "/Basic/" + p.ToShortString() + "_info"] = std::make_shared<Texture2D>(2, 2); },
         "is not a block information record"},
    };
    int32_t u = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row takes a fresh position, so files and records from one row cannot help or
        // disturb the next.
        const Pos2L p(u++, 0);
        PutFiles(p, {1, 0});
        row.spoil(p);
        auto b = Block(p);
        int called = 0;
        Platform::LogCapture log;
        b->Load("R", {}, [&](TerrainBlock*) { ++called; });
        io->DeliverAll();
        EXPECT_EQ(called, 1);
        // Loaded here means the load has ended, not that terrain was built. The callback also runs
        // once on failure, so a caller cannot take either as proof of a usable block.
        EXPECT_TRUE(b->IsLoaded());
        // Accepts both outcomes: no entry in the manager at all, or an entry without a scene
        // object.
        EXPECT_FALSE(reg->FindBlock(p.id) && reg->FindBlock(p.id)->mObj);
        // The point lies inside the block, 100 units from its near edges, so the 0 comes from the
        // missing heights and not from the range check.
        EXPECT_EQ(b->GetInterpolatedHeight(kSize * static_cast<float>(p.u) + 100, 100), 0);
        if (row.error) {
            EXPECT_TRUE(log.Contains("Terrain block " + p.ToShortString() + ": ")) << row.what;
            EXPECT_TRUE(log.Contains(row.error)) << row.what;
        }
        // Unloading must undo whatever part of the load got done, without releasing anything
        // twice. The counts are checked right away, with no frames run in between.
        b->UnLoad();
        EXPECT_EQ(book.mMatInts, (std::vector<int32_t>{0, 0, 0}));
        EXPECT_EQ(io->TotalRefs(), 0);
        EXPECT_TRUE(io->overReleased.empty());
    }
}

TEST_F(TexKind, LoadsOvertakenByUnLoadOrTheLayersClearTouchNothing) {
    const Pos2L p(0, 1);
    PutFiles(p, {0, 2});
    // Left at each step while loading, then back: the second load builds.
    const std::vector<std::vector<const char*>> before = {{}, {"_bt"}, {"_bt", "_mk"}};
    for (const auto& delivered : before) {
        SCOPED_TRACE(delivered.size());
        auto b = Block(p);
        b->Load("R", {}, [](TerrainBlock*) { ADD_FAILURE() << "no callback after UnLoad"; });
        for (const char* step : delivered) ASSERT_TRUE(io->Deliver(step));
        b->UnLoad();
        // Hands the late file to the load that was already given up. It must neither build nor
        // record anything, nor carry on the chain.
        io->DeliverAll();
        EXPECT_FALSE(reg->FindBlock(p.id));
        EXPECT_TRUE(book.mMapMaterialInfos.empty());
        EXPECT_TRUE(book.mMapAssetsInfo.empty());
        int called = 0;
        // The same object is loaded again, so UnLoad has to leave it fully reusable, whichever
        // step it interrupted.
        b->Load("R", {}, [&](TerrainBlock*) { ++called; });
        io->DeliverAll();
        EXPECT_EQ(called, 1);
        EXPECT_EQ(b->vertices.size(), 1089u);
        b->UnLoad();
        Frames(2);
        EXPECT_EQ(io->TotalRefs(), 0);
    }
    // The layer's clear: nothing shared is touched, what arrives goes back.
    auto b = Block(p);
    b->Load("R", {}, nullptr);
    ASSERT_TRUE(io->Deliver("_bt"));
    ASSERT_TRUE(io->Deliver("_mk"));
    *layerGone = true;
    // Flag and record are both changed while _info is still waiting, so its arrival meets a
    // cleared layer. The block must not write its entries back.
    book.mMapMaterialInfos.clear();
    io->DeliverAll();
    // Unloading after the clear must not give back references a second time; the over-release
    // check at the end would show it.
    b->UnLoad();
    EXPECT_FALSE(reg->FindBlock(p.id));
    EXPECT_TRUE(book.mMapAssetsInfo.empty());
    EXPECT_TRUE(book.mMatPaths[0].empty());
    // The mask and every file went back; the counts are the layer's to clear.
    EXPECT_EQ(io->GetRefCount(Dir(p) + "/HighQuality/TD_0_1_mk"), 0);
    EXPECT_EQ(io->GetRefCount(Dir(p) + "/Basic/TD_0_1_info"), 0);
    EXPECT_EQ(io->GetRefCount("M/Layer_0"), 0);
    EXPECT_TRUE(io->overReleased.empty());
}

}  // namespace

namespace {

// The terrain layer makes the kind itself, fills its shared fields, and its ClearAll leaves no
// reference behind.
TEST_F(TexKind, TheTerrainLayerStreamsHeightMapBlocksAndClearsEveryReference) {
    auto config = std::make_shared<TerrainConfig>();
    // Type 1 is the height-map kind, so the layer creates the blocks that the other tests make by
    // hand.
    config->TerrainType = 1;
    config->XBlockNum = 3;
    config->ZBlockNum = 1;
    config->BlockSize = kSize;
    config->MaxHeight = kMaxHeight;
    config->ResPath = "R";
    config->Materials = matPaths;
    config->SplatTiling = std::vector<Platform::Vec2>(kSlots, {10, 10});
    config->PreloadLodMesh = false;
    // The blocks get layers {0, 1}, {1, 2} and {2, 0}. Each slot thus has exactly two users, which
    // is the {2, 2, 2} expected once all three are loaded.
    for (int32_t u = 0; u < 3; ++u) PutFiles(Pos2L(u, 0), {u % kSlots, (u + 1) % kSlots});
    auto player = Platform::SceneObject::Create("Player");
    player->transform()->position({1500, 0, 500});
    TerrainManager t;
    t.SetLoadRange(2000, 2000, 0, 0, false, false);
    int loaded = 0;
    t.Load(config, {}, player->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    // Each round delivers what is waiting and then lets the layer ask for more. The limit of six
    // makes a load that never finishes fail the test instead of hanging it.
    for (int i = 0; i < 6 && loaded == 0; ++i) {
        io->DeliverAll();
        t.Update(1500, 0, 500, {}, false);
    }
    // Drains whatever the last Update asked for, so that the material counts below are final.
    io->DeliverAll();
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(t.GetTheManager());
    EXPECT_EQ(t.GetTheManager()->ABlock().size(), 3u);
    for (float x : {500.f, 1500.f, 2400.f}) {
        // The extra 1 allows for interpolation. x = 500 and 1500 fall on vertices, but 2400 is 400
        // into its block, or 12.8 cells, where a flat triangle can differ from the curved field.
        EXPECT_NEAR(t.GetHeight(x, 500), kMaxHeight * field.Height(x, 500), kMaxHeight / 255 + 1) << x;
    }
    EXPECT_EQ(t.GetMapInfo()->mMatInts, (std::vector<int32_t>{2, 2, 2}));
    t.ClearAll(true);
    // Loads still waiting at the clear must give their references back on arrival, and the two
    // frames let the mask tasks finish. Only then can the total be zero.
    io->DeliverAll();
    Frames(2);
    EXPECT_EQ(io->TotalRefs(), 0);
    EXPECT_TRUE(io->overReleased.empty());
}

}  // namespace

namespace {

// The generator's files through the resource store and the built-in engine I/O: every block
// builds on the field's heights, the layer materials carry their tiles, and the clear gives every
// reference back. Every PNG passes pngfix.
TEST_F(TexKind, GeneratedTerrainLoadsThroughTheResourceStore) {
    const auto dir = OrvaneTest::ScratchDir("worldgen");
    WorldGen::TerrainFiles spec;
    spec.resources = dir;
    spec.resPath = "W/Terrain";
    spec.blocksX = spec.blocksZ = 3;
    spec.seed = 7;
    const auto written = WorldGen::WriteTerrainFiles(spec);
    // The outside checker is optional: without it the test goes on, and it fails only where peer
    // programs are required.
    if (const std::string pngfix = OrvaneTest::FindProgram("pngfix"); !pngfix.empty()) {
        for (const auto& f : written) {
            // The length is checked first because size() - 4 would wrap round on a shorter name.
            if (f.size() < 4 || f.compare(f.size() - 4, 4, ".png") != 0) continue;
            // Starting at -1 means a run that never sets the status counts as a failure.
            int status = -1;
            const std::string out = OrvaneTest::Run(OrvaneTest::Quote(pngfix) + " " + OrvaneTest::Quote((dir / f).string()), &status);
            EXPECT_EQ(status, 0) << f << ": " << out;
        }
    } else if (OrvaneTest::PeersRequired()) {
        ADD_FAILURE() << "peer program missing: pngfix";
    }
    Platform::Resources::SetRoot(dir);
    auto store = std::make_shared<DefaultEngineIO>(false);
    EngineIO::SetIOCore(store);
    auto config = std::make_shared<TerrainConfig>();
    config->TerrainType = 1;
    config->XBlockNum = config->ZBlockNum = 3;
    config->BlockSize = kSize;
    config->MaxHeight = kMaxHeight;
    config->ResPath = spec.resPath;
    // Each path ends in its own index, as the slot check on material names needs.
    for (int i = 0; i < spec.layers; ++i) config->Materials.push_back(spec.resPath + "/Materials/Layer_" + std::to_string(i));
    config->SplatTiling = std::vector<Platform::Vec2>(static_cast<size_t>(spec.layers), {10, 10});
    config->PreloadLodMesh = false;
    auto player = Platform::SceneObject::Create("Player");
    player->transform()->position({1500, 0, 1500});
    TerrainManager t;
    t.SetLoadRange(4000, 4000, 0, 0, false, true);
    int loaded = 0;
    t.Load(config, {}, player->GetComponent<Platform::Transform>(), {}, [&] { ++loaded; });
    // Nothing is held back with this store: the whole load ends inside t.Load, with no delivery
    // and no Update.
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(t.GetTheManager());
    // Built again from the generator's seed, so the expected heights do not come from the files
    // being tested.
    const WorldGen::HeightField gen(spec.seed);
    int built = 0;
    for (const auto& b : t.GetBlockList()) {
        auto* tex = dynamic_cast<BlockByTex*>(b.get());
        ASSERT_TRUE(tex);
        ASSERT_EQ(tex->vertices.size(), 1089u) << b->_pos.ToShortString();
        ++built;
        for (const Vec3& v : tex->vertices) {
            // Vertices are relative to their block. In block (2, 1) a vertex at x = 31.25, z = 0
            // is compared with the field at (2031.25, 1000).
            const float wx = kSize * static_cast<float>(b->_pos.u) + v.x, wz = kSize * static_cast<float>(b->_pos.v) + v.z;
            ASSERT_NEAR(v.y, kMaxHeight * gen.Height(wx, wz), kMaxHeight / 255 + 1e-3);
        }
    }
    // Makes sure all 3 by 3 blocks went through the loop, since an empty or short list would
    // otherwise pass unnoticed.
    EXPECT_EQ(built, 9);
    EXPECT_NEAR(t.GetHeight(0, 0), kMaxHeight * gen.Height(0, 0), kMaxHeight / 255 + 1e-3);  // the origin
    // Every layer the blocks use is installed with its tile.
    const auto& mats = *t.GetTheManager()->maSplatMaterial;
    for (size_t i = 0; i < mats.size(); ++i) {
        // A slot no block uses may rightly have no material, so only slots with users are checked.
        if (t.GetMapInfo()->mMatInts[i] == 0) continue;
        ASSERT_TRUE(mats[i]) << i;
        EXPECT_TRUE(mats[i]->GetTexture(Platform::Shader::PropertyToID("_SplatMap"))) << i;
    }
    t.ClearAll(true);
    Frames(2);
    for (const auto& f : written) {
        // The store counts references by path without extension, so the last dot and what follows
        // are cut off. A name without a dot is kept whole.
        const std::string key = f.substr(0, f.rfind('.'));
        EXPECT_EQ(store->GetRefCount(key), 0) << key;
    }
    // The store is taken out of use before the directory it reads from is deleted.
    EngineIO::Reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
