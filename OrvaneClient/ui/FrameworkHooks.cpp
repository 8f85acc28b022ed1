/*
 * Connects the application layer to this UI framework through callbacks in a shared table, so a
 * caller can start logging, create the manager or test for it without naming its class.
 */
#include "OrvaneClient/ui/FrameworkHooks.h"

#include <memory>

#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/OVLoggerBridge.h"

namespace OrvaneClientUI {

void InstallFrameworkHooks() {
    auto& hooks = OrvaneClient::UiFrameworkHooks::Get();
    hooks.InstallUiLogger = [] { UiLog::init(std::make_shared<OVLoggerBridge>(), true); };
    hooks.CreateKivUiManager = [](const std::shared_ptr<OrvaneClient::DisplayConfig>& displayConfig,
                                  OrvaneClient::UiFrameworkHooks::ManagerStarted onStarted) {
        KivUIManager::CreateKivUiManager(displayConfig, [onStarted](const Platform::Ref<KivUIManager>& manager) {
            if (onStarted) onStarted(Platform::Ref<Platform::Component>(manager));
        });
    };
    hooks.IsKivUIManager = [](const Platform::Component& component) { return dynamic_cast<const KivUIManager*>(&component) != nullptr; };
}

namespace {
// The comma expression runs the installer during static initialisation; the constant exists only
// to carry that call.
const bool installedAtLoad = (InstallFrameworkHooks(), true);
}

}  // namespace OrvaneClientUI
