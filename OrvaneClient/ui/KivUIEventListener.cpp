/*
 * Pointer callbacks and the per-frame timer end in Handle, which either fires the gesture here or
 * passes it to an ancestor. OnPointerDown opens a press and resets its state, OnEveryFrame
 * measures it and raises drag and long press, and OnPointerUp closes it. The measured time stays
 * in _downValue after the release, where the swing and click tests read it. Handlers run in the
 * middle of these methods and may destroy or disable the listener, so state is set before a
 * gesture is raised and checked again before more work follows.
 */
#include "OrvaneClient/ui/KivUIEventListener.h"

#include "OrvaneClient/ui/IKivUILogicInterface.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/Time/Time.h"

ORVANE_REGISTER(KivUIEventListener);

using Platform::PointerEventData;
using Platform::Ref;

// A handler added twice needs two removals. The return right after erase matters, because erase
// invalidates the iterator; with no equal handler the list stays as it is.
void KivUIEventListenerEvent::RemoveListener(const Handler& handler) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
        if (*it == handler) {
            handlers_.erase(it);
            return;
        }
    }
}

void KivUIEventListenerEvent::Invoke(const Ref<Platform::SceneObject>& go, PointerEventData& eventData) const {
    // A handler removed during this call still runs in this round, and one added during it waits
    // for the next Invoke.
    const auto handlers = handlers_;
    for (const auto& h : handlers)
        if (h) h(go, eventData);
}

