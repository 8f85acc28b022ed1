/*
 * Follows GPU skinning from the mesh data up to the recorded instanced draw. Preparation moves
 * bone weights into UV sets of the mesh; each instance then keeps two vectors, one for clip and
 * start time and one for speed and wrap limit, which the batch passes on as arrays. The fixture
 * builds a template whose child holds mesh, material and animator, so a test can tell whether
 * those shared assets were changed or copied. Tests let the clock run before playing a clip,
 * because the control vector depends on the current time. One test turns instancing off and checks
 * the plain copy used instead.
 */
#include <gtest/gtest.h>

#include "OrvaneEngine/entities/GPUSkinningObject.h"
#include "OrvaneEngine/entities/GPUSkinningUtils.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Time/Time.h"

namespace {

using namespace OrvaneEngine;
using Platform::BoneWeight;
using Platform::Vec4;
using Platform::WrapMode;

// Expected second component of _AnimStatus: kLoop for WrapMode::Loop, kHold for Once and
// ClampForever.
constexpr float kLoop = 3e10f, kHold = 0.9999f;

// Each row holds four weights, then four bone indices. A fresh mesh is built per call because
// preparation empties the weights.
std::shared_ptr<Platform::Mesh> SkinnedMesh() {
    auto m = std::make_shared<Platform::Mesh>();
    m->name = "body";
    m->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    m->boneWeights({{0.5f, 0.3f, 0.2f, 0.f, 1, 2, 3, 4}, {1.f, 0, 0, 0, 7, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f, 5, 6, 7, 8}});
    m->RecalculateBounds();
    return m;
}

TEST(GPUSkinningUtilsTest, PreparationMovesWeightsIntoTheSetsOnce) {
    const std::vector<Vec4> sentinel(3, Vec4{9, 9, 9, 9});
    auto two = SkinnedMesh();
    two->SetUVs(2, sentinel);
    GPUSkinningUtils::MeshPrepareForGPUSkinning(two, false);
    std::vector<Vec4> set;
    two->GetUVs(1, set);
    ASSERT_EQ(set.size(), 3u);
    // The set stores bone, weight, bone, weight. Vertex 0 keeps bones 1 and 2 at 0.5 and 0.3; the
    // dropped 0.2 is not spread over them, so the sum stays 0.8.
    EXPECT_EQ(set[0], (Vec4{1, 0.5f, 2, 0.3f}));
    EXPECT_EQ(set[1], (Vec4{7, 1, 0, 0}));
    two->GetUVs(2, set);
    EXPECT_EQ(set, sentinel);  // two-bone: set 2 untouched
    EXPECT_TRUE(two->boneWeights().empty());
    const int changes = two->changeCount();
    // Asking for four bones does not upgrade a mesh already prepared for two, so the first call
    // decides the layout.
    GPUSkinningUtils::MeshPrepareForGPUSkinning(two, true);  // already prepared: nothing
    EXPECT_EQ(two->changeCount(), changes);

    auto four = SkinnedMesh();
    GPUSkinningUtils::MeshPrepareForGPUSkinning(four, true);
    four->GetUVs(2, set);
    ASSERT_EQ(set.size(), 3u);
    // Set 2 takes the third and fourth influences in the same pair order: bone 3 at 0.2, bone 4 at
    // 0.
    EXPECT_EQ(set[0], (Vec4{3, 0.2f, 4, 0}));
    EXPECT_EQ(set[2], (Vec4{7, 0.25f, 8, 0.25f}));

    // One weight entry for three vertices: the mismatch leaves the mesh as it was, weights kept
    // and set 1 empty.
    auto bad = SkinnedMesh();
    bad->boneWeights({BoneWeight{}});
    GPUSkinningUtils::MeshPrepareForGPUSkinning(bad, false);
    EXPECT_EQ(bad->boneWeights().size(), 1u);
    bad->GetUVs(1, set);
    EXPECT_TRUE(set.empty());
}

TEST(AnimationClipTest, LengthIsFramesAtThirtyASecond) {
    EXPECT_FLOAT_EQ(GPUSkinningUtils::FRAME_DELTA, 0.033333335f);
    // The third field is a frame count, not an end frame: 60 frames last two seconds.
    EXPECT_FLOAT_EQ((AnimationClip{"run", 0, 60}).Length(), 60 * 0.033333335f);
}

class GPUSkinningTest : public InstancingTest::Instancing {
protected:
    std::shared_ptr<Platform::SceneObject> model;
    std::shared_ptr<Platform::Mesh> body = SkinnedMesh();
    // "run" appears twice so that lookup by name has a duplicate to resolve; the third clip is
    // reached by pointer.
    std::vector<AnimationClip> clips{{"idle", 0, 30}, {"run", 30, 60}, {"run", 90, 10}};

