/*
 * Checks the bounds helpers against each other, then follows GPUObject through its two ways of
 * showing a model. With instancing, objects of one model join a shared group, listed in a static
 * table and in the manager, and Step turns their state into draws. Without it, Init makes a copy
 * of the model with its own material, and the same calls act on that copy. The group table and the
 * property handles are static, so the fixture resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <random>

#include "OrvaneEngine/entities/GPUObject.h"
#include "OrvaneEngine/entities/OrvaneEngineUtils.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "Platform/Graphics/Renderer.h"

namespace {

using namespace OrvaneEngine;
using Platform::Bounds;
using Platform::Mat4;
using Platform::Quat;
using Platform::Vec3;
using Platform::Vec4;

void ExpectBoxNear(const Bounds& a, const Bounds& b, float tol) {
    EXPECT_NEAR(a.center.x, b.center.x, tol);
    EXPECT_NEAR(a.center.y, b.center.y, tol);
    EXPECT_NEAR(a.center.z, b.center.z, tol);
    EXPECT_NEAR(a.extents.x, b.extents.x, tol);
    EXPECT_NEAR(a.extents.y, b.extents.y, tol);
    EXPECT_NEAR(a.extents.z, b.extents.z, tol);
}

TEST(OrvaneEngineUtilsTest, FastTransformMatchesCornerTransformOnRandomBoxes) {
    std::mt19937 rng(7);
    // Scales go down to -3, so mirrored and flattened boxes are covered too. Extents stay at zero
    // or above, as a valid box needs.
    std::uniform_real_distribution<float> pos(-50, 50), ext(0, 10), ang(-360, 360), sc(-3, 3);
    for (int i = 0; i < 500; ++i) {
        const Bounds src{{pos(rng), pos(rng), pos(rng)}, {ext(rng), ext(rng), ext(rng)}};
        const Mat4 m = Mat4::TRS({pos(rng), pos(rng), pos(rng)}, Quat::Euler({ang(rng), ang(rng), ang(rng)}),
                                 {sc(rng), sc(rng), sc(rng)});
        Bounds fast;
        OrvaneEngineUtils::FastTransform(src, fast, m);
        // Centres can end up about 300 from the origin, where neighbouring floats are some 3e-5
        // apart. The tolerance leaves room for the two methods to round differently.
        ExpectBoxNear(fast, OrvaneEngineUtils::Transform(src, m), 1e-3f);
    }
}

TEST(OrvaneEngineUtilsTest, NinetyDegreesAboutYAndFastBoundsKeepSize) {
    const Bounds unit{{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    // The three extents differ, so swapped axes show. The unit cube looks the same after a quarter
    // turn and could not reveal them.
    const Bounds slab{{1, 2, 3}, {2, 1, 0.5f}};
    const Mat4 m = Mat4::TRS({10, 0, 0}, Quat::Euler({0, 90, 0}), Vec3::one);
    Bounds fast;
    OrvaneEngineUtils::FastTransform(unit, fast, m);
    ExpectBoxNear(fast, OrvaneEngineUtils::Transform(unit, m), 1e-5f);
    // A rotated slab swaps its x and z sizes exactly; the fast bounds keep the unrotated size.
    OrvaneEngineUtils::FastTransform(slab, fast, m);
    ExpectBoxNear(fast, OrvaneEngineUtils::Transform(slab, m), 1e-5f);
    // The x extent is now the slab's old z extent of 0.5, and z has taken over the 2.
    EXPECT_NEAR(fast.extents.x, 0.5f, 1e-5f);
    EXPECT_NEAR(fast.extents.z, 2.f, 1e-5f);
    Bounds approx;
    // The scale comes from the last argument, not from the matrix, which has none. Extents (2, 1,
    // 0.5) times 2 give (4, 2, 1), and the matrix moves just the centre.
    OrvaneEngineUtils::FastTransformBounds(slab, approx, m, {2, 2, 2});
    ExpectBoxNear(approx, Bounds{m.MultiplyPoint(slab.center), {4, 2, 1}}, 1e-5f);
}

class GPUObjectTest : public InstancingTest::Instancing {
protected:
    std::shared_ptr<Platform::SceneObject> model;
    void SetUp() override {
        Instancing::SetUp();
        GPUObject::ResetStatics();
        mesh->RecalculateBounds();
        model = MakeModel("tree");
    }
    void TearDown() override {
        GPUObject::ResetStatics();
        Instancing::TearDown();
    }
    std::shared_ptr<Platform::SceneObject> MakeModel(const std::string& name) {
        auto m = Platform::SceneObject::CreateTemplate(name);
        m->AddComponent<Platform::MeshFilter>()->sharedMesh = mesh;
        m->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
        return m;
    }
    static void NoInstancing() {
        // Has to be called before Init, because that is where an object becomes either a group
        // instance or a copy.
        SceneLayers::Hooks().device.supportsInstancing = [] { return false; };
    }
    Platform::Ref<Platform::SceneObject> Model() const { return Platform::Ref<Platform::SceneObject>(model); }
};

TEST_F(GPUObjectTest, ObjectsOfOneModelShareAGroupUntilTheLastClear) {
    GPUObject a, b;
    a.Init(Model(), nullptr);
    b.Init(Model(), nullptr);
    // The first object of a model creates the group and the second finds it in the static table.
    EXPECT_TRUE(a.IsNewGroup);
    EXPECT_FALSE(b.IsNewGroup);
    EXPECT_FALSE(model->activeSelf());
    ASSERT_EQ(GPUObject::_geometryInstancingGroups.size(), 1u);
    ASSERT_EQ(manager->GroupCount(), 1);
    // Taken out of the table now so that the group can still be inspected after the last Clear has
    // emptied the table.
    auto g = GPUObject::_geometryInstancingGroups.begin()->second;
    EXPECT_EQ(g->ObjectCount(), 2);
    EXPECT_EQ(a._instanceObj->Group, b._instanceObj->Group);

    a.Clear();
    EXPECT_EQ(a._instanceObj, nullptr);
    // Clearing one of two objects removes its instance but must leave the group to the other.
    EXPECT_EQ(manager->GroupCount(), 1);
    EXPECT_EQ(GPUObject::_geometryInstancingGroups.size(), 1u);
    EXPECT_EQ(g->ObjectCount(), 1);
    b.Clear();
    EXPECT_EQ(manager->GroupCount(), 0);
    EXPECT_TRUE(GPUObject::_geometryInstancingGroups.empty());
    EXPECT_FALSE(b._prefabObj);
    EXPECT_EQ(g->Mesh, mesh);  // the model's mesh and material are kept
    EXPECT_EQ(g->Material, material);
}

TEST_F(GPUObjectTest, ModelWithoutRendererLeavesTheObjectEmpty) {
    auto bare = Platform::SceneObject::CreateTemplate("bare");
    GPUObject o;
    o.Init(Platform::Ref<Platform::SceneObject>(bare), nullptr);
    EXPECT_EQ(o._instanceObj, nullptr);
    EXPECT_TRUE(GPUObject::_geometryInstancingGroups.empty());
    EXPECT_EQ(manager->GroupCount(), 0);
    // With no instance behind the object, these calls must do nothing, and looking up a handle
    // gives -1 even after registering the name.
    o.SetPosition({1, 2, 3});
    o.RegisterFloatProperty("_Fade");
    o.SetPropertyFloat(0, 1.f);
    EXPECT_EQ(o.GetFloatPropertyHandle("_Fade"), -1);
    o.Clear();
}

TEST_F(GPUObjectTest, PlacedFromTransformMovedAndDrawn) {
    auto t = Platform::SceneObject::Create("spot");
    t->transform()->position({0, 0, 10});
    t->transform()->localScale = {2, 2, 2};
    GPUObject o;
    o.Init(Model(), t->transform());
    // Ready before the first pass.
    EXPECT_NEAR(o._instanceObj->Transform(2, 3), 10.f, 1e-5f);
    ASSERT_TRUE(o._instanceObj->Bounds);
    // The mesh extents are doubled by the scale of 2 taken from the transform.
    EXPECT_NEAR(o._instanceObj->Bounds->BoundingBox.extents.x, mesh->bounds().extents.x * 2, 1e-5f);
    o.RegisterFloatProperty("_Fade");
    o.SetPropertyFloat("_Fade", 0.25f);
    Step();
    ASSERT_EQ(Drawn().size(), 1u);
    // The slot holds the instance's position followed by its _Fade value, so this checks that both
    // reach the draw together.
    EXPECT_EQ(Drawn()[0], (InstancingTest::Slot{0, 0, 10, 0.25f}));
    o.SetPosition({1, 0, 20});
    Step();
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_FLOAT_EQ(Drawn()[0].z, 20.f);
    o.SetVisible(false);
    EXPECT_FALSE(o.GetVisible());
    Step();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(GPUObjectTest, UpdateTransformFollowsAChangedRootOnly) {
    auto root = Platform::SceneObject::Create("root");
    root->transform()->position({0, 0, 5});
    GPUObject o;
    o.Init(Model(), nullptr);
    auto& inst = *o._instanceObj;
    o.UpdateTransform(root->transform());
    EXPECT_NEAR(inst.Transform(2, 3), 5.f, 1e-6f);
    Step();
    // The pass during Step clears the flag, so a later true value can come from nothing but the
    // next UpdateTransform.
    EXPECT_FALSE(inst._isNeedUpdateTrans);
    // Within 1e-5 per column: nothing changes, nothing is flagged.
    root->transform()->position({0, 0, 5.000001f});
    o.UpdateTransform(root->transform());
    EXPECT_FALSE(inst._isNeedUpdateTrans);
    // Floats near 5 lie about 5e-7 apart, so this tolerance demands the old value itself and not
    // the slightly moved one.
    EXPECT_NEAR(inst.Transform(2, 3), 5.f, 1e-7f);
    root->transform()->position({0, 0, 6});
    o.UpdateTransform(root->transform());
    EXPECT_TRUE(inst._isNeedUpdateTrans);
    // The bounds follow at once, before any Step, so the next culling pass already tests the new
    // place.
    EXPECT_NEAR(inst.Bounds->BoundingBox.center.z, 6.f + mesh->bounds().center.z, 1e-5f);
}

TEST_F(GPUObjectTest, SetLayerReachesNewBatchesOfEveryObjectOfTheModel) {
    GPUObject a, b;
    a.Init(Model(), nullptr);
    b.Init(Model(), nullptr);
    // The layer is set through one object and before the first Step, so batches created there pick
    // it up from the shared group. The check then reads it through the other object.
    a.SetLayer(5);
    b.SetPosition({0, 0, 10});
    a.SetPosition({0, 0, 12});
    Step();
    ASSERT_NE(b._instanceObj->batch(), nullptr);
    EXPECT_EQ(b._instanceObj->batch()->_layer, 5);
    EXPECT_EQ(a._instanceObj->batch(), b._instanceObj->batch());
}

TEST_F(GPUObjectTest, WithoutInstancingACopyIsMovedAndItsMaterialSetByHandle) {
    NoInstancing();
    auto t = Platform::SceneObject::Create("spot");
    t->transform()->position({3, 0, 0});
    GPUObject a, b;
    a.Init(Model(), t->transform());
    b.Init(Model(), nullptr);
    EXPECT_EQ(a._instanceObj, nullptr);
    ASSERT_TRUE(a._gameObj);
    EXPECT_TRUE(a._gameObj->activeSelf());
    EXPECT_FALSE(model->activeSelf());
    EXPECT_TRUE(GPUObject::_geometryInstancingGroups.empty());
    EXPECT_NEAR(a._gameObj->transform()->position().x, 3.f, 1e-5f);
    ASSERT_TRUE(a._material);
    EXPECT_NE(a._material, material);  // its own copy, instancing off
    EXPECT_FALSE(a._material->enableInstancing);

    a.SetPosition({0, 1, 2});
    EXPECT_NEAR(a._gameObj->transform()->position().z, 2.f, 1e-5f);
    a.SetScale({2, 3, 4});
    EXPECT_EQ(a._gameObj->transform()->localScale, (Vec3{2, 3, 4}));
    a.SetLayer(7);
    EXPECT_EQ(a._gameObj->layer, 7);

    // Float and vector handles share one list, across objects.
    const int f = a.GetFloatPropertyHandle("_Fade");
    // The list is static and grows as names are first asked for: _Fade gets 0 and _Tint gets 1,
    // and another object asking for _Fade gets 0 again.
    const int v = b.GetVectorPropertyHandle("_Tint");
    EXPECT_EQ(f, 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(b.GetFloatPropertyHandle("_Fade"), 0);
    a.SetPropertyFloat(f, 0.5f);
    a.SetPropertyVector(v, Vec4{1, 2, 3, 4});
    EXPECT_FLOAT_EQ(a._material->GetFloat("_Fade"), 0.5f);
    EXPECT_EQ(a._material->GetVector("_Tint").z, 3.f);
    EXPECT_FLOAT_EQ(material->GetFloat("_Fade"), 0.f);  // the model's material untouched
    a.SetPropertyFloat(9, 1.f);   // outside the list: nothing
    // -1 is also what a failed lookup returns, so passing such a handle on must change nothing.
    a.SetPropertyFloat(-1, 1.f);
    EXPECT_FLOAT_EQ(a._material->GetFloat("_Fade"), 0.5f);

    a.SetVisible(false);
    EXPECT_FALSE(a._gameObj->activeSelf());

    auto root = Platform::SceneObject::Create("root");
    root->transform()->position({5, 5, 5});
    // In this mode the copy becomes a child of the root instead of receiving a matrix. Its local
    // placement is reset, so it sits at (5, 5, 5) and the earlier scale of (2, 3, 4) is gone.
    a.UpdateTransform(root->transform());
    EXPECT_EQ(a._gameObj->transform()->parent(), root->transform());
    EXPECT_NEAR(a._gameObj->transform()->position().x, 5.f, 1e-5f);
    EXPECT_EQ(a._gameObj->transform()->localScale, Vec3::one);

    // A second reference to the copy shows both stages: Clear empties the object's own reference
    // at once, while the copy is destroyed at the end of the frame.
    auto copy = a._gameObj;
    a.Clear();
    b.Clear();
    EXPECT_FALSE(a._gameObj);
    Step();
    EXPECT_FALSE(copy);
}

}  // namespace
