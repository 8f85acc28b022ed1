#pragma once
// A polled table of timers keyed by the action they run. Update runs the due ones; the
// application frame calls it once per frame with itself as the clock. With the plain system
// clock one worker thread calls it every millisecond instead; the table is then guarded by a
// mutex and the actions run outside it.
#include <cstdint>
#include <memory>

#include "OrvaneEngineCore/Base/Delegate.h"

namespace OrvaneEngineCore {

// A clock, in seconds.
class IGetTime {
public:
    virtual ~IGetTime() = default;
    virtual float GetTime() = 0;          // scaled game time
    virtual float GetUnscaledTime() = 0;  // real time, unaffected by scaling
};

// Seconds since the clock was made, from TimeKit's millisecond clock; no scaling.
class SystemGetTime : public IGetTime {
public:
    SystemGetTime();
    float GetTime() override;
    float GetUnscaledTime() override;

private:
    int64_t _startTime;
};

class Timer {
public:
    Timer(Action call, float delay, bool once, bool ignoreScale, int customParam)
        : _call(std::make_shared<const Action>(std::move(call))), _delay(delay), _once(once),
          _ignoreScale(ignoreScale), _customParam(customParam) {}

    const Action& Call() const { return *_call; }
    const std::shared_ptr<const Action>& CallKey() const { return _call; }
    float Delay() const { return _delay; }
    bool Once() const { return _once; }
    bool IgnoreScale() const { return _ignoreScale; }
    int customParam() const { return _customParam; }

    // Due at the chosen clock reading plus the delay.
    void Reset(IGetTime& getTime) { _endTime = Reading(getTime) + _delay; }
    bool IsReset(IGetTime& getTime) const { return Reading(getTime) >= _endTime; }

private:
    float Reading(IGetTime& t) const { return _ignoreScale ? t.GetUnscaledTime() : t.GetTime(); }

    std::shared_ptr<const Action> _call;
    float _delay;
    float _endTime = 0;
    bool _once;
    bool _ignoreScale;
    int _customParam;
};

class TimerManager {
public:
    // Installs the clock. A SystemGetTime clock (or one derived from it) gets the one worker
    // thread; any earlier worker is stopped first.
    static void Init(std::shared_ptr<IGetTime> getTime);

    // Stores a timer under `call`, replacing one stored under an equal action, armed at once.
    static void AddTimer(float delay, const Action& call, bool once = false, bool ignoreScale = false,
                         int customParam = 0);
    static void DelayTimer(float delay, const Action& call, bool ignoreScale = false) {
        AddTimer(delay, call, true, ignoreScale, 0);
    }
    static void RemoveTimer(const Action& call);
    // Removes every timer; the argument selects nothing.
    static void RemoveAllTimer(int customParam = 0);
    // Removes every timer and stops the worker thread.
    static void Dispose();
    static void Update();

    static int Count();
    static bool HasWorker();
};

}  // namespace OrvaneEngineCore
