#include "apps/player/FrameTypes.h"

#include <string>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/FrameworkHooks.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Threads/Log.h"
#include "samples/Game/SampleUI.h"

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

bool bundleAssets = false;

// The application object of the player's scenes: its start loads the display configuration
// through the asset layer, over the built-in resources or, in bundle mode, over the bundles of
// the packaged folder. The chain loads right after InitResRoot, so in bundle mode the catalogues
// come through the text hook, read at once from that folder.
class SampleApplication : public OrvaneClient::OVApplication {
protected:
    void InitResRoot() override {
        using AssetBundleManager::AbManager;
        if (bundleAssets) {
            AssetBundleManager::ResourceManager::SHOW_LOG = true;
            AbManager::LoadTextImpl = [](const std::string& name, AbManager::TextDone done) {
                auto file = Platform::SafePath::Join(Platform::Application::streamingAssetsPath(), name);
                auto text = file ? Platform::Files::TryReadAllText(*file) : std::nullopt;
                done(text.has_value(), text.value_or(""));
            };
        }
        AssetBundleManager::AssetManager::SetBundleType(bundleAssets, false);
        AssetBundleManager::AssetManager::InitSingleton(gameObject(), 0, nullptr);
    }
    // The sample screens, as the delivered sample game opens them.
    void Init() override { SampleGame::SampleUI::Open(GetManager<KivUIManager>(), GlobalEvent); }
};
ORVANE_REFLECT(SampleApplication) { b.template Base<OrvaneClient::OVApplication>(); }

void UseBundleAssets(bool bundles) { bundleAssets = bundles; }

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
