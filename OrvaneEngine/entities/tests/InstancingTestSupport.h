/*
 * Builds a fresh engine scene for each test and turns the recorded frame back into values a test
 * can compare. A test usually makes a group with MakeGroup, places objects with At, runs frames
 * with Step, then compares Drawn with the SlotOf values it expects. Player, device and scene-layer
 * state is process-wide, so SetUp and TearDown both reset it to keep one test from leaking into
 * the next.
 */
#pragma once
// A main camera at the origin looking along +z, one mesh and material, the manager, and readers
// of what the frame record drew instanced.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "OrvaneEngine/entities/Entities.h"
#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

namespace InstancingTest {

using namespace OrvaneEngine;
using Platform::Vec3;

// One drawn slot: the matrix's translation and the first float array's value.
struct Slot {
    float x = 0, y = 0, z = 0, f = 0;
    // Orders by x, then y, z and f, which is what lets Drawn sort. Both operators compare floats
    // exactly, with no tolerance, so positions that are exact in binary make the steadiest
    // expectations.
    friend bool operator<(const Slot& a, const Slot& b) { return std::tie(a.x, a.y, a.z, a.f) < std::tie(b.x, b.y, b.z, b.f); }
    friend bool operator==(const Slot& a, const Slot& b) { return std::tie(a.x, a.y, a.z, a.f) == std::tie(b.x, b.y, b.z, b.f); }
};

class Instancing : public ::testing::Test {
protected:
    Platform::TestClock clock;
    Platform::Ref<Platform::Camera> mainCamera;
    std::shared_ptr<Platform::Mesh> mesh = std::make_shared<Platform::Mesh>();
    std::shared_ptr<Platform::Material> material = std::make_shared<Platform::Material>("Test/Instanced");
    GeometryInstancingManager* manager = nullptr;

    void SetUp() override {
        Platform::Player::Reset();
        Platform::Application::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        SceneLayers::Reset();
        Entities::Install();
        auto o = Platform::SceneObject::Create("Main Camera");
        o->tag = "MainCamera";
        mainCamera = o->AddComponent<Platform::Camera>();
        mesh->name = "leaf";
        mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        material->name = "leafMat";
        manager = GeometryInstancingManager::Instance();
    }
    void TearDown() override {
        Platform::Player::Reset();
        Platform::GraphicsDevice::SetRecordMode(Platform::RecordMode::Full);
        Entities::Uninstall();
        SceneLayers::Reset();
        Platform::ShaderRegistry::Clear();
        EngineIO::Reset();
    }

    // The registered float property is the one Drawn reads by default. Pass false to get a group
    // the manager has not been given, for a test that calls AddGroup itself.
    std::shared_ptr<GeometryInstancingGroup> MakeGroup(bool registered = true) {
        auto g = std::make_shared<GeometryInstancingGroup>(mesh, material, 0);
        g->RegisterFloatProperty("_Fade");
        if (registered) manager->AddGroup(g);
        return g;
    }
    template <typename T = InstanceObject>
    static std::shared_ptr<T> At(const std::shared_ptr<GeometryInstancingGroup>& g, Vec3 p, bool box = true) {
        auto o = std::make_shared<T>(g);
        o->Transform = Platform::Mat4::TRS(p, Platform::Quat::identity, Vec3::one);
        o->Center = p;
        if (box) o->Bounds = std::make_shared<InstanceBounds>(Platform::Bounds{p, {0.5f, 0.5f, 0.5f}});
        return o;
    }
    static void Step(int n = 1) {
        // Each step advances by 1/30, so Step(3) runs three frames that add up to 0.1.
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
    static const Platform::FrameRecord& Rec() { return Platform::GraphicsDevice::record(); }
    static std::vector<const Platform::FrameItem*> InstancedDraws(const std::string& camera = "Main Camera") {
        std::vector<const Platform::FrameItem*> out;
        // Only the camera's first pass is read, and a camera with no pass gives an empty list. The
        // pointers refer to items of the frame record, so read them before stepping again.
        auto passes = Rec().PassesOf(camera);
        if (passes.empty()) return out;
        for (const auto* d : Rec().Draws(*passes[0]))
            if (d->instanceCount > 0) out.push_back(d);
        return out;
    }
    // Every drawn slot of a camera's pass, sorted.
    static std::vector<Slot> Drawn(const std::string& camera = "Main Camera", const std::string& property = "_Fade") {
        std::vector<Slot> out;
        for (const auto* d : InstancedDraws(camera)) {
            const auto floats = d->block.FloatArray(property);
            for (int k = 0; k < d->instanceCount; ++k) {
                const auto& m = d->instanceMatrices[k];
                // Column 3 of the matrix holds the translation. A missing float reads as 0 instead
                // of failing: three instances with two floats give the third slot f = 0.
                out.push_back({m(0, 3), m(1, 3), m(2, 3), static_cast<size_t>(k) < floats.size() ? floats[static_cast<size_t>(k)] : 0.f});
            }
        }
        // Sorting makes the result independent of how instances were split into draws or ordered
        // within them.
        std::sort(out.begin(), out.end());
        return out;
    }
    static Slot SlotOf(const InstanceObject& o, float f) { return {o.Transform(0, 3), o.Transform(1, 3), o.Transform(2, 3), f}; }
};

}  // namespace InstancingTest
