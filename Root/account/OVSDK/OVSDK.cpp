/*
 * Starts the account UI and opens its login screen. OVSDKInterface::init stores the caller's
 * callbacks, has OVUI build the canvas and then lets OVSDK report success; login passes through
 * OVSDK, which turns it away before that point. The three objects are function-local statics, made
 * on first use.
 */
#include "Root/account/OVSDK/OVSDK.h"

#include "Root/account/OVSDK/OVViews.h"
#include "Root/sdk/Config/VornConfigManager.h"

namespace OVSDKSpace {

using VornSpace::EngineLog;

OVSDK& OVSDK::GetInstance() {
    static OVSDK sdk;
    return sdk;
}

void OVSDK::init() {
    if (isInited) {
        EngineLog::Info("OVSDK is inited");
        return;
    }
    // A callback that throws is logged and the SDK still counts as inited. The flag is set
    // afterwards, so a login() made inside onInitSuc is still turned away.
    try {
        if (sdkCallback.onInitSuc) sdkCallback.onInitSuc();
    } catch (const std::exception& e) {
        EngineLog::Exception(e);
    }
    isInited = true;
}

void OVSDK::login() {
    if (!isInited) {
        EngineLog::Info("Please call init first!");
        return;
    }
    OVUI::GetInstance().Login();
}

OVSDKInterface& OVSDKInterface::Instance() {
    static OVSDKInterface entry;
    return entry;
}

void OVSDKInterface::init(const std::string& pid_, const std::string&, const OVSDKCallback& callbacks) {
    ovsdk = &OVSDK::GetInstance();
    pid = pid_;
    // Must precede ovsdk->init(), which calls onInitSuc from this set; the canvas is also made
    // first, so that callback already finds it. A repeated call replaces callbacks and canvas but
    // does not run onInitSuc again.
    OVSDK::sdkCallback = callbacks;
    OVUI::GetInstance().init();
    ovsdk->init();
}

OVUI& OVUI::GetInstance() {
    static OVUI ui;
    return ui;
}

void OVUI::init() {
    const char* path = VornSpace::VornConfigManager::Instance().IsLandscape() ? LANDSCAPE_CANVAS : PORTRAIT_CANVAS;
    auto prefab = Platform::Resources::LoadTemplate(path);
    if (!prefab) {
        EngineLog::Error(std::string("OVUI: cannot make ") + path + ": no such template");
        return;
    }
    auto canvas = Platform::Instantiate(*prefab);
    Platform::DontDestroyOnLoad(canvas);
    parent = canvas;
}

// Called for its effect of bringing up the screen; the returned reference is not needed.
void OVUI::Login() { OVLoginView::GetInstance(); }

void OVUI::ShowLoading() {
    if (auto spinner = OVLoading::GetInstance()) spinner->show();
}

void OVUI::Place(const Platform::Ref<Platform::SceneObject>& object) {
    object->transform()->localPosition = {};
    object->transform()->localScale = {1, 1, 1};
}

}  // namespace OVSDKSpace
