/*
 * Gestures here come straight from event system callbacks, with no per-frame step. Down, up, over,
 * out, click and swing go through Handle, which fires them on this listener or lets Pass look for
 * an ancestor with the switch on. The three drag callbacks go around that path and invoke this
 * listener's own events directly. Distances are compared with the shared KivUIEventConfig values
 * at the moment of the test, so a change there affects the next gesture of every listener of this
 * class.
 */
#include "OrvaneClient/ui/KivUIEventListenerForMapArmy.h"

#include "OrvaneClient/ui/IKivUILogicInterface.h"
#include "OrvaneClient/ui/KivUIEventConfig.h"
#include "OrvaneClient/ui/UiLog.h"

ORVANE_REGISTER(KivUIEventListenerForMapArmy);

using Platform::PointerEventData;
using Platform::Ref;
using MapArmy = KivUIEventListenerForMapArmy;

namespace {
// Straight-line distance in pixels between the press point and the current point; a path that
// returns to its start counts as zero.
float Distance(const PointerEventData& d) { return (d.position - d.pressPosition).Magnitude(); }
}  // namespace

// The begin-drag and end-drag events are not created here; OnAwake fills them in.
MapArmy::KivUIEventListenerForMapArmy()
    : m_onEventClick(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventLongPress(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventDown(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventUp(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventOver(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventOut(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventDrag(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventSwing(std::make_shared<KivUIEventListenerEvent>()) {}

Ref<MapArmy> MapArmy::getParentEventListener(const Platform::Transform* target) {
    if (!target) return {};
    // Starting at the parent keeps a listener from finding itself, which would make the walk in
    // Pass endless.
    for (auto* t = target->parent(); t; t = t->parent()) {
        if (auto found = t->GetComponent<MapArmy>()) return found;
    }
    return {};
}

Ref<MapArmy> MapArmy::parentEventListener() {
    // An empty link is searched for again on the next call, so a parent listener added later is
    // still found. A link once found is kept even if the object moves to another parent.
    if (!_parentEventListener) _parentEventListener = getParentEventListener(transform());
    return _parentEventListener;
}

// Used to find out, after handlers have run, whether this listener still exists.
Ref<MapArmy> MapArmy::Self() const { return Ref<MapArmy>(std::static_pointer_cast<MapArmy>(self_.lock())); }

void MapArmy::OnAwake() {
    ComponentSwitch::OnAwake();
    // Fills only the empty slots, so an event set before awake is kept along with its handlers.
    for (auto* e : {&m_onEventClick, &m_onEventDown, &m_onEventDrag, &m_onEventBeginDrag, &m_onEventEndDrag,
                    &m_onEventLongPress, &m_onEventOut, &m_onEventOver, &m_onEventSwing, &m_onEventUp})
        if (!*e) *e = std::make_shared<KivUIEventListenerEvent>();
}

void MapArmy::Initialization() {
    ComponentSwitch::Initialization();
    // Without the root object the manager stays empty: events still fire and bubble, but no hook
    // is called. The parent link does not depend on this step.
    auto root = Platform::SceneObject::Find(KivUIManager::PrefabName);
    if (!root) {
        UiLog::Error("Can not find KivUISystem Main in this scene. init fail .");
        return;
    }
    _UIManager = root->GetComponent<KivUIManager>();
}

bool MapArmy::Switch(Gesture g) const {
    switch (g) {
        case Gesture::Click: return Click;
        case Gesture::LongPress: return LongPress;
        case Gesture::Down: return Down;
        case Gesture::Up: return Up;
        case Gesture::Over: return Over;
        case Gesture::Out: return Out;
        case Gesture::Drag: return Drag;
        case Gesture::Swing: return Swing;
    }
    // A value outside the enum counts as switched off.
    return false;
}

// Covers the eight switched gestures; begin-drag and end-drag have no entry and are reached
// through their own members.
const MapArmy::EventPtr& MapArmy::EventOf(Gesture g) const {
    switch (g) {
        case Gesture::Click: return m_onEventClick;
        case Gesture::LongPress: return m_onEventLongPress;
        case Gesture::Down: return m_onEventDown;
        case Gesture::Up: return m_onEventUp;
        case Gesture::Over: return m_onEventOver;
        case Gesture::Out: return m_onEventOut;
        case Gesture::Drag: return m_onEventDrag;
        case Gesture::Swing: return m_onEventSwing;
    }
    return m_onEventClick;
}

void MapArmy::Fire(MapArmy& on, MapArmy& origin, Gesture g, PointerEventData& eventData) {
    // Handlers may destroy either listener: the origin is read through a Ref after the event.
    const auto source = origin.Self();
    // Read before the handlers run, because one of them may destroy `on` while the hook still
    // needs the object.
    const auto go = on.gameObject();
    // A copy of the pointer, so the event outlives an OnDestroy triggered by one of its own
    // handlers.
    if (auto e = on.EventOf(g)) e->Invoke(go, eventData);
    // The manager is that of the origin, not of the listener that took the gesture. If the origin
    // is gone after the event, the hook is left out.
    if (!source || !source->_UIManager) return;
    auto* hook = source->_UIManager->KivUIInterfaceLogic();
    if (!hook) return;
    switch (g) {
        case Gesture::Click: hook->Receive_Click(go, eventData); break;
        case Gesture::LongPress: hook->Receive_LongPress(go, eventData); break;
        case Gesture::Down: hook->Receive_Down(go, eventData); break;
        case Gesture::Up: hook->Receive_Up(go, eventData); break;
        case Gesture::Over: hook->Receive_Over(go, eventData); break;
        case Gesture::Out: hook->Receive_Out(go, eventData); break;
        case Gesture::Drag: hook->Receive_Drag(go, eventData); break;
        case Gesture::Swing: hook->Receive_Swing(go, eventData); break;
    }
}

void MapArmy::Pass(MapArmy& start, Gesture g, PointerEventData& eventData) {
    // Reading each parent through the method also stores the link on that ancestor, so later walks
    // reuse it. At the top, where no parent is found, the search is repeated on each walk.
    for (Ref<MapArmy> at = start.parentEventListener(); at; at = at->parentEventListener()) {
        if (!at->Switch(g)) continue;
        Fire(*at, start, g, eventData);
        return;
    }
}

// One gesture goes to one listener at most: this one if its switch is on, else the nearest
// ancestor that has it on.
void MapArmy::Handle(Gesture g, PointerEventData& eventData) {
    if (Switch(g))
        Fire(*this, *this, g, eventData);
    else
        Pass(*this, g, eventData);
}

// The start's own switch is not consulted, so a listener that has handled a gesture can still hand
// it on to its ancestors.
void MapArmy::passEventClick(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Click, d); }
void MapArmy::passEventDown(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Down, d); }
void MapArmy::passEventUp(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Up, d); }
void MapArmy::passEventSwing(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Swing, d); }
void MapArmy::passEventOver(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Over, d); }
void MapArmy::passEventOut(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Out, d); }
void MapArmy::passEventLongPress(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::LongPress, d); }
void MapArmy::passEventDrag(MapArmy& s, PointerEventData& d) { Pass(s, Gesture::Drag, d); }

