// The instanced renderer: slots and batches, culling and the pass stamp, per-instance properties,
// the plant pre-pass, the extra pass and what the frame record holds.
#include <map>
#include <random>

#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Log.h"

using namespace InstancingTest;
using Platform::Vec4;

namespace {

// Runs f and returns the error texts logged meanwhile; other log types are dropped. The hook
// refers to the local vector, so it has to be removed before returning.
std::vector<std::string> CaptureErrors(const std::function<void()>& f) {
    std::vector<std::string> errors;
    const int hook = Platform::Log::AddHook([&](const Platform::LogMessage& m) {
        if (m.type == Platform::LogType::Error) errors.push_back(m.text);
    });
    f();
    Platform::Log::RemoveHook(hook);
    return errors;
}

}  // namespace

TEST_F(Instancing, TwoHundredAndOneMakeTwoBatchesAndRemovalKeepsSlotsDense) {
    auto g = MakeGroup();
    std::vector<std::shared_ptr<InstanceObject>> objs;
    // A batch holds 200 slots, so the 201st instance opens a second one. _Fade equals the creation
    // index, which lets a slot's data show whose it is.
    for (int i = 0; i < 201; ++i) {
        objs.push_back(At(g, {float(i % 10), 0, 20.f + float(i) * 0.1f}));
        objs.back()->SetPropertyFloat("_Fade", float(i));
    }
    g->AddObject(objs);
    Step();
    ASSERT_EQ(g->Batchs().Count(), 2);
    EXPECT_EQ(g->Batchs()[0]->DrawCount(), 200);
    EXPECT_EQ(g->Batchs()[1]->DrawCount(), 1);
    EXPECT_FALSE(g->Batchs()[0]->_isAvailable);
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->instanceCount, 200);
    EXPECT_EQ(draws[1]->instanceCount, 1);

    // Removing slot 5 of the full batch: its last instance takes the slot, rewritten this pass.
    g->RemoveObject(objs[5]);
    EXPECT_EQ(objs[5]->GroupID, -1);
    EXPECT_EQ(objs[5]->BatchHandle(), -1);
    EXPECT_TRUE(g->Batchs()[0]->_isAvailable);
    // Two separate lists are compacted by moving their last entry into the gap: the batch's slots,
    // where instance 199 moves to slot 5, and the group's object array, where instance 200 moves
    // to index 5.
    EXPECT_EQ(objs[199]->BatchHandle(), 5);
    EXPECT_EQ(objs[200]->GroupID, 5);  // the array's last took the freed index
    Step();
    draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 2u);
    // The freed slot is not refilled from the second batch, so the draws hold 199 and 1 instances
    // rather than a single 200.
    EXPECT_EQ(draws[0]->instanceCount, 199);
    EXPECT_EQ(draws[0]->instanceMatrices[5](2, 3), objs[199]->Transform(2, 3));
    EXPECT_EQ(draws[0]->block.FloatArray("_Fade")[5], 199);
    // Removing it again, or an instance never added, changes nothing.
    g->RemoveObject(objs[5]);
    g->RemoveObject(At(g, {0, 0, 30}));
    EXPECT_EQ(g->ObjectCount(), 200);
}

