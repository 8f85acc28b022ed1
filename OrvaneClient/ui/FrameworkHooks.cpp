#include "OrvaneClient/ui/FrameworkHooks.h"

#include <memory>

#include "OrvaneClient/App/UiFrameworkHooks.h"
#include "OrvaneClient/ui/OVLoggerBridge.h"

namespace OrvaneClientUI {

void InstallFrameworkHooks() {
    OrvaneClient::UiFrameworkHooks::Get().InstallUiLogger = [] { UiLog::init(std::make_shared<OVLoggerBridge>(), true); };
}

namespace {
const bool installedAtLoad = (InstallFrameworkHooks(), true);
}

}  // namespace OrvaneClientUI
