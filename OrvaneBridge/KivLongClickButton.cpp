/*
 * Pointer events and the per-frame Update share one press state: the press time, a frame count,
 * recent release times and flags for down, held and dragged. OnPointerDown starts the clock,
 * Update turns a long hold into repeats through Repeat, and OnPointerUp ends the press as a hold,
 * a click or a drag. Clicks and repeats both go through Press. Each way out of a press resets the
 * times, because OnPointerDown keeps a press time that is already set.
 */
#include "OrvaneBridge/KivLongClickButton.h"

#include <algorithm>

#include "OrvaneBridge/KivGuard.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/WallClock.h"

ORVANE_REGISTER(KivLongClickButton);

using OrvaneBridge::Guarded;

namespace {
// Turns tick differences into milliseconds: 3,000,000 ticks are 300 ms.
constexpr int64_t kTicksPerMs = 10000;

// An unset callback is skipped, since calling an empty std::function throws.
void Run(const char* what, const KivLongClickButton::Action& action) {
    if (action) Guarded(what, action);
}
}  // namespace

void KivLongClickButton::Trace(const std::string& line) const {
    if (IsShowLogError) Platform::Log::Error(line);
}

// A zero pressTime_ means no press is running: Update then counts nothing and the next
// OnPointerDown takes a fresh time.
void KivLongClickButton::ResetTimes() {
    frames_ = 0;
    pressTime_ = 0;
    latestTime_ = 0;
}

void KivLongClickButton::Press() {
    Run("m_ClickCallBack", m_ClickCallBack);
    if (EnableClickSound && !ClickSoundPath.empty() && OnSoundPlay) {
        Guarded("OnSoundPlay", [&] { OnSoundPlay(ClickSoundPath); });
    }
}

void KivLongClickButton::OnPointerDown(Platform::PointerEventData& eventData) {
    Platform::Button::OnPointerDown(eventData);
    isdown = true;
    frames_ = 0;
    if (pressTime_ == 0) pressTime_ = Platform::WallClock::UtcTicks();
}

void KivLongClickButton::Repeat(int times, const char* trace) {
    // Marks the press as a hold, so its release runs m_PointUpCallBack but adds no further click.
    isLongPress = true;
    frames_ = 0;
    Trace(trace);
    for (int i = 0; i < times; ++i) Press();
    clicks_.clear();
}

void KivLongClickButton::Update() {
    Platform::Button::Update();
    if (!isdown) return;
    if (pressTime_ != 0) latestTime_ = Platform::WallClock::UtcTicks();
    if (pressTime_ == 0 || latestTime_ == 0) return;
    // Frames count from the press itself, so the first repeat needs no extra wait past the limit
    // if the interval has already been reached.
    ++frames_;
    const int64_t t = (latestTime_ - pressTime_) / kTicksPerMs;
    if (LongClickType == KivLongClickType::TwoStageAcceleration) {
        // With the default limits and intervals, 500 ms does nothing yet, 501 to 3000 ms repeats
        // every 6th frame, and from 3001 ms every 3rd.
        const auto x = static_cast<int64_t>(DownToUpRange.x), y = static_cast<int64_t>(DownToUpRange.y);
        if (t > x) Run("m_LongPressCallBack", m_LongPressCallBack);
        if (t > x && t <= y && frames_ >= LongPressFirstStageInterval) {
            Repeat(LongPressFirstStageTimes, "长按回调");
        } else if (t > y && frames_ >= LongPressSecondStageInterval) {
            Repeat(LongPressSecondStageTimes, "长按回调");
        }
        return;
    }
    // With the defaults, a hold of 4000 ms is in the second stage and repeats every 3rd frame;
    // from 6001 ms the interval of 1 repeats on each frame.
    const auto x = static_cast<int64_t>(DownToUpRangeVector3.x), y = static_cast<int64_t>(DownToUpRangeVector3.y),
               z = static_cast<int64_t>(DownToUpRangeVector3.z);
    if (t > x) Run("m_LongPressCallBack", m_LongPressCallBack);
    if (t > x && t <= y && frames_ >= LongPressFirstStageInterval) {
        Repeat(LongPressFirstStageTimes, "一阶段");
    } else if (t > y && t <= z && frames_ >= LongPressSecondStageInterval) {
        Repeat(LongPressSecondStageTimes, "二阶段");
    } else if (t > z && frames_ >= LongPressThirdStageInterval) {
        Repeat(LongPressThirdStageTimes, "三阶段");
    }
}