// Random scripts of adds, removes, switches, moves and property changes against a model that
// knows which instances should be drawn where.
TEST_F(Instancing, RandomScriptsDrawExactlyTheModelsInstances) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        auto g = MakeGroup();
        std::mt19937 rng(seed);
        // The standard fixes the output of mt19937, and a plain modulo keeps it portable; the
        // standard distributions may give different numbers on different libraries, which would
        // change the script behind a seed.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        struct Model {
            std::shared_ptr<InstanceObject> obj;
            bool in = false;
            bool inView = true;
            float f = 0;
        };
        // About two thirds start in the group and three quarters of those are in view, so roughly
        // 450 * 2/3 * 3/4 = 225 are drawn at first, enough to pass the 200 of a single batch
        // checked at the end.
        std::vector<Model> all(450);
        for (size_t i = 0; i < all.size(); ++i) all[i].obj = At(g, {0, 0, 30});
        // Moves an instance into view or, one time in four, far off to x >= 500. The box centre
        // has to move along with the matrix because culling reads the box, and
        // ManualUpdateTransform marks the matrix for rewriting.
        auto place = [&](Model& m) {
            m.inView = pick(4) != 0;
            const Vec3 p = m.inView ? Vec3{float(pick(11) - 5), float(pick(7) - 3), float(20 + pick(40))}
                                    : Vec3{500.f + float(pick(100)), 0, 30};
            m.obj->Transform = Platform::Mat4::TRS(p, Platform::Quat::identity, Vec3::one);
            m.obj->Bounds->BoundingBox.center = p;
            m.obj->ManualUpdateTransform();
        };
        for (auto& m : all) {
            place(m);
            if (pick(3) != 0) g->AddObject(m.obj), m.in = true;  // most start in the group
        }
        size_t mostDrawn = 0;
        for (int frame = 0; frame < 40; ++frame) {
            for (int op = 0; op < 40; ++op) {
                Model& m = all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
                switch (pick(5)) {
                    // The pick ignores membership, so the script also adds instances already in
                    // the group and removes absent ones; the model expects both to change nothing.
                    case 0: g->AddObject(m.obj), m.in = true; break;
                    case 1: g->RemoveObject(m.obj), m.in = false; break;
                    case 2: m.obj->IsVisible(!m.obj->IsVisible()); break;
                    case 3: place(m); break;
                    case 4: m.f = float(pick(1000)), m.obj->SetPropertyFloat(0, m.f); break;
                }
            }
            Step();
            // An instance counts as drawn when it is in the group, in view and switched on. The
            // list is sorted because slot order depends on the history of removals.
            std::vector<Slot> expected;
            for (const auto& m : all)
                if (m.in && m.inView && m.obj->IsVisible()) expected.push_back(SlotOf(*m.obj, m.f));
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(Drawn(), expected) << "frame " << frame;
            mostDrawn = std::max(mostDrawn, expected.size());
            for (int b = 0; b < g->Batchs().Count(); ++b) {
                const Batch& batch = *g->Batchs()[b];
                for (int k = 0; k < batch.DrawCount(); ++k) {
                    // A batch stores group indices, not pointers, while each instance stores its
                    // slot and batch. Both directions must still agree after the moves that fill
                    // gaps.
                    InstanceObject* o = g->GetObject(batch._arrObjects[static_cast<size_t>(k)]);
                    ASSERT_NE(o, nullptr);
                    EXPECT_EQ(o->BatchHandle(), k);
                    EXPECT_EQ(o->batch(), &batch);
                }
            }
            // One pass has to drain the dirty list completely, including entries for instances
            // removed or culled since they were marked.
            EXPECT_EQ(g->DirtyCount(), 0);
        }
        EXPECT_GT(mostDrawn, 200u);  // more than one batch's worth
        // The manager outlives the loop body, so this seed's group is taken out before the next
        // one compares what is drawn.
        manager->RemoveGroup(g);
        g->ClearObject();
    }
}

TEST_F(Instancing, ClearObjectDetachesItsInstances) {
    auto g = MakeGroup();
    auto a = At(g, {0, 0, 20}), b = At(g, {1, 0, 20});
    g->AddObject(std::vector{a, b});
    Step();
    g->ClearObject();
    EXPECT_EQ(a->GroupID, -1);
    EXPECT_EQ(a->batch(), nullptr);
    EXPECT_EQ(g->Batchs().Count(), 0);
    g->RemoveObject(a);  // treated as never added
    EXPECT_EQ(g->ObjectCount(), 0);
    // A detached instance may join again, and the emptied group numbers from 0 once more.
    g->AddObject(b);
    EXPECT_EQ(b->GroupID, 0);
    Step();
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0], SlotOf(*b, 0));
}

