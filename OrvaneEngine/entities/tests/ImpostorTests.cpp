// Impostor groups: switch distances and batch kinds, the snapshot cells and quads, the snapshot
// camera, the shadow pass, the light-probe vectors, the distance scale, and a moving-camera run
// checked against a brute-force distance model.
#include <cmath>
#include <random>

#include "OrvaneEngine/entities/EntityManager.h"
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "Platform/Graphics/LightProbes.h"
#include "Platform/Math/Random.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

using namespace InstancingTest;
using Platform::Vec2;
using Platform::Vec4;

namespace {

// Collects error and warning texts for as long as the object lives. The hook stores a raw pointer
// to this object, so it must stay where it was built: a copy would receive no messages and would
// remove the same hook a second time. Tests open it in the narrowest scope whose messages they
// count.
struct LogCapture {
    std::vector<std::string> errors, warnings;
    int hook;
    LogCapture() {
        hook = Platform::Log::AddHook([this](const Platform::LogMessage& m) {
            if (m.type == Platform::LogType::Error) errors.push_back(m.text);
            if (m.type == Platform::LogType::Warning) warnings.push_back(m.text);
        });
    }
    // The hook goes before the two vectors are destroyed, so no message can be pushed into a dead
    // vector.
    ~LogCapture() { Platform::Log::RemoveHook(hook); }
};

// Fixture for the impostor tests. On top of the base scene it adds a mesh with known bounds and
// clears the statics that would otherwise carry over from one test to the next.
class Impostors : public Instancing {
protected:
    // Its vertices, set in SetUp, span x and z from -1 to 1 and y from 0 to 4, which gives extents
    // (1, 2, 1). The largest extent of 2 is what the snapshot scale of 0.5 is derived from.
    std::shared_ptr<Platform::Mesh> tree = std::make_shared<Platform::Mesh>();

    void SetUp() override {
        Instancing::SetUp();
        ResetImpostorState();
        // A fixed seed makes the values drawn from Platform::Random repeat in each run of a test.
        Platform::Random::InitState(7);
        auto tool = std::make_shared<Platform::Shader>();
        tool->name = GraphicsEx::kShaderName;
        Platform::ShaderRegistry::Register(tool);
        tree->name = "tree";
        tree->SetVertices({{-1, 0, -1}, {1, 0, 1}, {0, 4, 0}});
        tree->RecalculateBounds();
    }
    void TearDown() override {
        ResetImpostorState();
        // The shadow test replaces the layer names, so they go back to their defaults here, before
        // the base fixture is torn down.
        Platform::LayerMask::Reset();
        Instancing::TearDown();
    }
    // Statics and singletons outlive a fixture. The reload test, for example, ends with a distance
    // scale of 4, which would multiply the switch distances of whatever test runs next. The cached
    // format check is dropped as well, so a new device profile is asked afresh.
    static void ResetImpostorState() {
        ImpostorInstancingGroup::_distanceScale = 1;
        ImpostorInstancingGroup::_LoadChangeState = false;
        ImpostorSnapshotAtlas::Instance()->_pause = false;
        ImpostorSnapshotAtlas::Instance()->OnDestroy();
        GraphicsEx::Reset();
        CheckSupportsRenderTextureFormat::Reset();
    }

