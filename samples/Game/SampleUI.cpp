#include "samples/Game/SampleUI.h"

#include <any>
#include <string>

#include "OrvaneBridge/GrayManager.h"
#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "Platform/Graphics/Material.h"
#include "Platform/IO/Resources.h"
#include "Platform/Input/InputScript.h"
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
// The page's picture, with the normal UI material set before its creation step learns it.
void ShowPicture(const Platform::Ref<Platform::SceneObject>& page) {
    auto picture = Platform::SceneObject::Create("Picture", page);
    picture->SetActive(false);
    picture->AddComponent<Platform::RectTransform>()->sizeDelta = {128, 128};
    auto image = picture->AddComponent<KivImage>();
    image->raycastTarget = false;
    image->material = std::dynamic_pointer_cast<Platform::Material>(Platform::Resources::Load(KivImage::Material_PATH));
    picture->SetActive(true);
    image->LoadImage(SampleUI::AtlasPath, SampleUI::SpriteName, [](const Platform::Ref<KivImage>& loaded) {
        if (loaded) Platform::Log::Info("SampleUI: image loaded");
    });
}

// The page's footer: a picture and a caption under it, grayed as one subtree a while after the
// page opens.
Platform::Ref<KivImage> AddFooter(const Platform::Ref<Platform::SceneObject>& page) {
    auto footer = Platform::SceneObject::Create("Footer", page);
    footer->SetActive(false);
    auto rt = footer->AddComponent<Platform::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->pivot = {0.5f, 0};
    rt->sizeDelta = {64, 64};
    footer->AddComponent<Platform::CanvasRenderer>();
    auto image = footer->AddComponent<KivImage>();
    image->raycastTarget = false;
    image->material = std::dynamic_pointer_cast<Platform::Material>(Platform::Resources::Load(KivImage::Material_PATH));
    footer->SetActive(true);
    auto caption = Platform::SceneObject::Create("Caption", footer);
    caption->AddComponent<Platform::RectTransform>()->sizeDelta = {200, 24};
    caption->AddComponent<Platform::CanvasRenderer>();
    auto text = caption->AddComponent<Platform::Text>();
    text->raycastTarget = false;
    text->SetText("Sample footer");
    return image;
}

// The page's title: a rich text with one sprite of the sample atlas and a link, whose tap is logged.
void AddTitle(const Platform::Ref<Platform::SceneObject>& page) {
    auto o = Platform::SceneObject::Create("title", page);
    o->layer = 5;
    auto rt = o->AddComponent<Platform::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1};
    rt->pivot = {0.5f, 1};
    rt->sizeDelta = {480, 48};
    rt->anchoredPosition = {0, -24};
    o->AddComponent<Platform::CanvasRenderer>();
    auto title = o->AddComponent<KivTextIncSprites>();
    title->fontSize(32);
    title->alignment(Platform::TextAnchor::MiddleCenter);
    title->supportSpriteGraphic(true);
    title->spriteGraphic_SpriteAsset(SpriteAsset::Load(SampleUI::TitleAtlasPath));
    title->onHrefClick().AddListener([](const std::string& target) { Platform::Log::Info("SampleUI: link " + target); });
    title->text(u"<quad name=star size=32 /> Sample <a href=item_42>Sword</a>");
}
}  // namespace

void SampleUI::LogStage(const Platform::Ref<KivUIManager>& manager) {
    if (!manager) return;
    auto size = manager->StageSize();
    Platform::Log::Info("SampleApplication: stage " + std::to_string(static_cast<int>(size.x)) + " x " +
                        std::to_string(static_cast<int>(size.y)));
}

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
    KivButton::OnKivButtonClick = [](const Platform::Ref<Platform::SceneObject>& button) {
        Platform::Log::Info("SampleUI: click " + (button ? button->name : std::string("?")));
    };
    manager->GetUI(MainPagePath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        auto page = loaded.As<KivPage>();
        if (!page) return;
        IntoLayer(manager, page->gameObject(), 0);
        ShowPicture(page->gameObject());
        page->Open(nullptr);
        AddTitle(page->gameObject());
        Platform::Ref<KivImage> footer = AddFooter(page->gameObject());
        page->CallLater(
            [footer] {
                auto* image = footer.get();
                if (!image) return;
                GrayManager::SetGaryWithAllChildren(image->transform(), true);
                Platform::Log::Info(std::string("SampleUI: footer gray ") + (image->IsGray() ? "true" : "false"));
            },
            FooterGraySeconds);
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
                // The player's --input ui=FILE (samples/Game/ui.input) taps the title's link.
                Platform::InputScript::Start(SampleUI::TapScript);
            };
            if (auto button = w->closeBtn()) button->onClick.AddListener(close);
            w->CallLater(close, WindowSeconds);  // dropped with the window
        });
    });
}

}  // namespace SampleGame