TEST_F(Instancing, CullingCountsAndBoxes) {
    auto g = MakeGroup();
    // The box-less instance sits a million units away: without a box it is not culled, and its x
    // identifies it in the draw list below.
    auto in = At(g, {0, 0, 20}), out = At(g, {0, 0, 20}), boxless = At(g, {1e6f, 0, 0}, false);
    g->AddObject(std::vector{in, out, boxless});
    Step();
    EXPECT_EQ(Drawn().size(), 3u);
    EXPECT_EQ(g->VisibleObjectCount(), 3);
    // Leaving the frustum leaves the batch in the next pass; the box-less one stays drawn.
    out->Bounds->BoundingBox.center = {0, 0, -50};
    Step();
    EXPECT_EQ(out->BatchHandle(), -1);
    EXPECT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(g->VisibleObjectCount(), 2);
    in->IsVisible(false);
    Step();
    // One instance is switched off and one is out of view, leaving the box-less one: 1 visible of
    // 3.
    EXPECT_EQ(g->VisibleObjectCount(), 1);
    EXPECT_EQ(manager->VisibleObjectCount, 1);
    EXPECT_EQ(manager->ObjectCount, 3);
    EXPECT_EQ(manager->VisibleGroupCount, 1);
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0].x, 1e6f);

    // Bad boxes test visible: no crash, no lost instance.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    in->IsVisible(true);
    in->Bounds->BoundingBox.center = {nan, 0, 20};
    // This box's centre is still at z = -50, behind the camera, so it is the infinite extents that
    // make it visible.
    out->Bounds->BoundingBox.extents = {inf, inf, inf};
    Step();
    EXPECT_EQ(Drawn().size(), 3u);
    // A camera with non-finite planes: boxes behind it test visible too.
    in->Bounds->BoundingBox = {{0, 0, 20}, {0.5f, 0.5f, 0.5f}};
    out->Bounds->BoundingBox = {{0, 0, -50}, {0.5f, 0.5f, 0.5f}};
    Platform::Mat4 bad = Platform::Mat4::identity;
    // A single NaN in the view matrix is enough to spoil the planes. The second box has just been
    // put back behind the camera with finite extents, so three drawn instances show that bad
    // planes do not cull.
    bad(0, 0) = nan;
    mainCamera->worldToCameraMatrix(bad);
    Step();
    EXPECT_EQ(Drawn().size(), 3u);
}

TEST_F(Instancing, SharedBoxesCostOneTestAPass) {
    auto g = MakeGroup();
    std::vector<std::shared_ptr<InstanceObject>> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(At(g, {float(i), 0, 20}));
    // Replaces ten separate tests by one box around them: centres at x = 0 to 9 with half-size 0.5
    // give -0.5 to 9.5.
    GeometryInstancingUtils::SetSharedBounds(ten);
    ASSERT_TRUE(ten[0]->SharedBounds);
    EXPECT_EQ(ten[0]->SharedBounds->BoundingBox.min().x, -0.5f);
    EXPECT_EQ(ten[0]->SharedBounds->BoundingBox.max().x, 9.5f);
    g->AddObject(ten);
    auto box = ten[0]->SharedBounds;
    EXPECT_EQ(box->SharedCount, 10u);
    for (int pass = 0; pass < 3; ++pass) {
        // The counter keeps running, so the difference taken around a step gives the tests of that
        // one pass.
        const uint64_t before = GeometryInstancingUtils::frustumTests();
        Step();
        EXPECT_EQ(GeometryInstancingUtils::frustumTests() - before, 1u);
    }
    EXPECT_EQ(Drawn().size(), 10u);
    // The box carries the stamp of the pass that last tested it; a matching stamp lets the other
    // nine instances reuse the result.
    EXPECT_EQ(box->CheckCode, manager->BoundCheckCode);
    // Nine of ten leave and the box keeps its state for the remaining one. When the last leaves,
    // visibility, stamp and count are all reset, so a later user starts from an untested box.
    g->RemoveObject(std::vector(ten.begin(), ten.end() - 1));
    EXPECT_TRUE(box->IsVisible);
    g->RemoveObject(ten.back());
    EXPECT_FALSE(box->IsVisible);
    EXPECT_EQ(box->CheckCode, 0u);
    EXPECT_EQ(box->SharedCount, 0u);
}

