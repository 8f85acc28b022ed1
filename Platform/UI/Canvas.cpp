#include "Platform/UI/Canvas.h"

#include <algorithm>
#include <functional>

#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/UI/RectTransform.h"

namespace Platform {

ORVANE_REGISTER(Canvas);
ORVANE_REGISTER(CanvasScaler);
ORVANE_REGISTER(GraphicRaycaster);

namespace {
[[maybe_unused]] const int rebuildStage = Player::AddStage(FrameStage::PostLateUpdate, "canvas rebuild", [] { Canvas::ForceUpdateCanvases(); });

// Every canvas alive, so the frame's rebuild finds the root ones without walking the scenes.
std::vector<Canvas*>& Live() {
    static std::vector<Canvas*> all;
    return all;
}

void LayOut(SceneObject& o) {
    if (auto r = o.GetComponent<RectTransform>()) r->ApplyLayout();
    for (const auto& k : o.children()) LayOut(*k);  // parents first: children read the parents' rectangles
}
}  // namespace

Canvas::Canvas() { Live().push_back(this); }
Canvas::Canvas(const Canvas& other) : Behaviour(other), renderMode(other.renderMode), sortingOrder(other.sortingOrder) {
    Live().push_back(this);
}
Canvas::~Canvas() { std::erase(Live(), this); }

float CanvasScaler::scaleFactor() const {
    if (uiScaleMode != ScaleMode::ScaleWithScreenSize || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1;
    float byWidth = static_cast<float>(Screen::width()) / referenceResolution.x;
    float byHeight = static_cast<float>(Screen::height()) / referenceResolution.y;
    return screenMatchMode == ScreenMatchMode::Expand ? std::min(byWidth, byHeight) : std::max(byWidth, byHeight);
}

float Canvas::scaleFactor() const {
    auto scaler = owner() ? owner()->GetComponent<CanvasScaler>() : Ref<CanvasScaler>{};
    return scaler && scaler->enabled() ? scaler->scaleFactor() : 1.f;
}

bool Canvas::isRootCanvas() const {
    for (const SceneObject* o = owner() ? owner()->parentPtr() : nullptr; o; o = o->parentPtr())
        if (o->GetComponent<Canvas>()) return false;
    return true;
}

Rect Canvas::rect() const {
    float f = scaleFactor();
    Vec2 size{static_cast<float>(Screen::width()) / f, static_cast<float>(Screen::height()) / f};
    Vec2 pivot{0.5f, 0.5f};
    if (owner())
        if (auto r = owner()->GetComponent<RectTransform>()) pivot = r->pivot;
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

std::vector<Ref<Canvas>> Canvas::RootCanvases() {
    std::vector<Ref<Canvas>> out;
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        if (auto c = o.GetComponent<Canvas>()) {
            if (c->enabled()) out.push_back(c);
            return;  // canvases below it are part of it
        }
        for (const auto& k : o.children()) walk(*k);
    };
    auto visit = [&](const Scene& s) {
        for (const auto& root : s.GetRootGameObjects())
            if (auto r = root.lock()) walk(*r);
    };
    for (int i = 0; i < SceneManager::sceneCount(); ++i)
        if (Scene* s = SceneManager::GetSceneAt(i).get()) visit(*s);
    visit(SceneManager::DontDestroyOnLoadScene());
    return out;
}

void Canvas::ForceUpdateCanvases() {
    // Root canvases lay out apart from each other, so their order does not matter here. By index:
    // a layout may add a canvas.
    auto& live = Live();
    for (size_t i = 0; i < live.size(); ++i) {
        Canvas* c = live[i];
        SceneObject* o = c->owner();
        if (!o || c->IsDestroyed() || !c->enabled() || !o->activeInHierarchy() || !c->isRootCanvas()) continue;
        for (const auto& k : o->children()) LayOut(*k);
    }
}

}  // namespace Platform
