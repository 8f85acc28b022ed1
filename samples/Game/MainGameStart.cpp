// The delivered game code of the sample content: the launcher's hand-off adds MainGameStart to its
// object, which makes the application object; the build tags it with where the code came from.
#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Core/VornSDKImpl.h"
#include "samples/Game/RemoteSample.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "samples/Game/SampleUI.h"
#include "samples/Game/SampleWorld.h"
#include "samples/Game/VoiceSample.h"

#ifndef SAMPLE_GAME_CODE_TAG
#define SAMPLE_GAME_CODE_TAG "packed"
#endif

namespace SampleGame {

// Its assets are the built-in resources, as in the player's own scenes.
class SampleApplication : public OrvaneClient::OVApplication {
protected:
    void InitResRoot() override {
        AssetBundleManager::AssetManager::SetBundleType(false, false);
        AssetBundleManager::AssetManager::InitSingleton(gameObject(), 0, nullptr);
    }
    void Init() override {
        Platform::Log::Info("SampleApplication: Init");
        SampleUI::Open(GetManager<KivUIManager>(), GlobalEvent);
    }
};
ORVANE_REFLECT(SampleApplication) { b.template Base<OrvaneClient::OVApplication>(); }

}  // namespace SampleGame

class MainGameStart : public Platform::Behaviour {
public:
    void Awake() override {
        std::string names;
        for (const auto& name : Platform::Module::SupplementNames()) names += (names.empty() ? "" : ", ") + name;
        Platform::Log::Info(std::string("MainGameStart: hand-off, code ") + SAMPLE_GAME_CODE_TAG + ", supplements: " + names);
        // The operation configuration rides along with every analytics event from here on.
        VornSpace::VornSDK::Impl().InitOperation();
        auto app = Platform::SceneObject::Create("OVApplication");
        Platform::DontDestroyOnLoad(app);
        app->AddComponent<SampleGame::SampleApplication>();
        auto remote = Platform::SceneObject::Create("RemoteSample");
        Platform::DontDestroyOnLoad(remote);
        remote->AddComponent<SampleGame::RemoteSample>();
        auto world = Platform::SceneObject::Create("SampleWorld");
        Platform::DontDestroyOnLoad(world);
        world->AddComponent<SampleGame::SampleWorld>();
        auto voice = Platform::SceneObject::Create("VoiceSample");
        Platform::DontDestroyOnLoad(voice);
        voice->AddComponent<SampleGame::VoiceSample>();
    }
};
ORVANE_REFLECT(MainGameStart) { b.template Base<Platform::Behaviour>(); }

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar& registrar) {
    registrar.Add<MainGameStart>();
    registrar.Add<SampleGame::SampleApplication>();
    registrar.Add<SampleGame::RemoteSample>();
    registrar.Add<SampleGame::SampleWorld>();
    registrar.Add<SampleGame::VoiceSample>();
}