// An instance joining a shared box already in view, first to test it in its pass, is drawn.
TEST_F(Instancing, NewcomerToAVisibleSharedBoxGetsASlot) {
    // Creation order matters: groups are updated in the order they were added, so "early" tests
    // the box before "late" does.
    auto early = MakeGroup(), late = MakeGroup();
    auto a = At(late, {0, 0, 20}), b = At(early, {1, 0, 20});
    a->SharedBounds = std::make_shared<InstanceBounds>(Platform::Bounds{{0, 0, 20}, {2, 2, 2}});
    b->SharedBounds = a->SharedBounds;
    late->AddObject(a);
    Step();
    EXPECT_TRUE(a->SharedBounds->IsVisible);
    early->AddObject(b);  // its group runs first: it tests the box
    Step();
    // The box was visible before this pass and still is, so its test reports no change. A slot
    // must therefore be given on the instance's own lack of one, not on the box turning visible.
    EXPECT_EQ(b->BatchHandle(), 0);
    EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(Instancing, PassStampAndNoCamera) {
    auto g = MakeGroup();
    g->AddObject(At(g, {0, 0, 20}));
    // The step from here ends at 1 and so avoids 0, the stamp a reset box carries; a pass stamped
    // 0 would take such a box for already tested.
    manager->BoundCheckCode = 0xFFFFFFFEu;
    Step();
    EXPECT_EQ(manager->BoundCheckCode, 1u);
    manager->UpdateBoundCheckCode();
    EXPECT_EQ(manager->BoundCheckCode, 2u);
    // No camera at all: nothing happens, not even the stamp.
    mainCamera->enabled(false);
    Step();
    EXPECT_EQ(manager->BoundCheckCode, 2u);
    EXPECT_TRUE(InstancedDraws().empty());
    EXPECT_EQ(Rec().counts().instances, 0);
}

TEST_F(Instancing, PropertyFlagsAndErrors) {
    auto g = MakeGroup();
    g->RegisterFloatProperty("_Fade");  // twice: once
    g->RegisterVectorProperty("_Tint");
    EXPECT_EQ(g->FloatPropertyName, std::vector<std::string>{"_Fade"});
    auto o = At(g, {0, 0, 20});
    g->AddObject(o);
    Step();
    EXPECT_FALSE(o->IsNeedUpdateData());
    const int tint = o->GetVectorPropertyHandle("_Tint");
    EXPECT_EQ(o->GetVectorPropertyHandle("_Nope"), -1);
    // Vectors are compared with a tolerance that lies between these two values: a change of 5e-6
    // is ignored and one of 2e-5 raises the flag. Floats below have no such filter.
    o->SetPropertyVector(tint, {5e-6f, 0, 0, 0});
    EXPECT_FALSE(o->_isNeedUpdateVector);
    o->SetPropertyVector(tint, {2e-5f, 0, 0, 0});
    EXPECT_TRUE(o->_isNeedUpdateVector);
    o->SetPropertyFloat(0, 0.f);  // the same value flags a float
    EXPECT_TRUE(o->_isNeedUpdateFloat);

    // A handle outside 0..31 sets nothing and logs one error.
    Step();
    const auto errors = CaptureErrors([&] {
        // These are the nearest handles outside the range. -1 is also what a failed name lookup
        // returns, so passing it on logs an error and sets nothing, whereas the setters that take
        // a name throw.
        o->SetPropertyFloat(-1, 3.f);
        o->SetPropertyVector(32, {1, 1, 1, 1});
    });
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_FALSE(o->IsNeedUpdateData());

    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const OrvaneEngineCore::NotSupportedException& e) {
            return std::string(e.what());
        }
        return std::string("no throw");
    };
    EXPECT_EQ(message([&] { o->SetPropertyFloat("_Nope", 1.f); }), "Unregistered property, Regist for group first.");
    EXPECT_EQ(message([&] { o->SetPropertyVector("_Nope", {}); }), "Unregistered property, Regist for group first.");
    auto full = MakeGroup(false);
    // Fills the group up to its limit of 32 names. The next new name is refused, but a name
    // already present is accepted since it needs no room.
    for (int i = 1; i < 32; ++i) full->RegisterFloatProperty("_F" + std::to_string(i));
    EXPECT_EQ(message([&] { full->RegisterFloatProperty("_F32"); }), "Number of Property is [0, 32]");
    full->RegisterFloatProperty("_F1");  // present: no error
    auto first = At(full, {0, 0, 20}), second = At(full, {0, 0, 20}), stranger = At(g, {0, 0, 20});
    // Adding a list is not all or nothing: the instance before the stranger stays in the group,
    // and the one after it is not reached.
    EXPECT_EQ(message([&] { full->AddObject(std::vector{first, stranger, second}); }), "InstancingObject not match the group.");
    EXPECT_EQ(full->ObjectCount(), 1);
    EXPECT_EQ(first->GroupID, 0);
}