    // Construction already takes an atlas cell, so the order of these calls decides which cell
    // each group gets. With registered false the group is not handed to the manager, which suits
    // tests that only look at cells and targets. A null impostorMesh makes the group build its own
    // quad.
    std::shared_ptr<ImpostorInstancingGroup> MakeImpostorGroup(float distance = 100, bool registered = true,
                                                               std::shared_ptr<Platform::Mesh> impostorMesh = nullptr) {
        auto g = std::make_shared<ImpostorInstancingGroup>(tree, material, std::make_shared<Platform::Material>("Test/Impostor"),
                                                           std::make_shared<Platform::Material>("Test/Snapshot"), 0, impostorMesh);
        // Set before a caller can add instances, because each instance gets its own switch
        // distance from this value at the moment it is added.
        g->ImpostorDistance(distance);
        if (registered) manager->AddGroup(g);
        return g;
    }
    static std::shared_ptr<InstanceObject> Tree(const std::shared_ptr<ImpostorInstancingGroup>& g, Vec3 p) {
        return At(g, p);
    }
    // Sums the draw counts over the batches of one kind. Adding the results for both kinds shows
    // whether an instance was lost or is held twice.
    static int Slots(const std::shared_ptr<ImpostorInstancingGroup>& g, bool impostor) {
        int n = 0;
        const auto& list = impostor ? g->BatchsImpostor() : g->Batchs();
        for (int i = 0; i < list.Count(); ++i) n += list[i]->DrawCount();
        return n;
    }
    // Also false for an instance without a batch, so a false result alone does not prove that the
    // instance is drawn as a mesh.
    static bool InImpostor(const InstanceObject& o) { return o.batch() && o.batch()->IsImposter; }
    static void MoveCamera(const Platform::Ref<Platform::Camera>& cam, Vec3 p) { cam->transform()->position(p); }
    // Frames in which the hidden camera rendered a pass.
    static int SnapshotPasses() { return static_cast<int>(Rec().PassesOf("ImpostorSnapshotUtils").size()); }
    // Blits of this frame into an atlas cell: the viewports set on an atlas target.
    static std::vector<Platform::Rect> CellViewports() {
        std::vector<Platform::Rect> out;
        // Every viewport item of the frame is taken without checking its target, so the result
        // holds only while nothing else in the frame sets a viewport. The order is that of the
        // blits, which callers compare.
        for (const auto& item : Rec().items())
            if (item.kind == Platform::FrameItemKind::Viewport) out.push_back(item.viewport);
        return out;
    }
};

TEST_F(Impostors, ConstructionTakesACellAndBuildsTheQuadAndMaterials) {
    // Set before the group is made: the checks below expect the value to be carried over to both
    // impostor materials by construction alone.
    material->SetFloat("_Cutoff", 0.25f);
    auto g = MakeImpostorGroup();
    EXPECT_TRUE(g->isSnapshotRefresh());
    EXPECT_EQ(g->FloatPropertyName, std::vector<std::string>{"_Size"});
    EXPECT_TRUE(g->ImpostorMateral->enableInstancing);
    EXPECT_EQ(g->ImpostorMateral->GetFloat("_Cutoff"), 0.25f);
    EXPECT_EQ(g->SnapshotMateral->GetFloat("_Cutoff"), 0.25f);
    ASSERT_TRUE(g->snapshot() && g->snapshot()->atlas);
    EXPECT_EQ(g->ImpostorMateral->GetTexture("_MainTex"), g->snapshot()->atlas->Target);
    EXPECT_EQ(g->snapshot()->atlas->Target->name, "SnapshotAtlas");
    EXPECT_EQ(g->snapshot()->Target->name, "Snapshot");
    EXPECT_EQ(g->snapshot()->Target->depth(), 24);
    EXPECT_TRUE(g->snapshot()->Target->useMipMap());
    EXPECT_FALSE(g->snapshot()->atlas->Target->useMipMap());
    ASSERT_TRUE(g->ImpostorMesh);
    EXPECT_EQ(g->ImpostorMesh->name, "ImpostorMesh");

    // A supplied quad: the cell goes into the texture's offset and scale instead.
    auto quad = std::make_shared<Platform::Mesh>();
    auto h = MakeImpostorGroup(100, true, quad);
    EXPECT_EQ(h->ImpostorMesh, quad);
    EXPECT_EQ(h->ImpostorMateral->GetTextureOffset("_MainTex"), (Vec2{0, 0.25f}));
    EXPECT_EQ(h->ImpostorMateral->GetTextureScale("_MainTex"), (Vec2{0.25f, 0.25f}));
    // Releasing drops the group's reference to the quad even when the caller supplied it. The
    // local pointer still keeps that mesh alive.
    h->ReleaseRT();
    EXPECT_FALSE(h->ImpostorMesh);
    EXPECT_FALSE(h->snapshot());
}

// Compares the quad built from given extents with hand-worked corners. The longer side fills the
// cell and the shorter one is centred in it, so the tall case with x/y = 0.5 has a half width of
// 0.25 and uses u from 0.25 to 0.75.
TEST_F(Impostors, QuadsOfTallWideAndSquareMeshesLieInTheCell) {
    // Made only to occupy cell 0, so that the group under test gets a cell whose v offset is not
    // zero and a missing offset would show.
    auto first = MakeImpostorGroup();
    auto g = MakeImpostorGroup();  // cell 1: u 0, v 0.25, size 0.25
    // Height ratio of the wide case: y extent 0.5 times 1.414, divided by x extent 2, is about
    // 0.354. The expected half width is then about 0.177, the half height about 0.062, and v runs
    // from about 0.323 to 0.677.
    const float h = 0.5f * 1.414f / 2;
    struct Case {
        const char* name;
        Vec3 extents;
        float hw, hh;          // half width and height of the quad
        float u0, u1, v0, v1;  // before mapping into the cell
    } cases[] = {
        {"tall", {0.5f, 1, 0.5f}, 0.25f, 0.5f, 0.25f, 0.75f, 0, 1},
        {"wide", {2, 0.5f, 2}, h / 2, h * h / 2, 0, 1, 0.5f - h / 2, 0.5f + h / 2},
        {"square", {1, 1, 1}, 0.5f, 0.5f, 0, 1, 0, 1},
        {"slightly wide", {1.2f, 1, 1}, 0.5f, 0.5f, 0, 1, 0, 1},  // 1.414 / 1.2 > 1: h stays 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The box centre is deliberately away from the origin. The expected corners are still
        // symmetric about zero, so only the extents may influence the quad.
        auto q = g->CreateImpostorMesh(Platform::Bounds{{3, 3, 3}, c.extents});
        const std::vector<Vec3> v = {{-c.hw, -c.hh, 0}, {c.hw, -c.hh, 0}, {c.hw, c.hh, 0}, {-c.hw, c.hh, 0}};
        ASSERT_EQ(q->vertices().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(q->vertices()[i].x, v[i].x, 1e-6f);
            EXPECT_NEAR(q->vertices()[i].y, v[i].y, 1e-6f);
            EXPECT_EQ(q->vertices()[i].z, 0);
        }
        // Maps a position inside the cell to atlas coordinates. The tall case's lower left corner
        // (0.25, 0) becomes (0.0625, 0.25).
        auto cell = [](float a, float b) { return Vec2{a * 0.25f, 0.25f + b * 0.25f}; };
        const std::vector<Vec2> uv = {cell(c.u0, c.v0), cell(c.u1, c.v0), cell(c.u1, c.v1), cell(c.u0, c.v1)};
        ASSERT_EQ(q->uv().size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(q->uv()[i].x, uv[i].x, 1e-6f);
            EXPECT_NEAR(q->uv()[i].y, uv[i].y, 1e-6f);
        }
        // The vertices run from lower left through lower right and upper right to upper left. With
        // x to the right and y up, both triangles are therefore wound clockwise; changing either
        // list alone would flip a face.
        EXPECT_EQ(q->triangles(), (std::vector<int>{0, 2, 1, 0, 3, 2}));
        EXPECT_EQ(q->name, "ImpostorMesh");
    }
}

// An atlas holds 4 x 4 cells: u is (index / 4) x 0.25 and v is (index % 4) x 0.25. Index 4 thus
// starts the second column at (0.25, 0), and index 15 lies at (0.75, 0.75).
TEST_F(Impostors, CellsFillColumnByColumnAndAnEmptiedAtlasIsClearedAndReused) {
    auto* atlas = ImpostorSnapshotAtlas::Instance();
    std::vector<std::shared_ptr<ImpostorInstancingGroup>> groups;
    // One group more than the 16 cells of an atlas, which forces a second atlas whose numbering
    // starts again at 0.
    for (int i = 0; i < 17; ++i) groups.push_back(MakeImpostorGroup(100, false));
    ASSERT_EQ(atlas->_listAtlas.size(), 2u);
    const struct {
        int group, index;
        float u, v;
    } cells[] = {{0, 0, 0, 0}, {1, 1, 0, 0.25f}, {3, 3, 0, 0.75f}, {4, 4, 0.25f, 0}, {15, 15, 0.75f, 0.75f}, {16, 0, 0, 0}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(groups[c.group]->snapshot()->index, c.index);
        EXPECT_EQ(groups[c.group]->snapshot()->u, c.u);
        EXPECT_EQ(groups[c.group]->snapshot()->v, c.v);
        EXPECT_EQ(groups[c.group]->snapshot()->size, 0.25f);
    }
    EXPECT_EQ(groups[16]->snapshot()->atlas, atlas->_listAtlas[1]);
    EXPECT_EQ(groups[0]->snapshot()->Target, groups[16]->snapshot()->Target);  // one shared target

    // Walks the recorded items in order and remembers whether the last target set was the given
    // one. Only a clear of both colour and depth with a background alpha of 0 counts. The test
    // never steps a frame, so each count covers all the work recorded so far.
    auto clearsOf = [](const std::shared_ptr<Platform::RenderTexture>& target) {
        int n = 0;
        const auto id = Platform::FrameRecord::Name(target.get());
        bool on = false;
        for (const auto& item : Rec().items()) {
            if (item.kind == Platform::FrameItemKind::SetTarget) on = item.colorTarget.id == id.id;
            if (item.kind == Platform::FrameItemKind::Clear && on && item.clearColor && item.clearDepth && item.background.a == 0) ++n;
        }
        return n;
    };
    auto first = atlas->_listAtlas[0];
    // Paused: the emptied atlas is not cleared, but its cells are free again.
    atlas->Pause();
    groups[0]->ReleaseRT();
    EXPECT_EQ(first->objCount, 15);
    EXPECT_FALSE(first->objRef[0]);
    // The freed cell 0 of the first atlas is preferred to the 15 free cells of the second one.
    auto again = MakeImpostorGroup(100, false);
    EXPECT_EQ(again->snapshot()->atlas, first);
    EXPECT_EQ(again->snapshot()->index, 0);
    // Cell 0 is given back again, so that the loop over groups 1 to 15 leaves the first atlas
    // completely empty. Group 16 keeps its cell in the second atlas.
    again->ReleaseRT();
    for (int i = 1; i < 16; ++i) groups[i]->ReleaseRT();
    EXPECT_EQ(first->objCount, 0);
    EXPECT_EQ(clearsOf(first->Target), 0);
    atlas->Continue();
    // Not paused: releasing the last cell clears it to (0, 0, 0, 0) and depth.
    auto last = MakeImpostorGroup(100, false);
    EXPECT_EQ(last->snapshot()->atlas, first);
    last->ReleaseRT();
    // Exactly one clear in total also shows that Continue did not make up for the clear skipped
    // during the pause.
    EXPECT_EQ(clearsOf(first->Target), 1);
    // An emptied atlas stays in the list and is reused, so the list does not shrink.
    EXPECT_EQ(atlas->_listAtlas.size(), 2u);
    // A released cell is released once.
    last->ReleaseRT();
    // A second decrement would leave -1 here.
    EXPECT_EQ(first->objCount, 0);
}

// Each instance gets its own switch distance between 0.9 and 1.1 times the group's, stored as a
// square. For 200 that is 180 to 220, which keeps a whole group from switching at one radius.
TEST_F(Impostors, SwitchDistancesSpreadAroundTheGroupsAndFollowTheScaleAtAdding) {
    auto g = MakeImpostorGroup(200);
    std::vector<std::shared_ptr<InstanceObject>> objs;
    for (int i = 0; i < 2000; ++i) objs.push_back(Tree(g, {float(i), 0, 50}));
    g->AddObject(objs);
    float lo = 1e9f, hi = 0;
    for (const auto& o : objs) {
        const float d = std::sqrt(o->ImpostorDistanceSqr);
        lo = std::min(lo, d), hi = std::max(hi, d);
    }
    // The small tolerance absorbs the rounding of taking the root of a stored square.
    EXPECT_GE(lo, 0.9f * 200 - 1e-3f);
    EXPECT_LE(hi, 1.1f * 200 + 1e-3f);
    // Below 182 or above 218 lies 5 percent of the range at each end. With 2,000 evenly spread
    // draws, missing either band is practically impossible, so a failure points to a narrower
    // spread.
    EXPECT_LT(lo, 0.91f * 200);  // spread over the whole range
    EXPECT_GT(hi, 1.09f * 200);
    // "_Size": twice the larger of the box's x and y extents.
    EXPECT_EQ(objs[0]->FloatPropertyValue[0], 1.0f);

    // A scale change without reload: later instances and shared boxes only.
    ImpostorInstancingGroup::SetImpostorDistanceScale(2, false);
    // The getter returns the distance with the scale applied: 200 x 2.
    EXPECT_EQ(g->ImpostorDistance(), 400);
    const float before = objs[0]->ImpostorDistanceSqr;
    auto late = Tree(g, {0, 0, 60});
    g->AddObject(late);
    EXPECT_EQ(objs[0]->ImpostorDistanceSqr, before);
    // The new lower limit of 360 lies above the old upper limit of 220, so a distance still drawn
    // with the old scale cannot pass.
    EXPECT_GE(std::sqrt(late->ImpostorDistanceSqr), 0.9f * 400 - 1e-3f);
}

// At exactly the switch distance the instance keeps the kind it already has, so the same camera
// position gives a mesh when reached from near and an impostor when reached from beyond. The table
// visits z = -50 from both sides for this reason.
TEST_F(Impostors, AnInstanceMovesOnlyWhenStrictlyPastItsSwitchDistance) {
    auto g = MakeImpostorGroup(100);
    auto o = Tree(g, {0, 0, 50});
    g->AddObject(o);
    // Overwrites the random distance drawn in AddObject, so it has to come after that call. The
    // equality steps need a limit of exactly 100.
    o->ImpostorDistanceSqr = 100.f * 100.f;
    // Camera z positions: the instance's distance is 50 - z.
    const struct {
        float cameraZ;
        bool impostor;
    } steps[] = {{0, false}, {-50, false} /* exactly at */, {-50.5f, true}, {-50, true} /* at, from beyond */, {-49.5f, false},
                 {-60, true}, {0, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cameraZ);
        MoveCamera(mainCamera, {0, 0, s.cameraZ});
        Step();
        EXPECT_EQ(InImpostor(*o), s.impostor);
        // A switch has to free the old slot as well as take the new one; a leftover slot would
        // make the sum 2.
        EXPECT_EQ(Slots(g, true) + Slots(g, false), 1);
        // Exact comparison works because all the distances are multiples of 0.5, whose squares a
        // float holds without rounding: 100.5 squared is 10100.25.
        EXPECT_EQ(o->DistanceSqr, (50 - s.cameraZ) * (50 - s.cameraZ));
    }
}

// Instances under one shared box can be skipped as a group. Once the box is far they keep the
// batch kind they had, even though their own distance would ask for the other. An instance with
// its own box is tested each time.
TEST_F(Impostors, AFarSharedCellKeepsItsInstancesBatchKind) {
    auto g = MakeImpostorGroup(100);
    auto a = Tree(g, {-1, 0, 50}), b = Tree(g, {1, 0, 50});
    auto own = Tree(g, {0, 0, 52});
    // Only a and b get the common box. The third instance keeps its own and serves as the control.
    GeometryInstancingUtils::SetSharedBounds(std::vector<std::shared_ptr<InstanceObject>>{a, b});
    g->AddObject(std::vector{a, b, own});
    for (auto* o : {a.get(), b.get(), own.get()}) o->ImpostorDistanceSqr = 100.f * 100.f;
    Step();
    EXPECT_FALSE(a->SharedBounds->ImpostorStatus);
    EXPECT_FALSE(InImpostor(*a));
    EXPECT_FALSE(InImpostor(*own));
    // Beyond 1.1 x 100 the cell is far: its instances are not tested one by one; the own box is.
    MoveCamera(mainCamera, {0, 0, -100});
    Step();
    EXPECT_TRUE(a->SharedBounds->ImpostorStatus);
    EXPECT_FALSE(InImpostor(*a));
    EXPECT_FALSE(InImpostor(*b));
    EXPECT_TRUE(InImpostor(*own));
    // An own box never gets the far flag here, although its instance is 152 units away. The flag
    // would stop the very test that moved the instance.
    EXPECT_FALSE(own->Bounds->ImpostorStatus);
    // Back inside 1.1 x: the distance decides again.
    MoveCamera(mainCamera, {0, 0, -55});
    // The camera is now about 105 from a and b: inside the cell limit of 110, so they are tested
    // one by one, and beyond their switch distance of 100, so they become impostors.
    Step();
    EXPECT_FALSE(a->SharedBounds->ImpostorStatus);
    EXPECT_TRUE(InImpostor(*a));
    EXPECT_TRUE(InImpostor(*b));
}

// The quad must not inherit the instance's rotation or scale. The instance is therefore turned by
// 45 degrees and scaled by 3, and its centre differs from its position, so each wrongly copied
// part would show in the matrix.
TEST_F(Impostors, AnImpostorSlotGetsOnlyTheTranslationToItsCentre) {
    // With a group distance of 10 the random limit is 11 at most, so an instance at 50 is an
    // impostor without its limit being fixed by hand.
    auto g = MakeImpostorGroup(10);
    auto o = Tree(g, {0, 0, 50});
    o->Transform = Platform::Mat4::TRS({0, 0, 50}, Platform::Quat::Euler(0, 45, 0), {3, 3, 3});
    o->Center = {0.5f, 2, 50};
    g->AddObject(o);
    Step();
    ASSERT_TRUE(InImpostor(*o));
    const Platform::FrameItem* quad = nullptr;
    for (const auto* d : InstancedDraws())
        if (Rec().NameOf(d->mesh) == "ImpostorMesh") quad = d;
    ASSERT_TRUE(quad);
    ASSERT_EQ(quad->instanceCount, 1);
    Platform::Mat4 expected = Platform::Mat4::TRS(o->Center, Platform::Quat::identity, Vec3::one);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(quad->instanceMatrices[0].m[i], expected.m[i]) << i;
    EXPECT_EQ(quad->block.FloatArray("_Size")[0], 1.0f);
    // Hidden, the impostor batches are not drawn either.
    g->SetVisible(false);
    EXPECT_FALSE(g->BatchsImpostor()[0]->Visible());
    g->SetVisible(true);
    // Removal has to find the instance in the impostor batches too, not just among the mesh
    // batches.
    g->RemoveObject(o);
    EXPECT_EQ(Slots(g, true), 0);
    EXPECT_EQ(o->GroupID, -1);
}

// Snapshots are views along the camera direction, so they go stale when the camera turns. A turn
// of more than 5 degrees since the last refresh retakes them all; other frames must cost no hidden
// pass.
TEST_F(Impostors, TheSnapshotCameraRendersOnlyInFramesWithTasksAndTurnsRetakeAll) {
    auto g1 = MakeImpostorGroup(100), g2 = MakeImpostorGroup(100);
    g1->AddObject(Tree(g1, {0, 0, 50}));
    g2->AddObject(Tree(g2, {0, 0, 50}));
    Step();
    // Both groups' tasks share a single pass. A cell is 128 pixels, a quarter of a 512 pixel
    // atlas, so cell 1 with v = 0.25 starts at y = 128.
    EXPECT_EQ(SnapshotPasses(), 1);
    // Each group's cell blit: cells 0 and 1.
    EXPECT_EQ(CellViewports(), (std::vector<Platform::Rect>{{0, 0, 128, 128}, {0, 128, 128, 128}}));
    auto* utils = ImpostorSnapshotUtils::Instance();
    EXPECT_EQ(utils->verticeScale(), (Vec3{0.5f, 0.5f, 0.5f}));  // largest extent 2
    Step(3);
    EXPECT_EQ(SnapshotPasses(), 0);
    EXPECT_FALSE(utils->camera()->enabled());

    // A turn table: (yaw in degrees from the last refresh, whether every snapshot is retaken).
    const struct {
        float yaw;
        bool retake;
    } turns[] = {{5, false}, {5, false}, {5.5f, true}, {0.5f, false}, {-10, true}};
    float yaw = 0, last = 0;
    for (const auto& t : turns) {
        SCOPED_TRACE(t.yaw);
        yaw = last + t.yaw;
        // A negative yaw is passed as its equivalent between 0 and 360. The last row turns from
        // 5.5 to -4.5, which is set as 355.5.
        mainCamera->transform()->rotation(Platform::Quat::Euler(0, yaw < 0 ? yaw + 360 : yaw, 0));
        Step();
        EXPECT_EQ(SnapshotPasses(), t.retake ? 1 : 0);
        EXPECT_EQ(CellViewports().size(), t.retake ? 2u : 0u);
        // The reference angle moves only with a retake, so small turns add up. Yaw 5 does nothing,
        // 5.5 triggers and becomes the reference, and 6 is then only 0.5 away.
        if (t.retake) last = yaw;
        // A further frame without a turn shows that one turn causes one retake and not one per
        // frame.
        Step();
        EXPECT_EQ(SnapshotPasses(), 0);
    }
    // The hidden camera looks along the render camera from 15 units before the origin.
    const Vec3 f = mainCamera->transform()->forward(), at = utils->camera()->transform()->position();
    EXPECT_NEAR(at.x, -15 * f.x, 1e-4f);
    EXPECT_NEAR(at.z, -15 * f.z, 1e-4f);
}

// Pausing holds queued tasks instead of dropping them. A turn made meanwhile is noticed after
// resuming, because the reference angle was not touched.
TEST_F(Impostors, PauseStopsSnapshotWorkUntilContinue) {
    auto g = MakeImpostorGroup(100);
    g->AddObject(Tree(g, {0, 0, 50}));
    auto* utils = ImpostorSnapshotUtils::Instance();
    utils->Pause();
    ImpostorSnapshotAtlas::Instance()->Pause();
    Step(2);
    EXPECT_EQ(SnapshotPasses(), 0);
    // Two frames have passed with only one task queued, so the first request is not repeated while
    // it waits.
    EXPECT_EQ(utils->PendingTasks(), 1);  // queued by the group's first update
    mainCamera->transform()->rotation(Platform::Quat::Euler(0, 30, 0));
    Step();
    EXPECT_FALSE(g->isSnapshotRefresh());  // no turn check while paused
    utils->Continue();
    ImpostorSnapshotAtlas::Instance()->Continue();
    // Continue switches the camera on by itself, before any frame runs; otherwise the waiting task
    // would have no pass to be drawn in.
    EXPECT_TRUE(utils->camera()->enabled());
    Step();
    EXPECT_EQ(SnapshotPasses(), 1);
    // The task queued while paused, and the retake for the turn seen on resuming.
    EXPECT_EQ(CellViewports().size(), 2u);
    EXPECT_EQ(utils->PendingTasks(), 0);
    // Continue without work: the camera's next post-render step switches it off.
    utils->Pause();
    utils->Continue();
    Step();
    EXPECT_TRUE(CellViewports().empty());
    EXPECT_FALSE(utils->camera()->enabled());
    // Destroyed with its object: the shared target and the atlases go, and the next use makes anew.
    Platform::Player::Reset();
    EXPECT_EQ(ImpostorSnapshotUtils::_instance, nullptr);
    EXPECT_FALSE(ImpostorSnapshotAtlas::Instance()->baseRT);
    EXPECT_TRUE(ImpostorSnapshotAtlas::Instance()->_listAtlas.empty());
}

// Two reasons for a task not to be drawn, with opposite results: a mesh without size is dropped
// with an error, while a missing render camera keeps the task until one is back.
TEST_F(Impostors, ADegenerateMeshIsSkippedAndTasksWaitForARenderCamera) {
    auto flat = std::make_shared<Platform::Mesh>();
    flat->name = "point";
    // A single vertex gives a box with zero extents, leaving no largest extent to scale the mesh
    // by.
    flat->SetVertices({{1, 1, 1}});
    flat->RecalculateBounds();
    auto* utils = ImpostorSnapshotUtils::Instance();
    // Taken straight from the atlas, without a group that would give it back. The test therefore
    // has to release it itself in its last line.
    auto cell = ImpostorSnapshotAtlas::Instance()->GetSnapshot();
    {
        LogCapture log;
        utils->Process(cell, flat, std::make_shared<Platform::Material>("Test/Snapshot"));
        Step();
        ASSERT_EQ(log.errors.size(), 1u);
        EXPECT_NE(log.errors[0].find("point"), std::string::npos);
        EXPECT_TRUE(CellViewports().empty());
        // The refused task is gone and not put back, so the error does not repeat each frame.
        EXPECT_EQ(utils->PendingTasks(), 0);
    }
    // No render camera: the taken tasks wait and the hidden camera stays on.
    mainCamera->gameObject()->SetActive(false);
    utils->Process(cell, tree, std::make_shared<Platform::Material>("Test/Snapshot"));
    Step(2);
    EXPECT_EQ(utils->PendingTasks(), 1);
    EXPECT_TRUE(utils->camera()->enabled());
    EXPECT_TRUE(CellViewports().empty());
    mainCamera->gameObject()->SetActive(true);
    Step();
    EXPECT_EQ(CellViewports().size(), 1u);
    EXPECT_EQ(utils->PendingTasks(), 0);
    // The drawing frame leaves the camera enabled. It takes one more frame without work to switch
    // it off.
    Step();
    EXPECT_FALSE(utils->camera()->enabled());
    ImpostorSnapshotAtlas::Instance()->Release(cell.get());
}

// Without a box there is nothing to cull by, so the slot follows the visibility switch alone.
// Switched on again at distance 110, the instance has to return to the impostor batch directly,
// not by way of the mesh batch.
TEST_F(Impostors, BoxlessInstancesFollowTheirDistanceAndTheirSwitch) {
    auto g = MakeImpostorGroup(100);
    auto o = At(g, {0, 0, 50}, false);
    g->AddObject(o);
    o->ImpostorDistanceSqr = 100.f * 100.f;
    const struct {
        float cameraZ;
        bool on, slot, impostor;
    } steps[] = {{0, true, true, false}, {-60, true, true, true}, {-60, false, false, false}, {-60, true, true, true},
                 {0, true, true, false}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cameraZ);
        o->IsVisible(s.on);
        MoveCamera(mainCamera, {0, 0, s.cameraZ});
        Step();
        EXPECT_EQ(o->batch() != nullptr, s.slot);
        EXPECT_EQ(InImpostor(*o), s.impostor);
        EXPECT_EQ(g->VisibleObjectCount(), s.on ? 1 : 0);
    }
}

