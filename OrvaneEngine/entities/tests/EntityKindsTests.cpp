// The four entity kinds over the loader, the instanced renderer and templates built as trees of
// scene objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "OrvaneEngine/entities/EntityKinds.h"
#include "OrvaneEngine/entities/GPUSkinningAnimator.h"
#include "OrvaneEngine/entities/ImpostorInstancingGroup.h"
#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "OrvaneEngine/entities/tests/ScriptedEngineIO.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace {

using namespace InstancingTest;
using EntityTest::ScriptedIO;
using Platform::Mat4;
using Platform::Quat;

// Templates are put into io->assets by path. Load asks for one, CompleteAll delivers the answers,
// and the entity's callback then places it under the block or in the instanced renderer. Nothing
// arrives before CompleteAll unless the template is already loaded.
class Kinds : public Instancing {
protected:
    std::shared_ptr<ScriptedIO> io = std::make_shared<ScriptedIO>();
    std::unique_ptr<VeskEntityResLoader> loader;
    std::shared_ptr<MapBlock> block = std::make_shared<MapBlock>();
    int answered = 0;
    // Counts answers without placing anything, for tests that call InstantiateObj themselves.
    EntityCallback count = [this](const std::shared_ptr<OVEntity>&) { ++answered; };

    void SetUp() override {
        Instancing::SetUp();
        EngineIO::SetIOCore(io);
        // Instance boxes depend on the mesh bounds; the merge-range test counts on a centre at x
        // 0.5.
        mesh->RecalculateBounds();
        loader = std::make_unique<VeskEntityResLoader>();
        block->sceneObject = Platform::SceneObject::Create("0_0");
    }
    void TearDown() override {
        // The loader goes first, while what the base fixture set up is still in place.
        loader.reset();
        Instancing::TearDown();
    }
    // A node of a template tree; with a mesh pair when `drawn`.
    std::shared_ptr<Platform::SceneObject> Node(const std::string& name, bool drawn, Vec3 local = {},
                                                const std::shared_ptr<Platform::SceneObject>& parent = nullptr) {
        auto n = Platform::SceneObject::CreateTemplate(name);
        n->transform()->localPosition = local;
        if (drawn) {
            n->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
            n->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
        }
        // The false keeps localPosition as given instead of preserving the world position. Callers
        // may drop the returned pointer of a child, because the parent keeps it alive.
        if (parent) n->SetParent(Platform::Ref<Platform::SceneObject>(parent), false);
        return n;
    }
    // Stands in for the block reader: the entity comes from the loader's own factory hook and is
    // tied to the fixture's block. The block must outlive it, since blockNode does not own it.
    std::shared_ptr<OVEntity> Make(uint8_t kind, int id, const std::string& path, Vec3 pos = {}) {
        auto e = VeskEntityResLoader::hCreateEntityByType(kind);
        e->ID = id;
        e->mszResPath = path;
        e->PosX = pos.x, e->PosY = pos.y, e->PosZ = pos.z;
        e->blockNode = block;
        return e;
    }
    // Loaded and placed as the assembler does.
    void Place(const std::shared_ptr<OVEntity>& e) {
        // The callback places the entity as soon as it is answered. For a template that is already
        // loaded this happens inside Load, and the CompleteAll below has nothing left to do for
        // it.
        e->Load(loader.get(), [](const std::shared_ptr<OVEntity>& x) { x->InstantiateObj(); });
        io->CompleteAll();
    }
};

// Kind bytes 0 to 3 map to their own types and other values fall back to the plain scene object,
// so a block with an unknown kind still gives usable entities. The scene factory gives type 0
// whatever the byte.
TEST_F(Kinds, FactoriesByKindByte) {
    const struct {
        uint8_t kind, type;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 0}, {255, 0}};
    for (const auto& c : cases) {
        auto e = EntityUtils::CreateEntityByType(c.kind);
        // The cast prints the kind as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(e->GetEntityType(), c.type) << int(c.kind);
        EXPECT_EQ(EntityUtils::CreateSceneEntityByType(c.kind)->GetEntityType(), 0);
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<EntitySceneObject>(EntityUtils::CreateEntityByType(7)));
    EXPECT_TRUE(std::dynamic_pointer_cast<EntityGPUInstancingBillboard>(EntityUtils::CreateEntityByType(2)));
}