TEST_F(Instancing, RecordedArraysCarryTheNamesAndLateRegistrationRewrites) {
    auto g = MakeGroup();
    g->RegisterVectorProperty("_Tint");
    auto a = At(g, {0, 0, 20}), b = At(g, {1, 0, 20});
    a->SetPropertyFloat("_Fade", 0.25f);
    a->SetPropertyVector("_Tint", {1, 2, 3, 4});
    g->AddObject(std::vector{a, b});
    Step();
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->block.names(), (std::vector<std::string>{"_Fade", "_Tint"}));
    // Arrays have the full batch size of 200 even for two instances, so a slot number indexes them
    // directly.
    EXPECT_EQ(draws[0]->block.FloatArray("_Fade").size(), 200u);
    EXPECT_EQ(draws[0]->block.VectorArray("_Tint")[static_cast<size_t>(a->BatchHandle())].z, 3);

    // After the first batch: the arrays grow, and every instance is rewritten in full.
    g->RegisterFloatProperty("_Late");
    // Index 1 is the handle of _Late, registered after _Fade.
    a->FloatPropertyValue[1] = 7;  // written without a flag: only the full rewrite carries it
    Step();
    draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->block.FloatArray("_Late")[static_cast<size_t>(a->BatchHandle())], 7);
    // Deregistering moves later names and their values down.
    g->DeregisterFloatProperty("_Fade");
    Step();
    draws = InstancedDraws();
    EXPECT_EQ(draws[0]->block.names(), (std::vector<std::string>{"_Late", "_Tint"}));
    EXPECT_EQ(draws[0]->block.FloatArray("_Late")[static_cast<size_t>(a->BatchHandle())], 7);
    EXPECT_EQ(a->GetFloatPropertyHandle("_Late"), 0);
}

TEST_F(Instancing, PlantPrePassDrawsTwicePerBatch) {
    // The group looks up its two pre-pass shaders by name in the registry, so they have to be
    // registered before the group is constructed.
    for (const char* name : {"OrvaneEngine/Plant/OrvanePlantsPreZ", "OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ",
                             "OrvaneEngine/Plant/OrvanePlantsDiffuse"}) {
        auto s = std::make_shared<Platform::Shader>();
        s->name = name;
        Platform::ShaderRegistry::Register(s);
    }
    auto plant = std::make_shared<Platform::Material>(Platform::Shader::Find("OrvaneEngine/Plant/OrvanePlantsDiffuse"));
    plant->SetFloat("_Cutoff", 0.3f);
    auto g = std::make_shared<GeometryInstancingGroup>(mesh, plant, 0);
    // The constructor switches instancing on in the very material it was given, not in a copy.
    EXPECT_TRUE(plant->enableInstancing);
    ASSERT_TRUE(g->preZ());
    EXPECT_EQ(g->matPreZ()->renderQueue(), 1900);
    // Both derived materials take over the plant's cutoff; with different values the depth pass
    // and the colour pass could keep different pixels.
    EXPECT_EQ(g->matPreZ()->GetFloat("_Cutoff"), 0.3f);
    EXPECT_EQ(g->matPlantAfterPreZ()->GetFloat("_Cutoff"), 0.3f);
    manager->AddGroup(g);
    g->AddObject(At(g, {0, 0, 20}));
    Step();
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Rec().Snapshot(*draws[0]).shaderName(), "OrvaneEngine/Plant/OrvanePlantsPreZ");
    EXPECT_EQ(draws[0]->queue, 1900);
    EXPECT_EQ(Rec().Snapshot(*draws[1]).shaderName(), "OrvaneEngine/Plant/OrvanePlantsDiffuseAfterPreZ");

    // Without the pre-pass shaders the plain material draws, with one error.
    Platform::ShaderRegistry::Remove("OrvaneEngine/Plant/OrvanePlantsPreZ");
    std::shared_ptr<GeometryInstancingGroup> bare;
    EXPECT_EQ(CaptureErrors([&] { bare = std::make_shared<GeometryInstancingGroup>(mesh, plant, 0); }).size(), 1u);
    EXPECT_FALSE(bare->preZ());
}

TEST_F(Instancing, LayerAndMissingMeshOrMaterial) {
    auto g = MakeGroup();
    g->Layer = 4;
    std::vector<std::shared_ptr<InstanceObject>> objs;
    // Exactly 200 instances fill the first batch, so the next one must open a new batch and pick
    // up the changed layer. With fewer it would join the old batch and be drawn on layer 4.
    for (int i = 0; i < 200; ++i) objs.push_back(At(g, {0, 0, 20}));
    g->AddObject(objs);
    Step();
    g->Layer = 9;  // only batches made from now on
    g->AddObject(At(g, {0, 0, 21}));
    Step();
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->layer, 4);
    EXPECT_EQ(draws[1]->layer, 9);
    // No mesh: updated, nothing drawn.
    auto meshless = std::make_shared<GeometryInstancingGroup>(nullptr, material, 0);
    manager->AddGroup(meshless);
    auto m = At(meshless, {0, 0, 20});
    meshless->AddObject(m);
    Step();
    // Missing a mesh does not stop slot assignment; the instance gets slot 0, while the draw count
    // stays at the two from the first group.
    EXPECT_EQ(m->BatchHandle(), 0);
    EXPECT_EQ(InstancedDraws().size(), 2u);
}