// Losing the quad affects drawing only. Instances are still sorted into impostor batches by
// distance, and those batches are skipped.
TEST_F(Impostors, WithoutItsQuadAGroupDrawsNoImpostors) {
    // The random limits lie between 9 and 11, so the instances at 5 and 50 are clearly on
    // different sides.
    auto g = MakeImpostorGroup(10);
    auto nearTree = Tree(g, {0, 0, 5}), farTree = Tree(g, {0, 0, 50});
    g->AddObject(std::vector{nearTree, farTree});
    Step();
    EXPECT_EQ(InstancedDraws().size(), 2u);
    g->ReleaseRT();
    Step();
    ASSERT_EQ(InstancedDraws().size(), 1u);
    EXPECT_EQ(Rec().NameOf(InstancedDraws()[0]->mesh), "tree");
    EXPECT_TRUE(InImpostor(*farTree));  // still placed, not drawn
}

TEST_F(Impostors, SnapshotTargetsTakeHalfFloatOnlyWhereTheDeviceRendersIntoIt) {
    for (bool half : {true, false}) {
        SCOPED_TRACE(half);
        // Drops the cached format check and the existing targets of the previous pass. Without
        // this the second pass would see targets made for the first profile.
        ResetImpostorState();
        Platform::DeviceProfile profile;
        if (!half) profile.renderableFormats.Remove(Platform::RenderTextureFormat::ARGBHalf);
        // The profile has to be in place before the group is made, since construction already
        // creates the targets.
        Platform::GraphicsDevice::SetProfile(profile);
        auto g = MakeImpostorGroup(100, false);
        const auto want = half ? Platform::RenderTextureFormat::ARGBHalf : Platform::RenderTextureFormat::ARGB32;
        EXPECT_EQ(g->snapshot()->Target->format(), want);
        EXPECT_EQ(g->snapshot()->atlas->Target->format(), want);
        EXPECT_TRUE(g->snapshot()->atlas->Target->IsCreated());
        g->ReleaseRT();
    }
}