// Both Load and InstantiateObj are called twice: the first answers each request but holds one
// reference, the second leaves the existing copy alone.
TEST_F(Kinds, APlainCopyUnderItsBlockNamedByIdAndNeverTwice) {
    io->assets["T/Plain"] = Node("plain", true);
    auto e = Make(0, 42, "T/Plain", {1, 2, 3});
    e->Load(loader.get(), count);
    e->Load(loader.get(), count);  // asked twice while waiting: answered twice
    io->CompleteAll();
    EXPECT_EQ(answered, 2);
    e->InstantiateObj();
    e->InstantiateObj();
    auto copy = e->GetObj();
    ASSERT_TRUE(copy);
    // The copy takes the entity's ID as its name, not the template's name "plain".
    EXPECT_EQ(copy->name, "42");
    EXPECT_EQ(block->sceneObject->childCount(), 1);
    EXPECT_EQ(copy->transform()->position(), Vec3(1, 2, 3));
    e->UnLoad();
    EXPECT_FALSE(e->GetObj());
    // One UnLoad brings the count to zero although Load was called twice, so the repeated request
    // took no reference of its own.
    EXPECT_EQ(io->GetRefCount("T/Plain"), 0);
}

TEST_F(Kinds, SyncDataReadsTheMovedCopyBack) {
    io->assets["T/Plain"] = Node("plain", true);
    auto e = Make(0, 1, "T/Plain");
    Place(e);
    auto copy = e->GetObj();
    ASSERT_TRUE(copy);
    copy->transform()->position({4, 5, 6});
    // The angle is set negative on purpose: rotation is read back from a quaternion, and -90
    // returns as 270. The round trip is inexact, hence the tolerance in the check.
    copy->transform()->rotation(Quat::Euler(0, -90, 0));
    copy->transform()->localScale = {2, 2, 2};
    // SyncData belongs to the plain kind, so the entity has to be cast to it first.
    dynamic_cast<EntitySceneObject*>(e.get())->SyncData();
    EXPECT_EQ(Vec3(e->PosX, e->PosY, e->PosZ), Vec3(4, 5, 6));
    EXPECT_NEAR(e->EulerAnglesY, 270.0f, 1e-3f);
    EXPECT_EQ(e->ScaleX, 2.0f);
}

// The walk has to go below the root and pass through nodes without a renderer, and a null
// reference must be accepted.
TEST_F(Kinds, ChangeInstancingSwitchesEveryRendererOff) {
    auto root = Node("root", true);
    auto child = Node("child", true, {}, root);
    auto childMat = std::make_shared<Platform::Material>("Test/Child");
    // The child gets its own material; with the shared one, switching off the root alone would
    // satisfy both checks.
    child->GetComponent<Platform::MeshRenderer>()->sharedMaterial = childMat;
    Node("bare", false, {}, child);
    material->enableInstancing = childMat->enableInstancing = true;
    VeskEntityResLoader::ChangeInstancing(Platform::Ref<Platform::SceneObject>(root));
    EXPECT_FALSE(material->enableInstancing);
    EXPECT_FALSE(childMat->enableInstancing);
    VeskEntityResLoader::ChangeInstancing(nullptr);
}

// The callback would place a copy if the template reached the entity. After UnLoad it gets none,
// and the late arrival gives back its reference and removes the loader's record.
TEST_F(Kinds, AReleaseBeforeArrivalPlacesNothing) {
    io->assets["T/Plain"] = Node("plain", true);
    auto e = Make(0, 1, "T/Plain");
    e->Load(loader.get(), [](const std::shared_ptr<OVEntity>& x) { x->InstantiateObj(); });
    e->UnLoad();
    io->CompleteAll();
    EXPECT_FALSE(e->GetObj());
    EXPECT_EQ(block->sceneObject->childCount(), 0);
    EXPECT_EQ(io->GetRefCount("T/Plain"), 0);
    EXPECT_TRUE(loader->ResObjectDictionary.empty());
}

