#pragma once
// A clean world engine for each test: the resource store over tests/data/io (or the content),
// a test clock, no engine I/O, no preload, no active scene.
#include <gtest/gtest.h>

#include <filesystem>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/EngineResPreload.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"

namespace WorldTest {

inline std::filesystem::path IoData() { return std::filesystem::path(ORVANE_TEST_DATA) / "io"; }
inline std::filesystem::path Content() { return std::filesystem::path(ORVANE_SOURCE_DIR) / "content"; }

class World : public ::testing::Test {
protected:
    Platform::TestClock clock;
    void SetUp() override {
        Platform::Player::Reset();
        Platform::Resources::FaultInjector::Reset();
        Platform::Resources::SetRoot(IoData());
        Platform::ShaderRegistry::Clear();
        Platform::GraphicsDevice::SetProfile({});
        OrvaneEngine::EngineIO::Reset();
        OrvaneEngine::EngineResPreload::Instance().Reset();
        OrvaneEngine::OVSceneManager::SetActiveScene(nullptr);
        OrvaneEngine::OVSceneManager::loadConfigAsync = true;
    }
    void TearDown() override {
        OrvaneEngine::OVSceneManager::SetActiveScene(nullptr);
        OrvaneEngine::EngineIO::Reset();
        OrvaneEngine::EngineResPreload::Instance().Reset();
        Platform::ShaderRegistry::Clear();
        Platform::Player::Reset();
        Platform::Resources::SetRoot({});
    }
    // An active scene on its own object, as a loaded world is.
    Platform::Ref<OrvaneEngine::OVScene> ActivateScene(const std::string& path = "SceneResourcesData/SampleWorld") {
        auto scene = Platform::SceneObject::Create("Scene")->AddComponent<OrvaneEngine::OVScene>();
        scene->SetPathForTest(path);
        OrvaneEngine::OVSceneManager::SetActiveScene(scene);
        return scene;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
};

}  // namespace WorldTest
