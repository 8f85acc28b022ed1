/*
 * Keeps canvases laid out and answers questions about their size, order, camera and pixel grid.
 * Constructors and the destructor keep a process-wide list of live canvases, and
 * ForceUpdateCanvases goes through it, placing each active root canvas before laying out the tree
 * below. Sizes flow from the screen or camera pixels through the scale factor into rect(), which
 * pixel snapping uses too. RootCanvases instead walks the scenes, so its result follows scene and
 * hierarchy order.
 */
#include "Platform/UI/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/UI/CanvasUpdateRegistry.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace Platform {

ORVANE_REGISTER(Canvas);
ORVANE_REGISTER(CanvasScaler);
ORVANE_REGISTER(GraphicRaycaster);

namespace {
// The frame's canvas rebuild: marked layouts, the rectangles, marked graphics.
[[maybe_unused]] const int rebuildStage =
    Player::AddStage(FrameStage::PostLateUpdate, "canvas rebuild", [] { CanvasUpdateRegistry::PerformUpdate(); });

// Every canvas alive, so the frame's rebuild finds the root ones without walking the scenes.
std::vector<Canvas*>& Live() {
    // Never destroyed: objects torn down with other statics at exit still unregister here.
    static auto* all = new std::vector<Canvas*>;
    return *all;
}

void LayOut(SceneObject& o) {
    if (auto r = o.GetComponent<RectTransform>()) {
        r->ApplyLayout();
        // The component list is copied so that a graphic's callback may add or remove components
        // without breaking the loop; the copy also keeps them alive, and those destroyed meanwhile
        // are skipped.
        if (r->TakeSizeChange())
            for (const auto& c : std::vector<std::shared_ptr<Component>>(o.components()))
                if (auto* g = dynamic_cast<Graphic*>(c.get()); g && !c->IsDestroyed()) g->OnRectTransformDimensionsChange();
    }
    for (const auto& k : o.children()) LayOut(*k);  // parents first: children read the parents' rectangles
}
}  // namespace

Canvas::Canvas() { Live().push_back(this); }
// A copy doesn't run the default constructor, so it has to join the list itself or
// ForceUpdateCanvases would pass it over.
Canvas::Canvas(const Canvas& other) : Behaviour(other), renderMode(other.renderMode), sortingOrder(other.sortingOrder) {
    Live().push_back(this);
}
Canvas::~Canvas() { std::erase(Live(), this); }

