/*
 * Brings the client up in stages and then drives it frame by frame. Awake claims the single
 * instance slot and creates the core services; Start then launches a chain of callbacks that loads
 * the display configuration, creates the UI manager and ends by announcing that the application is
 * ready. The callbacks hold a Ref to the application and test it first, because a load can finish
 * after the object is gone. Managers created on the way are stored by run-time type, which is how
 * later steps find them.
 */
#include "OrvaneClient/App/OVApplication.h"

#include "OrvaneClient/App/DisplayConfig.h"
#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/FrameWork/EngineLoggerUtility.h"
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Time/Time.h"
#include "Platform/Tween/Tween.h"

namespace OrvaneClient {

ORVANE_REGISTER(OVApplication);

using AssetBundleManager::AssetManager;
using OrvaneEngineCore::Log;

namespace {
// A function-local static is built on first use, so callers do not depend on the order in which
// source files initialise their globals. Returned by reference so that Awake can fill it.
Platform::Ref<OVApplication>& InstanceSlot() {
    static Platform::Ref<OVApplication> instance;
    return instance;
}

// The core log level's members, as SetLogLevel reads them.
const Platform::Reflect::EnumInfo& LogLevelInfo() {
    static const Platform::Reflect::EnumInfo info = [] {
        using L = Log::LogLevel;
        Platform::Reflect::EnumInfo e;
        e.name = "LogLevel";
        e.fullName = "OrvaneEngineCore.Log.LogLevel";
        e.isSigned = false;
        for (auto [name, level] : {std::pair{"Off", L::Off}, {"Error", L::Error}, {"Warning", L::Warning},
                                   {"Info", L::Info}, {"Debug", L::Debug}, {"All", L::All}})
            e.members.emplace_back(name, static_cast<int64_t>(level));
        return e;
    }();
    return info;
}

}  // namespace

Platform::Ref<OVApplication> OVApplication::Instance() { return InstanceSlot(); }

// Turns the object's weak self pointer into a typed Ref for callbacks to capture; the result is
// empty if the object has already expired.
Platform::Ref<OVApplication> OVApplication::Self() {
    return Platform::Ref<OVApplication>(std::static_pointer_cast<OVApplication>(self_.lock()));
}

std::shared_ptr<Platform::Module> OVApplication::EngineAssembly() {
    // Only a successful lookup is kept, so a module that is not loaded yet is searched for again
    // on the next call.
    if (!engineAssembly_) engineAssembly_ = GetAssemblyByName("Platform");
    return engineAssembly_;
}

std::shared_ptr<Platform::Module> OVApplication::GetAssemblyByName(std::string_view name) {
    return Platform::Module::FindLoaded(name);
}

void OVApplication::AddManager(const Platform::Ref<Platform::Component>& obj) {
    auto* manager = obj.get();
    if (!manager) {
        Log::Error("OVApplication.AddManager: no manager object to register");
        return;
    }
    // Dereferencing gives the dynamic type. A manager of a derived class is therefore filed under
    // that class, and GetManager with its base class does not find it.
    std::type_index type(typeid(*manager));
    // Tested explicitly because emplace would silently keep the old entry.
    if (managersDic.count(type))
        throw OrvaneEngineCore::ArgumentException("An item with the same key has already been added. Key: " +
                                                  FullTypeName(typeid(*manager)));
    managersDic.emplace(type, obj);
}

void OVApplication::TimeScale(float scale) {
    // A copy for the getter; a scale set directly on the engine does not show up here.
    timeScale_ = scale;
    Platform::Time::timeScale(scale);
}

void OVApplication::SetUsedAssetBundle(bool onoff) {
    UsedAssetBundle = onoff;
    OrvaneEngineCore::ConfigManager::Instance()->UsedAssetBundle = onoff;
}

void OVApplication::DebugMode(bool onoff) { ResourcesManagerobs::DebugMode = onoff; }

void OVApplication::SetLogLevel(const std::string& name) {
    auto value = LogLevelInfo().Parse(name);
    // Thrown before Level is assigned, so an unknown name leaves the current level in force.
    if (!value) throw OrvaneEngineCore::ArgumentException("Requested value '" + name + "' was not found.");
    Log::Level = static_cast<Log::LogLevel>(*value);
}

std::shared_ptr<Platform::Shader> OVApplication::GetConstShader(const std::string& shaderTittleName,
                                                                const std::string& shaderNam) {
    return ResourceManage::Instance()->ShaderFind(shaderTittleName, shaderNam);
}

float OVApplication::GetTime() { return static_cast<float>(Platform::Time::time()); }
float OVApplication::GetUnscaledTime() { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }

// ---- creation step

void OVApplication::Awake() {
    auto& instance = InstanceSlot();
    // A destroyed application leaves the slot testing as empty, so a later one can take it over. A
    // second live one removes itself and returns before touching any service.
    if (instance) {
        Log::Error(ShortTypeName(typeid(*this)), ".Awake Error :: Main is existed");
        Platform::Destroy(Platform::Ref<Platform::Component>(self_.lock()));  // at once in edit mode
        return;
    }
    // Published before the services are built, so code they run can already reach the application.
    instance = Self();
    Exist = true;
    // The filter is read at this moment; setting filterString afterwards does not alter this sink.
    Log::Init(std::make_shared<EngineLoggerUtility>(filterString));
    if (auto& install = UiFrameworkHooks::Get().InstallUiLogger)
        install();
    else
        UiFrameworkHooks::WarnUnset("UiLog.init");
    // The timers receive this object as their clock and read time through GetTime and
    // GetUnscaledTime.
    OrvaneEngineCore::TimerManager::Init(std::static_pointer_cast<OVApplication>(self_.lock()));
    GlobalEvent = std::make_shared<OrvaneEngineCore::GlobalEvents>();
    Platform::Tween::Init();
    ConnectManager::manager();
    ConnectManager::manager().init();
    OrvaneEngineCore::ConfigManager::Reset();
}

// ---- frame step

void OVApplication::Update() {
    // Read once, so the connection and the server clock work with the same time within a frame.
    const auto sinceStart = static_cast<float>(Platform::Time::realtimeSinceStartup());
    OrvaneEngineCore::TimerManager::Update();
    ConnectManager::manager().Update(sinceStart);
    OrvaneEngineCore::TimeKit::Update(sinceStart);
}

// ---- start chain: each link starts the next when it ends

void OVApplication::Start() {
    // Registered before Init, because both the call below and LoadDisplayConfig fetch it through
    // GetManager.
    AddManager(SingletonManager<ResourcesManagerobs>::CreateInstance());
    // Has to run before the pool holder's Init, whose completion leads to LoadDisplayConfig, and
    // that needs the asset facade.
    InitResRoot();
    auto self = Self();
    GetManager<ResourcesManagerobs>()->Init(OrvaneEngineCore::CallBack<>(this, "LoadDisplayConfig", [self] {
        if (self) self->LoadDisplayConfig();
    }));
}

void OVApplication::LoadDisplayConfig() {
    if (auto obs = GetManager<ResourcesManagerobs>()) obs->gameObject()->SetParent(gameObject());
    Log::Info("ResourcesManager启动完成");
    auto facade = AssetManager::Instance();
    // Returning here ends the chain: no UI manager is created and IsInited stays false.
    if (!facade) {
        Log::Error("OVApplication: the asset facade is not ready (InitResRoot prepares it); the start stops");
        return;
    }
    auto self = Self();
    // The folder follows BINARYCONFIG, "ConfigByte" when set and "Config" otherwise.
    // OnDisplayConfigLoaded reads the flag again to choose the importer, so it must not change
    // while the load is under way.
    facade->LoadAssetAsync(GetConfigRootPath(), "Common/DisplayConfig",
                           AssetBundleManager::LoadCb(this, "OnDisplayConfigLoaded",
                                                      [self](const std::shared_ptr<Platform::Object>& asset, const std::string& bundleName) {
                                                          if (self) self->OnDisplayConfigLoaded(asset, bundleName);
                                                      }));
}

void OVApplication::OnDisplayConfigLoaded(const std::shared_ptr<Platform::Object>& asset, const std::string& bundleName) {
    // The cast yields null both for a missing asset and for one of another type; the test on asset
    // below tells them apart.
    auto text = std::dynamic_pointer_cast<Platform::TextAsset>(asset);
    if (!text) {
        // A missing table was reported by the back end; no UI manager without the configuration.
        if (asset) Log::Error("OVApplication: ", bundleName, " is no text asset; the start stops");
        return;
    }
    auto configs = OrvaneEngineCore::ConfigManager::Instance();
    if (BINARYCONFIG)
        configs->ImportByte(&Platform::Reflect::TypeOf<DisplayConfig>(), text->bytes(), nullptr, nullptr);
    else
        configs->Import<DisplayConfig>(std::string(text->text()));
    // The load took no reference, so none is given back.
    Log::Info("配置表启动完成");
    Log::Info("SceneManager启动完成");
    auto row = configs->Get<DisplayConfig>(DisplayConfig::RowId);
    auto self = Self();
    auto started = [self](const Platform::Ref<Platform::Component>& uiManager) {
        if (self) self->OnUiManagerStarted(uiManager);
    };
    if (auto& create = UiFrameworkHooks::Get().CreateKivUiManager) {
        create(row, started);
    } else {
        UiFrameworkHooks::WarnUnset("KivUIManager.CreateKivUiManager");
        // Without the hook the chain still goes on with an empty Ref: AddManager logs an error and
        // registers nothing, then Init runs and IsInited is set as usual.
        started({});
    }
}

void OVApplication::OnUiManagerStarted(const Platform::Ref<Platform::Component>& uiManager) {
    Instance()->AddManager(uiManager);
    // The image and sound hooks are bound before Init, so widgets the game creates there already
    // have them.
    KivImageBind();
    BindButtonSound();
    auto self = Self();
    // The chain does not wait for this manager. If the hook calls back later, Init and the ready
    // event come first, so neither may count on finding it registered.
    if (auto& create = UiFrameworkHooks::Get().CreateFloatingItemManager)
        create(uiManager, [self](const Platform::Ref<Platform::Component>& manager) {
            if (self) self->AddManager(manager);
        });
    else
        UiFrameworkHooks::WarnUnset("KivUIFloatingItemManager.CreateManager");
    // Runs while IsInited is still false; listeners to the event sent at the end see it as true.
    Init();
    IsInited = true;
    Log::Info("OrvaneAPP启动完成");
    GlobalEvent->SendMessage_Enum(OrvaneEngineCore::GlobalEvents::ApplicationEvents::ApplicationInitFinish);
}

}  // namespace OrvaneClient