// Stands in for a shadow renderer: just before its camera culls, it asks the instanced renderer
// for a manual pass with that camera.
class ShadowPassOf : public Platform::Behaviour {
public:
    void OnPreCull() override {
        auto* renderer = SceneLayers::Hooks().instancedRenderer();
        if (renderer->IsObjectActive()) renderer->ManualRender(camera, true);
    }
    Platform::Ref<Platform::Camera> camera;
};

// The impostor quad faces the main view and is no use to a shadow camera, so the manual pass draws
// far instances with the real mesh. Run once with the shadow layer defined, where draws go to
// layer 9, and once without it, where they use the group's layer 3 and log an error.
TEST_F(Impostors, AFarInstanceIsAFullMeshInTheShadowPassWhileTheMainViewShowsItsImpostor) {
    for (bool named : {true, false}) {
        SCOPED_TRACE(named);
        if (named) {
            std::vector<std::string> layers(32);
            layers[0] = "Default", layers[9] = "InstancingManualShadow";
            Platform::LayerMask::SetLayers(layers);
        } else {
            Platform::LayerMask::Reset();
        }
        auto g = MakeImpostorGroup(100);
        g->Layer = 3;
        // The hidden instance lies beyond the far one, so a manual pass that ignored visibility
        // would give a second instance in the draw.
        auto nearTree = Tree(g, {0, 0, 50}), farTree = Tree(g, {0, 0, 400}), hiddenTree = Tree(g, {0, 0, 500});
        hiddenTree->IsVisible(false);
        g->AddObject(std::vector{nearTree, farTree, hiddenTree});
        for (auto* o : {nearTree.get(), farTree.get(), hiddenTree.get()}) o->ImpostorDistanceSqr = 100.f * 100.f;
        // The second run uses another camera name, because the draws are looked up by name.
        auto o = Platform::SceneObject::Create(named ? "Shadow Camera" : "Shadow Camera 2");
        auto shadow = o->AddComponent<Platform::Camera>();
        shadow->depth = -1;
        shadow->farClipPlane = 2000;
        o->AddComponent<ShadowPassOf>()->camera = shadow;
        LogCapture log;
        Step();
        EXPECT_TRUE(InImpostor(*farTree));
        EXPECT_FALSE(InImpostor(*nearTree));
        const std::string cameraName = named ? "Shadow Camera" : "Shadow Camera 2";
        std::vector<const Platform::FrameItem*> meshDraws;
        // The near instance at z = 50 is drawn from its ordinary mesh batch. Leaving it out
        // isolates the draw made by the manual pass.
        for (const auto* d : InstancedDraws(cameraName))
            if (Rec().NameOf(d->mesh) == "tree" && d->instanceMatrices[0](2, 3) != 50) meshDraws.push_back(d);
        ASSERT_EQ(meshDraws.size(), 1u);
        ASSERT_EQ(meshDraws[0]->instanceCount, 1);
        EXPECT_EQ(meshDraws[0]->layer, named ? 9 : 3);
        EXPECT_EQ(meshDraws[0]->instanceMatrices[0](2, 3), 400);
        EXPECT_EQ(meshDraws[0]->block.FloatArray("_Size")[0], 0);  // matrices only
        ASSERT_TRUE(g->manualBatch());
        // The manual batch takes the index just past the ordinary ones, so it collides with none
        // of them.
        EXPECT_EQ(g->manualBatch()->Index(), g->Batchs().Count());
        const auto undefined = std::count(log.errors.begin(), log.errors.end(), "InstancingManualShadow Layer is undefine!");
        EXPECT_EQ(undefined, named ? 0 : 1);
        Step();
        // The error is logged once per group and not on each frame.
        EXPECT_EQ(std::count(log.errors.begin(), log.errors.end(), "InstancingManualShadow Layer is undefine!"), undefined);
        if (named) {
            // 250 more far ones: a full manual batch is drawn at 200, the rest at the end.
            std::vector<std::shared_ptr<InstanceObject>> more;
            for (int i = 0; i < 250; ++i) more.push_back(Tree(g, {float(i % 50) - 25, 0, 300.f + float(i / 50)}));
            g->AddObject(more);
            for (auto& m : more) m->ImpostorDistanceSqr = 100.f * 100.f;
            Step();
            std::vector<int> counts;
            for (const auto* d : InstancedDraws(cameraName))
                if (Rec().NameOf(d->mesh) == "tree" && d->layer == 9) counts.push_back(d->instanceCount);
            // The 250 new instances and the earlier far one make 251; the hidden one is not
            // counted. That gives one full batch of 200 and a rest of 51.
            EXPECT_EQ(counts, (std::vector<int>{200, 51}));
        }
        // Camera and group go before the next pass, and one more frame runs without them, so the
        // second run starts without their draws.
        Platform::Destroy(o);
        manager->RemoveGroup(g);
        Step();
    }
}

