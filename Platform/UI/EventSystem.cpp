#include "Platform/UI/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/ComponentKinds.h"
#include "Platform/UI/Pointer.h"

namespace Platform {

ORVANE_REGISTER(EventSystem);
ORVANE_REGISTER(BaseInputModule);
ORVANE_REGISTER(StandaloneInputModule);
ORVANE_REGISTER(TouchInputModule);

namespace {

constexpr int kTapPointer = -100;     // the player's taps: a pointer of their own
constexpr double kDoubleClickSeconds = 0.3;
constexpr size_t kKeptTouchData = 64;  // released fingers' data kept for listeners that hold it

// Never destroyed: event systems still alive at exit unregister from it.
std::vector<EventSystem*>& Systems() {
    static auto* all = new std::vector<EventSystem*>;
    return *all;
}

struct Pointer {
    std::shared_ptr<PointerEventData> data = std::make_shared<PointerEventData>();
    Ref<SceneObject> lastPress;
    bool seen = false;     // has a position (the first frame has no delta)
    bool pressed = false;  // between press and release
    bool warned = false;   // a position that is not finite was reported
    bool present = false;  // its finger is down this frame
};

struct State {
    std::mutex lock;  // the taps only: Tap may come from any thread
    std::vector<Vec2> taps;
    Pointer mouse[3];
    std::map<int, Pointer> touches;
    Pointer tap;
};
State& S() {
    static auto* s = new State;  // never destroyed: its Refs may outlive the scenes at exit
    return *s;
}

bool Live(const Component& c) {
    if (c.IsDestroyed()) return false;
    if (auto* b = ComponentKinds::As<Behaviour>(&c)) return b->isActiveAndEnabled();
    return c.owner() && c.owner()->activeInHierarchy();
}

template <typename I>
bool Has(const SceneObject& o) {
    for (const auto& c : o.components())
        if ((ComponentKinds::Of(*c) & ComponentKinds::Bit<I>()) && Live(*c)) return true;
    return false;
}

// The first object from `from` up with a live handler of I.
template <typename I>
Ref<SceneObject> HandlerOf(const Ref<SceneObject>& from) {
    for (auto o = from.lock(); o; o = o->parent().lock())
        if (o->activeInHierarchy() && Has<I>(*o)) return Ref<SceneObject>(o);
    return {};
}

// Every live handler of I on the object, over a snapshot of its components; stops once the
// object is destroyed. True when one was called.
template <typename I, typename Call>
bool Execute(const Ref<SceneObject>& target, PointerEventData& data, Call call) {
    auto o = target.lock();
    if (!o || !o->activeInHierarchy()) return false;
    const std::vector<std::shared_ptr<Component>> components = o->components();
    bool any = false;
    for (const auto& c : components) {
        if (o->IsDestroyed()) break;
        auto* handler = ComponentKinds::As<I>(c.get());
        if (!handler || !Live(*c)) continue;
        any = true;
        data.Reset();
        try {
            call(*handler);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
    return any;
}

void Enter(const Ref<SceneObject>& o, PointerEventData& d) {
    Execute<PointerEnterHandler>(o, d, [&](PointerEnterHandler& h) { h.OnPointerEnter(d); });
}
void Exit(const Ref<SceneObject>& o, PointerEventData& d) {
    Execute<PointerExitHandler>(o, d, [&](PointerExitHandler& h) { h.OnPointerExit(d); });
}
void Up(const Ref<SceneObject>& o, PointerEventData& d) {
    Execute<PointerUpHandler>(o, d, [&](PointerUpHandler& h) { h.OnPointerUp(d); });
}

bool Contains(const std::vector<Ref<SceneObject>>& list, const Ref<SceneObject>& o) {
    return std::find(list.begin(), list.end(), o) != list.end();
}

// Moves the hovered chain to `target` and the objects above it (none for an empty target).
void Hover(PointerEventData& d, const Ref<SceneObject>& target) {
    if (target && d.pointerEnter == target) return;
    // The lowest object the old and the new chain share stays hovered, and so do those above it.
    Ref<SceneObject> common;
    if (target)
        for (auto o = target.lock(); o; o = o->parent().lock())
            if (Contains(d.hovered, Ref<SceneObject>(o))) {
                common = Ref<SceneObject>(o);
                break;
            }
    while (!d.hovered.empty() && (!common || !(d.hovered.front() == common))) {
        Ref<SceneObject> leaving = d.hovered.front();
        d.hovered.erase(d.hovered.begin());
        Exit(leaving, d);
    }
    d.pointerEnter = target;
    if (!target) return;
    d.enterEventCamera = d.pointerCurrentRaycast.eventCamera;
    std::vector<Ref<SceneObject>> joining;
    for (auto o = target.lock(); o && !(common && Ref<SceneObject>(o) == common); o = o->parent().lock())
        joining.emplace_back(o);
    d.hovered.insert(d.hovered.begin(), joining.begin(), joining.end());
    for (const auto& o : joining) Enter(o, d);
}

void Press(Pointer& p) {
    const auto keep = p.data;  // the data outlives a handler that resets the pointers
    PointerEventData& d = *keep;
    Ref<SceneObject> hit = d.pointerCurrentRaycast.gameObject;
    p.pressed = true;
    d.eligibleForClick = true;
    d.delta = {};
    d.dragging = false;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    d.pressEventCamera = d.pointerCurrentRaycast.eventCamera;
    Ref<SceneObject> target = HandlerOf<PointerDownHandler>(hit);
    if (target)
        Execute<PointerDownHandler>(target, d, [&](PointerDownHandler& h) { h.OnPointerDown(d); });
    else
        target = HandlerOf<PointerClickHandler>(hit);
    const double now = Time::unscaledTime();
    d.clickCount = target && p.lastPress == target && now - d.clickTime < kDoubleClickSeconds ? d.clickCount + 1 : 1;
    d.clickTime = now;
    p.lastPress = target;
    d.pointerPress = target;
    d.rawPointerPress = hit;
    d.pointerDrag = HandlerOf<DragHandler>(hit);
}

void Release(Pointer& p) {
    const auto keep = p.data;  // the data outlives a handler that resets the pointers
    PointerEventData& d = *keep;
    p.pressed = false;
    Ref<SceneObject> press = d.pointerPress;
    if (press) Up(press, d);
    Ref<SceneObject> clickTarget = HandlerOf<PointerClickHandler>(d.pointerCurrentRaycast.gameObject);
    if (press && d.eligibleForClick && clickTarget == press)
        Execute<PointerClickHandler>(press, d, [&](PointerClickHandler& h) { h.OnPointerClick(d); });
    if (d.pointerDrag && d.dragging) {
        Ref<SceneObject> drag = d.pointerDrag;
        Execute<EndDragHandler>(drag, d, [&](EndDragHandler& h) { h.OnEndDrag(d); });
    }
    d.eligibleForClick = false;
    d.pointerPress = {};
    d.rawPointerPress = {};
    d.pointerDrag = {};
    d.dragging = false;
}

void Drag(Pointer& p, int threshold) {
    const auto keep = p.data;  // the data outlives a handler that resets the pointers
    PointerEventData& d = *keep;
    if (!p.pressed || !d.pointerDrag || !d.IsPointerMoving()) return;
    Ref<SceneObject> drag = d.pointerDrag;
    if (!d.dragging) {
        const Vec2 moved = d.position - d.pressPosition;
        const float limit = static_cast<float>(threshold);
        if (moved.x * moved.x + moved.y * moved.y <= limit * limit) return;
        Execute<BeginDragHandler>(drag, d, [&](BeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
        if (!d.pointerDrag) return;  // the drag target went in its begin-drag
    }
    if (d.pointerPress && !(d.pointerPress == d.pointerDrag)) {
        // Another object scrolls: the pressed one lets go and clicks nothing.
        Ref<SceneObject> press = d.pointerPress;
        d.eligibleForClick = false;
        d.pointerPress = {};
        d.rawPointerPress = {};
        Up(press, d);
    }
    Execute<DragHandler>(drag, d, [&](DragHandler& h) { h.OnDrag(d); });
}

bool Finite(const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The pointer's position and hit for this frame; false (with one warning) for a position that is
// not finite.
bool Locate(Pointer& p, const Vec2& position, const std::string& name) {
    const auto keep = p.data;  // the data outlives a handler that resets the pointers
    PointerEventData& d = *keep;
    if (!Finite(position)) {
        if (!p.warned) Log::Warning("pointer events: " + name + " is at a position that is not finite; its frame is dropped");
        p.warned = true;
        return false;
    }
    p.warned = false;
    d.delta = p.seen ? position - d.position : Vec2{};
    d.position = position;
    p.seen = true;
    PointerInput::Raycast(position, d.pointerCurrentRaycast);
    return true;
}

// A touch-like pointer's frame: press and release as given, else hover and drag.
void TouchFrame(Pointer& p, bool pressed, bool released, int threshold) {
    const auto keep = p.data;  // the data outlives a handler that resets the pointers
    PointerEventData& d = *keep;
    if (pressed) {
        Hover(d, d.pointerCurrentRaycast.gameObject);
        Press(p);
    }
    if (released) {
        if (p.pressed) Release(p);
        Hover(d, {});
        return;
    }
    Hover(d, d.pointerCurrentRaycast.gameObject);
    Drag(p, threshold);
}

int Threshold(const EventSystem* system) { return system ? system->pixelDragThreshold : 10; }

}  // namespace

[[maybe_unused]] static const int pointerStage =
    Player::AddStage(FrameStage::PreUpdate, "pointer events", [] { EventSystem::ProcessPointers(); });

EventSystem::EventSystem() { Systems().push_back(this); }
EventSystem::EventSystem(const EventSystem& other) : UIBehaviour(other), pixelDragThreshold(other.pixelDragThreshold) {
    Systems().push_back(this);
}
EventSystem::~EventSystem() {
    auto& all = Systems();
    all.erase(std::find(all.begin(), all.end(), this));
}

namespace {
struct Selection {
    Ref<SceneObject> selected;
    bool changing = false;
};
Selection& Sel() {
    static auto* s = new Selection;  // never destroyed: its Ref may outlive the scenes at exit
    return *s;
}
template <typename I, typename Call>
void Tell(const Ref<SceneObject>& target, Call call) {
    auto o = target.lock();
    if (!o) return;
    const std::vector<std::shared_ptr<Component>> components = o->components();
    for (const auto& c : components) {
        auto* handler = dynamic_cast<I*>(c.get());
        if (!handler || c->IsDestroyed()) continue;
        try {
            call(*handler);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
}
}  // namespace

Ref<SceneObject> EventSystem::currentSelectedGameObject() { return Sel().selected; }

void EventSystem::SetSelectedGameObject(const Ref<SceneObject>& selected) {
    auto& s = Sel();
    if (s.changing || s.selected == selected) return;
    s.changing = true;
    const Ref<SceneObject> before = s.selected;
    s.selected = selected;
    Tell<DeselectHandler>(before, [](DeselectHandler& h) { h.OnDeselect(); });
    Tell<SelectHandler>(selected, [](SelectHandler& h) { h.OnSelect(); });
    s.changing = false;
}

Ref<EventSystem> EventSystem::current() {
    for (EventSystem* s : Systems())
        if (!s->IsDestroyed() && s->isActiveAndEnabled())
            return Ref<EventSystem>(std::static_pointer_cast<EventSystem>(s->self_.lock()));
    return {};
}

void EventSystem::ProcessPointers() {
    std::vector<Vec2> taps;
    {
        std::lock_guard<std::mutex> guard(S().lock);
        taps.swap(S().taps);
    }
    auto system = current();
    if (!system && taps.empty()) return;
    Canvas::ForceUpdateCanvases();
    if (system) {
        // By index: a module may change the list, and a steady frame copies nothing.
        for (size_t i = 0; system && i < system->owner()->components().size(); ++i) {
            const std::shared_ptr<Component> c = system->owner()->components()[i];
            auto* module = ComponentKinds::As<BaseInputModule>(c.get());
            if (!module || !Live(*c)) continue;
            try {
                module->Process(*system);
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
        }
    }
    const int threshold = Threshold(system.get());
    Pointer& tap = S().tap;
    for (const Vec2& at : taps) {
        tap = Pointer{};
        tap.data->pointerId = kTapPointer;
        if (!Locate(tap, at, "a tap")) continue;
        TouchFrame(tap, true, false, threshold);
        TouchFrame(tap, false, true, threshold);
    }
}

void EventSystem::ResetPointers() {
    auto& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.taps.clear();
    }
    for (auto& m : s.mouse) m = Pointer{};
    s.touches.clear();
    s.tap = Pointer{};
    Sel().selected = {};
}

void StandaloneInputModule::Process(EventSystem& system) {
    auto& mouse = S().mouse;
    const Vec3 at = Input::mousePosition();
    for (int b = 0; b < 3; ++b) {
        mouse[b].data->pointerId = -1;
        mouse[b].data->button = static_cast<InputButton>(b);
    }
    if (!Locate(mouse[0], {at.x, at.y}, "the mouse")) return;
    for (int b = 1; b < 3; ++b) {
        mouse[b].data->delta = mouse[0].data->delta;
        mouse[b].data->position = mouse[0].data->position;
        mouse[b].data->pointerCurrentRaycast = mouse[0].data->pointerCurrentRaycast;
    }
    const int threshold = system.pixelDragThreshold;
    // The left button's data carries the hover; every button presses and drags on its own.
    Hover(*mouse[0].data, mouse[0].data->pointerCurrentRaycast.gameObject);
    for (int b = 0; b < 3; ++b) {
        if (Input::GetMouseButtonDown(b)) Press(mouse[b]);
        if (Input::GetMouseButtonUp(b) && mouse[b].pressed) Release(mouse[b]);
        Drag(mouse[b], threshold);
    }
}

void TouchInputModule::Process(EventSystem& system) {
    auto& touches = S().touches;
    for (auto& [id, p] : touches) p.present = false;
    const int threshold = system.pixelDragThreshold;
    const int count = std::min(Input::touchCount(), Input::kMaxTouches);
    for (int i = 0; i < count; ++i) {
        const Touch t = Input::GetTouch(i);
        Pointer& p = touches[t.fingerId];
        p.present = true;
        p.data->pointerId = t.fingerId;
        if (t.phase == TouchPhase::Began) p.seen = false;
        if (!Locate(p, t.position, "finger " + std::to_string(t.fingerId))) continue;
        const bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        TouchFrame(p, t.phase == TouchPhase::Began, released, threshold);
    }
    // A finger gone without a release seen (its last positions were dropped) lets go where it was.
    for (auto& [id, p] : touches)
        if (!p.present && p.pressed) TouchFrame(p, false, true, threshold);
    if (touches.size() > kKeptTouchData)
        std::erase_if(touches, [](const auto& entry) { return !entry.second.present && !entry.second.pressed; });
}

void PointerInput::Tap(const Vec2& screenPoint) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().taps.push_back(screenPoint);
}

void PointerInput::Clear() {
    std::lock_guard<std::mutex> guard(S().lock);
    S().taps.clear();
}

}  // namespace Platform
