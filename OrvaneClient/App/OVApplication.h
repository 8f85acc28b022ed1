#pragma once
// The application object: the single root component of the running client. Its creation step
// installs the core services in a fixed order, its start step runs the asynchronous start chain
// (pool holder, the game's asset-root hook, the display configuration, the UI manager, the UI
// image hooks, the floating-item manager, the game's init hook) that ends in IsInited and
// ApplicationInitFinish, and its frame step advances the timers, the server connection and the
// server clock. The
// delivered code derives from it and fills the hooks.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Native/Module.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class OVApplication : public Platform::Behaviour, public OrvaneEngineCore::IGetTime {
public:
    using ResRefWare = OrvaneBridge::IResourceRef::ResRefWare;

    // The first application object; none before it exists or once it is destroyed.
    static Platform::Ref<OVApplication> Instance();
    static inline bool Exist = false;        // set by the first one; never reset
    static inline bool IsInited = false;     // the start chain has finished
    static inline bool BINARYCONFIG = false;  // tables as bytes from "ConfigByte", else text from "Config"

    std::string filterString;  // the filter of the log sink made at creation
    std::unordered_map<std::type_index, Platform::Ref<Platform::Component>> managersDic;
    bool UsedAssetBundle = false;
    std::shared_ptr<OrvaneEngineCore::GlobalEvents> GlobalEvent;  // made at creation

    // The engine's core module, looked up by name on first use.
    std::shared_ptr<Platform::Module> EngineAssembly();
    // The first loaded module with that name, or null.
    static std::shared_ptr<Platform::Module> GetAssemblyByName(std::string_view name);

    // Registered under its own run-time type; a second object of that type raises
    // ArgumentException. No object: an error line and nothing registered.
    void AddManager(const Platform::Ref<Platform::Component>& obj);
    // The manager registered under exactly T; none otherwise.
    template <typename T>
    Platform::Ref<T> GetManager() const {
        auto it = managersDic.find(std::type_index(typeid(T)));
        return it == managersDic.end() ? Platform::Ref<T>() : it->second.template As<T>();
    }

    float TimeScale() const { return timeScale_; }
    void TimeScale(float scale);  // also the engine's time scale
    void SetUsedAssetBundle(bool onoff);
    void SetUseBinaryConfig(bool onoff) { BINARYCONFIG = onoff; }
    void DebugMode(bool onoff);
    // A member name of the core log level (exact case; names joined by "," combine, a number is
    // taken as it is); anything else raises ArgumentException naming the text.
    void SetLogLevel(const std::string& name);
    // The sink made at creation keeps its filter.
    void SetLogFilter(const std::string& text) { filterString = text; }
    static std::string GetConfigRootPath() { return BINARYCONFIG ? "ConfigByte" : "Config"; }
    static std::string GetConfigPath(const std::string& path) { return GetConfigRootPath() + "/" + path; }
    std::shared_ptr<Platform::Shader> GetConstShader(const std::string& shaderTittleName, const std::string& shaderNam);

    // The timer service's clock: scaled game time, and real seconds since start.
    float GetTime() override;
    float GetUnscaledTime() override;

    // The UI image widgets' six resource hooks (ResRefWare.Bind).
    void KivImageBind();
    static void LoadKivImageBind(const std::string& path, const std::string& spriteName, const Platform::Ref<KivImage>& img,
                                 ResRefWare::ImageDone callBack);
    static void LoadKivImageMatBind(const std::string& path, const Platform::Ref<KivImage>& img,
                                    ResRefWare::MaterialDone callBack);
    // callBack only while the image lives and still asks for `path`.
    static void LoadKivRawImageBind(const std::string& path, const Platform::Ref<KivRawImage>& img,
                                    ResRefWare::RawImageDone callBack);
    static void LoadKivRawImageMatBind(const std::string& path, const Platform::Ref<KivRawImage>& img,
                                       ResRefWare::MaterialDone callBack);

protected:
    // Virtual operations after GetTime and GetUnscaledTime, in slot order: the destruction step,
    // the creation step, the frame step, SetupDrawCard, InitResRoot, the start step, Init,
    // ReleaseGame. The delivered subclass overrides the four hooks.
    void OnDestroy() override {}
    void Awake() override;
    void Update() override;
    virtual void SetupDrawCard() {}
    // Must leave the asset facade ready for asynchronous loads.
    virtual void InitResRoot() {}
    void Start() override;
    virtual void Init() {}
    virtual void ReleaseGame() {}

private:
    Platform::Ref<OVApplication> Self();
    void LoadDisplayConfig();
    void OnDisplayConfigLoaded(const std::shared_ptr<Platform::Object>& asset, const std::string& bundleName);
    void OnUiManagerStarted(const Platform::Ref<Platform::Component>& uiManager);
    // KivButton.OnSoundPlay: the sound path split into folder and file, played as an effect.
    static void BindButtonSound();

    float timeScale_ = 1;
    std::shared_ptr<Platform::Module> engineAssembly_;
};

ORVANE_REFLECT(OVApplication) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneClient
