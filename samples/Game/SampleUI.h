#pragma once
// The sample screens: the main page (its title a rich text with a sprite and a link, the link's
// tap logged as "SampleUI: link item_42") and a window over it, opened once the UI manager runs. The
// window closes on its button, or by itself after two seconds untapped; each announcement the
// application's message centre carries is logged. A list of 10,000 rows in stage layer 0 logs its
// bound ids ("SampleList: ...") after its first draw and after a jump by code, and each tap; each
// click of a KivButton is logged too. The main page shows a picture loaded by path, and grays its
// footer two seconds after it opens ("SampleUI: footer gray true").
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
    // The atlas of the main page's rich-text title (a star and a gem).
    static constexpr const char* TitleAtlasPath = "SampleUI/SampleAtlasRecord";
    // The input script started once the window has closed (nothing when none is registered).
    static constexpr const char* TapScript = "ui";
    static constexpr double HudChangeSeconds = 1.0;
    static constexpr double HudSettleSeconds = 10.0;
    static constexpr int ListRows = 10000;
    static constexpr int ListJump = 500;
    // The list's input script (a drag, then a tap on a row).
    static constexpr const char* ListScript = "list";
    // The picture on the main page: a sprite of this atlas folder.
    static constexpr const char* AtlasPath = "SampleUI/Atlas";
    // The page's footer is grayed this long after the page opens.
    static constexpr double FooterGraySeconds = 2.0;
    static constexpr const char* SpriteName = "SampleIcon";

    static void Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events);
    // Two health bars with counters on stage layer 1 (Open makes them). One second after they show
    // the first goes from 100 to 60 and its counter from 10 to 40; once both have settled it logs
    // "SampleHud: bar 60 / 100, counter 40".
    static void OpenHud(const Platform::Ref<KivUIManager>& manager);
    // "SampleApplication: stage W x H", the registered manager's design size; nothing without one.
    // The list alone (Open makes it too); none without a manager.
    static Platform::Ref<ScrollList> OpenList(const Platform::Ref<KivUIManager>& manager);
    static void LogStage(const Platform::Ref<KivUIManager>& manager);
};

}  // namespace SampleGame
