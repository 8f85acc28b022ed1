// The queued instanced draw: which cameras it reaches, the copies taken at the call, counting mode
// and the refusals.
#include <gtest/gtest.h>

#include <functional>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/MaterialPropertyBlock.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

using namespace Platform;

namespace {

// Runs its actions in LateUpdate (before the cameras) and in its camera's OnPreCull.
class Issuer : public Behaviour {
public:
    // Each action is optional and an empty one is skipped, so a test sets just those it needs and
    // can swap them between frames.
    std::function<void()> late, preCull, preRender;
    void LateUpdate() override {
        if (late) late();
    }
    // Called for the camera on the same object, which in this fixture is B.
    void OnPreCull() override {
        if (preCull) preCull();
    }
    void OnPreRender() override {
        if (preRender) preRender();
    }
};

// Two cameras render in depth order, A at 0 and then B at 1, with the issuer on B. A draw issued
// from B's hooks therefore comes after A has rendered.
struct GraphicsInstanced : ::testing::Test {
    TestClock clock;
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    std::shared_ptr<Material> material = std::make_shared<Material>("Instanced/Leaf");
    std::vector<Mat4> matrices;
    Ref<Camera> a, b;
    Ref<Issuer> issuer;

    void SetUp() override {
        Player::Reset();
        Application::Reset();
        GraphicsDevice::Reset();
        GraphicsDevice::SetRecordMode(RecordMode::Full);
        mesh->name = "leaf";
        mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        material->name = "leafMat";
        // Without this flag an instanced draw is refused with an error.
        material->enableInstancing = true;
        // Matrix i moves by i along x, so element (0, 3) tells which matrix a record holds.
        for (int i = 0; i < 5; ++i) matrices.push_back(Mat4::TRS({float(i), 0, 0}, Quat::identity, Vec3::one));
        a = MakeCamera("A", 0);
        b = MakeCamera("B", 1);
        issuer = b->gameObject()->AddComponent<Issuer>();
    }
    void TearDown() override {
        Player::Reset();
        // The counting test leaves the device in Counting mode, so Full is put back here.
        GraphicsDevice::SetRecordMode(RecordMode::Full);
    }
    static Ref<Camera> MakeCamera(const std::string& name, float depth) {
        auto o = SceneObject::Create(name);
        auto c = o->AddComponent<Camera>();
        c->depth = depth;
        return c;
    }
    // Queues the first count matrices with shadows off, which the tests look for in the record. A
    // null camera means no restriction to one camera.
    void Draw(int count, const MaterialPropertyBlock* block = nullptr, int layer = 0, Camera* camera = nullptr) {
        Graphics::DrawMeshInstanced(mesh, 0, material, matrices.data(), count, block, ShadowCastingMode::Off, false, layer,
                                    camera);
    }
    // Returns the draws of the camera's first pass in the current record, or none if it has no
    // pass. The pointers refer to that record's items, so use them before the next step.
    static std::vector<const FrameItem*> DrawsOf(const std::string& camera) {
        const auto& rec = GraphicsDevice::record();
        auto passes = rec.PassesOf(camera);
        return passes.empty() ? std::vector<const FrameItem*>{} : rec.Draws(*passes[0]);
    }
};

}  // namespace

