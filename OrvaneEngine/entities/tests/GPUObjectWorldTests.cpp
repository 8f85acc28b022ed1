/*
 * Moves 200 plain and 50 skinned objects past a sweeping camera for 300 frames and compares the
 * instanced draws with a direct visibility test. Run sets the positions and clips, Step renders,
 * and Check then matches the recorded draws to the objects by position. Because position is the
 * key, no two objects may share one within a frame. Run also folds the frames' draw records into a
 * digest, which a second run must reproduce.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "OrvaneEngine/entities/GPUObject.h"
#include "OrvaneEngine/entities/GPUSkinningObject.h"
#include "OrvaneEngine/entities/tests/InstancingTestSupport.h"
#include "Platform/Graphics/Renderer.h"

namespace {

using namespace OrvaneEngine;
using Platform::Vec3;
using Platform::Vec4;

// Movable and skinned objects of three models under a moving camera: every frame's instanced draws
// hold exactly the objects in view, each with its current matrix and its own clip vector.
class GPUObjectWorld : public InstancingTest::Instancing {
protected:
    using Key = std::tuple<float, float, float>;
    // Holds the templates for as long as the objects use them. SetUp empties it, so a repeated run
    // starts with new models.
    std::vector<std::shared_ptr<Platform::SceneObject>> models;
    size_t drawnTotal = 0, skinnedDrawn = 0;

    void SetUp() override {
        Instancing::SetUp();
        GPUObject::ResetStatics();
        GPUSkinningObject::ResetStatics();
        mesh->RecalculateBounds();
        models.clear();
    }
    void TearDown() override {
        GPUObject::ResetStatics();
        GPUSkinningObject::ResetStatics();
        Instancing::TearDown();
    }
    Platform::Ref<Platform::SceneObject> Model(const std::string& name, bool skinned) {
        auto m = Platform::SceneObject::CreateTemplate(name);
        // The mesh and material are copied per model, so the models share neither and three
        // separate groups result.
        auto body = std::make_shared<Platform::Mesh>(*mesh);
        m->AddComponent<Platform::MeshFilter>()->sharedMesh = body;
        m->AddComponent<Platform::MeshRenderer>()->sharedMaterial = std::make_shared<Platform::Material>(*material);
        if (skinned) m->AddComponent<GPUSkinningAnimator>()->AnimClips = {{"idle", 0, 30}, {"run", 30, 45}};
        models.push_back(m);
        return Platform::Ref<Platform::SceneObject>(m);
    }

    uint64_t Run() {
        const auto treeA = Model("treeA", false), treeB = Model("treeB", false), unit = Model("unit", true);
        std::vector<std::unique_ptr<GPUObject>> movable;
        std::vector<std::unique_ptr<GPUSkinningObject>> skinned;
        for (int i = 0; i < 200; ++i) {
            auto& o = movable.emplace_back(std::make_unique<GPUObject>());
            o->Init(i % 2 ? treeA : treeB, nullptr);
        }
        for (int i = 0; i < 50; ++i) {
            auto& o = skinned.emplace_back(std::make_unique<GPUSkinningObject>());
            o->Init(unit, nullptr);
            // Units 0, 3, 6 and so on play idle and the rest run, with start offsets from 0 to
            // 0.9, so neighbours differ in their clip vectors.
            o->Play(i % 3 ? "run" : "idle", 0.1f * static_cast<float>(i % 10));
        }
        EXPECT_EQ(manager->GroupCount(), 3);
        uint64_t digest = 1469598103934665603ull;
        for (int frame = 0; frame < 300; ++frame) {
            mainCamera->transform()->position({static_cast<float>(frame) * 0.2f - 30, 0, 0});
            const float t = static_cast<float>(frame) * 0.05f;
            // The trees stand in 40 columns 3 apart and 5 rows 2 apart. Tree 85 is in column 5 and
            // row 2, at x = -45 before sway, y = 4 and z = 21. The sway is at most 1 to either
            // side, so neighbours in a row cannot meet.
            for (int i = 0; i < 200; ++i)
                movable[i]->SetPosition({static_cast<float>(i % 40) * 3 - 60 + std::sin(t + i), static_cast<float>(i / 40) * 2.f, 20 + static_cast<float>(i % 7)});
            for (int i = 0; i < 50; ++i) {
                skinned[i]->SetPosition({static_cast<float>(i) * 2.5f - 60 + std::cos(t), -3, 15});
                // From frame 100 to 149 one unit per frame switches clip, so a vector left over
                // from an earlier frame would be caught.
                if (frame == 100 + i) skinned[i]->Play("run", Platform::WrapMode::Once, 2, 0);
            }
            Step();
            Check(movable, skinned, frame);
            if (HasFailure()) return 0;
            // The multiplication after each exclusive-or makes the digest depend on the order of
            // the frames as well as their content.
            digest = (digest ^ Rec().Digest()) * 1099511628211ull;
        }
        for (auto& o : movable) o->Clear();
        for (auto& o : skinned) o->Clear();
        EXPECT_EQ(manager->GroupCount(), 0);
        // The camera's sweep shows some of the objects, never all of them.
        EXPECT_GT(skinnedDrawn, 0u);
        EXPECT_GT(drawnTotal, 0u);
        EXPECT_LT(drawnTotal, 250u * 300u);
        return digest;
    }

    void Check(const std::vector<std::unique_ptr<GPUObject>>& movable,
               const std::vector<std::unique_ptr<GPUSkinningObject>>& skinned, int frame) {
        std::map<Key, Vec4> drawn;  // translation -> _AnimControl (zero for the trees)
        for (const auto* d : InstancedDraws()) {
            const auto ctrl = d->block.VectorArray("_AnimControl");
            for (int k = 0; k < d->instanceCount; ++k) {
                const auto& m = d->instanceMatrices[k];
                // The translation is in the matrix's fourth column. Draws without the vector array
                // give zero, which is what the plain objects expect.
                drawn[{m(0, 3), m(1, 3), m(2, 3)}] = static_cast<size_t>(k) < ctrl.size() ? ctrl[static_cast<size_t>(k)] : Vec4{};
            }
        }
        size_t expected = 0;
        auto expect = [&](const DynamicInstanceObject& inst, const Vec4& ctrl) {
            // The planes are read after Step, so this test uses the same camera position as the
            // frame just drawn.
            if (!GeometryInstancingUtils::TestBounds(manager->CameraPlanes, inst.Bounds->BoundingBox)) return;
            ++expected;
            if (ctrl.y != 0 || ctrl.z != 0) ++skinnedDrawn;
            auto it = drawn.find({inst.Position().x, inst.Position().y, inst.Position().z});
            // The lookup compares floats exactly, which works because the drawn matrix should
            // carry the object's position unchanged. A failure leaves the lambda, not Check.
            ASSERT_NE(it, drawn.end()) << "frame " << frame;
            EXPECT_EQ(it->second, ctrl) << "frame " << frame;
        };
        for (const auto& o : movable) expect(*o->_instanceObj, Vec4{});
        for (const auto& o : skinned) expect(*o->skinningInstance(), o->skinningInstance()->VectorPropertyValue[0]);
        // All visible objects were found above, so equal counts mean that nothing out of view was
        // drawn at some other position.
        EXPECT_EQ(drawn.size(), expected) << "frame " << frame;
        drawnTotal += expected;
    }
};

TEST_F(GPUObjectWorld, EveryVisibleObjectDrawnWithItsMatrixAndClipAndRunsRepeat) {
    const uint64_t first = Run();
    ASSERT_FALSE(HasFailure());
    // Rebuilding the fixture by hand resets the static tables and the scene between the runs, so
    // equal digests show that nothing from the first run leaks into the second.
    TearDown();
    SetUp();
    EXPECT_EQ(Run(), first);
}

}  // namespace
