/*
 * Turns a list of timed entries into tween sequences and controls them as one animation. Play
 * sorts the entries and passes each to AddSequences, which has the entry create its tween and
 * appends that to a sequence. Creating a tween also records the target's current value, which
 * PlayAgain later restores through Reset. Finish, rewind and update events reach the handlers
 * through callbacks that look them up when they fire.
 */
#include "OrvaneClient/Tween/UiAnimation.h"

#include <algorithm>

#include "Platform/Scene/SceneObject.h"

namespace OrvaneClient {

ORVANE_REGISTER(UiAnimation);
ORVANE_REGISTER(UiTweenData);

using Platform::Ref;
using Platform::Tween;

// Entries

Tween UiTweenData::CreateTween(float endTime, Callback onFinish, Callback onRewind) {
    mOnFinish = std::move(onFinish);
    mOnRewind = std::move(onRewind);
    // Records the value of the property this kind of tween changes, for Reset. It is read when the
    // sequences are built, before they play. An unset target leaves the old record.
    switch (mUiTweenType) {
        case UiTweenType::DoAnchorPos:
        case UiTweenType::DoJumpAnchorPos:
            if (mRect) mStartVector3 = mRect->anchoredPosition3D();
            break;
        case UiTweenType::DoScale:
            if (mRect && mRect->transform()) mStartVector3 = mRect->transform()->localScale;
            break;
        case UiTweenType::DoRotate:
            if (mRect && mRect->transform()) mStartQuaternion = mRect->transform()->localRotation;
            break;
        case UiTweenType::DoColor:
        case UiTweenType::DoFadeGraphic:
            if (mGraphic) mStartColor = mGraphic->color;
            break;
        case UiTweenType::DoFadeCanvasGroup:
            if (mCanvasGroup) mStartAlpha = mCanvasGroup->alpha;
            break;
    }
    UiTweenTarget target{mRect, mGraphic, mCanvasGroup, mEndVector3, mEndColor, mEndAlpha, mDuration, mJumpPower, mNumJumps};
    Tween t = MakeUiTween(mUiTweenType, target, "UiTweenData '" + mId + "'");
    // The callbacks carry copies: an entry outlived by its tween is never reached through them.
    if (mOnFinish) t.OnComplete([f = mOnFinish, id = mId] { f(id); });
    if (mOnRewind) t.OnRewind([f = mOnRewind, id = mId] { f(id); });
    // Inside a sequence the tween starts where the previous one ended, so the delay covers the
    // rest: a start at 3 after an end at 2 waits 1 second.
    t.SetDelay(startTime - endTime);
    if (mCustomCurve)
        t.SetEase(mAnimationCurve);
    else
        t.SetEase(mEase);
    // Written back to the field because callers ask for GetEndTime afterwards: start 1, duration 2
    // and 0 loops must end at 3, not at 1.
    if (mNumLoops <= 0) mNumLoops = 1;
    if (mNumLoops > 1) t.SetLoops(mNumLoops, mLoopType);
    return t;
}

// Must use the same kinds and targets as the switch in CreateTween, and is meaningful after that
// has run; before it, the default start values would be written.
void UiTweenData::Reset() {
    switch (mUiTweenType) {
        case UiTweenType::DoAnchorPos:
        case UiTweenType::DoJumpAnchorPos:
            if (mRect) mRect->anchoredPosition3D(mStartVector3);
            break;
        case UiTweenType::DoScale:
            if (mRect && mRect->transform()) mRect->transform()->localScale = mStartVector3;
            break;
        case UiTweenType::DoRotate:
            if (mRect && mRect->transform()) mRect->transform()->localRotation = mStartQuaternion;
            break;
        case UiTweenType::DoColor:
        case UiTweenType::DoFadeGraphic:
            if (mGraphic) mGraphic->color = mStartColor;
            break;
        case UiTweenType::DoFadeCanvasGroup:
            if (mCanvasGroup) mCanvasGroup->alpha = mStartAlpha;
            break;
    }
}

// The animation

UiTweenData::Callback UiAnimation::FinishCallback() {
    // The handler is looked up at the time of the call, so one set or replaced after the sequences
    // are built still takes effect.
    Ref<UiAnimation> self(std::static_pointer_cast<UiAnimation>(self_.lock()));
    return [self](const std::string& id) {
        if (self && self->mOnFinish) self->mOnFinish(id);
    };
}

UiTweenData::Callback UiAnimation::RewindCallback() {
    Ref<UiAnimation> self(std::static_pointer_cast<UiAnimation>(self_.lock()));
    return [self](const std::string& id) {
        if (self && self->mOnRewind) self->mOnRewind(id);
    };
}

void UiAnimation::SetMaxTime(float time) { mMaxTime = std::max(mMaxTime, time); }

void UiAnimation::AddNewSequences(const std::shared_ptr<UiTweenData>& data) {
    SequenceStruct s;
    s.sequence.SetAutoKill(mAutoKill);
    s.sequence.Append(data->CreateTween(0, FinishCallback(), RewindCallback()));
    // Read after CreateTween, which may have corrected the loop count.
    s.endTime = data->GetEndTime();
    SetMaxTime(s.endTime);
    mSequences.push_back(std::move(s));
}

void UiAnimation::AddSequences(const std::shared_ptr<UiTweenData>& data) {
    if (!data) return;
    if (mSequences.empty()) {
        AddNewSequences(data);
        // Hooked to the first sequence alone, so the handler does not run once per sequence. It
        // must be set before the first Play; afterwards it can be replaced, but not introduced.
        if (mOnUpDate) {
            Ref<UiAnimation> self(std::static_pointer_cast<UiAnimation>(self_.lock()));
            mSequences.front().sequence.OnUpdate([self] {
                if (self && self->mOnUpDate) self->mOnUpDate();
            });
        }
        return;
    }
    for (auto& s : mSequences) {
        // Takes the first sequence that is free in time. Entries running 0 to 2, 1 to 3 and 2 to 4
        // need two sequences: the second overlaps the first, and the third follows the first
        // without delay.
        if (s.endTime <= data->startTime) {
            s.sequence.Append(data->CreateTween(s.endTime, FinishCallback(), RewindCallback()));
            s.endTime = data->GetEndTime();
            SetMaxTime(s.endTime);
            return;
        }
    }
    AddNewSequences(data);
}

void UiAnimation::Play() {
    // Entries added to the list after the first call are not picked up here.
    if (mBInit) {
        for (auto& s : mSequences) s.sequence.PlayForward();
        return;
    }
    mBInit = true;
    // A stable sort: entries with equal start times keep their list order.
    std::stable_sort(tweens.begin(), tweens.end(), [](const auto& a, const auto& b) {
        // Empty entries sort to the end, where AddSequences skips them.
        return a && b ? a->startTime < b->startTime : static_cast<bool>(a) > static_cast<bool>(b);
    });
    for (const auto& data : tweens) AddSequences(data);
    for (auto& s : mSequences) {
        // A sequence ending at 3 beside one ending at 5 gets 2 idle seconds, so both restart
        // together. mMaxTime is a saved field and is never lowered here, so a larger saved value
        // lengthens the animation.
        if (s.endTime < mMaxTime) s.sequence.AppendInterval(mMaxTime - s.endTime);
        if (mNumLoops > 1)
            s.sequence.SetLoops(mNumLoops, mLoopType);
        else if (mNumLoops <= 0)
            s.sequence.SetLoops(-1, mLoopType);
        s.sequence.PlayForward();
    }
}

void UiAnimation::PlayBackwards() {
    for (auto& s : mSequences) s.sequence.PlayBackwards();
}

void UiAnimation::Pause() {
    for (auto& s : mSequences) s.sequence.Pause();
}

void UiAnimation::Kill() {
    for (auto& s : mSequences) s.sequence.Kill();
}

void UiAnimation::PlayAgain() {
    if (!mBInit) return;
    // The sequences rewind before the entries are reset, so the recorded start values are written
    // last and are what playing starts from.
    for (auto it = mSequences.rbegin(); it != mSequences.rend(); ++it) it->sequence.Rewind();
    for (const auto& data : tweens)
        if (data) data->Reset();
    for (auto it = mSequences.rbegin(); it != mSequences.rend(); ++it) it->sequence.PlayForward();
}

void UiAnimation::Start() {
    if (mAutoOnPlay) Play();
}

// Stops the tweens from running on after the component is gone.
void UiAnimation::OnDestroy() { Kill(); }

}  // namespace OrvaneClient
