#pragma once
// The open and close transitions of one UI object (zoom, a move from or to a side, a canvas-group
// fade, the object's own animation, or none). Pages and windows call fadeIN when they open and
// fadeOUT when they close; a fade asked for before the start (or during the fade-in delay) waits
// in onEventInit, one at a time. Main thread only.
#include <functional>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "Platform/Math/Vector.h"
#include "Platform/Tween/TweenKinds.h"

namespace Platform {
class CanvasGroup;
class RectTransform;
}  // namespace Platform

class UprefabUnitBase;

enum class KivUIAnimationType { none = 0, zoom = 1, move_Top = 2, move_Bottom = 3, move_Left = 4, move_Right = 5, custom = 6, fade = 7 };
ORVANE_REFLECT_ENUM(KivUIAnimationType) {
    b.Member("none", KivUIAnimationType::none);
    b.Member("zoom", KivUIAnimationType::zoom);
    b.Member("move_Top", KivUIAnimationType::move_Top);
    b.Member("move_Bottom", KivUIAnimationType::move_Bottom);
    b.Member("move_Left", KivUIAnimationType::move_Left);
    b.Member("move_Right", KivUIAnimationType::move_Right);
    b.Member("custom", KivUIAnimationType::custom);
    b.Member("fade", KivUIAnimationType::fade);
}

class KivUIAnimator : public OrvaneClient::ComponentSwitch {
public:
    using Action = std::function<void()>;

    // The tweening library has been initialised by an animator.
    static inline bool _isTweenInit = false;

    KivUIAnimator() = default;
    // Copies are made from the saved settings only (Instantiate), never from run-time state.
    KivUIAnimator(const KivUIAnimator&) = delete;

    Platform::Ref<KivUIManager> _UIManager;
    bool AlreadyInPlace = false;
    KivUIAnimationType FadeIN = KivUIAnimationType::none;
    KivUIAnimationType FadeOUT = KivUIAnimationType::none;
    float _duration_IN = 0.1f;
    float _duration_OUT = 0.1f;
    Platform::Ease _ease_IN = Platform::Ease::Linear;
    Platform::Ease _ease_OUT = Platform::Ease::Linear;
    Platform::Ref<Platform::RectTransform> _rectTransform;
    Action onFadeInEnd;
    Action onFadeOutEnd;
    Action customFadeInEndFunc;
    Action customFadeOutEndFunc;
    Platform::Ref<UprefabUnitBase> _uprefab;
    Platform::Ref<Platform::CanvasGroup> _canvasGroup;
    float OriginAlpha = 0;
    Platform::Vec3 OriginPosition{0, 0, 0};
    Platform::Vec3 OriginScale{0, 0, 0};
    bool _FadeInEnd = false;
    bool _FadeOutEnd = false;
    Action onEventInit;
    bool _isStarted = false;
    float fadeInDelayTime = 0;
    float PageTurningInterval = 0;
    Platform::Vec3 zoomMinScale{0.75f, 0.75f, 0.75f};

    const Platform::Ref<KivUIManager>& UIManager() const { return _UIManager; }
    const Platform::Ref<Platform::RectTransform>& rectTransform() const { return _rectTransform; }

    void fadeIN(Action FadeINFinishDo);
    void fadeOUT(Action FadeOUTFinishDo);
    // Called by the object's own animation when a custom transition ends.
    void CustomFadeInEndEvent();
    void CustomFadeOutEndEvent();

    void Initialization() override;
    void OnEnable() override;
    void OnEveryFrame() override;

private:
    Platform::Ref<KivUIAnimator> Self() const;
    void FadeInComplete(const Action& finishDo);
    void FadeOutComplete(const Action& finishDo);
    void PlayCustom(const char* state);
};

ORVANE_REFLECT(KivUIAnimator) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    b.Field(ORVANE_F(AlreadyInPlace), Platform::Reflect::Saved);
    b.Field(ORVANE_F(FadeIN), Platform::Reflect::Saved);
    b.Field(ORVANE_F(FadeOUT), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_duration_IN), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_duration_OUT), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_ease_IN), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_ease_OUT), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PageTurningInterval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(zoomMinScale), Platform::Reflect::Saved);
}