void MapArmy::passEventBeginDrag(MapArmy& start, PointerEventData& d) {
    // Unlike Pass, this walk includes the start itself, and the Drag switch decides since
    // begin-drag has none of its own.
    for (Ref<MapArmy> at = start.Self(); at; at = at->parentEventListener()) {
        if (!at->Drag) continue;
        if (auto e = at->m_onEventBeginDrag) e->Invoke(at->gameObject(), d);
        return;
    }
}

// Uses the same walk and the same switch as passEventBeginDrag, so as long as switches and links
// do not change, both ends of a drag reach the same listener.
void MapArmy::passEventEndDrag(MapArmy& start, PointerEventData& d) {
    for (Ref<MapArmy> at = start.Self(); at; at = at->parentEventListener()) {
        if (!at->Drag) continue;
        if (auto e = at->m_onEventEndDrag) e->Invoke(at->gameObject(), d);
        return;
    }
}

void MapArmy::OnPointerDown(PointerEventData& eventData) {
    _downValue = 0;
    _isDraged = false;
    _isLongPressed = false;
    // Set before Handle, so a down handler that asks isDown() gets true.
    _isDown = true;
    Handle(Gesture::Down, eventData);
}

void MapArmy::OnPointerUp(PointerEventData& eventData) {
    // Cleared first, so up and swing handlers see the press as ended. The event data is not kept
    // after this call, so no copy of it is needed.
    _isDown = false;
    const auto self = Self();
    Handle(Gesture::Up, eventData);
    // An up handler may have destroyed this listener, and the swing step would then work on a dead
    // object.
    if (!self) return;
    // With no press time, the time limit works as an on/off switch: 600 lets a swing through
    // however long the press was, and 0 or less turns swings off. At 60 px, a movement of 61 px
    // passes and one of 60 does not.
    if (Distance(eventData) > static_cast<float>(KivUIEventConfig::SwingThreshold) && KivUIEventConfig::SwingTimeThreshold > 0)
        Handle(Gesture::Swing, eventData);
}

void MapArmy::OnPointerClick(PointerEventData& eventData) {
    // ClickDelay works the same way: any positive value allows clicks, even after a long hold.
    // With the default distances of 50 and 60 px, a movement of 55 px is neither a click nor a
    // swing.
    if (KivUIEventConfig::ClickDelay > 0 && Distance(eventData) < static_cast<float>(KivUIEventConfig::PosThreshold))
        Handle(Gesture::Click, eventData);
}

void MapArmy::OnPointerEnter(PointerEventData& eventData) { Handle(Gesture::Over, eventData); }
void MapArmy::OnPointerExit(PointerEventData& eventData) { Handle(Gesture::Out, eventData); }

// Fires whatever the Drag switch says, and neither bubbles nor calls the hook. A handler that
// wants an ancestor to get the drag can call passEventDrag.
void MapArmy::OnDrag(PointerEventData& eventData) {
    if (auto e = m_onEventDrag) e->Invoke(gameObject(), eventData);
}
void MapArmy::OnBeginDrag(PointerEventData& eventData) {
    if (auto e = m_onEventBeginDrag) e->Invoke(gameObject(), eventData);
}
void MapArmy::OnEndDrag(PointerEventData& eventData) {
    if (auto e = m_onEventEndDrag) e->Invoke(gameObject(), eventData);
}

// Handlers are removed before the pointers are dropped, so an event still held elsewhere no longer
// calls them. The base class is torn down last.
void MapArmy::OnDestroy() {
    for (auto* e : {&m_onEventSwing, &m_onEventDrag, &m_onEventBeginDrag, &m_onEventEndDrag, &m_onEventOver, &m_onEventOut,
                    &m_onEventClick, &m_onEventLongPress, &m_onEventDown, &m_onEventUp}) {
        if (*e) (*e)->RemoveAllListeners();
        *e = nullptr;
    }
    _UIManager = {};
    ComponentSwitch::OnDestroy();
}