// Screen pixels per canvas unit. A 1600×1200 screen with an 800×400 reference gives ratios 2 and
// 3: Expand takes 2, leaving a canvas of 800×600 that holds the whole reference; other match modes
// take 3.
float CanvasScaler::scaleFactor() const {
    if (uiScaleMode != ScaleMode::ScaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1;
    float byWidth = static_cast<float>(Screen::width()) / referenceResolution.x;
    float byHeight = static_cast<float>(Screen::height()) / referenceResolution.y;
    return screenMatchMode == ScreenMatchMode::Expand ? std::min(byWidth, byHeight) : std::max(byWidth, byHeight);
}

// Reads only the scaler on this canvas's own object; a missing or disabled one counts as 1.
float Canvas::scaleFactor() const {
    auto scaler = owner() ? owner()->GetComponent<CanvasScaler>() : Ref<CanvasScaler>{};
    return scaler && scaler->enabled() ? scaler->scaleFactor() : 1.f;
}

bool Canvas::isRootCanvas() const {
    for (const SceneObject* o = owner() ? owner()->parentPtr() : nullptr; o; o = o->parentPtr())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

// Climbs to the top without stopping at the first canvas found, so the outermost wins; with none
// above, the result is this canvas.
Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    for (const SceneObject* o = owner() ? owner()->parentPtr() : nullptr; o; o = o->parentPtr())
        if (auto c = o->GetComponent<Canvas>()) root = c.get();
    return const_cast<Canvas*>(root);
}

Rect Canvas::pixelRect() const {
    if (isCameraCanvas()) return worldCamera->pixelRect();
    return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

// A nested canvas without overrideSorting takes the order of the nearest canvas above that
// overrides or is root. With a root at 5 and a child overriding to 20, a plain canvas below that
// child gets 20.
int Canvas::sortingOrderInUse() const {
    for (const Canvas* c = this; c;) {
        if (c->overrideSorting || c->isRootCanvas()) return c->sortingOrder;
        const Canvas* above = nullptr;
        for (const SceneObject* o = c->owner() ? c->owner()->parentPtr() : nullptr; o && !above; o = o->parentPtr())
            if (auto k = o->GetComponent<Canvas>()) above = k.get();
        c = above;
    }
    return sortingOrder;
}

Ref<Camera> Canvas::eventCamera() const {
    if (renderMode == RenderMode::ScreenSpaceCamera) return worldCamera;
    if (renderMode == RenderMode::WorldSpace) return worldCamera ? worldCamera : Camera::main();
    return {};
}

// In canvas units with the pivot at the origin: 1920×1080 pixels at factor 2 and a centred pivot
// give (-480, -270, 960, 540). A world-space canvas uses its own rectangle, empty without a
// RectTransform.
Rect Canvas::rect() const {
    Vec2 pivot{0.5f, 0.5f};
    auto r = owner() ? owner()->GetComponent<RectTransform>() : Ref<RectTransform>{};
    if (renderMode == RenderMode::WorldSpace) return r ? r->OwnRect() : Rect{};
    if (r) pivot = r->pivot;
    float f = scaleFactor();
    Rect pixels = pixelRect();
    Vec2 size{pixels.width / f, pixels.height / f};
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void Canvas::PlaceOnCamera() {
    if (!isCameraCanvas() || !owner()) return;
    const Camera& cam = *worldCamera;
    const Transform* ct = cam.transform();
    Transform* t = transform();
    if (!ct || !t) return;
    Rect pixels = pixelRect();
    if (pixels.height <= 0) return;
    // The world height the camera sees at the plane, over the pixels it spans.
    float viewHeight = cam.orthographic
                           ? 2 * cam.orthographicSize
                           : 2 * planeDistance * std::tan(cam.fieldOfView * 0.5f * 3.14159265358979f / 180.f);
    // World units per canvas unit. Orthographic size 5 over 1000 pixels at factor 2 gives 0.02, so
    // the 500-unit canvas height spans the full view height of 10.
    float s = viewHeight / pixels.height * scaleFactor();
    t->position(ct->position() + ct->forward() * planeDistance);
    t->rotation(ct->rotation());
    Vec3 parentScale = t->parent() ? t->parent()->lossyScale() : Vec3{1, 1, 1};
    // Dividing by the parent's scale makes the world scale come out as s; a zero axis is left
    // undivided.
    auto unscale = [](float want, float by) { return by != 0 ? want / by : want; };
    t->localScale = {unscale(s, parentScale.x), unscale(s, parentScale.y), unscale(s, parentScale.z)};
}

Vec2 Canvas::PixelAdjustPoint(const Vec2& point, const Transform* element) const {
    Canvas* root = rootCanvas();
    if (!element || !root || root->renderMode == RenderMode::WorldSpace || !root->transform()) return point;
    const Transform* rt = root->transform();
    const Vec3 inCanvas = rt->InverseTransformPoint(element->TransformPoint({point.x, point.y, 0}));
    const Rect area = root->rect();
    const float f = root->scaleFactor();
    if (!(f > 0)) return point;
    // Rounds in whole pixels counted from the canvas corner: with area.x -480 and factor 2, x 10.3
    // is 980.6 pixels in, rounds to 981 and comes back as 10.5.
    const float x = area.x + std::round((inCanvas.x - area.x) * f) / f;
    const float y = area.y + std::round((inCanvas.y - area.y) * f) / f;
    const Vec3 back = element->InverseTransformPoint(rt->TransformPoint({x, y, inCanvas.z}));
    return {back.x, back.y};
}

namespace {
void CollectRoots(SceneObject& o, std::vector<Ref<Canvas>>& out) {
    if (!o.activeInHierarchy()) return;
    if (auto c = o.GetComponent<Canvas>()) {
        // A disabled canvas is left out yet still ends the descent, so canvases nested under it
        // aren't listed either.
        if (c->enabled()) out.push_back(c);
        return;  // canvases below it are part of it
    }
    for (const auto& k : o.children()) CollectRoots(*k, out);
}
void CollectRoots(const Scene& s, std::vector<Ref<Canvas>>& out) {
    thread_local std::vector<Ref<SceneObject>> roots;
    s.GetRootGameObjects(roots);
    for (const auto& root : roots)
        if (auto r = root.lock()) CollectRoots(*r, out);
}
}  // namespace

std::vector<Ref<Canvas>> Canvas::RootCanvases() {
    std::vector<Ref<Canvas>> out;
    RootCanvases(out);
    return out;
}

void Canvas::RootCanvases(std::vector<Ref<Canvas>>& out) {
    out.clear();
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        if (Scene* s = SceneManager::GetSceneAt(i).get()) CollectRoots(*s, out);
    CollectRoots(SceneManager::DontDestroyOnLoadScene(), out);
}

void Canvas::ForceUpdateCanvases() {
    // Root canvases lay out apart from each other, so their order does not matter here. By index:
    // a layout may add a canvas.
    auto& live = Live();
    for (size_t i = 0; i < live.size(); ++i) {
        Canvas* c = live[i];
        SceneObject* o = c->owner();
        if (!o || c->IsDestroyed() || !c->enabled() || !o->activeInHierarchy() || !c->isRootCanvas()) continue;
        // Placed before its children are laid out, so that they see the new transform. Nested
        // canvases fail the root test above and are reached through LayOut instead.
        c->PlaceOnCamera();
        for (const auto& k : o->children()) LayOut(*k);
    }
}

}  // namespace Platform
