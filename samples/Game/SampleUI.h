#pragma once
// The sample screens: the main page (its title a rich text with a sprite and a link, the link's
// tap logged as "SampleUI: link item_42") and a window over it, opened once the UI manager runs. The
// window closes on its button, or by itself after two seconds untapped; each announcement the
// application's message centre carries is logged, and so is each click of a KivButton. The main
// page shows a picture loaded by path, and grays its footer two seconds after it opens
// ("SampleUI: footer gray true").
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
    // The page's footer is grayed this long after the page opens.
    static constexpr double FooterGraySeconds = 2.0;
    // The picture on the main page: a sprite of this atlas folder.
    static constexpr const char* AtlasPath = "SampleUI/Atlas";
    static constexpr const char* SpriteName = "SampleIcon";
    // The atlas of the main page's rich-text title (a star and a gem).
    static constexpr const char* TitleAtlasPath = "SampleUI/SampleAtlasRecord";
    // The input script started once the window has closed (nothing when none is registered).
    static constexpr const char* TapScript = "ui";

    static void Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events);
    // "SampleApplication: stage W x H", the registered manager's design size; nothing without one.
    static void LogStage(const Platform::Ref<KivUIManager>& manager);
};

}  // namespace SampleGame
