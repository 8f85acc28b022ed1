#include "samples/Game/SampleUI.h"

#include <any>
#include <string>

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace SampleGame {

namespace {
using OrvaneEngineCore::MessageArgs;
using OrvaneEngineCore::MessageEventParams;

void LogAnnouncement(const char* what, MessageArgs& args) {
    const auto* name = args.size() > 1 ? std::any_cast<std::string>(&args[1]) : nullptr;
    Platform::Log::Info(std::string("SampleUI: ") + what + " " + (name ? *name : std::string("?")));
}

// A unit arrives under the root; it is shown in a stage layer.
void IntoLayer(const Platform::Ref<KivUIManager>& manager, const Platform::Ref<Platform::SceneObject>& object, int layer) {
    auto* m = manager.get();
    auto container = m ? m->GetLayerById(layer) : Platform::Ref<Platform::RectTransform>{};
    if (container && object) object->SetParent(container->gameObject(), false);
}
}  // namespace

void SampleUI::Open(const Platform::Ref<KivUIManager>& manager, const std::shared_ptr<OrvaneEngineCore::GlobalEvents>& events) {
    if (!manager) {
        Platform::Log::Warning("SampleUI: no UI manager, nothing opened");
        return;
    }
    if (events) {
        events->AddListener_Enum(OrvaneGame::GameEvent::OnUIOpened,
                                 MessageEventParams("SampleUI.opened", [](MessageArgs& a) { LogAnnouncement("opened", a); }));
        events->AddListener_Enum(OrvaneGame::GameEvent::OnUIClosed,
                                 MessageEventParams("SampleUI.closed", [](MessageArgs& a) { LogAnnouncement("closed", a); }));
    }
    manager->GetUI(MainPagePath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        auto page = loaded.As<KivPage>();
        if (!page) return;
        IntoLayer(manager, page->gameObject(), 0);
        page->Open(nullptr);
    });
    // The window over the page: a layer above it, as a page moves last in its own layer.
    manager->GetUI(WindowPath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        auto window = loaded.As<KivWindow>();
        if (!window) return;
        IntoLayer(manager, window->gameObject(), 1);
        window->Open([window] {
            auto* w = window.get();
            if (!w) return;
            auto close = [window] {
                auto* open = window.get();
                if (open && open->isOpend()) open->Close(nullptr);
            };
            if (auto button = w->closeBtn()) button->onClick.AddListener(close);
            w->CallLater(close, WindowSeconds);  // dropped with the window
        });
    });
}

}  // namespace SampleGame