// The events exist from construction, so callers can subscribe before OnAwake has run.
KivUIEventListener::KivUIEventListener()
    : m_onEventClick(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventLongPress(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventDown(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventUp(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventOver(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventOut(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventDrag(std::make_shared<KivUIEventListenerEvent>()),
      m_onEventSwing(std::make_shared<KivUIEventListenerEvent>()) {}

Ref<KivUIEventListener> KivUIEventListener::getParentEventListener(const Platform::Transform* target) {
    if (!target) return {};
    // The walk begins above target, so a listener on target itself is not returned and a listener
    // cannot become its own parent.
    for (auto* t = target->parent(); t; t = t->parent()) {
        if (auto found = t->GetComponent<KivUIEventListener>()) return found;
    }
    return {};
}

// Gives a Ref to this listener that a caller can keep across handler calls and test afterwards to
// learn whether the listener still exists.
Ref<KivUIEventListener> KivUIEventListener::Self() const {
    return Ref<KivUIEventListener>(std::static_pointer_cast<KivUIEventListener>(self_.lock()));
}

void KivUIEventListener::OnAwake() {
    ComponentSwitch::OnAwake();
    // A copy of a template may come without them.
    for (auto* e : {&m_onEventClick, &m_onEventDown, &m_onEventDrag, &m_onEventLongPress, &m_onEventOut, &m_onEventOver,
                    &m_onEventSwing, &m_onEventUp})
        if (!*e) *e = std::make_shared<KivUIEventListenerEvent>();
}

void KivUIEventListener::Initialization() {
    ComponentSwitch::Initialization();
    // Both links are set once, here. Without the root object they stay empty, and the listener
    // then fires its own events but reaches no hook.
    auto root = Platform::SceneObject::Find(KivUIManager::PrefabName);
    if (!root) {
        UiLog::Error("Can not find KivUISystem Main in this scene. init fail .");
        return;
    }
    _UIManager = root->GetComponent<KivUIManager>();
    // The link is not refreshed when the object moves to another parent later; the
    // parentEventListener setter can replace it.
    _parentEventListener = getParentEventListener(transform());
}

bool KivUIEventListener::Switch(Gesture g) const {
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
    // Reached just for a value outside the enum, which then counts as switched off.
    return false;
}

// Returns a reference to the member itself, so a caller that runs handlers must copy the pointer
// first, as Fire does.
const KivUIEventListener::EventPtr& KivUIEventListener::EventOf(Gesture g) const {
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

void KivUIEventListener::Fire(KivUIEventListener& on, KivUIEventListener& origin, Gesture g, PointerEventData& eventData) {
    // Handlers may destroy either listener: the origin is read through a Ref after the event.
    const auto source = origin.Self();
    // Taken before the event runs, since a handler may destroy `on`, and the hook below still
    // needs the object.
    const auto go = on.gameObject();
    // The copied pointer keeps the event alive during Invoke even if a handler destroys the
    // listener and OnDestroy drops the member. A null event is skipped and the hook still runs.
    if (auto e = on.EventOf(g)) e->Invoke(go, eventData);
    if (!source || !source->_UIManager) return;
    auto* hook = source->_UIManager->KivUIInterfaceLogic();
    if (!hook) return;
    // The hook comes from the listener where the gesture arose, but it is told the object of the
    // listener that took it.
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

// The first ancestor with the switch on takes the gesture and the walk ends; if none has it on,
// the gesture is dropped. With Drag off on a child and its parent but on for the grandparent, the
// grandparent's event fires and the child stays the origin.
void KivUIEventListener::Pass(KivUIEventListener& start, Gesture g, PointerEventData& eventData) {
    for (Ref<KivUIEventListener> at = start._parentEventListener; at; at = at->_parentEventListener) {
        if (!at->Switch(g)) continue;
        Fire(*at, start, g, eventData);
        return;
    }
}

// The single entry for a recognised gesture: it goes either to this listener or up the chain, not
// to both.
void KivUIEventListener::Handle(Gesture g, PointerEventData& eventData) {
    if (Switch(g))
        Fire(*this, *this, g, eventData);
    else
        Pass(*this, g, eventData);
}

// These wrappers do not look at the start's own switch, so a handler on a listener that took a
// gesture can still send it further up.
void KivUIEventListener::passEventClick(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Click, d); }
void KivUIEventListener::passEventLongPress(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::LongPress, d); }
void KivUIEventListener::passEventDown(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Down, d); }
void KivUIEventListener::passEventUp(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Up, d); }
void KivUIEventListener::passEventOver(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Over, d); }
void KivUIEventListener::passEventOut(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Out, d); }
void KivUIEventListener::passEventDrag(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Drag, d); }
void KivUIEventListener::passEventSwing(KivUIEventListener& s, PointerEventData& d) { Pass(s, Gesture::Swing, d); }

void KivUIEventListener::OnPointerDown(PointerEventData& eventData) {
    // The data pointer is set before _isDown, and both before Handle, because a handler may
    // disable the object and OnDisable copies through this pointer when a press is open.
    _currentEventData = &eventData;
    _downValue = 0;
    _isDraged = false;
    _isLongPressed = false;
    _isDown = true;
    Handle(Gesture::Down, eventData);
}

void KivUIEventListener::OnEveryFrame() {
    if (!_isDown || !_currentEventData) return;
    const auto self = Self();
    // Time is added in whole milliseconds with the fraction cut off: a frame of 0.0167 s adds 16.
    _downValue += static_cast<int32_t>(Platform::Time::deltaTime() * 1000.0);
    auto& data = *_currentEventData;
    const float d = (data.position - data.pressPosition).Magnitude();
    // Once the pointer has left the radius, drag stays on until the next press. With a threshold
    // of 50, moving 60 px out and back to 10 px still raises a drag in each later frame of the
    // press.
    if (d > static_cast<float>(PosThreshold) || _isDraged) {
        _isDraged = true;
        Handle(Gesture::Drag, data);
        // A drag handler may have destroyed this listener or ended the press by disabling it;
        // either way the long-press test must not run.
        if (!self || !_isDown) return;
    }
    if (_downValue > LongPressTimeThreshold && !_isLongPressed) {
        // Set even when the distance test below fails, so the test is made once per press. A
        // pointer outside the radius when the time runs out gets no long press by coming back
        // later.
        _isLongPressed = true;
        if (d < static_cast<float>(PosThreshold)) Handle(Gesture::LongPress, data);
    }
}

void KivUIEventListener::OnPointerUp(PointerEventData& eventData) {
    // Cleared before any handler runs, so OnEveryFrame stops raising drags and long presses for
    // this press.
    _isDown = false;
    _releasedData = eventData;
    _currentEventData = &_releasedData;
    const auto self = Self();
    Handle(Gesture::Up, eventData);
    if (!self) return;
    const float d = (eventData.position - eventData.pressPosition).Magnitude();
    // Both limits are strict. With 60 px and 600 ms, a movement of 80 px in 300 ms is a swing,
    // while exactly 60 px or exactly 600 ms is not. Up has already fired by then.
    if (d > static_cast<float>(SwingThreshold) && _downValue < SwingTimeThreshold) Handle(Gesture::Swing, eventData);
}

void KivUIEventListener::OnPointerClick(PointerEventData& eventData) {
    // At the default of 500, a press measured at 499 ms can be a click and one at 500 cannot. The
    // long-press default of 1000 ms lies above this, so with the defaults one press does not give
    // both.
    if (_downValue >= ClickDelay) return;
    const float d = (eventData.position - eventData.pressPosition).Magnitude();
    if (d < static_cast<float>(PosThreshold)) Handle(Gesture::Click, eventData);
}

// Enter and exit need no open press and do not touch the press state.
void KivUIEventListener::OnPointerEnter(PointerEventData& eventData) { Handle(Gesture::Over, eventData); }
void KivUIEventListener::OnPointerExit(PointerEventData& eventData) { Handle(Gesture::Out, eventData); }

void KivUIEventListener::OnDrag(PointerEventData&) {
    // No data exists before the first press or after OnDestroy.
    if (!_currentEventData) return;
    // This listener's own event needs both the switch and a drag already recognised by
    // OnEveryFrame; otherwise the call goes to the ancestors.
    if (Drag && _isDraged)
        Fire(*this, *this, Gesture::Drag, *_currentEventData);
    else
        Pass(*this, Gesture::Drag, *_currentEventData);
}

void KivUIEventListener::OnDisable() {
    // The release goes to active, enabled handlers only: a press left open here would fire long
    // presses and drags nobody made once shown again.
    if (_isDown) {
        _isDown = false;
        // OnPointerDown sets the pointer together with the flag, so an open press has data to
        // copy.
        _releasedData = *_currentEventData;
        _currentEventData = &_releasedData;
    }
    ComponentSwitch::OnDisable();
}

void KivUIEventListener::OnDestroy() {
    for (auto* e : {&m_onEventSwing, &m_onEventDrag, &m_onEventOver, &m_onEventOut, &m_onEventClick, &m_onEventLongPress,
                    &m_onEventDown, &m_onEventUp}) {
        // Events are shared pointers, so emptying the list also drops the handlers for anyone who
        // still holds the event.
        if (*e) (*e)->RemoveAllListeners();
        *e = nullptr;
    }
    _UIManager = {};
    _currentEventData = nullptr;
    ComponentSwitch::OnDestroy();
}