// Checks how the nine coefficients per colour are spread over the seven vectors. The order inside
// a vector is 3, 1, 2, 0 and 7, 5, 6, 4, and the last vector collects coefficient 8 of each colour
// with w set to 1.
TEST_F(Impostors, LightProbeCoefficientsBecomeTheSevenGlobalVectors) {
    Platform::SphericalHarmonicsL2 sh;
    // Each value names its own place: the hundreds give the colour and the units the coefficient.
    // 203 is green, coefficient 3, so a swapped entry can be read off the failure message.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k) sh(c, k) = float(100 * (c + 1) + k);
    // Starts away from zero, so the check for the origin passes only if the sampler was really
    // called with it.
    Vec3 asked{1, 1, 1};
    Platform::LightProbes::SetSampler([&](const Vec3& p, const Platform::Renderer*) {
        asked = p;
        return sh;
    });
    auto g = MakeImpostorGroup();
    g->SphericalHarmonicsL(nullptr);
    EXPECT_EQ(asked, Vec3());
    auto global = [](const char* name) { return Platform::Shader::GetGlobalVector(Platform::Shader::PropertyToID(name)); };
    EXPECT_EQ(global("ov_SHAr"), (Vec4{103, 101, 102, 100}));
    EXPECT_EQ(global("ov_SHAg"), (Vec4{203, 201, 202, 200}));
    EXPECT_EQ(global("ov_SHAb"), (Vec4{303, 301, 302, 300}));
    EXPECT_EQ(global("ov_SHBr"), (Vec4{107, 105, 106, 104}));
    EXPECT_EQ(global("ov_SHBg"), (Vec4{207, 205, 206, 204}));
    EXPECT_EQ(global("ov_SHBb"), (Vec4{307, 305, 306, 304}));
    EXPECT_EQ(global("ov_SHC"), (Vec4{108, 208, 308, 1}));
}

