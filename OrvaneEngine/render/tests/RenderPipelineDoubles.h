#pragma once
// A clean frame loop on the recording device with a test clock, and pipeline, renderer and post
// step doubles that write their calls into one shared list ("r0:OnUpdate", "r0.b:Tick").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "OrvaneEngine/render/Tools/FrameBufferCopy.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"

namespace RenderTest {

inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
inline void Note(const std::string& who, const char* what) { Calls().push_back(who + ":" + what); }

class RecordingStep : public OrvaneEngine::OrvanePostProcess {
public:
    explicit RecordingStep(std::string name) : name_(std::move(name)) {}
    void Setup() override { Note(name_, "Setup"); }
    void Render() override { Note(name_, "Render"); }
    void Tick() override { Note(name_, "Tick"); }
    void OnResize(int, int) override { Note(name_, "OnResize"); }
    void OnEnvironmentChange(const std::shared_ptr<OrvaneEngine::Environment>&) override {
        Note(name_, "OnEnvironmentChange");
    }

private:
    std::string name_;
};

class RecordingRenderer : public OrvaneEngine::OrvaneRenderer {
public:
    std::string tag = "r";
    void OnStart() override { Note(tag, "OnStart"); }
    void OnRender() override { Note(tag, "OnRender"); }
    void OnUpdate() override { Note(tag, "OnUpdate"); }
    void OnLateUpdate() override { Note(tag, "OnLateUpdate"); }
    void OnActivated() override { Note(tag, "OnActivated"); }
    void OnDeactivated() override { Note(tag, "OnDeactivated"); }
    void OnRelease() override { Note(tag, "OnRelease"); }
    void OnResize(int, int) override { Note(tag, "OnResize"); }
    void OnEnvironmentChange(const std::shared_ptr<OrvaneEngine::Environment>&) override {
        Note(tag, "OnEnvironmentChange");
    }
    void OnQualityChanged(OrvaneEngine::EGraphicsQuality) override { Note(tag, "OnQualityChanged"); }
};
ORVANE_REFLECT(RecordingRenderer) { b.template Base<OrvaneEngine::OrvaneRenderer>(); }

// `renderers` renderers "r0", "r1", ... on cameras of their own (or on `cameras` where given),
// each with the steps "rN.a" and "rN.b", the second disabled.
class RecordingPipeline : public OrvaneEngine::OrvanePipeline {
public:
    explicit RecordingPipeline(int renderers = 2, std::vector<Platform::Ref<Platform::Camera>> cameras = {},
                               int steps = 2)
        : count_(renderers), steps_(steps), cameras_(std::move(cameras)) {}
    using OrvanePipeline::CreateRenderer;
    Platform::Ref<RecordingRenderer> At(size_t i) const { return Renders.at(i).As<RecordingRenderer>(); }
    std::shared_ptr<OrvaneEngine::OrvanePipeline> seenDuringInit;  // the manager's pipeline then

protected:
    void OnInitialize(std::shared_ptr<Platform::RenderTexture> drawBuffer) override {
        Note("pipe", "OnInitialize");
        if (OrvaneEngine::OrvaneGraphicsManager::IsInited())
            seenDuringInit = OrvaneEngine::OrvaneGraphicsManager::Instance()->Pipeline();
        for (int i = 0; i < count_; ++i) {
            auto camera = i < static_cast<int>(cameras_.size()) ? cameras_[static_cast<size_t>(i)] : nullptr;
            auto r = CreateRenderer<RecordingRenderer>(camera);
            r->tag = "r" + std::to_string(i);
            r->DrawTarget(drawBuffer);
            for (int s = 0; s < steps_; ++s) {
                auto step = std::make_shared<RecordingStep>(r->tag + "." + static_cast<char>('a' + s));
                step->Enable(s == 0);
                r->AddPostProcess(step);
            }
        }
    }
    void OnResize(int, int) override { Note("pipe", "OnResize"); }
    void OnRelease() override { Note("pipe", "OnRelease"); }
    void OnEnvironmentChanged(const std::shared_ptr<OrvaneEngine::Environment>& env) override {
        Note("pipe", "OnEnvironmentChanged");
        OrvanePipeline::OnEnvironmentChanged(env);
    }
    void OnQualityChanged(OrvaneEngine::EGraphicsQuality) override { Note("pipe", "OnQualityChanged"); }
    void OnSunOrMoonChanged(bool, const Platform::Ref<Platform::Light>&) override { Note("pipe", "OnSunOrMoonChanged"); }

private:
    int count_, steps_;
    std::vector<Platform::Ref<Platform::Camera>> cameras_;
};

class Fixture : public ::testing::Test {
protected:
    Platform::TestClock clock;
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }
    static void Fresh() {
        OrvaneEngine::FrameBufferCopy::Reset();
        OrvaneEngine::OrvaneGraphicsManager::Reset();
        OrvaneEngine::GraphicsEx::Reset();
        Platform::ShaderPrograms::Clear();
        Platform::Player::Reset();
        Platform::Application::Reset();
        Platform::GraphicsDevice::Reset();
        Platform::Shader::ClearGlobals();
        Platform::RenderSettings::Reset();
        OrvaneEngine::GPUDeviceInfo::Reset();
        OrvaneEngine::CheckSupportsRenderTextureFormat::Reset();
        OrvaneEngine::SceneLayers::Reset();
        OrvaneEngine::OVSceneManager::SetActiveScene(nullptr);
        Platform::Screen::SetResolution(1280, 720);
        Calls().clear();
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(1.0 / 30);
    }
    static Platform::Ref<Platform::Camera> MainCamera(const std::string& name = "Main Camera") {
        auto object = Platform::SceneObject::Create(name);
        object->tag = "MainCamera";
        return object->AddComponent<Platform::Camera>();
    }
    static std::vector<std::string> Take() {
        auto calls = Calls();
        Calls().clear();
        return calls;
    }
};

}  // namespace RenderTest
