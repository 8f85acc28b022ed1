#pragma once
// The sample screens: the main page and a window over it, opened once the UI manager runs. The
// window closes on its button, or by itself after two seconds untapped; each announcement the
// application's message centre carries is logged.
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

    static void Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events);
};

}  // namespace SampleGame
