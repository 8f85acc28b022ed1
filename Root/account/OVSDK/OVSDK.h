#pragma once
// The default channel's own account UI, its non-visual half: the entry object OVSDKInterface
// with the callback set OVSDKCallback, the panel manager OVSDK and the UI root OVUI, which
// makes the account screens on a canvas of its own. Main thread.
//
//   OVSDKInterface::Instance().init(pid, "", callbacks);  // onInitSuc runs before this returns
#include <functional>
#include <string>

#include "Platform/IO/Resources.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Log/EngineLog.h"

namespace OVSDKSpace {

// The last successful login, written by the login screen.
struct OVUser {
    static inline std::string phone;
    static inline std::string uid;
    static inline std::string token;
};

// What the user of the account UI hears; any slot may be empty (then nothing is called).
struct OVSDKCallback {
    std::function<void()> onInitSuc;
    std::function<void()> onInitFail;
    std::function<void(const std::string& phone, const std::string& uid, const std::string& token)> onLoginSuc;
    std::function<void(const std::string& msg)> onLoginFail;
    std::function<void(const std::string& money)> onGetBalanceSuc;
    std::function<void(const std::string& msg)> onGetBalanceFail;
    std::function<void(const std::string& orderId)> onChargeSuc;
    std::function<void(const std::string& msg)> onChargeFail;
};

class OVSDK {
public:
    static OVSDK& GetInstance();
    bool isInited = false;
    static inline OVSDKCallback sdkCallback;

    // The first call runs onInitSuc, then marks the SDK inited; later ones only log
    // "OVSDK is inited".
    void init();
    // Before init: "Please call init first!" and nothing else; then the login screen.
    void login();
};

class OVSDKInterface {
public:
    static OVSDKInterface& Instance();
    static inline OVSDK* ovsdk = nullptr;
    std::string pid;
    std::string mark;  // never set

    // Keeps pid and the callbacks, makes a canvas (OVUI::init) and runs OVSDK::init; mark is
    // not used.
    void init(const std::string& pid, const std::string& mark, const OVSDKCallback& sdkCallback);
    std::string getPid() const { return pid; }
    void login() { if (ovsdk) ovsdk->login(); else OVSDK::GetInstance().login(); }
};

class OVUI {
public:
    static constexpr const char* LANDSCAPE_CANVAS = "OVSDK/Prefabs/OVCanvas";
    static constexpr const char* PORTRAIT_CANVAS = "OVSDK/Prefabs/OVPorCanvas";

    static OVUI& GetInstance();
    Platform::Ref<Platform::SceneObject> parent;

    // A new canvas from the landscape or portrait template (VornConfigManager::IsLandscape),
    // kept across scene changes; it becomes parent. A missing template is a platform error
    // naming the path, and parent stays as it was.
    void init();
    Platform::Ref<Platform::SceneObject> getCanvas() const { return parent; }
    // The login screen (made when none lives) and the spinner.
    void Login();
    void ShowLoading();

    // The template at path made under the canvas (local placement), T added, kept across scene
    // changes when asked, local position 0 and scale 1, then unused assets released. Without the
    // template or a canvas: a platform error naming the path, and nothing made.
    template <typename T>
    Platform::Ref<T> initPrefab(const std::string& path, bool dontDestroy);
    // An empty object called name with T, kept when asked, put under the canvas keeping its
    // world placement, then local position 0 and scale 1. Without a canvas: the error, nothing.
    template <typename T>
    Platform::Ref<T> initSceneObject(const std::string& name, bool dontDestroy);

private:
    static void Place(const Platform::Ref<Platform::SceneObject>& object);
};

template <typename T>
Platform::Ref<T> OVUI::initPrefab(const std::string& path, bool dontDestroy) {
    auto prefab = Platform::Resources::LoadTemplate(path);
    if (!prefab || !parent) {
        VornSpace::EngineLog::Error("OVUI: cannot make " + path + (prefab ? ": no canvas" : ": no such template"));
        return {};
    }
    auto object = Platform::Instantiate(*prefab, parent);
    auto component = object->template AddComponent<T>();
    if (!component) {  // its creation hook refused it
        Platform::Destroy(object);
        return {};
    }
    if (dontDestroy) Platform::DontDestroyOnLoad(object);
    Place(object);
    Platform::Resources::UnloadUnusedAssets();
    return component;
}

template <typename T>
Platform::Ref<T> OVUI::initSceneObject(const std::string& name, bool dontDestroy) {
    if (!parent) {
        VornSpace::EngineLog::Error("OVUI: cannot make " + name + ": no canvas");
        return {};
    }
    auto object = Platform::SceneObject::Create(name);
    auto component = object->template AddComponent<T>();
    if (dontDestroy) Platform::DontDestroyOnLoad(object);
    object->SetParent(parent, true);
    Place(object);
    return component;
}

}  // namespace OVSDKSpace
