#include "Platform/UI/Pointer.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <tuple>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

namespace {
struct Taps {
    std::mutex lock;
    std::vector<Vec2> queued;
};
Taps& T() {
    static Taps t;
    return t;
}

// The enabled triggers of an object active in the hierarchy, held while their handlers run.
std::vector<std::shared_ptr<EventTrigger>> TriggersOn(const SceneObject& o) {
    std::vector<std::shared_ptr<EventTrigger>> out;
    if (!o.activeInHierarchy()) return out;
    for (const auto& c : o.components())
        if (auto t = std::dynamic_pointer_cast<EventTrigger>(c); t && !t->IsDestroyed() && t->IsActive())
            out.push_back(std::move(t));
    return out;
}

bool Deliver(const std::vector<std::shared_ptr<EventTrigger>>& triggers, TriggerEvent kind, PointerEventData& data) {
    bool any = false;
    for (const auto& t : triggers) {
        if (t->IsDestroyed() || !t->IsActive()) continue;  // an earlier handler turned it off
        any = true;
        try {
            switch (kind) {
                case TriggerEvent::PointerEnter: t->OnPointerEnter(data); break;
                case TriggerEvent::PointerExit: t->OnPointerExit(data); break;
                case TriggerEvent::PointerDown: t->OnPointerDown(data); break;
                case TriggerEvent::PointerUp: t->OnPointerUp(data); break;
                case TriggerEvent::PointerClick: t->OnPointerClick(data); break;
                case TriggerEvent::Select: t->OnSelect(data); break;
                case TriggerEvent::UpdateSelected: t->OnUpdateSelected(data); break;
            }
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    return any;
}

bool ClickAt(const Ref<SceneObject>& object, const Vec2& position) {
    PointerEventData data;
    data.position = data.pressPosition = position;
    for (auto o = object.lock(); o; o = o->parent().lock()) {
        bool took = Deliver(TriggersOn(*o), TriggerEvent::PointerClick, data);
        // A copy of the list holds the handler while its listeners may destroy it.
        for (const auto& c : std::vector<std::shared_ptr<Component>>(o->components())) {
            auto* handler = dynamic_cast<PointerClickHandler*>(c.get());
            if (handler && !c->IsDestroyed()) return handler->OnPointerClick() || took;
        }
        if (took) return true;
    }
    return false;
}

void DeliverTaps() {
    std::vector<Vec2> due;
    {
        std::lock_guard<std::mutex> guard(T().lock);
        due.swap(T().queued);
    }
    for (const auto& p : due) {
        auto hit = PointerInput::HitTest(p);
        if (!hit) continue;
        SendTriggerEvent(hit, TriggerEvent::PointerEnter, p);
        SendTriggerEvent(hit, TriggerEvent::PointerDown, p);
        SendTriggerEvent(hit, TriggerEvent::PointerUp, p);
        ClickAt(hit, p);
        SendTriggerEvent(hit, TriggerEvent::PointerExit, p);
    }
}

[[maybe_unused]] const int pointerStage = Player::AddStage(FrameStage::PreUpdate, "pointer events", DeliverTaps);

// Whether the viewer (looking along +z) sees the graphic's face.
bool FacesViewer(const Transform& t) { return (t.rotation() * Vec3::forward).z > 0; }

// The point of the graphic's plane seen at `world` along the view axis, in its local space.
bool LocalPoint(const Transform& t, const Vec3& world, Vec2& out) {
    Vec3 normal = t.rotation() * Vec3::forward;
    if (std::fabs(normal.z) < 1e-6f) return false;  // edge-on
    Vec3 scale = t.lossyScale();
    if (scale.x == 0 || scale.y == 0) return false;
    float along = Vec3::Dot(t.position() - world, normal) / normal.z;
    Vec3 local = t.InverseTransformPoint(world + Vec3::forward * along);
    out = {local.x, local.y};
    return true;
}
}  // namespace

bool Click(const Ref<SceneObject>& object) { return ClickAt(object, {}); }

bool SendTriggerEvent(const Ref<SceneObject>& object, TriggerEvent kind, const Vec2& position) {
    PointerEventData data;
    data.position = data.pressPosition = position;
    for (auto o = object.lock(); o; o = o->parent().lock()) {
        auto triggers = TriggersOn(*o);
        if (!triggers.empty()) return Deliver(triggers, kind, data);
    }
    return false;
}

bool ClickPath(const Ref<SceneObject>& root, std::string_view path) {
    auto r = root.lock();
    if (!r) return false;
    auto target = r->FindChild(path);
    return target && Click(target);
}

Ref<SceneObject> PointerInput::HitTest(const Vec2& screenPoint) {
    Canvas::ForceUpdateCanvases();
    // (sorting order, canvas, place in the hierarchy): the largest is on top.
    std::tuple<int, int, int> best{0, -1, -1};
    Ref<SceneObject> hit;
    auto canvases = Canvas::RootCanvases();
    for (int ci = 0; ci < static_cast<int>(canvases.size()); ++ci) {
        const auto& canvas = canvases[ci];
        auto raycaster = canvas->GetComponent<GraphicRaycaster>();
        if (!raycaster || !raycaster->isActiveAndEnabled()) continue;
        const bool skipReversed = raycaster->ignoreReversedGraphics;
        Rect area = canvas->rect();
        float f = canvas->scaleFactor();
        Vec3 world = canvas->transform()->TransformPoint(
            {area.x + screenPoint.x / f, area.y + screenPoint.y / f, 0});
        int order = 0;
        std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
            if (!o.activeInHierarchy()) return;
            ++order;
            for (const auto& g : o.GetComponents<Graphic>()) {
                if (!g->raycastTarget || !g->isActiveAndEnabled()) continue;
                auto* r = g->rectTransform();
                Vec2 local;
                if (!r || (skipReversed && !FacesViewer(*o.transform())) || !LocalPoint(*o.transform(), world, local) ||
                    !r->rect().Contains(local))
                    continue;
                std::tuple<int, int, int> key{canvas->sortingOrder, ci, order};
                if (!hit || key > best) {
                    best = key;
                    hit = g->gameObject();
                }
                break;
            }
            for (const auto& k : o.children()) walk(*k);
        };
        walk(*canvas->owner());
    }
    return hit;
}

void PointerInput::Tap(const Vec2& screenPoint) {
    std::lock_guard<std::mutex> guard(T().lock);
    T().queued.push_back(screenPoint);
}

void PointerInput::Clear() {
    std::lock_guard<std::mutex> guard(T().lock);
    T().queued.clear();
}

}  // namespace Platform
