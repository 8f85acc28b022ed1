/*
 * Clicks and trigger events climb from an object through its parents until one level takes them,
 * while the hit test descends from each root canvas and keeps the topmost graphic under the point.
 * HitTest lays the canvases out and then calls Raycast, which by itself relies on the layout being
 * current. Raycast sets up one CanvasWalk per root canvas, and all of them compete for the same
 * best result. Handlers are held by shared pointers while they run, since they may destroy their
 * own components.
 */
#include "Platform/UI/Pointer.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <tuple>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Math/Plane.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/ComponentKinds.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

namespace {
// The enabled triggers of an object active in the hierarchy, held while their handlers run.
std::vector<std::shared_ptr<EventTrigger>> TriggersOn(const SceneObject& o) {
    std::vector<std::shared_ptr<EventTrigger>> out;
    if (!o.activeInHierarchy()) return out;
    for (const auto& c : o.components())
        if (auto t = std::dynamic_pointer_cast<EventTrigger>(c); t && !t->IsDestroyed() && t->IsActive())
            out.push_back(std::move(t));
    return out;
}

// Returns whether at least one trigger was called. A trigger whose handler throws a std::exception
// still counts, and the loop goes on to the next one.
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

// The first click handler that is not an EventTrigger ends the climb even when it refuses. A click
// on a child of an InputField that is not interactable therefore stops at the field, and a handler
// on the panel above it is not asked.
bool ClickAt(const Ref<SceneObject>& object, const Vec2& position) {
    PointerEventData data;
    data.position = data.pressPosition = position;
    for (auto o = object.lock(); o; o = o->parent().lock()) {
        bool took = Deliver(TriggersOn(*o), TriggerEvent::PointerClick, data);
        // A copy of the list holds the handler while its listeners may destroy it.
        for (const auto& c : std::vector<std::shared_ptr<Component>>(o->components())) {
            auto* handler = dynamic_cast<PointerClickHandler*>(c.get());
            // EventTriggers are skipped here because Deliver has already given them the click.
            if (handler && !dynamic_cast<EventTrigger*>(c.get()) && !c->IsDestroyed())
                return handler->OnPointerClick() || took;
        }
        if (took) return true;
    }
    return false;
}

// The point of the graphic's plane (its forward `normal`) seen at `world` along the view axis,
// in its local space.
bool LocalPoint(const Transform& t, const Vec3& normal, const Vec3& world, Vec2& out) {
    if (std::fabs(normal.z) < 1e-6f) return false;  // edge-on
    Vec3 scale = t.lossyScale();
    // A zero scale cannot be inverted, so such a graphic has no local point to test.
    if (scale.x == 0 || scale.y == 0) return false;
    // Solves for the distance along z at which the point meets the plane; only normal.z is left in
    // the divisor because the view axis is z, hence the edge-on test above. A plane at z 5 with
    // normal (0, 0, 1), seen from z 0, gives 5.
    float along = Vec3::Dot(t.position() - world, normal) / normal.z;
    Vec3 local = t.InverseTransformPoint(world + Vec3::forward * along);
    out = {local.x, local.y};
    return true;
}
}  // namespace

bool Click(const Ref<SceneObject>& object) { return ClickAt(object, {}); }

// The first object with a usable trigger ends the climb whatever its handlers do, and plain click
// handlers play no part.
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
    RaycastResult hit;
    Raycast(screenPoint, hit);
    // Raycast clears the result first, so a miss leaves this Ref empty.
    return hit.gameObject;
}

namespace {
// One root canvas's graphics under one screen point; keeps the best candidate of all canvases.
struct CanvasWalk {
    CanvasWalk(RaycastResult& best_, bool& found_, std::tuple<int, int, int>& bestKey_)
        : best(best_), found(found_), bestKey(bestKey_) {}
    // These three refer to variables that outlive the walk, so a hit in one canvas has to be
    // beaten by later canvases and is not simply replaced.
    RaycastResult& best;
    bool& found;
    std::tuple<int, int, int>& bestKey;
    int canvasIndex = 0;
    bool skipReversed = true;
    bool byRay = false;
    Vec3 overlayPoint;  // the screen point in world space (overlays)
    Ray ray;            // the camera's ray (camera and world canvases)
    Vec3 viewForward;
    Ref<Camera> camera;
    Vec2 screenPoint;
    // Counts active objects as they are visited, parents before children. It restarts with each
    // canvas, which is why canvasIndex stands before it in the key.
    int order = 0;

    // `normal` is the graphic's forward in world space.
    bool LocalHit(const Transform& t, const Vec3& normal, Vec2& local) const {
        if (!byRay) return LocalPoint(t, normal, overlayPoint, local);
        Vec3 scale = t.lossyScale();
        if (scale.x == 0 || scale.y == 0) return false;
        float enter = 0;
        if (!Plane(normal, t.position()).Raycast(ray, enter)) return false;
        Vec3 p = t.InverseTransformPoint(ray.GetPoint(enter));
        local = {p.x, p.y};
        return true;
    }
    // A graphic faces the viewer when its forward points the same way as the view. Turned 180
    // degrees about y, an overlay graphic has forward z -1 and counts as reversed; so does one
    // exactly edge-on.
    bool Reversed(const Vec3& f) const { return byRay ? Vec3::Dot(viewForward, f) <= 0 : f.z <= 0; }

