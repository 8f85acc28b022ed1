#pragma once
// What the application object needs of the UI framework, which sits above this library and fills
// these hooks when it loads. A hook left empty writes a warning naming it when the application
// object reaches it, and the start goes on without it (a headless start has no UI manager).
#include <functional>
#include <memory>
#include <string_view>

#include "Platform/Scene/SceneObject.h"

namespace OrvaneClient {

class DisplayConfig;

struct UiFrameworkHooks {
    // Receives a started manager component (empty when there is none).
    using ManagerStarted = std::function<void(const Platform::Ref<Platform::Component>& manager)>;

    // KivUIManager.CreateKivUiManager: builds "__KivUISystem" from the display row (may be null)
    // and calls onStarted with the started UI manager.
    std::function<void(const std::shared_ptr<DisplayConfig>& displayConfig, ManagerStarted onStarted)> CreateKivUiManager;
    // KivUIFloatingItemManager.CreateManager: adds the floating-item manager to the UI manager's
    // object and calls onStarted with it when it is ready.
    std::function<void(const Platform::Ref<Platform::Component>& uiManager, ManagerStarted onStarted)> CreateFloatingItemManager;
    // A new OVLoggerBridge becomes the UI log's logger (UiLog.init).
    std::function<void()> InstallUiLogger;
    // Whether the component is a KivUIManager.
    std::function<bool(const Platform::Component& component)> IsKivUIManager;

    static UiFrameworkHooks& Get();
    // The warning for a hook that is not filled.
    static void WarnUnset(std::string_view hook);
};

}  // namespace OrvaneClient