TEST_F(Instancing, DirtyListChunksAreKept) {
    auto g = MakeGroup();
    std::vector<std::shared_ptr<InstanceObject>> objs;
    // Without boxes nothing is culled, so the counts below depend on the number of instances
    // alone.
    for (int i = 0; i < 1024; ++i) objs.push_back(At(g, {0, 0, 20}, false));
    g->AddObject(objs);
    Step();  // exactly one full chunk
    EXPECT_EQ(g->DirtyArrCount(), 1);
    EXPECT_EQ(g->DirtyCount(), 0);
    g->AddObject(At(g, {0, 0, 20}, false));
    // Marks the 1024 old instances again beside the new one: 1025 entries need a second chunk of
    // 1024. Both chunks remain allocated after the pass empties them.
    for (auto& o : objs) o->ManualUpdateTransform();
    Step();
    EXPECT_EQ(g->DirtyArrCount(), 2);
    EXPECT_EQ(g->DirtyCount(), 0);
    // 1025 instances make five batches of 200 and one of 25.
    EXPECT_EQ(g->Batchs().Count(), 6);
    EXPECT_EQ(Rec().counts().instances, 1025);
}

// A group that retakes a snapshot, as the impostor group does.
class SnapshotGroup : public GeometryInstancingGroup {
public:
    using GeometryInstancingGroup::GeometryInstancingGroup;
    void ForceSnapshotRefresh() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(Instancing, ManagerGroupsAndVisibility) {
    auto snapshot = std::make_shared<SnapshotGroup>(mesh, material, 0);
    manager->AddGroup(snapshot);
    SceneLayers::Hooks().instancedRenderer()->ForceUpdateAllGeometryInstancingGroup();
    EXPECT_EQ(snapshot->refreshes, 1);
    manager->RemoveGroup(snapshot);

    auto errors = CaptureErrors([&] { manager->AddGroup(nullptr); });
    EXPECT_EQ(errors, std::vector<std::string>{"<GeometryInstancingManager:AddGroup>group is null!"});
    auto a = MakeGroup(), b = MakeGroup(), c = MakeGroup();
    EXPECT_EQ(a->Parent(), manager);
    manager->AddGroup(a);  // has a parent: left alone
    EXPECT_EQ(manager->GroupCount(), 3);
    manager->RemoveGroup(a);
    // Removal moves the last group into the gap, so a group's index is not stable across removals.
    EXPECT_EQ(manager->GetGroup(0), c.get());  // the last took its place
    EXPECT_FALSE(manager->CheckGroup(a));
    EXPECT_TRUE(manager->CheckGroup(b));
    b->AddObject(At(b, {0, 0, 20}));
    // Hiding through the renderer interface reaches the groups themselves but keeps them
    // registered, so showing them again needs no new setup.
    SceneLayers::Hooks().instancedRenderer()->SetVisible(false);
    EXPECT_FALSE(b->IsVisible());
    Step();
    EXPECT_TRUE(InstancedDraws().empty());
    manager->SetVisible(true);
    Step();
    EXPECT_EQ(InstancedDraws().size(), 1u);
    manager->ClearGroups();
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(manager->GroupCount(), 0);

    // The kept object: cleared with it, made again on the next use.
    EXPECT_TRUE(GeometryInstancingManager::IsOK());
    EXPECT_EQ(manager->gameObject()->name, "GeometryInstancingManager");
    Platform::Destroy(manager->gameObject());
    // Destruction takes effect during the frame, so a step is needed before checking. IsOK reports
    // without creating anything; Instance makes a new manager, hence the order of the last two
    // checks.
    Step();
    EXPECT_FALSE(GeometryInstancingManager::IsOK());
    EXPECT_NE(GeometryInstancingManager::Instance(), nullptr);
}

// The extra pass of a second camera, from its pre-cull hook through the scene's interface, as the
// static shadow map runs it.
class ShadowPass : public Platform::Behaviour {
public:
    void OnPreCull() override {
        auto* renderer = SceneLayers::Hooks().instancedRenderer();
        if (renderer->IsObjectActive()) renderer->ManualRender(camera, true);
    }
    // Set by the test right after AddComponent, before the first frame can call OnPreCull.
    Platform::Ref<Platform::Camera> camera;
};

TEST_F(Instancing, ExtraPassGetsItsOwnCulledBatches) {
    auto g = MakeGroup();
    auto front = At(g, {0, 0, 20}), back = At(g, {0, 0, -20});
    front->SetPropertyFloat("_Fade", 1);
    back->SetPropertyFloat("_Fade", 2);
    g->AddObject(std::vector{front, back});
    auto o = Platform::SceneObject::Create("Shadow Camera");
    // Turned half round, this camera sees the instance at z = -20 and not the one at z = 20, so
    // each camera's own culling leaves a different instance.
    o->transform()->rotation(Platform::Quat::Euler(0, 180, 0));
    auto shadow = o->AddComponent<Platform::Camera>();
    shadow->depth = -1;
    o->AddComponent<ShadowPass>()->camera = shadow;
    Step();
    EXPECT_EQ(Drawn("Main Camera"), std::vector<Slot>{SlotOf(*front, 1)});
    // Its pass: its own culled batch, and the main pass's draws, which reach every camera.
    EXPECT_EQ(Drawn("Shadow Camera"), (std::vector<Slot>{SlotOf(*back, 2), SlotOf(*front, 1)}));
    EXPECT_EQ(manager->RenderCamera(), mainCamera);
    // The totals stay those of the main pass; summed over both passes they would read 4 and 2.
    EXPECT_EQ(manager->ObjectCount, 2);
    EXPECT_EQ(manager->VisibleObjectCount, 1);
    EXPECT_EQ(back->BatchHandle(), 0);  // the batches were last culled for the shadow camera
    // The batches begin this frame still culled for the shadow camera, so the main pass has to
    // cull afresh to get the front instance back.
    Step();
    EXPECT_EQ(Drawn("Main Camera"), std::vector<Slot>{SlotOf(*front, 1)});
}

TEST_F(Instancing, TheRecordHoldsTheFrameAsItWas) {
    auto g = MakeGroup();
    auto o = At(g, {0, 0, 20});
    g->AddObject(o);
    Step();
    const auto digest = Rec().Digest();
    // Changes both matrix and property after the frame was recorded. An equal digest then shows
    // that the record owns copies and does not refer to live batch data.
    o->Transform = Platform::Mat4::identity;
    o->SetPropertyFloat("_Fade", 5);
    g->Update();  // even a pass outside the frame rewrites the batch, not the record
    EXPECT_EQ(Rec().Digest(), digest);

    // Counting mode keeps the same counts.
    Platform::FrameCounts counts[2];
    for (int i = 0; i < 2; ++i) {
        Platform::GraphicsDevice::SetRecordMode(i ? Platform::RecordMode::Counting : Platform::RecordMode::Full);
        Step();
        counts[i] = Rec().counts();
    }
    EXPECT_EQ(counts[0].draws, counts[1].draws);
    EXPECT_EQ(counts[0].instances, counts[1].instances);
    EXPECT_EQ(counts[1].instances, 1);
}

TEST_F(Instancing, DynamicInstancesFollowTheirPose) {
    auto g = MakeGroup();
    auto d = At<DynamicInstanceObject>(g, {0, 0, 0}, false);
    d->LocalBounds(Platform::Bounds{{0, 1, 0}, {1, 1, 1}});
    d->Position({3, 0, 20});
    d->Scale({2, 2, 2});
    d->Rotation(Platform::Quat::Euler(0, 90, 0));
    g->AddObject(d);
    Step();
    // The local centre (0, 1, 0) is scaled to (0, 2, 0), is unaffected by a turn about y, and
    // moves by (3, 0, 20) to (3, 2, 20). The extents double from 1 to 2.
    EXPECT_EQ(d->Bounds->BoundingBox.center, (Vec3{3, 2, 20}));
    EXPECT_EQ(d->Bounds->BoundingBox.extents, (Vec3{2, 2, 2}));
    EXPECT_EQ(d->Center, (Vec3{3, 2, 20}));
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 1u);
    const auto& m = draws[0]->instanceMatrices[0];
    EXPECT_EQ(m(0, 3), 3);
    EXPECT_NEAR(m(0, 2), 2, 1e-5);  // rotated 90 about y, scaled 2
    EXPECT_EQ(m(3, 3), 1);

