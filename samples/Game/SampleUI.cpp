#include "samples/Game/SampleUI.h"

#include <any>
#include <string>

#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneBridge/KivInputField.h"
#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "Platform/Graphics/Sprite.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Text/Utf.h"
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

// Logs the chat field's text and what its rich text shows whenever that changes (after the
// field's own update of the frame).
struct ChatLog : Platform::Behaviour {
    Platform::Ref<KivInputField> field;
    std::u16string shown;
    void LateUpdate() override {
        auto* f = field.get();
        if (!f || !f->KivTextInc()) return;
        const std::u16string now = f->KivTextInc()->text();
        if (now == shown) return;
        shown = now;
        Platform::Log::Info("SampleUI: chat " + Platform::Utf16ToUtf8(f->text()) + " shown " + Platform::Utf16ToUtf8(now));
    }
};

Platform::Ref<Platform::SceneObject> FillingChild(const Platform::Ref<Platform::SceneObject>& parent, const char* name) {
    auto o = Platform::SceneObject::Create(name, parent);
    o->layer = 5;
    auto rt = o->AddComponent<Platform::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    o->AddComponent<Platform::CanvasRenderer>();
    return o;
}

// The page's chat field at the bottom: the atlas's emoji sprites (named by code points) make the
// emoji handler, shielding is off, so typed emoji show as sprites.
void AddChatField(const Platform::Ref<Platform::SceneObject>& page) {
    auto atlas = SpriteAsset::Load(SampleUI::TitleAtlasPath);
    std::vector<std::shared_ptr<Platform::Sprite>> emoji;
    if (atlas) {
        for (const auto& info : atlas->listSpriteInfo) {
            if (info.name.empty() || info.name.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) continue;
            auto sprite = std::make_shared<Platform::Sprite>();
            sprite->name = info.name;
            sprite->textureRect = info.rect;
            sprite->texture = atlas->texSource;
            emoji.push_back(std::move(sprite));
        }
    }
    try {
        KivEmojiHandler::Initialization(emoji);
    } catch (const OrvaneEngineCore::Exception& e) {
        Platform::Log::Warning("SampleUI: no emoji handler: " + e.Message());
    }
    auto o = Platform::SceneObject::Create("chat", page);
    o->layer = 5;
    auto rt = o->AddComponent<Platform::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 0};
    rt->pivot = {0.5f, 0};
    rt->sizeDelta = {400, 40};
    rt->anchoredPosition = {0, 40};
    o->AddComponent<Platform::CanvasRenderer>();
    o->AddComponent<Platform::Image>();
    FillingChild(o, "Text")->AddComponent<Platform::Text>()->fontSize = 24;
    auto rich = FillingChild(o, "KivText")->AddComponent<KivTextIncSprites>();
    rich->fontSize(24);
    rich->supportSpriteGraphic(true);
    rich->spriteGraphic_SpriteAsset(atlas);
    auto field = o->AddComponent<KivInputField>();
    field->ShieldEmoji = false;
    o->AddComponent<ChatLog>()->field = field;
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
    manager->GetUI(MainPagePath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        auto page = loaded.As<KivPage>();
        if (!page) return;
        IntoLayer(manager, page->gameObject(), 0);
        page->Open(nullptr);
        AddTitle(page->gameObject());
        AddChatField(page->gameObject());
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