// Existing instances keep their old switch distances, so applying a new scale at once means
// reloading the entity layer. The cases check that this happens once per change, keeps the
// thread's on or off state, and is skipped when the value is refused, unchanged or set during
// another reload.
TEST_F(Impostors, AScaleChangeNowStopsReloadsAndRestartsTheEntityLayerOnce) {
    EntityManager entities;
    entities.MakeCurrent();
    entities.SetThread(true);
    // Refused input changes nothing.
    for (float bad : {std::nanf(""), INFINITY, -1.f}) {
        // A new capture for each value, so that exactly one warning is expected every time.
        LogCapture log;
        ImpostorInstancingGroup::SetImpostorDistanceScale(bad, true);
        EXPECT_EQ(log.warnings.size(), 1u);
    }
    EXPECT_EQ(ImpostorInstancingGroup::GetImpostorDistanceScale(), 1);
    ImpostorInstancingGroup::SetImpostorDistanceScale(1, true);  // equal: nothing
    EXPECT_EQ(entities.reloads(), 0);
    ImpostorInstancingGroup::SetImpostorDistanceScale(1.5f, true);
    EXPECT_EQ(entities.reloads(), 1);
    // The reload stops the thread for its duration; it must be running again afterwards.
    EXPECT_TRUE(entities.threadEnabled());
    EXPECT_FALSE(ImpostorInstancingGroup::_LoadChangeState);
    // A change while one is under way: stored, no second reload.
    ImpostorInstancingGroup::_LoadChangeState = true;
    ImpostorInstancingGroup::SetImpostorDistanceScale(2, true);
    EXPECT_EQ(ImpostorInstancingGroup::GetImpostorDistanceScale(), 2);
    EXPECT_EQ(entities.reloads(), 1);
    ImpostorInstancingGroup::_LoadChangeState = false;
    // A stopped thread stays stopped.
    entities.SetThread(false);
    ImpostorInstancingGroup::SetImpostorDistanceScale(3, true);
    EXPECT_EQ(entities.reloads(), 2);
    EXPECT_FALSE(entities.threadEnabled());
    // The current manager is a local object of this test, so the global pointer to it must not
    // remain set. This also provides the case without an entity layer.
    EntityManager::current = nullptr;
    ImpostorInstancingGroup::SetImpostorDistanceScale(4, true);  // no entity layer: stored only
    EXPECT_EQ(ImpostorInstancingGroup::GetImpostorDistanceScale(), 4);
}