    const Platform::Quat kept = d->Rotation();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero or NaN direction defines no rotation, so the old one is kept bit for bit.
    d->Forward(Vec3::zero);
    d->Forward({nan, 0, 1});
    EXPECT_TRUE(d->Rotation().ExactEquals(kept));
    d->Forward({0, 0, -1});
    // The getter does not return the direction that was set: it gives angles in degrees, here 180
    // about y for a direction of -z.
    EXPECT_NEAR(d->Forward().y, 180, 1e-3);
    d->Position({500, 0, 20});  // out of view next pass
    Step();
    EXPECT_EQ(d->BatchHandle(), -1);
}

TEST_F(Instancing, HelpersAndGroupFromObject) {
    Platform::Mat4 dst = Platform::Mat4::identity, src = Platform::Mat4::TRS({1, 2, 3}, Platform::Quat::identity, {2, 2, 2});
    // The 9 marks the fourth row, which the copy and swap helpers below must leave alone.
    src(3, 0) = 9;
    GeometryInstancingUtils::WorldMatrixCopy(dst, src);
    EXPECT_EQ(dst(0, 3), 1);
    EXPECT_EQ(dst(0, 0), 2);
    EXPECT_EQ(dst(3, 0), 0);  // the fourth row stays
    Platform::Mat4 imp;
    GeometryInstancingUtils::ImpostorWorldMatrixCopy(imp, {4, 5, 6});
    EXPECT_EQ(imp(1, 3), 5);
    EXPECT_EQ(imp(0, 0), 0);
    EXPECT_EQ(GeometryInstancingUtils::DistanceSquare(src, {1, 2, 5}), 4);
    // Height is ignored: 3 * 3 + 4 * 4 = 25 despite the 100 units in y.
    EXPECT_EQ(GeometryInstancingUtils::DistanceSquareXZ(Vec3{1, 100, 1}, Vec3{4, 0, 5}), 25);
    // The nearer corner, not the nearest point of the box.
    EXPECT_EQ(GeometryInstancingUtils::DistanceSquareXZ(Platform::Bounds{{0, 0, 0}, {1, 1, 1}}, Vec3{0, 0, 3}), 4 + 1);
    Platform::Mat4 m1 = Platform::Mat4::identity, m2 = src;
    GeometryInstancingUtils::SwitchMatrix(m1, m2);
    EXPECT_EQ(m1(2, 3), 3);
    EXPECT_EQ(m2(2, 3), 0);
    // The swap covers the upper three rows, so the 9 stays behind in m2.
    EXPECT_EQ(m1(3, 0), 0);

    auto parent = Platform::SceneObject::Create("tree");
    parent->layer = 6;
    // No mesh anywhere under the object means no group. Once a child supplies mesh and material
    // the group is made from them, but its layer, 6, comes from the object passed in.
    EXPECT_EQ(GeometryInstancingUtils::CreateGroupByObj(parent), nullptr);
    auto child = Platform::SceneObject::Create("lod0", parent);
    child->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
    child->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
    auto g = GeometryInstancingUtils::CreateGroupByObj(parent);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Mesh, mesh);
    EXPECT_EQ(g->Material, material);
    EXPECT_EQ(g->Layer, 6);
    EXPECT_EQ(g->Parent(), nullptr);
}

