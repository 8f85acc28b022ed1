#pragma once
// The sample screens: the main page and a window over it, opened once the UI manager runs. The
// window closes on its button, or by itself after two seconds untapped; each announcement the
// application's message centre carries is logged. A list of 10,000 rows in stage layer 0 logs its
// bound ids ("SampleList: ...") after its first draw and after a jump by code, and each tap.
#include <memory>

#include "Platform/Scene/Object.h"

class KivUIManager;
class ScrollList;
namespace OrvaneEngineCore {
class GlobalEvents;
}

namespace SampleGame {

class SampleUI {
public:
    static constexpr const char* MainPagePath = "SampleUI/SampleMainPage";
    static constexpr const char* WindowPath = "SampleUI/SampleWindow";
    static constexpr double WindowSeconds = 2.0;
    static constexpr int ListRows = 10000;
    static constexpr int ListJump = 500;

    static void Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events);
    // "SampleApplication: stage W x H", the registered manager's design size; nothing without one.
    // The list alone (Open makes it too); none without a manager.
    static Platform::Ref<ScrollList> OpenList(const Platform::Ref<KivUIManager>& manager);
    static void LogStage(const Platform::Ref<KivUIManager>& manager);
};

}  // namespace SampleGame
