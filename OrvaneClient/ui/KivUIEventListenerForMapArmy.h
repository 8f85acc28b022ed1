/*
 * Callers subscribe to the events through the getters, set the public switches, and may call the
 * static pass methods to send a gesture further up. Callbacks from the event system enter through
 * the handler overrides, and the private Gesture value then selects the switch, the event and the
 * hook call that belong together. The multicast event type is the one from the plain listener's
 * header, so handlers have the same signature for both classes. OnAwake must have run before the
 * begin-drag and end-drag events are used, and Initialization before hooks can be reached.
 */
#pragma once
// The map armies' gesture listener: the plain listener's switches, events, firing and bubbling
// (among listeners of this class), with the thresholds read from KivUIEventConfig at each test,
// no press time (so no long press and no time limits), and the event system's drags delivered
// to its own drag, begin-drag and end-drag events. Its parent link is looked up on each read
// until one is found.
#include <memory>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "Platform/UI/EventTrigger.h"

// Not derived from KivUIEventListener, so the parent search of one class passes over listeners of
// the other and the two bubbling chains stay apart.
class KivUIEventListenerForMapArmy : public OrvaneClient::ComponentSwitch,
                                     public Platform::PointerDownHandler,
                                     public Platform::PointerUpHandler,
                                     public Platform::PointerEnterHandler,
                                     public Platform::PointerExitHandler,
                                     public Platform::PointerClickHandler,
                                     public Platform::DragHandler,
                                     public Platform::BeginDragHandler,
                                     public Platform::EndDragHandler {
public:
    using KivUIEventListenerEvent = ::KivUIEventListenerEvent;
    using EventPtr = std::shared_ptr<KivUIEventListenerEvent>;

    // The switches are read at each gesture and may change at run time. Off does not silence a
    // gesture: it sends it to the nearest ancestor that has it on.
    bool Click = true;
    // No callback of this class raises a long press; the switch decides whether this listener
    // takes one sent up with passEventLongPress.
    bool LongPress = false;
    bool Down = false;
    bool Up = false;
    bool Over = false;
    bool Out = false;
    // Decides who receives drags sent with the pass methods. The listener's own drag callbacks do
    // not read it.
    bool Drag = false;
    bool Swing = false;

    KivUIEventListenerForMapArmy();

    // The reference follows the member, so it changes with the setter and becomes null in
    // OnDestroy; copy the pointer to keep the event itself.
    const EventPtr& onEventClick() const { return m_onEventClick; }
    // Replaces the whole event: handlers on the old one are not carried over. Null is accepted,
    // and firing then skips the event but still calls the hook.
    void onEventClick(EventPtr e) { m_onEventClick = std::move(e); }
    const EventPtr& onEventLongPress() const { return m_onEventLongPress; }
    void onEventLongPress(EventPtr e) { m_onEventLongPress = std::move(e); }
    const EventPtr& onEventDown() const { return m_onEventDown; }
    void onEventDown(EventPtr e) { m_onEventDown = std::move(e); }
    const EventPtr& onEventUp() const { return m_onEventUp; }
    void onEventUp(EventPtr e) { m_onEventUp = std::move(e); }
    const EventPtr& onEventOver() const { return m_onEventOver; }
    void onEventOver(EventPtr e) { m_onEventOver = std::move(e); }
    const EventPtr& onEventOut() const { return m_onEventOut; }
    void onEventOut(EventPtr e) { m_onEventOut = std::move(e); }
    const EventPtr& onEventDrag() const { return m_onEventDrag; }
    void onEventDrag(EventPtr e) { m_onEventDrag = std::move(e); }
    // Null until OnAwake, unless the setter has been used, because the constructor does not create
    // this event or the end-drag one.
    const EventPtr& onEventBeginDrag() const { return m_onEventBeginDrag; }
    void onEventBeginDrag(EventPtr e) { m_onEventBeginDrag = std::move(e); }
    const EventPtr& onEventEndDrag() const { return m_onEventEndDrag; }
    void onEventEndDrag(EventPtr e) { m_onEventEndDrag = std::move(e); }
    const EventPtr& onEventSwing() const { return m_onEventSwing; }
    void onEventSwing(EventPtr e) { m_onEventSwing = std::move(e); }

    // Empty before Initialization, after OnDestroy, and when the root object was not found.
    const Platform::Ref<KivUIManager>& UIManager() const { return _UIManager; }
    // The stored link, looked up again while none is found.
    Platform::Ref<KivUIEventListenerForMapArmy> parentEventListener();
    // The search itself, without storing anything: it starts at target's parent and returns an
    // empty Ref for a null target or when no ancestor has a listener.
    static Platform::Ref<KivUIEventListenerForMapArmy> getParentEventListener(const Platform::Transform* target);

    // Creates events that are still missing, so it must come before code that subscribes to
    // begin-drag or end-drag.
    void OnAwake() override;
    void Initialization() override;
    // Empties the events and drops them, so subscribers need not remove themselves when the
    // listener goes away.
    void OnDestroy() override;

    void OnPointerDown(Platform::PointerEventData& eventData) override;
    // May raise two gestures in a row, up and then swing, so an up handler must not assume that
    // the gesture is over.
    void OnPointerUp(Platform::PointerEventData& eventData) override;
    void OnPointerEnter(Platform::PointerEventData& eventData) override;
    void OnPointerExit(Platform::PointerEventData& eventData) override;
    // A constant answer that reads no state; whether a click gesture arises is decided in the
    // overload that takes the data.
    bool OnPointerClick() override { return true; }
    void OnPointerClick(Platform::PointerEventData& eventData) override;
    // The three drag overrides deliver to this object's events alone, with no switch, bubbling or
    // hook.
    void OnDrag(Platform::PointerEventData& eventData) override;
    void OnBeginDrag(Platform::PointerEventData& eventData) override;
    void OnEndDrag(Platform::PointerEventData& eventData) override;

    // The eight pass methods begin at the start's parent and fire at most one listener. The hook
    // called is that of the start's manager, as the start counts as the origin.
    static void passEventClick(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventDown(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventUp(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventSwing(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventOver(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventOut(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventLongPress(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    static void passEventDrag(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    // For callers: the first listener from start up with Drag on gets the event; no hook.
    static void passEventBeginDrag(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);
    // Begins at the start itself, so calling it from an end-drag handler of a listener with Drag
    // on invokes that same event again.
    static void passEventEndDrag(KivUIEventListenerForMapArmy& start, Platform::PointerEventData& eventData);

    // True from the press callback until the release callback, including while down handlers run.
    bool isDown() const { return _isDown; }

private:
    // A new value needs a case in Switch, EventOf and Fire; without one, Switch answers false and
    // the gesture is never taken.
    enum class Gesture { Click, LongPress, Down, Up, Over, Out, Drag, Swing };
    bool Switch(Gesture g) const;
    const EventPtr& EventOf(Gesture g) const;
    // `on` supplies the event and the reported object, `origin` the manager whose hook is called;
    // the two are the same when a listener handles its own gesture.
    static void Fire(KivUIEventListenerForMapArmy& on, KivUIEventListenerForMapArmy& origin, Gesture g,
                     Platform::PointerEventData& eventData);
    static void Pass(KivUIEventListenerForMapArmy& start, Gesture g, Platform::PointerEventData& eventData);
    void Handle(Gesture g, Platform::PointerEventData& eventData);
    // Needs self_ to be set, so it serves running callbacks rather than the constructor.
    Platform::Ref<KivUIEventListenerForMapArmy> Self() const;

    // Shared pointers, so one event may be set on several listeners; destroying one of them then
    // empties it for the others too.
    EventPtr m_onEventClick, m_onEventLongPress, m_onEventDown, m_onEventUp, m_onEventOver, m_onEventOut, m_onEventDrag,
        m_onEventBeginDrag, m_onEventEndDrag, m_onEventSwing;
    Platform::Ref<KivUIManager> _UIManager;
    // Filled on the first read that finds a parent, so use parentEventListener() rather than this
    // field.
    Platform::Ref<KivUIEventListenerForMapArmy> _parentEventListener;
    bool _isDraged = false;
    bool _isLongPressed = false;
    bool _isDown = false;
    int32_t _downValue = 0;  // no press time is measured
};

// Saves the eight switches and nothing else: events, links and press state are built at run time,
// and the thresholds belong to KivUIEventConfig.
ORVANE_REFLECT(KivUIEventListenerForMapArmy) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    // The interfaces listed here match the handler bases of the class one for one, so a change to
    // one list belongs in the other as well.
    b.template Interface<Platform::PointerDownHandler>();
    b.template Interface<Platform::PointerUpHandler>();
    b.template Interface<Platform::PointerEnterHandler>();
    b.template Interface<Platform::PointerExitHandler>();
    b.template Interface<Platform::PointerClickHandler>();
    b.template Interface<Platform::DragHandler>();
    b.template Interface<Platform::BeginDragHandler>();
    b.template Interface<Platform::EndDragHandler>();
    b.Field(ORVANE_F(Click), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPress), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Down), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Up), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Over), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Out), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Drag), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Swing), Platform::Reflect::Saved);
}
