#pragma once
// A button that turns a held press into repeated clicks speeding up in two or three stages,
// tells single from double clicks, and passes drags on to a scroll view behind it.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "Platform/Math/Vector.h"
#include "Platform/UI/ScrollRect.h"
#include "Platform/UI/Widgets.h"

enum class KivLongClickType { TwoStageAcceleration = 0, ThreeStageAcceleration = 1 };

ORVANE_REFLECT_ENUM(KivLongClickType) {
    b.Member("TwoStageAcceleration", KivLongClickType::TwoStageAcceleration);
    b.Member("ThreeStageAcceleration", KivLongClickType::ThreeStageAcceleration);
}

class KivLongClickButton : public Platform::Button,
                           public Platform::BeginDragHandler,
                           public Platform::DragHandler,
                           public Platform::EndDragHandler {
public:
    using Action = std::function<void()>;

    static inline std::function<void(const std::string& soundPath)> OnSoundPlay;
    static inline std::function<void(const Platform::Ref<Platform::SceneObject>& button)> OnKivButtonClick;

    Action m_ClickCallBack;       // a click, single or repeated
    Action m_PointUpCallBack;     // the press ended
    Action m_DoublelickCallBack;  // a double click
    Action m_LongPressCallBack;   // every frame held past the first limit
    Action m_BeginDragCallBack;
    Action m_EndDragCallBack;

    Platform::Ref<Platform::ScrollRect> m_ScrollRect;  // gets this button's drags
    bool IsOpenDoubleClick = false;
    bool IsShowLogError = false;  // the trace lines, on the error log
    std::string ClickSoundPath = "GameAssets/Audios/SimpleButton";
    bool EnableClickSound = true;
    Platform::Vec2 DownToUpRange{500, 3000};                // ms: two-stage limits
    Platform::Vec3 DownToUpRangeVector3{500, 3000, 6000};  // ms: three-stage limits
    int LongPressFirstStageInterval = 6;  // frames between repeats
    int LongPressSecondStageInterval = 3;
    int LongPressThirdStageInterval = 1;
    int LongPressFirstStageTimes = 1;  // clicks per repeat
    int LongPressSecondStageTimes = 1;
    int LongPressThirdStageTimes = 1;
    int DoubleClickInteval = 500;  // ms
    KivLongClickType LongClickType = KivLongClickType::TwoStageAcceleration;
    // The press keeps counting while dragging, and pointer exit is ignored.
    bool EnablePressEventInDragging = false;

    // One click: m_ClickCallBack, then the click sound.
    void Press();

    void OnPointerDown(Platform::PointerEventData& eventData) override;
    void OnPointerUp(Platform::PointerEventData& eventData) override;
    void OnPointerExit(Platform::PointerEventData& eventData) override;
    // The own click hook, then the button's click step; no interval or global switch.
    bool OnPointerClick() override;
    void OnBeginDrag(Platform::PointerEventData& eventData) override;
    void OnDrag(Platform::PointerEventData& eventData) override;
    void OnEndDrag(Platform::PointerEventData& eventData) override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

    void SetGrayWithInteractable(bool bo) { interactable = !bo; }

private:
    void Exit(Platform::PointerEventData* eventData);
    void ClickDecision();
    void Repeat(int times, const char* trace);
    void Trace(const std::string& line) const;
    void ResetTimes();

    // Wall-clock UTC ticks (a change of the local zone moves nothing); 0 when unset.
    int64_t pressTime_ = 0, latestTime_ = 0;
    bool isdown = false, isLongPress = false, isDoubleClick = false, isDraging = false;
    int frames_ = 0;  // since the press or the last repeat
    std::deque<int64_t> clicks_;  // release times of recent clicks
};

ORVANE_REFLECT(KivLongClickButton) {
    b.template Base<Platform::Button>()
        .template Interface<Platform::BeginDragHandler>()
        .template Interface<Platform::DragHandler>()
        .template Interface<Platform::EndDragHandler>();
    b.Field(ORVANE_F(m_ScrollRect), Platform::Reflect::Saved);
    b.Field(ORVANE_F(IsOpenDoubleClick), Platform::Reflect::Saved);
    b.Field(ORVANE_F(IsShowLogError), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ClickSoundPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(EnableClickSound), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DownToUpRange), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DownToUpRangeVector3), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressFirstStageInterval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressSecondStageInterval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressThirdStageInterval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressFirstStageTimes), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressSecondStageTimes), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongPressThirdStageTimes), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DoubleClickInteval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(LongClickType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(EnablePressEventInDragging), Platform::Reflect::Saved);
}
