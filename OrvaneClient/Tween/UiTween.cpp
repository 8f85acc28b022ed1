/*
 * Builds library tweens from the settings saved on a component and drives their playback. Play
 * asks the component's MakeTween for a tween, attaches callbacks, easing, delay and loops, then
 * starts it; the other controls act on that same tween. UI kinds go through MakeUiTween, transform
 * kinds are chosen in OrvaneCoreTween. A kind that cannot be built gives a warning and an empty
 * tween, which leaves the component free to try again.
 */
#include "OrvaneClient/Tween/UiTween.h"

#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneClient {

ORVANE_REGISTER(UiTween);
ORVANE_REGISTER(OrvaneCoreTween);

using Platform::Ref;
using Platform::Tween;

namespace {
// A value without a registered name prints as its number: 7 cast to UiTweenType gives "7".
template <typename E>
std::string KindName(E kind) {
    const std::string* name = Platform::Reflect::EnumOf<E>().NameOf(static_cast<int>(kind));
    return name ? *name : std::to_string(static_cast<int>(kind));
}

// The empty tween returned here is what Play tests, so each refused attempt warns again.
template <typename E>
Tween Refuse(const std::string& who, E kind, const char* why) {
    Platform::Log::Warning(who + ": no tween for kind " + KindName(kind) + " (" + why + ")");
    return {};
}

Ref<Platform::Transform> TransformOf(const Platform::Component* c) {
    return c ? c->GetComponent<Platform::Transform>() : Ref<Platform::Transform>();
}
}  // namespace

Tween MakeUiTween(UiTweenType kind, const UiTweenTarget& t, const std::string& who) {
    const double s = t.duration;
    // There is no default label: a value outside the enum leaves the switch and reaches the
    // refusal at the end.
    switch (kind) {
        case UiTweenType::DoAnchorPos:
        case UiTweenType::DoScale:
        case UiTweenType::DoRotate:
        case UiTweenType::DoJumpAnchorPos: {
            if (!t.rect) return Refuse(who, kind, "mRect is not set");
            if (kind == UiTweenType::DoAnchorPos) return Tween::AnchorPos3D(t.rect, t.endVector3, s);
            // The layout writes a rectangle's local x and y from its anchored position, so the
            // jump moves the anchored position (where its start is recorded and reset).
            if (kind == UiTweenType::DoJumpAnchorPos)
                return Tween::AnchorJump(t.rect, t.endVector3, t.jumpPower, t.numJumps, s);
            // Scale and rotation are tweened on the Transform component found through the
            // rectangle, while the two anchored kinds above tween the rectangle itself.
            Ref<Platform::Transform> tf = TransformOf(t.rect.get());
            return kind == UiTweenType::DoScale ? Tween::LocalScale(tf, t.endVector3, s)
                                                : Tween::LocalRotate(tf, t.endVector3, s);
        }
        case UiTweenType::DoColor:
            if (!t.graphic) return Refuse(who, kind, "mGraphic is not set");
            return Tween::ColorTo(t.graphic, t.endColor, s);
        case UiTweenType::DoFadeGraphic:
            if (!t.graphic) return Refuse(who, kind, "mGraphic is not set");
            return Tween::Fade(t.graphic, t.endAlpha, s);
        case UiTweenType::DoFadeCanvasGroup:
            if (!t.canvasGroup) return Refuse(who, kind, "mCanvasGroup is not set");
            return Tween::Fade(t.canvasGroup, t.endAlpha, s);
    }
    return Refuse(who, kind, "unknown kind");
}

// The single-tween components

std::string SingleTween::Who(const char* component) const {
    return owner() ? std::string(component) + " on " + owner()->Path() : component;
}

void SingleTween::Play() {
    if (made_) {
        mTween.PlayForward();
        return;
    }
    Tween t = MakeTween();
    if (!t) return;
    // Set only after MakeTween succeeded, so a Play refused for an unset target works once the
    // target is filled in.
    made_ = true;
    mTween = t;
    // The callbacks reach the component through a Ref: once it is gone they call nothing.
    Ref<SingleTween> self(std::static_pointer_cast<SingleTween>(self_.lock()));
    // Hooks are attached once, for handlers set before the first successful Play. Each looks its
    // handler up again when it fires, so replacing one later works, but adding one where none was
    // set does not.
    if (mOnFinish)
        t.OnComplete([self] {
            if (self && self->mOnFinish) self->mOnFinish();
        });
    if (mOnRewind)
        t.OnRewind([self] {
            if (self && self->mOnRewind) self->mOnRewind();
        });
    if (mOnUpDate)
        t.OnUpdate([self] {
            if (self && self->mOnUpDate) self->mOnUpDate();
        });
    if (mCustomCurve)
        t.SetEase(mAnimationCurve);
    else
        t.SetEase(mEase);
    if (mDelayPlay > 0) t.SetDelay(mDelayPlay);
    t.SetAutoKill(mAutoKill);
    // One loop is left to the library's default. 0 and -3 both become -1, the endless setting; 5
    // passes unchanged.
    if (mNumLoops != 1) t.SetLoops(mNumLoops <= 0 ? -1 : mNumLoops, mLoopType);
    t.PlayForward();
}

void SingleTween::PlayBackwards() {
    if (made_) mTween.PlayBackwards();
}

void SingleTween::Pause() {
    if (made_ && mTween.IsPlaying()) mTween.Pause();
}

void SingleTween::PlayAgain() {
    if (made_) mTween.Restart();
}

void SingleTween::Kill() {
    if (made_) mTween.Kill();
}

void SingleTween::Start() {
    if (mAutoOnPlay) Play();
}

void SingleTween::OnDestroy() { mTween.Kill(); }

Tween UiTween::MakeTween() {
    // Filled by position: the order must match the fields of UiTweenTarget, and neighbouring
    // floats would swap without a compile error.
    UiTweenTarget t{mRect, mGraphic, mCanvasGroup, mEndVector3, mEndColor, mEndAlpha, mDuration, mJumpPower, mNumJumps};
    return MakeUiTween(mUiTweenType, t, Who("UiTween"));
}

Tween OrvaneCoreTween::MakeTween() {
    // Each kind below acts on mTf, so one check before the switch covers them.
    if (!mTf) return Refuse(Who("OrvaneCoreTween"), mUiTweenType, "mTf is not set");
    switch (mUiTweenType) {
        case TweenType::DoPos: return Tween::LocalMove(mTf, mEndVector3, mDuration);
        case TweenType::DoScale: return Tween::LocalScale(mTf, mEndVector3, mDuration);
        case TweenType::DoRotate: return Tween::LocalRotate(mTf, mEndVector3, mDuration);
        case TweenType::DoLookAt: return Tween::LookAt(mTf, mEndVector3, mDuration);
        case TweenType::DoJumpPos: return Tween::LocalJump(mTf, mEndVector3, mJumpPower, mNumJumps, mDuration);
    }
    return Refuse(Who("OrvaneCoreTween"), mUiTweenType, "unknown kind");
}

}  // namespace OrvaneClient