    void SetUp() override {
        Instancing::SetUp();
        // The group map is static and would carry groups from one test into the next, so it is
        // reset on both sides of each test.
        GPUSkinningObject::ResetStatics();
        model = Platform::SceneObject::CreateTemplate("unit");
        auto child = Platform::SceneObject::Create("skin", Platform::Ref<Platform::SceneObject>(model));
        child->AddComponent<Platform::MeshFilter>()->sharedMesh = body;
        child->AddComponent<Platform::MeshRenderer>()->sharedMaterial = material;
        child->AddComponent<GPUSkinningAnimator>()->AnimClips = clips;
    }
    void TearDown() override {
        GPUSkinningObject::ResetStatics();
        Instancing::TearDown();
    }
    Platform::Ref<Platform::SceneObject> Model() const { return Platform::Ref<Platform::SceneObject>(model); }
    Platform::Ref<Platform::SceneObject> Skin() const { return model->GetChild(0); }
    // The small margin avoids one extra frame when the summed time lands a hair under ten.
    static void ToTenSeconds() {
        while (Platform::Time::time() < 10 - 1e-6) Step();
        ASSERT_NEAR(Platform::Time::time(), 10.0, 1e-4);
    }
    // Builds the expected control vector. Starting part-way in is expressed by moving the start
    // time back: at t = 10, 60 frames and n = 0.5 give 10 - 2 * 0.5 = 9.
    static Vec4 Control(float t, const AnimationClip& c, float n) {
        return {t - c.Offset * GPUSkinningUtils::FRAME_DELTA * n, static_cast<float>(c.Start), static_cast<float>(c.Offset), 0};
    }
};

TEST_F(GPUSkinningTest, InstanceWritesTheTwoVectorsAtHandlesZeroAndOne) {
    auto g = GPUSkinningInstanceObject::CreateGpuSkinningGroup(Skin());
    ASSERT_TRUE(g);
    EXPECT_EQ(manager->GroupCount(), 0);  // not registered
    ASSERT_EQ(g->VectorPropertyName, (std::vector<std::string>{"_AnimControl", "_AnimStatus"}));
    EXPECT_TRUE(body->boneWeights().empty());  // the shared mesh prepared

    GPUSkinningInstanceObject inst(g, clips);
    EXPECT_EQ(inst._animCtrlPropHandle, 0);
    EXPECT_EQ(inst._animStatusPropPropHandle, 1);
    EXPECT_EQ(inst.CurrentClip.Name, "idle");
    EXPECT_EQ(inst.VectorPropertyValue[1], (Vec4{1, kLoop, 0, 0}));
    EXPECT_EQ(inst.VectorPropertyValue[0], Control(0, clips[0], 0));

    ToTenSeconds();
    const float now = static_cast<float>(Platform::Time::time());
    inst.Play("run", 0.5f);  // the first clip of that name
    EXPECT_NEAR(inst.VectorPropertyValue[0].x, 9.f, 1e-4f);
    EXPECT_EQ(inst.VectorPropertyValue[0], Control(now, clips[1], 0.5f));
    EXPECT_EQ(inst.VectorPropertyValue[0].z, 60.f);
    // An unknown name leaves both the current clip and the vector as they were.
    inst.Play("nope", 0);
    EXPECT_EQ(inst.CurrentClip.Start, 30);
    EXPECT_EQ(inst.VectorPropertyValue[0], Control(now, clips[1], 0.5f));

    struct Case {
        WrapMode mode;
        float speed, y;
    };
    for (const Case& c : {Case{WrapMode::Once, 1, kHold}, Case{WrapMode::ClampForever, 2, kHold}, Case{WrapMode::Loop, 0.5f, kLoop}}) {
        inst.WarpMode(c.mode);
        inst.Speed(c.speed);
        EXPECT_EQ(inst.VectorPropertyValue[1], (Vec4{c.speed, c.y, 0, 0}));
    }

    // With no clips the current clip is a nameless default, yet a clip passed by pointer still
    // plays though the instance does not list it.
    GPUSkinningInstanceObject empty(g, {});
    EXPECT_EQ(empty.CurrentClip.Name, "");
    empty.Play(&clips[2], 0);
    EXPECT_EQ(empty.CurrentClip.Start, 90);
}

TEST_F(GPUSkinningTest, InstancesReachTheRecordedDrawAndUnchangedVectorsStayClean) {
    GPUSkinningObject a, b;
    auto spot = Platform::SceneObject::Create("spot");
    // One transform serves both Init calls, so each must take the pose of that moment; x = 0 or 2
    // later tells the instances apart.
    spot->transform()->position({0, 0, 10});
    a.Init(Model(), spot->transform());
    spot->transform()->position({2, 0, 10});
    b.Init(Model(), spot->transform());
    EXPECT_TRUE(a.IsNewGroup);
    EXPECT_FALSE(Skin()->activeSelf());
    ASSERT_EQ(manager->GroupCount(), 1);
    EXPECT_TRUE(GPUObject::_geometryInstancingGroups.empty());  // its own map
    ASSERT_EQ(GPUSkinningObject::_geometryInstancingGroups.size(), 1u);
    ToTenSeconds();
    b.Play("run", WrapMode::Once, 2, 0.5f);
    Step();
    auto draws = InstancedDraws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0]->instanceCount, 2);
    const auto ctrl = draws[0]->block.VectorArray("_AnimControl");
    const auto status = draws[0]->block.VectorArray("_AnimStatus");
    ASSERT_GE(ctrl.size(), 2u);
    ASSERT_GE(status.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        // Slot order is not assumed: the matrix's x translation says which instance sits in slot
        // k.
        const bool isB = draws[0]->instanceMatrices[k](0, 3) > 1;
        const auto* inst = isB ? b.skinningInstance() : a.skinningInstance();
        EXPECT_EQ(ctrl[static_cast<size_t>(k)], inst->VectorPropertyValue[0]);
        EXPECT_EQ(status[static_cast<size_t>(k)], (isB ? Vec4{2, kHold, 0, 0} : Vec4{1, kLoop, 0, 0}));
    }
    EXPECT_EQ(b.CurrentClip()->Start, 30);
    // The same vector again is not flagged for rewriting.
    EXPECT_FALSE(b.skinningInstance()->_isNeedUpdateVector);
    // Recomputing an equal status must not raise the flag, or the batch data would be rewritten
    // for nothing.
    b.skinningInstance()->UpdateAnimStatus();
    EXPECT_FALSE(b.skinningInstance()->_isNeedUpdateVector);
    a.Clear();
    b.Clear();
    EXPECT_EQ(manager->GroupCount(), 0);
    EXPECT_TRUE(GPUSkinningObject::_geometryInstancingGroups.empty());
}

