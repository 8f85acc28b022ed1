#pragma once
// A list of timed UI tweens (UiTweenData) packed into parallel sequences that play together.
// The first Play builds the sequences once: entries sorted by start time (equal times keep their
// list order) go into the first sequence free by their start, else into a new one; every
// sequence is padded to the longest one's end, so the loops of the whole animation line up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Tween/UiTween.h"
#include "Platform/Math/Quat.h"

namespace OrvaneClient {

// One entry of an animation, edited in the editor.
class UiTweenData {
public:
    std::string mId;  // passed to the finish and rewind callbacks
    UiTweenType mUiTweenType = UiTweenType::DoAnchorPos;
    Platform::Ease mEase = Platform::Ease::Linear;
    bool mCustomCurve = false;
    Platform::Curve mAnimationCurve;
    Platform::Ref<Platform::RectTransform> mRect;
    Platform::Ref<Platform::Graphic> mGraphic;
    Platform::Ref<Platform::CanvasGroup> mCanvasGroup;
    Platform::Vec3 mEndVector3;
    Platform::Color mEndColor{1, 1, 1, 1};
    float mEndAlpha = 0;
    float startTime = 0;  // seconds from the start of the animation
    float mDuration = 2;
    float mJumpPower = 0;
    int mNumJumps = 0;
    int mNumLoops = 1;
    Platform::LoopType mLoopType = Platform::LoopType::Restart;

    // Recorded when the tween is made.
    Platform::Vec3 mStartVector3;
    Platform::Quat mStartQuaternion = Platform::Quat::identity;
    Platform::Color mStartColor;
    float mStartAlpha = 0;

    using Callback = std::function<void(const std::string& id)>;
    Callback mOnFinish, mOnRewind;

    // The entry's tween placed after a sequence that ends at `endTime` (its delay is the gap);
    // none for an unknown kind or an unset target. An entry never loops forever: 0 or fewer
    // loops become 1.
    Platform::Tween CreateTween(float endTime, Callback onFinish, Callback onRewind);
    // startTime + mDuration × mNumLoops.
    float GetEndTime() const { return startTime + mDuration * static_cast<float>(mNumLoops); }
    // Puts the recorded start value back on the target.
    void Reset();
};

ORVANE_REFLECT(UiTweenData) {
    using Platform::Reflect::Saved;
    b.Field(ORVANE_F(mId), Saved);
    b.Field(ORVANE_F(mUiTweenType), Saved);
    b.Field(ORVANE_F(mEase), Saved);
    b.Field(ORVANE_F(mCustomCurve), Saved);
    b.Field(ORVANE_F(mAnimationCurve), Saved);
    b.Field(ORVANE_F(mRect), Saved);
    b.Field(ORVANE_F(mGraphic), Saved);
    b.Field(ORVANE_F(mCanvasGroup), Saved);
    b.Field(ORVANE_F(mEndVector3), Saved);
    b.Field(ORVANE_F(mEndColor), Saved);
    b.Field(ORVANE_F(mEndAlpha), Saved);
    b.Field(ORVANE_F(startTime), Saved);
    b.Field(ORVANE_F(mDuration), Saved);
    b.Field(ORVANE_F(mJumpPower), Saved);
    b.Field(ORVANE_F(mNumJumps), Saved);
    b.Field(ORVANE_F(mNumLoops), Saved);
    b.Field(ORVANE_F(mLoopType), Saved);
}

struct SequenceStruct {
    Platform::TweenSequence sequence;
    float endTime = 0;
};

class UiAnimation : public Platform::Behaviour {
public:
    UiAnimation() = default;
    // A copy (Instantiate) is made fresh and takes the saved settings, never the built sequences.
    UiAnimation(const UiAnimation&) = delete;

    int mTimeAll = 100;  // not used by the system
    bool mAutoKill = false;
    bool mAutoOnPlay = false;
    int mNumLoops = 1;  // loops of the whole animation; 0 or less loops forever
    Platform::LoopType mLoopType = Platform::LoopType::Restart;
    float mMaxTime = 0;  // end time of the longest sequence
    std::vector<std::shared_ptr<UiTweenData>> tweens;
    std::vector<SequenceStruct> mSequences;
    bool mBInit = false;

    // Write only.
    void OnFinish(std::function<void(const std::string&)> f) { mOnFinish = std::move(f); }
    void OnRewind(std::function<void(const std::string&)> f) { mOnRewind = std::move(f); }
    void OnUpDate(std::function<void()> f) { mOnUpDate = std::move(f); }

    // Builds the sequences on the first call and plays them; later calls play them forward.
    void Play();
    // These do nothing before the first Play.
    void PlayBackwards();
    void Pause();
    void Kill();
    // Every sequence back to its start (last to first), every entry reset, then played forward.
    void PlayAgain();
    // Raises mMaxTime to `time` when larger.
    void SetMaxTime(float time);
    void AddSequences(const std::shared_ptr<UiTweenData>& data);
    void AddNewSequences(const std::shared_ptr<UiTweenData>& data);

    void Start() override;
    void OnDestroy() override;

private:
    UiTweenData::Callback FinishCallback();
    UiTweenData::Callback RewindCallback();

    std::function<void(const std::string&)> mOnFinish, mOnRewind;
    std::function<void()> mOnUpDate;
};

ORVANE_REFLECT(UiAnimation) {
    using Platform::Reflect::Saved;
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(mTimeAll), Saved);
    b.Field(ORVANE_F(mAutoKill), Saved);
    b.Field(ORVANE_F(mAutoOnPlay), Saved);
    b.Field(ORVANE_F(mNumLoops), Saved);
    b.Field(ORVANE_F(mLoopType), Saved);
    b.Field(ORVANE_F(mMaxTime), Saved);
    b.Field(ORVANE_F(tweens), Saved);
}

}  // namespace OrvaneClient