// A mesh on the root would make the base group; here the meshes sit below it, so each gives a
// child group and an instance with its own offset from the entity.
TEST_F(Kinds, ChildMeshesGiveChildGroupsAtTheirLocalTransforms) {
    auto root = Node("root", false, {100, 0, 0});  // the root's own transform is not applied
    auto a = Node("a", true, {1, 0, 0}, root);
    Node("b", true, {0, 2, 0}, root);
    Node("grand", true, {0, 0, 3}, a);
    io->assets["T/Tree"] = root;
    auto e = Make(1, 1, "T/Tree", {10, 0, 0});
    Place(e);
    auto* inst = dynamic_cast<EntityGPUInstancing*>(e.get());
    ASSERT_TRUE(inst);
    auto buffer = inst->_instancingGroupBuffer;
    ASSERT_TRUE(buffer && buffer->Inited);
    EXPECT_FALSE(buffer->baseGroup);
    ASSERT_TRUE(buffer->childGroupDataList);
    ASSERT_EQ(buffer->childGroupDataList->size(), 3u);  // a, its grandchild, b: depth first
    EXPECT_EQ(manager->GroupCount(), 3);
    ASSERT_TRUE(inst->childObjInstList);
    // The entity stands at (10, 0, 0). Node a adds (1, 0, 0), its child adds (0, 0, 3) on top of
    // that, and b adds (0, 2, 0) to the entity alone.
    const Vec3 expected[] = {{11, 0, 0}, {11, 0, 3}, {10, 2, 0}};
    for (int i = 0; i < 3; ++i) {
        const auto& t = (*inst->childObjInstList)[i]->Transform;
        // The translation is the fourth column of the matrix.
        EXPECT_EQ(Vec3(t(0, 3), t(1, 3), t(2, 3)), expected[i]) << i;
    }
    EXPECT_TRUE(e->IsShow());
    // Disable twice removes once; Show adds back once.
    auto g = (*inst->childObjInstList)[0]->Group;
    e->Disable();
    e->Disable();
    EXPECT_EQ(g->ObjectCount(), 0);
    e->Show();
    EXPECT_EQ(g->ObjectCount(), 1);
    // Moved: the instances follow.
    e->SetPosition(20, 0, 0);
    // Index 1 is the grandchild: the new x of 20 plus the 1 it inherits from a.
    EXPECT_EQ((*inst->childObjInstList)[1]->Transform(0, 3), 21.0f);
}

// UnLoad takes the instance out of its group but leaves it in the buffer's queue, and the buffer
// itself waits in the loader. The next entity with the same path therefore gets the same instance
// with a new matrix, without a second load.
TEST_F(Kinds, AReleasedEntitysInstancesAreTakenByTheNext) {
    io->assets["T/Bush"] = Node("bush", true);
    auto e1 = Make(1, 1, "T/Bush", {5, 0, 0});
    Place(e1);
    auto first = dynamic_cast<EntityGPUInstancing*>(e1.get())->baseObjInst;
    ASSERT_TRUE(first);
    e1->UnLoad();
    EXPECT_EQ(first->Group->ObjectCount(), 0);
    auto e2 = Make(1, 2, "T/Bush", {6, 0, 0});
    Place(e2);
    EXPECT_EQ(dynamic_cast<EntityGPUInstancing*>(e2.get())->baseObjInst, first);
    EXPECT_EQ(first->Transform(0, 3), 6.0f);
    EXPECT_EQ(io->loads, 1);
}

// The centres fall into cells 100 wide: 50 and 99 lie in the first cell and share a box, while 100
// starts the next one.
TEST_F(Kinds, MergeRangeSharesOneBoxPerCell) {
    io->assets["T/Bush"] = Node("bush", true);
    std::vector<std::shared_ptr<OVEntity>> es;
    // Mesh centre x 0.5: box centres at 50, 99 and 100.
    for (float x : {49.5f, 98.5f, 99.5f}) {
        es.push_back(Make(1, static_cast<int>(x), "T/Bush", {x, 0, 0}));
        // The range must be set before placing, because that is when the instance gets its shared
        // box.
        es.back()->mergeBoundingBoxRange = 100;
        Place(es.back());
    }
    auto shared = [&](int i) { return dynamic_cast<EntityGPUInstancing*>(es[static_cast<size_t>(i)].get())->baseObjInst->SharedBounds; };
    ASSERT_TRUE(shared(0));
    EXPECT_EQ(shared(0), shared(1));
    EXPECT_NE(shared(1), shared(2));
    // The box is not fixed by the first entity: it has grown to take in the second one, centred at
    // 99.
    EXPECT_GE(shared(0)->BoundingBox.max().x, 99.0f);
}