    // `rect` is the object's rectangle as a child sees its parent's (RectTransform::RectOf): the
    // root canvas's for the root, the RectTransform's inside the parent's below it. Component
    // kinds come from ComponentKinds: no cross-library casts on the way down.
    void Walk(SceneObject& o, int sorting, bool blocks, bool isRoot, const Rect& parentRect) {
        namespace K = ComponentKinds;
        // An inactive object ends the walk for its whole subtree.
        if (!o.activeInHierarchy()) return;
        ++order;
        bool groupsBlock = true, ignoresParents = false, graphics = false;
        const RectTransform* rt = nullptr;
        for (const auto& c : o.components()) {
            const uint32_t kinds = K::Of(*c);
            if (kinds & K::kCanvasGroup) {
                auto* g = static_cast<const CanvasGroup*>(c.get());
                // Groups on the same object combine: a single one that does not block stops the
                // hits, and a single one that ignores its parents cuts the inheritance.
                groupsBlock = groupsBlock && g->blocksRaycasts;
                ignoresParents = ignoresParents || g->ignoreParentGroups;
            } else if (kinds & K::kCanvas) {
                auto* nested = static_cast<const Canvas*>(c.get());
                // `sorting` is this call's own copy, so the override reaches the nested canvas and
                // its descendants while siblings keep the outer order.
                if (!isRoot && nested->enabled() && nested->overrideSorting) sorting = nested->sortingOrder;
            }
            if (!rt && (kinds & K::kRectTransform) && !c->IsDestroyed()) rt = static_cast<const RectTransform*>(c.get());
            graphics = graphics || (kinds & K::kGraphic);
        }
        // A group that does not block is inherited all the way down until a group ignores its
        // parents: under a blocking group with ignoreParentGroups, graphics can be hit again.
        blocks = ignoresParents ? groupsBlock : blocks && groupsBlock;
        // Each rectangle is derived from the one handed down, which saves climbing the ancestors
        // again for every object. An object without a RectTransform hands its children an empty
        // rectangle.
        const Rect rect = isRoot ? parentRect : rt ? rt->OwnRectIn(parentRect) : Rect{};
        if (blocks && graphics && rt) {
            const Transform& t = *o.transform();
            for (const auto& c : o.components()) {
                auto* g = K::As<Graphic>(c.get());
                if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
                const Vec3 normal = t.rotation() * Vec3::forward;
                Vec2 local;
                if ((skipReversed && Reversed(normal)) || !LocalHit(t, normal, local) || !rect.Contains(local)) continue;
                // Tuples compare from left to right, so {1, 0, 3} beats {0, 4, 90}: sorting order
                // decides first, and hierarchy order only within one canvas.
                std::tuple<int, int, int> key{sorting, canvasIndex, order};
                if (!found || key > bestKey) {
                    found = true;
                    bestKey = key;
                    best.gameObject = Ref<SceneObject>(o.shared_from_this());
                    best.graphic = Ref<Graphic>(std::static_pointer_cast<Graphic>(c));
                    best.eventCamera = camera;
                    best.screenPosition = screenPoint;
                    best.sortingOrder = sorting;
                    best.depth = order;
                }
                // Another graphic on this object would have the same key and could not win.
                break;
            }
        }
        for (const auto& k : o.children()) Walk(*k, sorting, blocks, false, rect);
    }
};
}  // namespace

bool PointerInput::Raycast(const Vec2& screenPoint, RaycastResult& result) {
    result = RaycastResult{};
    bool found = false;
    // (sorting order, canvas, place in the hierarchy): the largest is on top.
    std::tuple<int, int, int> bestKey{0, -1, -1};
    thread_local std::vector<Ref<Canvas>> canvases;  // kept, so a steady frame allocates nothing
    Canvas::RootCanvases(canvases);
    for (int ci = 0; ci < static_cast<int>(canvases.size()); ++ci) {
        const auto& canvas = canvases[ci];
        const GraphicRaycaster* raycaster = ComponentKinds::First<GraphicRaycaster>(*canvas->owner());
        // A canvas without an active GraphicRaycaster is passed over, so it neither receives hits
        // nor hides the canvases below it.
        if (!raycaster || !raycaster->isActiveAndEnabled()) continue;
        CanvasWalk walk(result, found, bestKey);
        walk.canvasIndex = ci;
        walk.skipReversed = raycaster->ignoreReversedGraphics;
        walk.screenPoint = screenPoint;
        // A ScreenSpaceCamera canvas for which isCameraCanvas() is false is tested like an
        // overlay.
        const bool overlay = canvas->renderMode == RenderMode::ScreenSpaceOverlay ||
                             (canvas->renderMode == RenderMode::ScreenSpaceCamera && !canvas->isCameraCanvas());
        const Rect area = canvas->rect();
        if (overlay) {
            float f = canvas->scaleFactor();
            // Pixels become canvas units through the scale factor and are then counted from the
            // rectangle's lower left corner: with area.x -400 and factor 2, pixel 100 is local x
            // -350.
            walk.overlayPoint = canvas->transform()->TransformPoint({area.x + screenPoint.x / f, area.y + screenPoint.y / f, 0});
        } else {
            walk.camera = canvas->eventCamera();
            if (!walk.camera || !walk.camera->pixelRect().Contains(screenPoint)) continue;
            walk.byRay = true;
            walk.ray = walk.camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
            walk.viewForward = walk.camera->transform()->forward();
        }
        // For the root the last argument is its own rectangle, not a parent's; isRoot makes Walk
        // take it unchanged.
        walk.Walk(*canvas->owner(), canvas->sortingOrder, true, true, area);
    }
    return found;
}

}  // namespace Platform
