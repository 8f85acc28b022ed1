#pragma once
// The units' fixture: the application frame reset, the UI hooks installed, the templates of
// tests/data as the resource root, frames of 0.125 s.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/tests/AppTestSupport.h"
#include "OrvaneClient/ui/FrameworkHooks.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIAnimator.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/IO/Resources.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"

namespace UnitTest {

using namespace Platform;

struct Units : AppTest::Fixture {
    Ref<KivUIManager> manager;

    void SetUp() override {
        Fixture::SetUp();
        OrvaneClientUI::InstallFrameworkHooks();
        UiLog::_logger = nullptr;
        UiLog::UseExceptionOnError = false;
        Resources::SetRoot(ORVANE_TEST_DATA);
    }
    void TearDown() override {
        Tween::KillAll();
        Fixture::TearDown();
        UiLog::_logger = nullptr;
        UiLog::UseExceptionOnError = true;
    }
    static void Step(int frames = 1, double dt = 0.125) {
        for (int i = 0; i < frames; ++i) Player::Step(dt);
    }
    // A started UI root without an application object.
    void Root() {
        manager = KivUIManager::CreateKivUiManager(nullptr, nullptr);
        Step();
    }
    Ref<SceneObject> Layer(int id = 0) { return manager->GetLayerById(id)->gameObject(); }
    // A copy of the template `key` under `parent` (layer 0 by default).
    Ref<SceneObject> Make(const std::string& key, Ref<SceneObject> parent = {}) {
        auto tpl = Resources::LoadTemplate(key);
        EXPECT_TRUE(tpl) << key;
        if (!tpl) return {};
        return Instantiate(*tpl, parent ? parent : Layer());
    }
    // An application object whose start chain never runs: its message centre only.
    std::shared_ptr<OrvaneEngineCore::GlobalEvents> Events() {
        auto app = SceneObject::Create("Main")->AddComponent<OrvaneClient::OVApplication>();
        app->enabled(false);
        return app->GlobalEvent;
    }
};

// What the message centre heard: "opened Name" / "closed Name".
struct Heard {
    std::vector<std::string> lines;
    std::vector<OrvaneEngineCore::MessageArgs> payloads;
    void Listen(OrvaneEngineCore::GlobalEvents& events) {
        events.AddListener_Enum(OrvaneGame::GameEvent::OnUIOpened, OrvaneEngineCore::MessageEventParams("opened", [this](OrvaneEngineCore::MessageArgs& a) {
            lines.push_back("opened " + std::any_cast<std::string>(a.at(1)));
            payloads.push_back(a);
        }));
        events.AddListener_Enum(OrvaneGame::GameEvent::OnUIClosed, OrvaneEngineCore::MessageEventParams("closed", [this](OrvaneEngineCore::MessageArgs& a) {
            lines.push_back("closed " + std::any_cast<std::string>(a.at(1)));
            payloads.push_back(a);
        }));
    }
};

}  // namespace UnitTest