// The shader name of the template's material decides the pair: a grass shader gets the grass
// snapshot and impostor shaders, other materials here get the tree ones.
TEST_F(Kinds, ImpostorGroupsChooseTheirShadersByTheMaterial) {
    io->assets["T/Tree"] = Node("tree", true);
    auto e = Make(2, 1, "T/Tree");
    Place(e);
    auto g = std::dynamic_pointer_cast<ImpostorInstancingGroup>(dynamic_cast<EntityGPUInstancing*>(e.get())->_instancingGroupBuffer->baseGroup);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->SnapshotMateral->shaderName, "OrvaneEngine/Impostor/TreesSnapshot");
    EXPECT_EQ(g->ImpostorMateral->shaderName, "OrvaneEngine/Impostor/Impostor");
    // With no entity config set, the loader's default distance applies.
    EXPECT_EQ(g->ImpostorDistance(), 600.0f);

    auto grass = Node("grass", true);
    grass->GetComponent<Platform::MeshRenderer>()->sharedMaterial = std::make_shared<Platform::Material>("Nature/Grass Wave");
    io->assets["T/Grass"] = grass;
    auto e2 = Make(2, 2, "T/Grass");
    Place(e2);
    auto g2 = std::dynamic_pointer_cast<ImpostorInstancingGroup>(dynamic_cast<EntityGPUInstancing*>(e2.get())->_instancingGroupBuffer->baseGroup);
    ASSERT_TRUE(g2);
    EXPECT_EQ(g2->SnapshotMateral->shaderName, "OrvaneEngine/Impostor/GrassSnapshot");
    EXPECT_EQ(g2->ImpostorMateral->shaderName, "OrvaneEngine/Impostor/GrassImpostor");
}

// Both entities share one template buffer, so the missing animator is reported once for the path
// and not again for the second entity.
TEST_F(Kinds, ASkinnedTemplateWithoutAnimatorLogsOnceAndDrawsNothing) {
    io->assets["T/Deer"] = Node("deer", true);
    Platform::LogCapture log;
    auto a = Make(3, 1, "T/Deer"), b = Make(3, 2, "T/Deer");
    Place(a);
    Place(b);
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("EntityGPUSkinning has no GPUSkinningAnimator: T/Deer"));
    EXPECT_EQ(manager->GroupCount(), 0);
    a->UnLoad();
    b->UnLoad();
    // The buffer is still queued for unloading although it made no group, and its instance queue
    // is empty because nothing was ever drawn from it.
    EXPECT_TRUE(loader->listInstancingGroupUnload.size() == 1u);
    EXPECT_TRUE(loader->listInstancingGroupUnload.front()->m_InstanceObjectQueue.empty());
}

// A text asset loads without trouble but cannot be placed. Kinds 0 and 1 are both tried, and each
// gives one error, two in all.
TEST_F(Kinds, ANonObjectTemplateIsLoggedByPathAndPlacesNothing) {
    io->assets["T/Text"] = std::make_shared<Platform::TextAsset>("text", std::vector<uint8_t>{1});
    Platform::LogCapture log;
    for (uint8_t kind : {0, 1}) {
        auto e = Make(kind, kind, "T/Text");
        e->Load(loader.get(), count);
        io->CompleteAll();
        e->InstantiateObj();
        EXPECT_FALSE(e->GetObj());
        e->UnLoad();
    }
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(log.Count(Platform::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("T/Text"));
    EXPECT_EQ(manager->GroupCount(), 0);
    // The reference is back without a ClearAll, so no waiting buffer was left holding this
    // template.
    EXPECT_EQ(io->GetRefCount("T/Text"), 0);
}

// Inited means the template has been examined, not that it has something to draw: both group
// fields stay empty, and the entity still counts as shown.
TEST_F(Kinds, ATemplateWithoutMeshesIsInitedWithoutGroups) {
    io->assets["T/Empty"] = Node("empty", false);
    auto e = Make(1, 1, "T/Empty");
    Place(e);
    auto* inst = dynamic_cast<EntityGPUInstancing*>(e.get());
    EXPECT_TRUE(inst->_instancingGroupBuffer->Inited);
    EXPECT_FALSE(inst->_instancingGroupBuffer->baseGroup);
    EXPECT_FALSE(inst->_instancingGroupBuffer->childGroupDataList);
    EXPECT_TRUE(e->IsShow());
}

}  // namespace

