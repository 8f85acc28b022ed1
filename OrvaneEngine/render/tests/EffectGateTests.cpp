/*
 * Checks two gates on effects. EffectQuality compares the manager's tier with its own m_quality
 * once, when its object is first activated, and LensFlare follows a static switch that can be set
 * with or without a live flare. The tests set the tier or the switch, then read the particle
 * calls, the renderer or the object's active state.
 */
#include "OrvaneEngine/render/Effects/EffectQuality.h"
#include "Platform/Graphics/ParticleSystem.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Threads/Log.h"
#include "RenderPipelineDoubles.h"

using namespace OrvaneEngine;
using Strings = std::vector<std::string>;

namespace {
class GateTest : public RenderTest::Fixture {
protected:
    // Both members are static and outlive a test; a switch left off would make the next test's
    // flare start off.
    void TearDown() override {
        LensFlare::m_bEnable = true;
        LensFlare::m_Current = nullptr;
        Fixture::TearDown();
    }
};
}  // namespace

TEST_F(GateTest, EffectQualityTestsTheTierOnceWhenCreated) {
    // The effect asks for Middle, so Low fails the gate and Middle itself passes. The playing
    // column is read only in rows with particles.
    struct Row {
        EGraphicsQuality tier;
        bool particles;
        Strings calls;  // after the effect's own Play before creation
        bool playing, rendererOn;
    } rows[] = {
        {EGraphicsQuality::Low, true, {"Play", "Stop", "Clear"}, false, false},
        {EGraphicsQuality::Middle, true, {"Play"}, true, true},
        {EGraphicsQuality::High, true, {"Play"}, true, true},
        {EGraphicsQuality::Low, false, {}, false, false},
        {EGraphicsQuality::Middle, false, {}, false, true},
    };
    for (const auto& r : rows) {
        Fresh();
        OrvaneGraphicsManager::Initialize(nullptr, MainCamera());
        OrvaneGraphicsManager::Instance()->GraphicsQuality(r.tier);
        auto object = Platform::SceneObject::Create("Effect");
        // Kept inactive while it is put together, so m_quality is set before the gate is tested.
        object->SetActive(false);
        Platform::Ref<Platform::ParticleSystem> particles;
        if (r.particles) {
            particles = object->AddComponent<Platform::ParticleSystem>();
            particles->Play();
        }
        auto renderer = object->AddComponent<Platform::MeshRenderer>();
        object->AddComponent<EffectQuality>()->m_quality = EGraphicsQuality::Middle;
        object->SetActive(true);  // created: the test runs
        if (r.particles) {
            EXPECT_EQ(particles->calls(), r.calls) << static_cast<int>(r.tier);
            EXPECT_EQ(particles->isPlaying(), r.playing) << static_cast<int>(r.tier);
        }
        EXPECT_EQ(renderer->enabled(), r.rendererOn) << static_cast<int>(r.tier) << r.particles;
        // A later tier change leaves it alone.
        OrvaneGraphicsManager::Instance()->GraphicsQuality(EGraphicsQuality::High);
        // In the Low rows the tier has now risen above Middle and the renderer still stays off.
        EXPECT_EQ(renderer->enabled(), r.rendererOn);
    }
}

TEST_F(GateTest, EffectQualityWithoutAManagerCountsAsHigh) {
    Platform::LogCapture log;
    EXPECT_EQ(EffectQuality::GetGraphicsQuality(), EGraphicsQuality::High);
    EXPECT_TRUE(log.Contains("GraphicsManager has not be initialized!"));
}

TEST_F(GateTest, LensFlareSwitchedOffBeforeAnyExistsStartsOff) {
    LensFlare::SetEnable(false);
    auto flare = Platform::SceneObject::Create("LensFlare");
    flare->AddComponent<LensFlare>();
    // One frame lets the new component apply the stored switch to its object.
    Frames(1);
    EXPECT_FALSE(flare->activeSelf());
    // The flare is registered although its object is inactive, so the next SetEnable has something
    // to switch back on.
    EXPECT_TRUE(LensFlare::m_Current);
    LensFlare::SetEnable(true);
    EXPECT_TRUE(flare->activeSelf());
    Platform::DestroyNow(flare);
    EXPECT_FALSE(LensFlare::m_Current);
    LensFlare::SetEnable(false);  // nothing live: only stored
    EXPECT_FALSE(LensFlare::m_bEnable);
}