TEST_F(GraphicsInstanced, ReachesLaterCamerasOrItsOwnCameraOnly) {
    struct Row {
        // More than a label: the loop searches this text for OnPreRender to decide whether the
        // third hook draws.
        const char* what;
        std::function<void(GraphicsInstanced&)> late, preCullOfB;
        int inA, inB;
    } rows[] = {
        {"outside renders: every camera", [](GraphicsInstanced& t) { t.Draw(3); }, nullptr, 1, 1},
        {"in B's hook: B only", nullptr, [](GraphicsInstanced& t) { t.Draw(3); }, 0, 1},
        {"in B's OnPreRender: B only", nullptr, nullptr, 0, 1},
        {"given camera A", [](GraphicsInstanced& t) { t.Draw(3, nullptr, 0, t.a.get()); }, nullptr, 1, 0},
        {"layer 5 outside A's mask", [](GraphicsInstanced& t) {
             // Clears bit 5 in A's mask and leaves B's full, so a draw on layer 5 is seen by B
             // alone.
             t.a->cullingMask = ~(1 << 5);
             t.Draw(3, nullptr, 5);
         }, nullptr, 0, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Undoes the mask change of the layer row.
        a->cullingMask = -1;
        // The hooks capture this row by reference, so they are emptied again before the loop moves
        // on.
        issuer->late = [&] {
            if (r.late) r.late(*this);
        };
        issuer->preCull = [&] {
            if (r.preCullOfB) r.preCullOfB(*this);
        };
        const bool inPreRender = std::string(r.what).find("OnPreRender") != std::string::npos;
        issuer->preRender = [&] {
            if (inPreRender) Draw(3);
        };
        Player::Step(0.02);
        EXPECT_EQ(static_cast<int>(DrawsOf("A").size()), r.inA);
        EXPECT_EQ(static_cast<int>(DrawsOf("B").size()), r.inB);
        // For the row that names camera A this list is empty and the loop checks nothing.
        for (const FrameItem* d : DrawsOf("B")) {
            EXPECT_EQ(d->instanceCount, 3);
            EXPECT_EQ(GraphicsDevice::record().NameOf(d->mesh), "leaf");
            EXPECT_EQ(GraphicsDevice::record().Snapshot(*d).material.id, material->GetInstanceID());
            EXPECT_EQ(d->castShadows, ShadowCastingMode::Off);
            EXPECT_FALSE(d->receiveShadows);
        }
        // The queue belongs to its frame.
        issuer->late = nullptr;
        issuer->preCull = nullptr;
        issuer->preRender = nullptr;
        // A second frame without any action: draws left over from the first would show up here.
        Player::Step(0.02);
        EXPECT_TRUE(DrawsOf("A").empty());
        EXPECT_TRUE(DrawsOf("B").empty());
    }
}

TEST_F(GraphicsInstanced, CopiesMatricesAndArraysAtTheCall) {
    MaterialPropertyBlock block;
    std::vector<float> fade = {1, 2, 3};
    block.SetFloatArray("_Fade", fade);
    block.SetVectorArray("_Tint", std::vector<Vec4>{{1, 0, 0, 1}, {0, 1, 0, 1}});
    issuer->late = [&] {
        Draw(2, &block);
        // The caller rewrites its buffers at once, as a batch does.
        matrices[0] = Mat4::identity;
        // The second draw takes one matrix, so 99 can reach the record only if the first draw
        // still pointed at the caller's array.
        matrices[1](0, 3) = 99;
        fade[0] = 42;
        block.SetFloatArray("_Fade", fade);
        block.SetVectorArray("_Tint", std::vector<Vec4>{{9, 9, 9, 9}, {9, 9, 9, 9}});
        Draw(1, &block);
    };
    Player::Step(0.02);
    auto draws = DrawsOf("A");
    ASSERT_EQ(draws.size(), 2u);
    const FrameItem& first = *draws[0];
    ASSERT_EQ(first.instanceCount, 2);
    EXPECT_EQ(first.instanceMatrices[0](0, 3), 0);
    // The check that matters: matrices[0] was the identity from the start, whereas this one would
    // read 99 had it not been copied.
    EXPECT_EQ(first.instanceMatrices[1](0, 3), 1);
    EXPECT_EQ(first.block.FloatArray("_Fade"), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(first.block.VectorArray("_Tint")[1].y, 1);
    EXPECT_EQ(first.block.names(), (std::vector<std::string>{"_Fade", "_Tint"}));
    // The second draw sees the rewritten block, so the copy is made at each call and not once per
    // frame.
    EXPECT_EQ(draws[1]->block.FloatArray("_Fade")[0], 42);
    EXPECT_EQ(draws[1]->instanceMatrices[0], Mat4::identity);
    // Each camera receives 2 + 1 = 3 instances.
    EXPECT_EQ(GraphicsDevice::record().counts().instances, 2 * 3);  // both draws reach both cameras
    EXPECT_NE(GraphicsDevice::record().Canonical().find("instances 2"), std::string::npos);
}

TEST_F(GraphicsInstanced, CountingModeKeepsTheSameCounts) {
    issuer->late = [&] {
        Draw(5);
        Draw(2);
    };
    // Issued in B's own hook, so these four reach B and not A.
    issuer->preCull = [&] { Draw(4); };
    FrameCounts counts[2];
    for (int i = 0; i < 2; ++i) {
        GraphicsDevice::SetRecordMode(i == 0 ? RecordMode::Full : RecordMode::Counting);
        Player::Step(0.02);
        Player::Step(0.02);  // the mode takes effect from the next record
        // Copied out, so the Full figures survive the second round.
        counts[i] = GraphicsDevice::record().counts();
    }
    // Counting mode keeps no items, so the counters are the only thing left to compare.
    EXPECT_TRUE(GraphicsDevice::record().items().empty());
    EXPECT_EQ(counts[0].draws, counts[1].draws);
    EXPECT_EQ(counts[0].instances, counts[1].instances);
    // 5 + 2 = 7 instances reach both cameras and 4 reach B, which makes 18.
    EXPECT_EQ(counts[1].instances, 7 * 2 + 4);
}

TEST_F(GraphicsInstanced, RefusalsLogOneErrorAndDrawNothing) {
    std::vector<std::string> errors;
    // The hook writes into the local vector above, so it is removed at the end of the test.
    const int hook = Log::AddHook([&](const LogMessage& m) {
        if (m.type == LogType::Error) errors.push_back(m.text);
    });
    // Instancing is left off, which is the one thing wrong with it.
    auto plain = std::make_shared<Material>("Plain");
    struct Row {
        const char* what;
        std::function<void(GraphicsInstanced&)> call;
        bool error;
    } rows[] = {
        {"no mesh", [](GraphicsInstanced& t) { Graphics::DrawMeshInstanced(nullptr, 0, t.material, t.matrices.data(), 1); }, true},
        {"no material", [](GraphicsInstanced& t) { Graphics::DrawMeshInstanced(t.mesh, 0, nullptr, t.matrices.data(), 1); }, true},
        {"instancing off", [&](GraphicsInstanced& t) { Graphics::DrawMeshInstanced(t.mesh, 0, plain, t.matrices.data(), 1); }, true},
        {"count above 1023", [](GraphicsInstanced& t) {
             // The array really holds 1024 matrices, so the count alone is at fault.
             std::vector<Mat4> many(1024);
             Graphics::DrawMeshInstanced(t.mesh, 0, t.material, many.data(), 1024);
         }, true},
        {"negative count", [](GraphicsInstanced& t) { t.Draw(-1); }, true},
        {"missing submesh", [](GraphicsInstanced& t) { Graphics::DrawMeshInstanced(t.mesh, 3, t.material, t.matrices.data(), 1); }, true},
        {"no matrices", [](GraphicsInstanced& t) { Graphics::DrawMeshInstanced(t.mesh, 0, t.material, nullptr, 1); }, true},
        {"count 0", [](GraphicsInstanced& t) { t.Draw(0); }, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row counts its own errors.
        errors.clear();
        issuer->late = [&] { r.call(*this); };
        Player::Step(0.02);
        // One error although two cameras would have drawn it, so the refusal happens at the call
        // and not once per camera.
        EXPECT_EQ(errors.size(), r.error ? 1u : 0u);
        EXPECT_TRUE(DrawsOf("A").empty());
    }
    // 1023 is the limit, not past it.
    std::vector<Mat4> full(1023);
    issuer->late = [&] { Graphics::DrawMeshInstanced(mesh, 0, material, full.data(), 1023); };
    Player::Step(0.02);
    ASSERT_EQ(DrawsOf("A").size(), 1u);
    EXPECT_EQ(DrawsOf("A")[0]->instanceCount, 1023);
    Log::RemoveHook(hook);
}
