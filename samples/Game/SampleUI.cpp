/*
 * Builds the sample's screens on two stage layers and logs what becomes of them. Open subscribes
 * to the announcements, makes the bars, asks for the page, makes the list and asks for the window;
 * the page and the window are finished inside their load callbacks. Layer 0 takes the page and the
 * list, layer 1 the bars and the window. Small behaviours poll the bar, the list and the chat
 * field frame by frame and log once a state has settled or changed. Delayed callbacks hold handles
 * and test them before use, since the object may be gone by then.
 */
#include "samples/Game/SampleUI.h"

#include <algorithm>
#include <any>
#include <string>

#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneBridge/KivInputField.h"
#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneBridge/GrayManager.h"
#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/BloodBarHandler.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/NumFollow.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/ScrollList.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Scene/Behaviour.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "Platform/Math/NumberFormat.h"
#include "Platform/Graphics/Material.h"
#include "Platform/IO/Resources.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Graphics/Sprite.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace SampleGame {

namespace {
using OrvaneEngineCore::MessageArgs;
using OrvaneEngineCore::MessageEventParams;

void LogAnnouncement(const char* what, MessageArgs& args) {
    // The name is the second argument. The pointer form of any_cast gives null for another type
    // instead of throwing, so a short list or a non-string is logged as "?".
    const auto* name = args.size() > 1 ? std::any_cast<std::string>(&args[1]) : nullptr;
    Platform::Log::Info(std::string("SampleUI: ") + what + " " + (name ? *name : std::string("?")));
}

// A unit arrives under the root; it is shown in a stage layer.
void IntoLayer(const Platform::Ref<KivUIManager>& manager, const Platform::Ref<Platform::SceneObject>& object, int layer) {
    // Without a manager, a layer or an object nothing is moved and the unit keeps its present
    // parent.
    auto* m = manager.get();
    auto container = m ? m->GetLayerById(layer) : Platform::Ref<Platform::RectTransform>{};
    if (container && object) object->SetParent(container->gameObject(), false);
}

// The page's title: a rich text with one sprite of the sample atlas and a link, whose tap is logged.
void AddTitle(const Platform::Ref<Platform::SceneObject>& page) {
    auto o = Platform::SceneObject::Create("title", page);
    o->layer = 5;
    auto rt = o->AddComponent<Platform::RectTransform>();
    // Anchor and pivot are both the top centre, so the offset of -24 is the gap above the title:
    // its 48 units of height run from 24 to 72 below the page's top edge.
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

// The two widgets that change together; copied by value into the delayed change and then into the
// report.
struct HudBar {
    Platform::Ref<BloodBarHandler> bar;
    Platform::Ref<NumFollow> counter;
};

// The counter's object is made under the bar's, so it goes away with the bar. The start values 100
// and 10 are what the first bar later leaves for 60 and 40.
HudBar MakeHudBar(const Platform::Ref<Platform::SceneObject>& layer, float y) {
    auto object = KivUiRuntimeUtility::CreatePrefab_BloodBar(layer, 20, y, 200, 24, 0, 1, 0, 1, 0, 1);
    auto bar = object->AddComponent<BloodBarHandler>();
    bar->_showValue = true;
    bar->_Value = 100;
    auto number = KivUiRuntimeUtility::CreatePrefab_NumFollow(object, 8, 0, 60, 24, 1, 0.5f, 1, 0.5f, 0, 0.5f);
    auto counter = number->AddComponent<NumFollow>();
    counter->_Value = 10;
    return {bar, counter};
}

// The shown values must have reached their targets, and the bar must have neither a pending redraw
// nor a running animation. A missing widget counts as not settled, so the report then ends by its
// time limit.
bool Settled(const HudBar& hud) {
    auto* bar = hud.bar.get();
    auto* counter = hud.counter.get();
    return bar && counter && !bar->isDirty() && !bar->_isAnim && bar->_currentValue == bar->Value() &&
           counter->currentValue() == counter->Value();
}


// Takes the lowest and highest id because the cache need not be in id order: ids 7, 5, 6 give
// "5..7". Empty slots are skipped, and gaps within the range do not show.
std::string BoundText(const ScrollList& list) {
    int lo = 0, hi = -1;
    // Marks that a first id was seen; that id seeds both ends, so the start values of lo and hi
    // never reach the text.
    bool any = false;
    for (const auto& item : list._listItemCache) {
        auto* i = item.get();
        if (!i) continue;
        lo = any ? std::min(lo, i->id) : i->id;
        hi = any ? std::max(hi, i->id) : i->id;
        any = true;
    }
    return any ? std::to_string(lo) + ".." + std::to_string(hi) : std::string("none");
}

// The page's picture, with the normal UI material set before its creation step learns it.
void ShowPicture(const Platform::Ref<Platform::SceneObject>& page) {
    auto picture = Platform::SceneObject::Create("Picture", page);
    // Inactive while it is put together; activation then runs the creation step with the material
    // already in place.
    picture->SetActive(false);
    picture->AddComponent<Platform::RectTransform>()->sizeDelta = {128, 128};
    auto image = picture->AddComponent<KivImage>();
    image->raycastTarget = false;
    // The cast gives null when the resource is missing or is no material, so the image is then
    // left with none.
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
    // Set before the activation below, in the same order as in ShowPicture.
    image->material = std::dynamic_pointer_cast<Platform::Material>(Platform::Resources::Load(KivImage::Material_PATH));
    footer->SetActive(true);
    auto caption = Platform::SceneObject::Create("Caption", footer);
    caption->AddComponent<Platform::RectTransform>()->sizeDelta = {200, 24};
    caption->AddComponent<Platform::CanvasRenderer>();
    auto text = caption->AddComponent<Platform::Text>();
    text->raycastTarget = false;
    text->SetText("Sample footer");
    // The delayed graying in Open starts from this handle.
    return image;
}

// Logs the chat field's text and what its rich text shows whenever that changes (after the
// field's own update of the frame).
struct ChatLog : Platform::Behaviour {
    Platform::Ref<KivInputField> field;
    // The rich text last logged. It starts empty, so an untouched empty field logs nothing.
    std::u16string shown;
    void LateUpdate() override {
        auto* f = field.get();
        // The field may not have its rich text yet; the next frame tries again.
        if (!f || !f->KivTextInc()) return;
        const std::u16string now = f->KivTextInc()->text();
        if (now == shown) return;
        shown = now;
        Platform::Log::Info("SampleUI: chat " + Platform::Utf16ToUtf8(f->text()) + " shown " + Platform::Utf16ToUtf8(now));
    }
};

// The anchors sit on the parent's corners and sizeDelta adds nothing, so the child has the
// parent's size: 400 x 40 inside the chat field.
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
    // Without an atlas the list stays empty, and the handler is still initialised with it.
    if (atlas) {
        for (const auto& info : atlas->listSpriteInfo) {
            // Only names made wholly of hex digits and hyphens pass: "1f600" is kept, "star" is
            // dropped at its "s". The test does not check for a real code point, so a sprite named
            // "bad" would pass too.
            if (info.name.empty() || info.name.find_first_not_of("0123456789abcdefABCDEF-") != std::string::npos) continue;
            auto sprite = std::make_shared<Platform::Sprite>();
            sprite->name = info.name;
            // The sprites share the atlas's texture and differ in their rectangle.
            sprite->textureRect = info.rect;
            sprite->texture = atlas->texSource;
            emoji.push_back(std::move(sprite));
        }
    }
    // An engine exception costs only the handler: it is logged and the field is still built. Other
    // exception types pass through to the caller.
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
    // Measured from the page's bottom centre, so the field's lower edge is 40 above the page's
    // bottom.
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

// Reports the first bar once its drain and count have ended, or warns after HudSettleSeconds.
class SampleHudReport : public Platform::Behaviour {
public:
    HudBar hud;
    // The time at which waiting ends. It must be set after adding the component: left at 0, the
    // first unsettled Update would give up.
    double until = 0;
    void Update() override {
        if (!enabled()) return;
        // Tested before the time limit, so a bar that settles on the very last frame is reported,
        // not warned about.
        if (Settled(hud)) {
            // Settled has ruled out empty handles, so both widgets are read directly here.
            Platform::Log::Info("SampleHud: bar " + Platform::FormatFixed(hud.bar->Value(), 0) + " / " +
                                Platform::FormatFixed(hud.bar->MaxValue(), 0) + ", counter " +
                                std::to_string(hud.counter->currentValue()));
            // Switches itself off, as the warning branch does, so one line at most is logged.
            enabled(false);
        } else if (Platform::Time::time() >= until) {
            // The 10 is written out in the text and has to follow HudSettleSeconds if that
            // changes.
            Platform::Log::Warning("SampleHud: the bar and its counter did not settle within 10 s; no report");
            enabled(false);
        }
    }
};
ORVANE_REFLECT(SampleHudReport) { b.template Base<Platform::Behaviour>(); }
ORVANE_REGISTER(SampleHudReport);

// Without a manager or its layer 1 no bars are made.
void SampleUI::OpenHud(const Platform::Ref<KivUIManager>& manager) {
    auto* m = manager.get();
    auto layer = m ? m->GetLayerById(1) : Platform::Ref<Platform::RectTransform>{};
    if (!layer) return;
    auto first = MakeHudBar(layer->gameObject(), -20);
    // Sits 32 lower than the first: 24 for the height and a gap of 8. Its handles are not kept, so
    // it stays at its start values.
    MakeHudBar(layer->gameObject(), -52);
    // Dropped with the bar.
    first.bar->CallLater([first] {
        if (!first.bar || !first.counter) return;
        first.bar->Value(60);
        first.counter->Value(40);
        auto report = first.bar->gameObject()->AddComponent<SampleHudReport>();
        report->hud = first;
        // Counted from the change, not from the opening: a change at 5 s gives a limit of 15 s.
        report->until = Platform::Time::time() + HudSettleSeconds;
    }, HudChangeSeconds);
}

// Reports the list once it has drawn, jumps by code and reports the draw after the jump; once no
// window covers it (the bars share its layer), starts the input script "list" (the player's --input list=FILE; nothing
// without one) and reports every index the list comes to rest on.
class SampleListReport : public Platform::Behaviour {
public:
    // Moves only upwards: 0 waits for the first draw, 1 for the draw after the jump, 2 for the
    // windows to go, 3 logs resting places.
    int stage = 0;
    int lastIndex = 0;
    Platform::Ref<Platform::SceneObject> windows;  // stage layer 1
    void Update() override {
        auto list = gameObject()->GetComponent<ScrollList>();
        // A list that is not started or still has a redraw pending is left for a later frame, so
        // the stages read bound items that are up to date.
        if (!list || !list->isStarted() || list->isDirty()) return;
        if (stage == 0) {
            Platform::Log::Info("SampleList: " + std::to_string(list->GetAllListData().size()) + " data, " +
                                std::to_string(list->_listItemCache.size()) + " items, bound " + BoundText(*list));
            // Only asks for the jump. The next stage reads the index back in a later Update
            // instead of assuming that the list landed on 500.
            list->index(SampleUI::ListJump);
            stage = 1;
        } else if (stage == 1) {
            lastIndex = list->index();
            Platform::Log::Info("SampleList: index " + std::to_string(lastIndex) + ", bound " + BoundText(*list));
            stage = 2;
        } else if (stage == 2) {
            // With no layer the loop is skipped and the script starts at once.
            auto* layer = windows.get();
            // Only an active direct child with a KivWindow holds the script back. The return
            // leaves the stage at 2, so the test is repeated next frame.
            for (int i = 0; layer && i < layer->childCount(); ++i)
                if (auto child = layer->GetChild(i); child->activeSelf() && child->GetComponent<KivWindow>()) return;
            Platform::InputScript::Start(SampleUI::ListScript);
            stage = 3;
        } else if (auto scroll = list->_scrollRect; scroll && !scroll->dragging() && scroll->velocity.Magnitude() < 1 &&
                                                     list->index() != lastIndex && !list->_DoScrollDirty) {
            // Reached only at rest: no drag, speed below 1, no scroll pending and an index other
            // than the last one logged. A drag that ends on the index it began with therefore logs
            // nothing.
            lastIndex = list->index();
            Platform::Log::Info("SampleList: index " + std::to_string(lastIndex) + ", bound " + BoundText(*list));
        }
    }
};
ORVANE_REFLECT(SampleListReport) { b.template Base<Platform::Behaviour>(); }
ORVANE_REGISTER(SampleListReport);

Platform::Ref<ScrollList> SampleUI::OpenList(const Platform::Ref<KivUIManager>& manager) {
    auto* m = manager.get();
    auto layer = m ? m->GetLayerById(0) : Platform::Ref<Platform::RectTransform>{};
    if (!layer) return {};
    auto object = KivUiRuntimeUtility::CreatePrefab_ScrollList(layer->gameObject(), 0, 0, 300, 250, 0.5f, 0.5f, 0.5f,
                                                               0.5f, 0.5f, 0.5f);
    object->name = "SampleList";
    // Taps on rows: the template's listener is copied to every item.
    object->FindChild("Panel#")->GetChild(0)->AddComponent<KivUIEventListener>();
    auto list = object->AddComponent<ScrollList>();
    list->SizeNum(5);
    list->BufferNum(2);
    // Must follow the listener added to the template above, or the items would be copied without
    // it.
    list->StartCreative(ListRows, nullptr, "", 0, 0);
    list->onListItemClicked = [](Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData&) {
        // A tap on an object without a ListItem is not logged.
        auto item = go ? go->GetComponent<ListItem>() : Platform::Ref<ListItem>{};
        if (item) Platform::Log::Info("SampleList: tapped " + std::to_string(item->id));
    };
    auto report = object->AddComponent<SampleListReport>();
    // Without layer 1 this stays empty and the report does not wait for windows.
    if (auto windows = m->GetLayerById(1)) report->windows = windows->gameObject();
    return list;
}

// The size is cut to whole units, not rounded: 1136.9 would be logged as 1136.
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
    // The events are optional; without them the screens still open and only the announcement lines
    // are missing. Subscribing comes before the first GetUI, so that no opening is missed.
    if (events) {
        events->AddListener_Enum(OrvaneGame::GameEvent::OnUIOpened,
                                 MessageEventParams("SampleUI.opened", [](MessageArgs& a) { LogAnnouncement("opened", a); }));
        events->AddListener_Enum(OrvaneGame::GameEvent::OnUIClosed,
                                 MessageEventParams("SampleUI.closed", [](MessageArgs& a) { LogAnnouncement("closed", a); }));
    }
    OpenHud(manager);
    // One hook shared by the KivButtons; assigning it replaces whatever was set before.
    KivButton::OnKivButtonClick = [](const Platform::Ref<Platform::SceneObject>& button) {
        Platform::Log::Info("SampleUI: click " + (button ? button->name : std::string("?")));
    };
    manager->GetUI(MainPagePath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        // A failed load or another type gives an empty handle, and the page's whole set-up is then
        // skipped.
        auto page = loaded.As<KivPage>();
        if (!page) return;
        // Placed in its layer before Open, so that it opens where it belongs.
        IntoLayer(manager, page->gameObject(), 0);
        ShowPicture(page->gameObject());
        page->Open(nullptr);
        AddTitle(page->gameObject());
        AddChatField(page->gameObject());
        Platform::Ref<KivImage> footer = AddFooter(page->gameObject());
        page->CallLater(
            [footer] {
                auto* image = footer.get();
                if (!image) return;
                // Starts at the footer's own transform, so the caption below it is included; the
                // log then reads the state back from the image.
                GrayManager::SetGaryWithAllChildren(image->transform(), true);
                Platform::Log::Info(std::string("SampleUI: footer gray ") + (image->IsGray() ? "true" : "false"));
            },
            FooterGraySeconds);
    });
    // Does not depend on the page: it is made even when the page fails to load.
    OpenList(manager);
    // The window over the page: a layer above it, as a page moves last in its own layer.
    manager->GetUI(WindowPath, false, [manager](Platform::Ref<Platform::Object> loaded) {
        auto window = loaded.As<KivWindow>();
        if (!window) return;
        IntoLayer(manager, window->gameObject(), 1);  // over the bars
        window->Open([window] {
            auto* w = window.get();
            if (!w) return;
            // Shared by the button and the timer. The isOpend test keeps a window that is already
            // closed from being closed again.
            auto close = [window] {
                auto* open = window.get();
                if (open && open->isOpend()) open->Close(nullptr);
                // The player's --input ui=FILE (samples/Game/ui.input) taps the title's link.
                Platform::InputScript::Start(SampleUI::TapScript);
            };
            // A window without a close button is closed by the timer alone.
            if (auto button = w->closeBtn()) button->onClick.AddListener(close);
            w->CallLater(close, WindowSeconds);  // dropped with the window
        });
    });
}

}  // namespace SampleGame
