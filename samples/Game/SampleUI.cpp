#include "samples/Game/SampleUI.h"

#include <algorithm>
#include <any>
#include <string>

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/ScrollList.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Scene/Behaviour.h"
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
std::string BoundText(const ScrollList& list) {
    int lo = 0, hi = -1;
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
}  // namespace

// Reports the list once it has drawn, jumps by code and reports the draw after the jump; once no
// window covers it, starts the input script "ui" (the player's --input ui=FILE; nothing without
// one) and reports every index the list comes to rest on.
class SampleListReport : public Platform::Behaviour {
public:
    int stage = 0;
    int lastIndex = 0;
    Platform::Ref<Platform::SceneObject> windows;  // stage layer 1
    void Update() override {
        auto list = gameObject()->GetComponent<ScrollList>();
        if (!list || !list->isStarted() || list->isDirty()) return;
        if (stage == 0) {
            Platform::Log::Info("SampleList: " + std::to_string(list->GetAllListData().size()) + " data, " +
                                std::to_string(list->_listItemCache.size()) + " items, bound " + BoundText(*list));
            list->index(SampleUI::ListJump);
            stage = 1;
        } else if (stage == 1) {
            lastIndex = list->index();
            Platform::Log::Info("SampleList: index " + std::to_string(lastIndex) + ", bound " + BoundText(*list));
            stage = 2;
        } else if (stage == 2) {
            auto* layer = windows.get();
            for (int i = 0; layer && i < layer->childCount(); ++i)
                if (layer->GetChild(i)->activeSelf()) return;
            Platform::InputScript::Start("ui");
            stage = 3;
        } else if (auto scroll = list->_scrollRect; scroll && !scroll->dragging() && scroll->velocity.Magnitude() < 1 &&
                                                     list->index() != lastIndex && !list->_DoScrollDirty) {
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
    list->StartCreative(ListRows, nullptr, "", 0, 0);
    list->onListItemClicked = [](Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData&) {
        auto item = go ? go->GetComponent<ListItem>() : Platform::Ref<ListItem>{};
        if (item) Platform::Log::Info("SampleList: tapped " + std::to_string(item->id));
    };
    auto report = object->AddComponent<SampleListReport>();
    if (auto windows = m->GetLayerById(1)) report->windows = windows->gameObject();
    return list;
}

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
    });
    OpenList(manager);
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