// 300 frames of a scripted scene give the same records when run twice.
TEST_F(Instancing, ScriptedFramesAreDeterministic) {
    auto run = [&] {
        auto g = MakeGroup();
        std::vector<std::shared_ptr<DynamicInstanceObject>> objs;
        for (int i = 0; i < 60; ++i) {
            auto d = At<DynamicInstanceObject>(g, {0, 0, 0}, false);
            d->LocalBounds(Platform::Bounds{{0, 0, 0}, {0.5f, 0.5f, 0.5f}});
            objs.push_back(d);
        }
        // The generator is created inside run with a fixed seed, so both runs draw the same
        // script.
        std::mt19937 rng(7);
        std::vector<uint64_t> digests;
        for (int frame = 0; frame < 300; ++frame) {
            auto& d = objs[rng() % objs.size()];
            switch (rng() % 4) {
                case 0: g->AddObject(d); break;
                case 1: g->RemoveObject(d); break;
                // Depth ranges from -10 to 69, so instances keep crossing in and out of view.
                case 2: d->Position({float(rng() % 20) - 10, 0, float(rng() % 80) - 10}); break;
                case 3: d->SetPropertyFloat(0, float(rng() % 9)); break;
            }
            Step();
            digests.push_back(Rec().Digest());
        }
        manager->RemoveGroup(g);
        // Guards against two runs that agree merely because little or nothing was drawn. The
        // record still holds the last frame after the group is removed.
        EXPECT_GT(Rec().counts().instances, 10);
        return digests;
    };
    const auto first = run();
    // Rebuilds the fixture by hand so the second run starts from the same state as the first. The
    // pair stays balanced with the calls the framework makes around the test.
    TearDown();
    SetUp();
    EXPECT_EQ(run(), first);
}
