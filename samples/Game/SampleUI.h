#pragma once
// The sample screens: the main page and a window over it, opened once the UI manager runs. The
// window closes on its button, or by itself after two seconds untapped; each announcement the
// application's message centre carries is logged, and so is each click of a KivButton. The main
// page shows a picture loaded by path.
#include <memory>

#include "Platform/Scene/Object.h"

class KivUIManager;
namespace OrvaneEngineCore {
class GlobalEvents;
}

namespace SampleGame {

class SampleUI {
public:
    static constexpr const char* MainPagePath = "SampleUI/SampleMainPage";
    static constexpr const char* WindowPath = "SampleUI/SampleWindow";
    static constexpr double WindowSeconds = 2.0;
    // The picture on the main page: a sprite of this atlas folder.
    static constexpr const char* AtlasPath = "SampleUI/Atlas";
    static constexpr const char* SpriteName = "SampleIcon";

    static void Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events);
    // "SampleApplication: stage W x H", the registered manager's design size; nothing without one.
    static void LogStage(const Platform::Ref<KivUIManager>& manager);
};

}  // namespace SampleGame
