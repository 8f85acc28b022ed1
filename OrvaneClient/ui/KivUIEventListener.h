#pragma once
// The per-object pointer gesture recogniser: press, release, click, enter and exit from the
// event system plus its own per-frame timing become eight gestures (click, long press, down, up,
// over, out, drag, swing). A switched-on gesture fires the listener's event and then the UI
// manager's pointer-logic hook (the hook of the listener where it arose); a switched-off one
// bubbles to the nearest ancestor listener that has it on, through links cached at start.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/UI/EventTrigger.h"

// A multicast event of (the object the gesture is reported for, the pointer's data).
class KivUIEventListenerEvent {
public:
    using Handler = OrvaneEngineCore::Delegate<void(Platform::Ref<Platform::SceneObject>, Platform::PointerEventData&)>;

    void AddListener(Handler handler) { handlers_.push_back(std::move(handler)); }
    // The first handler equal to this one (same target and function).
    void RemoveListener(const Handler& handler);
    void RemoveAllListeners() { handlers_.clear(); }
    size_t Count() const { return handlers_.size(); }
    // Over a copy, so a handler may add or remove handlers.
    void Invoke(const Platform::Ref<Platform::SceneObject>& go, Platform::PointerEventData& eventData) const;

private:
    std::vector<Handler> handlers_;
};

class KivUIEventListener : public OrvaneClient::ComponentSwitch,
                           public Platform::PointerDownHandler,
                           public Platform::PointerUpHandler,
                           public Platform::PointerEnterHandler,
                           public Platform::PointerExitHandler,
                           public Platform::PointerClickHandler {
public:
    using EventPtr = std::shared_ptr<KivUIEventListenerEvent>;

    bool Click = true;
    bool LongPress = false;
    bool Down = false;
    bool Up = false;
    bool Over = false;
    bool Out = false;
    bool Drag = false;
    bool Swing = false;
    int32_t ClickDelay = 500;              // ms: a click needs a shorter press
    int32_t PosThreshold = 50;             // px: click and long press inside, drag outside
    int32_t LongPressTimeThreshold = 1000;  // ms: a longer press is a long press
    int32_t SwingTimeThreshold = 600;      // ms: a swing needs a shorter press
    int32_t SwingThreshold = 60;           // px: a swing needs a longer movement

    KivUIEventListener();

    const EventPtr& onEventClick() const { return m_onEventClick; }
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
    const EventPtr& onEventSwing() const { return m_onEventSwing; }
    void onEventSwing(EventPtr e) { m_onEventSwing = std::move(e); }

    const Platform::Ref<KivUIManager>& UIManager() const { return _UIManager; }
    const Platform::Ref<KivUIEventListener>& parentEventListener() const { return _parentEventListener; }
    void parentEventListener(Platform::Ref<KivUIEventListener> value) { _parentEventListener = std::move(value); }
    // The nearest listener on target's parent or above it; none for a root.
    static Platform::Ref<KivUIEventListener> getParentEventListener(const Platform::Transform* target);

    void OnAwake() override;
    void Initialization() override;
    void OnEveryFrame() override;
    void OnDisable() override;
    void OnDestroy() override;

    void OnPointerDown(Platform::PointerEventData& eventData) override;
    void OnPointerUp(Platform::PointerEventData& eventData) override;
    void OnPointerEnter(Platform::PointerEventData& eventData) override;
    void OnPointerExit(Platform::PointerEventData& eventData) override;
    bool OnPointerClick() override { return true; }
    void OnPointerClick(Platform::PointerEventData& eventData) override;
    // Not called by the event system (no drag interface): works on the current press's data.
    void OnDrag(Platform::PointerEventData& eventData);

    // The bubbling step of one gesture, from start's parent link up.
    static void passEventClick(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventLongPress(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventDown(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventUp(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventOver(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventOut(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventDrag(KivUIEventListener& start, Platform::PointerEventData& eventData);
    static void passEventSwing(KivUIEventListener& start, Platform::PointerEventData& eventData);

    bool isDown() const { return _isDown; }
    int32_t downValue() const { return _downValue; }

private:
    enum class Gesture { Click, LongPress, Down, Up, Over, Out, Drag, Swing };
    bool Switch(Gesture g) const;
    const EventPtr& EventOf(Gesture g) const;
    // Fires g on `on` with the origin's hook.
    static void Fire(KivUIEventListener& on, KivUIEventListener& origin, Gesture g, Platform::PointerEventData& eventData);
    static void Pass(KivUIEventListener& start, Gesture g, Platform::PointerEventData& eventData);
    void Handle(Gesture g, Platform::PointerEventData& eventData);
    Platform::Ref<KivUIEventListener> Self() const;

    EventPtr m_onEventClick, m_onEventLongPress, m_onEventDown, m_onEventUp, m_onEventOver, m_onEventOut, m_onEventDrag,
        m_onEventSwing;
    Platform::Ref<KivUIManager> _UIManager;
    Platform::Ref<KivUIEventListener> _parentEventListener;
    bool _isDraged = false;
    bool _isLongPressed = false;
    bool _isDown = false;
    int32_t _downValue = 0;
    Platform::PointerEventData* _currentEventData = nullptr;
    // The press's data as it stood at release: the event system's object is its pointer's,
    // reused by later presses.
    Platform::PointerEventData _releasedData;
};

ORVANE_REFLECT(KivUIEventListener) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    b.template Interface<Platform::PointerDownHandler>();
    b.template Interface<Platform::PointerUpHandler>();
    b.template Interface<Platform::PointerEnterHandler>();
    b.template Interface<Platform::PointerExitHandler>();
    b.template Interface<Platform::PointerClickHandler>();
    b.Field(ORVANE_F(Click), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPress), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Down), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Up), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Over), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Out), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Drag), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Swing), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ClickDelay), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PosThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressTimeThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(SwingTimeThreshold), Platform::Reflect::Saved);
    b.Field(ORVANE_F(SwingThreshold), Platform::Reflect::Saved);
}