// 2,000 trees in 10 groups under a camera flying and turning over 300 frames.
class Forest : public Impostors {
protected:
    std::vector<std::shared_ptr<ImpostorInstancingGroup>> groups;
    std::vector<std::shared_ptr<InstanceObject>> trees;

    // Reseeds both generators, one for the switch distances and one for the positions, so that
    // each call plants the same forest. The run comparison depends on it. Group distances go from
    // 60 to 150.
    void Plant() {
        Platform::Random::InitState(11);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> pos(-400, 400);
        for (int gi = 0; gi < 10; ++gi) groups.push_back(MakeImpostorGroup(60 + 10.f * gi));
        for (int i = 0; i < 2000; ++i) {
            auto& g = groups[static_cast<size_t>(i % 10)];
            auto o = Tree(g, {pos(rng), 0, pos(rng)});
            g->AddObject(o);
            trees.push_back(o);
        }
    }
    // Depends on the frame number alone, so both runs fly the same path. The yaw reaches 209.3
    // degrees at frame 299 and never wraps past 360, which lets the test compare plain Euler
    // angles.
    void Fly(int frame) {
        const float t = float(frame);
        MoveCamera(mainCamera, {std::sin(t * 0.02f) * 300, 10, t * 2 - 300});
        mainCamera->transform()->rotation(Platform::Quat::Euler(0, t * 0.7f, 0));
    }
};

