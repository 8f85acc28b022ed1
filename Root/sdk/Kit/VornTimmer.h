#pragma once
// The SDK's own timer list, ticked at the engine's fixed step on the service object "vorn_timmer"
// under the SDK canvas: one-shot and repeating entries on game time or real time.
//
// Callbacks run inside the tick with the list's lock held; the lock is re-entrant and the tick
// walks the entries present when it began, by index, so a callback may add entries (they wait for
// the next tick) or remove them (a removed entry is skipped from then on).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

class VornTimmer : public VornSingleUI<VornTimmer> {
public:
    static constexpr VornResPathAttr ResPath{"vorn_timmer"};
    static constexpr VornResTypeAttr ResType{VornResType::SceneObject};

    class TimmerEntity {
    public:
        using TimerCallback = std::function<void()>;
        // Throws ArgumentNullException "定时器回调不能为null" for an empty callback and
        // ArgumentException "循环次数不合法，当前传入的循环次数为：" + times for times 0.
        TimmerEntity(TimerCallback callback, bool isLoop, int32_t times, int32_t delay, int32_t interval, bool isReal);

        TimerCallback callback;
        bool isLoop;
        int32_t times;
        int32_t delay;
        int32_t interval;
        bool isReal;
        float nextTime;

        // The entry's clock: real time since start for isReal, else game time.
        double Now() const;
        // Counts one firing; true when the entry is finished.
        bool ReduceTime();
    };
    using Entity = std::shared_ptr<TimmerEntity>;

    // Instance(): the timer object, made under the SDK canvas on first use. Main thread.
    static Platform::Ref<VornTimmer> GetInstance() { return Instance(); }

    void StartTimmer();
    // Any thread; null is ignored.
    void AddTimmer(const Entity& entity);
    void RemoveTimmer(const Entity& entity);

    void FixedUpdate() override { Tick(); }
    void Tick();

    size_t Count();

private:
    std::recursive_mutex obj;
    std::vector<Entity> timmers;
    std::vector<Entity> deleteTimmers;
    std::vector<Entity> removedTimmers;
    bool started = false;
};

}  // namespace VornSpace