TEST_F(GPUSkinningTest, PlayBeforeInitIsRememberedAndRePlayedOnThePlainCopy) {
    // Without instancing support Init builds a plain copy of the object instead of joining a
    // group.
    SceneLayers::Hooks().device.supportsInstancing = [] { return false; };
    GPUSkinningObject o;
    o.Play("run", WrapMode::Once, 3, 0);
    o.Play("run", 0.5f);  // keeps the remembered mode and speed
    EXPECT_EQ(o.CurrentClip(), nullptr);
    o.Init(Model(), nullptr);
    ASSERT_TRUE(o._gameObj);
    EXPECT_EQ(o._gameObj->name.find("skin"), 0u);  // only the animator's object copied
    ASSERT_TRUE(o._animator);
    ASSERT_TRUE(o._material);
    EXPECT_FALSE(o._material->enableInstancing);
    EXPECT_EQ(o._animator->_mat, o._material);
    // Init does not apply the remembered state by itself; the RePlay below does.
    EXPECT_EQ(o._animator->CurrentClip.Name, "idle");  // set-up started the first clip
    EXPECT_EQ(o._material->GetVector("_AnimStatus"), (Vec4{1, kLoop, 0, 0}));
    EXPECT_EQ(body->boneWeights().size(), 3u);  // the copy prepared its own mesh
    auto filter = o._gameObj->GetComponent<Platform::MeshFilter>();
    ASSERT_TRUE(filter);
    EXPECT_NE(filter->sharedMesh, body);
    EXPECT_TRUE(filter->sharedMesh->boneWeights().empty());

    ToTenSeconds();
    const float now = static_cast<float>(Platform::Time::time());
    o.RePlay();
    EXPECT_EQ(o.CurrentClip()->Start, 30);
    // The start time is taken at RePlay, not at the early Play call: 10 - 2 * 0.5 = 9.
    EXPECT_EQ(o._material->GetVector("_AnimControl"), Control(now, clips[1], 0.5f));
    EXPECT_EQ(o._material->GetVector("_AnimStatus"), (Vec4{3, kHold, 0, 0}));
    EXPECT_EQ(material->GetVector("_AnimStatus"), (Vec4{}));  // the model's material untouched
    o.Clear();
    EXPECT_FALSE(o._animator);
}

TEST_F(GPUSkinningTest, ModelWithoutAnimatorLeavesTheObjectEmpty) {
    auto bare = Platform::SceneObject::CreateTemplate("bare");
    GPUSkinningObject o;
    o.Init(Platform::Ref<Platform::SceneObject>(bare), nullptr);
    EXPECT_EQ(o._instanceObj, nullptr);
    EXPECT_FALSE(o._gameObj);
    EXPECT_EQ(o.AnimClips(), nullptr);
    // With neither an instance nor a copy, Play still records the state name.
    o.Play("run", 0);
    EXPECT_EQ(o._nowState, "run");
    EXPECT_EQ(manager->GroupCount(), 0);
}

}  // namespace
