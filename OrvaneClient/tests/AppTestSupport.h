#pragma once
// The application frame's test fixture (test clock, a clean frame and log between tests) and a
// fake UI framework: its UI manager is made on "__KivUISystem" and reports started one frame
// later; its floating-item manager is ready at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneClient/App/DisplayConfig.h"
#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"

namespace AppTest {

using namespace OrvaneClient;
using Platform::Ref;
using Platform::SceneObject;

class FakeUiManager : public Platform::Behaviour {
public:
    std::shared_ptr<DisplayConfig> row;
    UiFrameworkHooks::ManagerStarted onStarted;
    int madeInFrame = 0;
    void Update() override {
        if (!onStarted || Platform::Time::frameCount() <= madeInFrame) return;
        auto started = std::move(onStarted);
        onStarted = nullptr;
        started(Ref<Platform::Component>(self_.lock()));
    }
};

class FakeFloatingItemManager : public Platform::Behaviour {};

struct UiFake {
    int managersMade = 0;
    int loggersInstalled = 0;
    std::shared_ptr<DisplayConfig> row;  // the row the UI manager was made from
};

inline void InstallUiFake(const std::shared_ptr<UiFake>& fake) {
    auto& hooks = UiFrameworkHooks::Get();
    hooks.CreateKivUiManager = [fake](const std::shared_ptr<DisplayConfig>& row, UiFrameworkHooks::ManagerStarted started) {
        ++fake->managersMade;
        fake->row = row;
        auto root = SceneObject::Create("__KivUISystem");
        auto manager = root->AddComponent<FakeUiManager>();
        manager->row = row;
        manager->onStarted = std::move(started);
        manager->madeInFrame = Platform::Time::frameCount();
    };
    hooks.CreateFloatingItemManager = [](const Ref<Platform::Component>& ui, UiFrameworkHooks::ManagerStarted started) {
        started(ui->gameObject()->AddComponent<FakeFloatingItemManager>());
    };
    hooks.InstallUiLogger = [fake] { ++fake->loggersInstalled; };
    hooks.IsKivUIManager = [](const Platform::Component& c) { return dynamic_cast<const FakeUiManager*>(&c) != nullptr; };
}

// The asset layer in resources mode on an object of its own, for an application object whose
// InitResRoot prepares nothing (the base class).
inline void ServeAssetsFromResources() {
    AssetBundleManager::AssetManager::SetBundleType(false, false);
    AssetBundleManager::AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
}

// A text file, its folders made.
inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every static the frame keeps, as a fresh process has it (the buttons' sound hook apart: the
// widget tests reset it).
void ResetFrame();

struct Fixture : ::testing::Test {
    Platform::TestClock clock;
    Platform::LogCapture log;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        Platform::Application::Reset();
        ResetFrame();
        Platform::Resources::SetRoot(std::filesystem::path(ORVANE_SOURCE_DIR) / "content" / "Resources");
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::All;
    }
    void TearDown() override {
        Platform::Player::Reset();
        Platform::Application::Reset();
        ResetFrame();
        Platform::Resources::SetRoot({});
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
    }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Platform::Player::Step(0.1);
    }
    // How many captured lines contain `part`.
    size_t Lines(const std::string& part) const {
        size_t n = 0;
        for (const auto& t : log.Texts()) n += t.find(part) != std::string::npos;
        return n;
    }
};

}  // namespace AppTest
