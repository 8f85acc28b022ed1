// A steady frame allocates nothing: counted with a replaced operator new, so this program stands
// apart from the other Platform tests.
#include <gtest/gtest.h>

#include "bench/CountingAllocator.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// Per frame: a global, a keyword and a material value, as world code sets them.
class Animate : public Behaviour {
public:
    std::shared_ptr<Material> material;
    // Looked up once, so that Update passes ids instead of names.
    int timeId = Shader::PropertyToID("_WorldTime");
    int sizeId = Shader::PropertyToID("_Size");
    void Update() override {
        // The value changes with each frame, so setting it cannot be skipped as unchanged.
        t_ += 1;
        Shader::SetGlobalFloat(timeId, t_);
        // Already on after the first frame; turning it on again must not allocate either.
        Shader::EnableKeyword("FOG_ON");
        material->SetFloat(sizeId, t_);
    }
    // Passed by name, so looking up a known name is part of what must not allocate.
    void OnPreRender() override { Shader::SetGlobalVector("_Sun", {0, 1, 0, 0}); }

private:
    float t_ = 0;
};

}  // namespace

TEST(FrameAllocation, OneHundredSteadyFramesAllocateNothing) {
    for (RecordMode mode : {RecordMode::Full, RecordMode::Counting}) {
        TestClock clock;
        Player::Reset();
        GraphicsDevice::SetRecordMode(mode);
        auto mesh = std::make_shared<Mesh>();
        mesh->SetVertices({{-1, -1, -1}, {1, 1, 1}, {1, -1, 1}});
        mesh->SetTriangles({0, 1, 2});
        mesh->RecalculateBounds();
        auto shader = std::make_shared<Shader>();
        shader->name = "World/Lit";
        auto glass = std::make_shared<Shader>();
        glass->name = "World/Glass";
        glass->renderQueue = 3000;
        auto shared = std::make_shared<Material>(shader);
        shared->EnableKeyword("LIT");
        auto eye = SceneObject::Create("Main Camera");
        eye->AddComponent<Camera>();
        auto animate = eye->AddComponent<Animate>();
        animate->material = shared;
        SceneObject::Create("Side")->AddComponent<Camera>()->depth = 1;
        for (int i = 0; i < 40; ++i) {
            auto o = SceneObject::Create("R" + std::to_string(i));
            // Rows of 8: x runs from -4 to 3 and z from 5 to 9.
            o->transform()->position({static_cast<float>(i % 8) - 4, 0, 5 + static_cast<float>(i / 8)});
            o->AddComponent<MeshFilter>()->sharedMesh = mesh;
            auto r = o->AddComponent<MeshRenderer>();
            // 8 of the 40 get a glass material of their own and 32 share one, so the frame draws
            // with both shaders.
            r->sharedMaterial = i % 5 == 0 ? std::make_shared<Material>(glass) : shared;
        }
        for (int i = 0; i < 10; ++i) Player::Step(1.0 / 30);  // capacities settle
        // Read right before and right after the loop, so neither the setup nor the checks count.
        const uint64_t before = OrvaneBench::g_allocs.load();
        for (int i = 0; i < 100; ++i) Player::Step(1.0 / 30);
        const uint64_t allocations = OrvaneBench::g_allocs.load() - before;
        EXPECT_EQ(allocations, 0u) << (mode == RecordMode::Full ? "full" : "counting");
        EXPECT_EQ(GraphicsDevice::record().counts().passes, 2);
        // 40 objects under two cameras. The number shows that the frames did draw, and since it is
        // 80 after 110 frames, that it covers a single one.
        EXPECT_EQ(GraphicsDevice::record().counts().draws, 80);
    }
    // The mode outlives the test's own objects, so it is put back after the counting round.
    GraphicsDevice::SetRecordMode(RecordMode::Full);
    Player::Reset();
}