void KivLongClickButton::OnPointerUp(Platform::PointerEventData& eventData) {
    Platform::Button::OnPointerUp(eventData);
    isdown = false;
    const int64_t now = Platform::WallClock::UtcTicks();
    if (pressTime_ != 0) latestTime_ = now;
    // At most one earlier release is kept, so ClickDecision compares no more than two times.
    if (clicks_.size() > 1) clicks_.clear();
    if (std::find(clicks_.begin(), clicks_.end(), now) == clicks_.end()) clicks_.push_back(now);
    // Tested before the drag flag: a hold that has repeated ends as a hold even if the pointer was
    // dragged.
    if (isLongPress) {
        isLongPress = false;
        ResetTimes();
        clicks_.clear();
        Run("m_PointUpCallBack", m_PointUpCallBack);
    } else if (!isDraging) {
        ClickDecision();
    } else {
        // The press became a drag: no click.
        isDraging = isLongPress = isdown = false;
        clicks_.clear();
        ResetTimes();
    }
}

// Decides at once, without waiting for a second tap. With IsOpenDoubleClick on, a double click
// therefore gives m_ClickCallBack at the first release and m_DoublelickCallBack at the second.
// With the limit at 500, releases 300 ms apart are a pair, and releases 600 ms apart are two
// clicks.
void KivLongClickButton::ClickDecision() {
    if (clicks_.size() == 2) {
        const int64_t older = clicks_.front(), newer = clicks_.back();
        clicks_.clear();
        const int64_t gap = (newer - older) / kTicksPerMs;
        Trace("milliSeconds:" + std::to_string(gap) + " | DoubleClickInteval" + std::to_string(DoubleClickInteval));
        if (gap > DoubleClickInteval) {
            // The newer release may still open the next pair. After a double click the list stays
            // empty, so a third quick tap starts over.
            clicks_.push_back(newer);
            Trace("单点回调");
            Press();
        } else {
            isDoubleClick = true;
            isdown = false;
            if (IsOpenDoubleClick) {
                Trace("双击回调");
                Run("m_DoublelickCallBack", m_DoublelickCallBack);
            } else {
                Trace("单点回调");
                Press();
            }
        }
    } else if (clicks_.size() == 1) {
        Trace("单点回调");
        Press();
    }
    Run("m_PointUpCallBack", m_PointUpCallBack);
    ResetTimes();
}

// Abandons the press without a click; m_PointUpCallBack runs only if the hold had begun to repeat.
// OnDisable passes null, having no pointer event for the base exit step.
void KivLongClickButton::Exit(Platform::PointerEventData* eventData) {
    if (eventData) Platform::Button::OnPointerExit(*eventData);
    if (isLongPress) {
        Run("m_PointUpCallBack", m_PointUpCallBack);
        isLongPress = false;
    }
    isdown = false;
    clicks_.clear();
    ResetTimes();
}

void KivLongClickButton::OnPointerExit(Platform::PointerEventData& eventData) {
    if (EnablePressEventInDragging) return;
    Exit(&eventData);
}

bool KivLongClickButton::OnPointerClick() {
    if (OnKivButtonClick) Guarded("OnKivButtonClick", [&] { OnKivButtonClick(gameObject()); });
    bool taken = false;
    Guarded("button click", [&] { taken = Platform::Button::OnPointerClick(); });
    return taken;
}

void KivLongClickButton::OnDisable() {
    Platform::Button::OnDisable();
    if (!EnablePressEventInDragging) {
        Exit(nullptr);
        return;
    }
    // In this mode the press is dropped without m_PointUpCallBack, even after a hold.
    isLongPress = isdown = false;
    clicks_.clear();
    ResetTimes();
}

void KivLongClickButton::OnBeginDrag(Platform::PointerEventData& eventData) {
    Run("m_BeginDragCallBack", m_BeginDragCallBack);
    isDraging = true;
    // With the flag off this stops Update, so a drag cannot grow into a hold; with it on, repeats
    // go on under the moving pointer.
    isdown = EnablePressEventInDragging;
    if (auto* scroll = m_ScrollRect.get()) scroll->OnBeginDrag(eventData);
}

void KivLongClickButton::OnDrag(Platform::PointerEventData& eventData) {
    isDraging = true;
    isdown = EnablePressEventInDragging;
    if (auto* scroll = m_ScrollRect.get()) scroll->OnDrag(eventData);
}

void KivLongClickButton::OnEndDrag(Platform::PointerEventData& eventData) {
    isDraging = false;
    // The end of a drag closes the press too, so its start time cannot carry over into the next
    // one.
    ResetTimes();
    isdown = false;
    Run("m_EndDragCallBack", m_EndDragCallBack);
    if (auto* scroll = m_ScrollRect.get()) scroll->OnEndDrag(eventData);
}

void KivLongClickButton::OnDestroy() {
    Platform::Button::OnDestroy();
    targetGraphic = nullptr;
}
