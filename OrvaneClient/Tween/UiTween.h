#pragma once
// Editor-set tweens of one UI element (UiTween) or one 3D transform (OrvaneCoreTween), built with
// the tweening library on the first Play. Targets are Ref fields: a destroyed target ends the
// tween silently, and a destroyed component kills its tween and calls nothing more.
#include <functional>
#include <string>

#include "Platform/Math/Color.h"
#include "Platform/Math/Curve.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

enum class UiTweenType : int {
    DoAnchorPos = 0,
    DoScale = 1,
    DoRotate = 2,
    DoColor = 3,
    DoFadeCanvasGroup = 4,
    DoFadeGraphic = 5,
    DoJumpAnchorPos = 6,
};

enum class TweenType : int { DoPos = 0, DoScale = 1, DoRotate = 2, DoLookAt = 3, DoJumpPos = 4 };

ORVANE_REFLECT_ENUM(UiTweenType) {
    b.Member("DoAnchorPos", UiTweenType::DoAnchorPos).Member("DoScale", UiTweenType::DoScale);
    b.Member("DoRotate", UiTweenType::DoRotate).Member("DoColor", UiTweenType::DoColor);
    b.Member("DoFadeCanvasGroup", UiTweenType::DoFadeCanvasGroup).Member("DoFadeGraphic", UiTweenType::DoFadeGraphic);
    b.Member("DoJumpAnchorPos", UiTweenType::DoJumpAnchorPos);
}

ORVANE_REFLECT_ENUM(TweenType) {
    b.Member("DoPos", TweenType::DoPos).Member("DoScale", TweenType::DoScale).Member("DoRotate", TweenType::DoRotate);
    b.Member("DoLookAt", TweenType::DoLookAt).Member("DoJumpPos", TweenType::DoJumpPos);
}

// The UI kinds' targets and ends, shared by UiTween and the animation entries.
struct UiTweenTarget {
    Platform::Ref<Platform::RectTransform> rect;
    Platform::Ref<Platform::Graphic> graphic;
    Platform::Ref<Platform::CanvasGroup> canvasGroup;
    Platform::Vec3 endVector3;
    Platform::Color endColor;
    float endAlpha = 0;
    float duration = 0, jumpPower = 0;
    int numJumps = 0;
};
// The tween of `kind`; none (with a warning naming `who` and the kind) for an unknown kind or
// one whose target is unset.
Platform::Tween MakeUiTween(UiTweenType kind, const UiTweenTarget& target, const std::string& who);

// What the two single-tween components share: the settings and the playing rules.
class SingleTween : public Platform::Behaviour {
public:
    SingleTween() = default;
    // A copy (Instantiate) is made fresh and takes the saved settings, never the original's tween.
    SingleTween(const SingleTween&) = delete;

    bool mAutoKill = false;
    bool mAutoOnPlay = false;
    Platform::Ease mEase = Platform::Ease::Linear;
    Platform::Curve mAnimationCurve;
    bool mCustomCurve = false;
    Platform::Vec3 mEndVector3;
    float mDelayPlay = 0;
    float mDuration = 2;
    float mJumpPower = 0;
    int mNumJumps = 0;
    int mNumLoops = 1;  // 1 plays once; 0 or less loops forever
    Platform::LoopType mLoopType = Platform::LoopType::Restart;

    // Write only.
    void OnFinish(std::function<void()> f) { mOnFinish = std::move(f); }
    void OnUpDate(std::function<void()> f) { mOnUpDate = std::move(f); }
    void OnRewind(std::function<void()> f) { mOnRewind = std::move(f); }

    // Makes the tween on the first call and plays it; later calls play it forward.
    void Play();
    // These do nothing before the tween exists.
    void PlayBackwards();
    void Pause();  // only while playing
    void PlayAgain();
    void Kill();

    const Platform::Tween& tween() const { return mTween; }

    void Start() override;
    void OnDestroy() override;

protected:
    // The tween of the component's kind, or none.
    virtual Platform::Tween MakeTween() = 0;
    // "UiTween on Canvas/Panel": warnings name the component and its object.
    std::string Who(const char* component) const;

    Platform::Tween mTween;
    bool made_ = false;
    std::function<void()> mOnFinish, mOnUpDate, mOnRewind;
};

class UiTween : public SingleTween {
public:
    UiTweenType mUiTweenType = UiTweenType::DoAnchorPos;
    Platform::Ref<Platform::RectTransform> mRect;
    Platform::Ref<Platform::Graphic> mGraphic;
    Platform::Ref<Platform::CanvasGroup> mCanvasGroup;
    Platform::Color mEndColor{1, 1, 1, 1};
    float mEndAlpha = 0;

protected:
    Platform::Tween MakeTween() override;
};

class OrvaneCoreTween : public SingleTween {
public:
    TweenType mUiTweenType = TweenType::DoPos;
    Platform::Ref<Platform::Transform> mTf;

protected:
    Platform::Tween MakeTween() override;
};

ORVANE_REFLECT(SingleTween) {
    b.template Base<Platform::Behaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(mAutoKill), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mAutoOnPlay), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mEase), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mAnimationCurve), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mCustomCurve), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mEndVector3), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mDelayPlay), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mDuration), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mJumpPower), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mNumJumps), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mNumLoops), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mLoopType), Platform::Reflect::Saved);
}

ORVANE_REFLECT(UiTween) {
    b.template Base<SingleTween>();
    b.Field(ORVANE_F(mUiTweenType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mRect), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mGraphic), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mCanvasGroup), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mEndColor), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mEndAlpha), Platform::Reflect::Saved);
}

ORVANE_REFLECT(OrvaneCoreTween) {
    b.template Base<SingleTween>();
    b.Field(ORVANE_F(mUiTweenType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mTf), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