// Flies the same path twice through a freshly built world. Sampled frames are compared with a
// plain distance test over all trees, and the digests of both runs must be equal, which exposes
// state that survives the rebuild.
TEST_F(Forest, ImpostorAndMeshBatchesMatchABruteForceDistanceModel) {
    mainCamera->farClipPlane = 2000;
    Plant();
    std::vector<uint64_t> digests;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            // The groups leave the manager before the test drops its own references; after that
            // the world is torn down and built again.
            for (auto& g : groups) manager->RemoveGroup(g);
            groups.clear();
            trees.clear();
            ResetImpostorState();
            Platform::Player::Reset();
            Platform::GraphicsDevice::Reset();
            auto o = Platform::SceneObject::Create("Main Camera");
            o->tag = "MainCamera";
            mainCamera = o->AddComponent<Platform::Camera>();
            mainCamera->farClipPlane = 2000;
            Entities::Install();
            // The pointer is fetched again after the reset, because Plant adds its groups through
            // it.
            manager = GeometryInstancingManager::Instance();
            Plant();
        }
        uint64_t combined = 1469598103934665603ull;
        int snapshotFrames = 0;
        Vec3 lastAngles;
        for (int frame = 0; frame < 300; ++frame) {
            Fly(frame);
            // Tasks this frame: the first snapshots, or a turn of more than 5 degrees.
            const Vec3 angles = mainCamera->transform()->rotation().eulerAngles();
            // The camera turns 0.7 degrees a frame, so the limit is passed every eighth frame: 7
            // frames give 4.9 and 8 give 5.6. Together with frame 0 that makes 38 snapshot frames
            // in a run.
            const bool expectTasks = frame == 0 || (angles - lastAngles).Magnitude() > 5;
            if (frame > 0 && expectTasks) lastAngles = angles;
            Step();
            // The hidden camera renders exactly in frames with tasks, one cell blit per group.
            const bool rendered = SnapshotPasses() > 0;
            if (rendered) ++snapshotFrames;
            EXPECT_EQ(rendered, expectTasks) << frame;
            EXPECT_EQ(CellViewports().size(), rendered ? groups.size() : 0u) << frame;
            // The checks below walk all 2,000 trees, so they run on every tenth frame. The digest
            // is updated after this line too and covers the same 30 frames.
            if (frame % 10 != 0) continue;
            // Brute force: every drawn tree is in the batch kind its distance names (at the frame's
            // decision; trees under far shared cells do not occur: no shared boxes here).
            const Vec3 c = mainCamera->transform()->position();
            int impostors = 0, meshes = 0;
            for (const auto& o : trees) {
                // Uses the planes the manager holds after the step, so the model culls with the
                // same view as the frame just drawn.
                const bool inView = GeometryInstancingUtils::TestBounds(manager->CameraPlanes, o->Bounds->BoundingBox);
                EXPECT_EQ(o->batch() != nullptr, inView) << frame;
                if (!inView) continue;
                const float d = GeometryInstancingUtils::DistanceSquareXZ(o->Transform, c);
                // At exactly the switch distance the right kind depends on the side the tree came
                // from, which this model does not track.
                if (d != o->ImpostorDistanceSqr) {
                    EXPECT_EQ(InImpostor(*o), d > o->ImpostorDistanceSqr) << frame;
                }
                (d > o->ImpostorDistanceSqr ? impostors : meshes)++;
            }
            int drawnImpostors = 0, drawnMeshes = 0;
            for (const auto* d : InstancedDraws()) (Rec().NameOf(d->mesh) == "ImpostorMesh" ? drawnImpostors : drawnMeshes) += d->instanceCount;
            EXPECT_EQ(drawnImpostors, impostors) << frame;
            EXPECT_EQ(drawnMeshes, meshes) << frame;
            // Multiplying after each frame makes the order of the frames count as well as their
            // contents.
            combined = (combined ^ Rec().Digest()) * 1099511628211ull;
        }
        // Guards against an empty success: the snapshots must have been retaken at least once, but
        // not in every frame.
        EXPECT_GT(snapshotFrames, 1);
        EXPECT_LT(snapshotFrames, 300);
        digests.push_back(combined);
    }
    EXPECT_EQ(digests[0], digests[1]);
}

}  // namespace
