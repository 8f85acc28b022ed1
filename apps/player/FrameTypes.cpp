#include "apps/player/FrameTypes.h"

#include <string>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/FrameworkHooks.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/Log.h"

namespace Player {

// A component built on the frame's base behaviour that reports its hooks; put in a scene without
// an application object, it starts one. It opens the core log so the start chain's lines show.
class FrameProbe : public OrvaneClient::ComponentSwitch {
public:
    void OnAwake() override {
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::All;
        Platform::Log::Info("FrameProbe: OnAwake");
    }
    void Initialization() override { Platform::Log::Info("FrameProbe: Initialization"); }
    void OnUpdate() override {
        if (updates_++ == 0) Platform::Log::Info("FrameProbe: first OnUpdate after the application object started");
    }

private:
    int updates_ = 0;
};
ORVANE_REFLECT(FrameProbe) { b.template Base<OrvaneClient::ComponentSwitch>(); }

// The application object of the player's scenes: its assets are the built-in resources, so its
// start loads the display configuration through the asset layer in resources mode.
class SampleApplication : public OrvaneClient::OVApplication {
protected:
    void InitResRoot() override {
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(gameObject(), 0, nullptr);
    }
};
ORVANE_REFLECT(SampleApplication) { b.template Base<OrvaneClient::OVApplication>(); }

void RegisterFrameTypes() {
    (void)Platform::Reflect::TypeOf<OrvaneClient::OVApplication>();
    (void)Platform::Reflect::TypeOf<SampleApplication>();
    (void)Platform::Reflect::TypeOf<KivImage>();
    (void)Platform::Reflect::TypeOf<KivRawImage>();
    (void)Platform::Reflect::TypeOf<KivButton>();
    (void)Platform::Reflect::TypeOf<FrameProbe>();
    OrvaneClientUI::InstallFrameworkHooks();
}

}  // namespace Player