namespace {

// A block of the four kinds written by the Python codec, decoded, its templates loaded through
// the installed engine I/O and placed: the frame holds the plain copy's draw and the instanced,
// impostor and skinned draws at the entities' matrices.
TEST_F(Kinds, AFourKindBlockEndToEnd) {
    const auto dir = std::filesystem::temp_directory_path() / ("entity_kinds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ASSERT_EQ(std::system(("python3 " ORVANE_TEST_DATA "/entity_blocks.py make " + dir.string()).c_str()), 0);
    std::ifstream in(dir / "four.bytes", std::ios::binary);
    // The data carries the fixture's own block, so the plain copy is placed under the scene object
    // made in SetUp. The bytes are in memory here, and the directory can go.
    MapBlockData data{block, "four", true, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    std::filesystem::remove_all(dir);

    io->assets["T/Plain"] = Node("plain", true);
    io->assets["T/Inst"] = Node("inst", true);
    io->assets["T/Tree"] = Node("tree", true);
    auto deer = Node("deer", true);
    // Without this animator the skinned kind would log an error and draw nothing.
    deer->AddComponent<GPUSkinningAnimator>()->AnimClips = {{"idle", 0, 30}};
    io->assets["T/Deer"] = deer;

    // Decoding goes ahead only if the scripted I/O is really the installed one; otherwise the null
    // list stops the test at the next check.
    auto list = EngineIO::Instance() == io ? loader->DealBlockData(data) : nullptr;
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    for (const auto& e : *list) e->Load(loader.get(), [](const std::shared_ptr<OVEntity>& x) { x->InstantiateObj(); });
    EXPECT_EQ(io->loads, 4);
    io->CompleteAll();
    // The shown flag is asked of the three instanced kinds; the plain kind is checked through its
    // object instead.
    for (const auto& e : *list) EXPECT_TRUE(e->IsShow() || e->GetEntityType() == 0) << e->ID;
    ASSERT_TRUE((*list)[0]->GetObj());
    EXPECT_EQ((*list)[0]->GetObj()->transform()->position(), Vec3(10, 0, 20));
    Step();

    std::vector<Vec3> instanced;
    bool plainDrawn = false;
    auto passes = Rec().PassesOf("Main Camera");
    ASSERT_FALSE(passes.empty());
    // Reading a single pass keeps an object that is drawn in several passes from being counted
    // more than once.
    for (const auto* d : Rec().Draws(*passes[0])) {
        // An instance count of zero marks an ordinary draw, which carries its own matrix. The loop
        // below then does nothing for it.
        if (d->instanceCount == 0 && d->matrix(0, 3) == 10 && d->matrix(2, 3) == 20) plainDrawn = true;
        for (int k = 0; k < d->instanceCount; ++k) {
            const auto& m = d->instanceMatrices[k];
            instanced.push_back({m(0, 3), m(1, 3), m(2, 3)});
        }
    }
    EXPECT_TRUE(plainDrawn);
    // The groups may be drawn in any order, so the positions are sorted by x, which differs for
    // all three.
    std::sort(instanced.begin(), instanced.end(), [](const Vec3& a, const Vec3& b) { return a.x < b.x; });
    EXPECT_EQ(instanced, (std::vector<Vec3>{{30, 0, 40}, {50, 0, 60}, {70, 0, 80}}));
    // The instanced entity's matrix carries its rotation and scale.
    const auto M = EntityUtils::EntityMatrix(*(*list)[1]);
    EXPECT_EQ(dynamic_cast<EntityGPUInstancing*>((*list)[1].get())->baseObjInst->Transform, M);

    for (const auto& e : *list) e->UnLoad();
    EXPECT_EQ(io->GetRefCount("T/Plain"), 0);
    // The plain kind has no buffer, so three of the four templates wait here and still hold their
    // references.
    ASSERT_EQ(loader->listInstancingGroupUnload.size(), 3u);
    // Kinds 1 and 2 pool their instances; kind 3 makes a new one each time and pools none.
    for (const auto& b : loader->listInstancingGroupUnload)
        EXPECT_EQ(b->m_InstanceObjectQueue.size(), b->resPath == "T/Deer" ? 0u : 1u) << b->resPath;
    // Drops the waiting buffers at once instead of after their delay, which gives back the last
    // three references.
    loader->ClearAll();
    for (const char* p : {"T/Inst", "T/Tree", "T/Deer"}) EXPECT_EQ(io->GetRefCount(p), 0) << p;
}

}  // namespace
