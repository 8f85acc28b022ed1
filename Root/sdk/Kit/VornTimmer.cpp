/*
 * Fires due entries on each tick and retires them when finished. New entries join the list
 * directly, while removed and finished ones are only noted in side lists and erased when the next
 * tick begins, so indexes stay valid during the walk. One recursive lock covers all three lists.
 */
#include "Root/sdk/Kit/VornTimmer.h"

#include <algorithm>

#include "Platform/Time/Time.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {
namespace {

// Matches by pointer, so it takes out all copies of an entry that was added more than once.
void EraseAll(std::vector<VornTimmer::Entity>& from, std::vector<VornTimmer::Entity>& which) {
    for (const auto& e : which) from.erase(std::remove(from.begin(), from.end(), e), from.end());
    which.clear();
}

bool Contains(const std::vector<VornTimmer::Entity>& list, const VornTimmer::Entity& e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

}  // namespace

VornTimmer::TimmerEntity::TimmerEntity(TimerCallback cb, bool loop, int32_t t, int32_t d, int32_t i, bool real)
    : callback(std::move(cb)), isLoop(loop), times(t), delay(d), interval(i), isReal(real) {
    if (!callback) throw ArgumentNullException("callback", "定时器回调不能为null");
    if (times == 0) throw ArgumentException("循环次数不合法，当前传入的循环次数为：" + std::to_string(times));
    double now = Now();
    // With delay 5 and interval 2, a one-shot entry is due after 5 seconds and a loop after 7.
    nextTime = static_cast<float>(isLoop ? now + delay + interval : now + delay);
}

double VornTimmer::TimmerEntity::Now() const {
    return isReal ? Platform::Time::realtimeSinceStartup() : Platform::Time::time();
}

bool VornTimmer::TimmerEntity::ReduceTime() {
    if (!isLoop) return true;
    if (times <= 0) return false;
    // A loop with times 3 returns false, false, then true; a negative count never finishes.
    return times-- == 1;
}

void VornTimmer::StartTimmer() {
    std::lock_guard<std::recursive_mutex> guard(obj);
    started = true;
}

void VornTimmer::AddTimmer(const Entity& entity) {
    if (!entity) return;
    std::lock_guard<std::recursive_mutex> guard(obj);
    timmers.push_back(entity);
}

void VornTimmer::RemoveTimmer(const Entity& entity) {
    if (!entity) return;
    std::lock_guard<std::recursive_mutex> guard(obj);
    removedTimmers.push_back(entity);
}

size_t VornTimmer::Count() {
    std::lock_guard<std::recursive_mutex> guard(obj);
    // Still includes removed and finished entries until the next tick erases them.
    return timmers.size();
}

void VornTimmer::Tick() {
    std::lock_guard<std::recursive_mutex> guard(obj);
    EraseAll(timmers, deleteTimmers);
    EraseAll(timmers, removedTimmers);
    // Entries a callback adds land past `count` and wait for the next tick.
    const size_t count = timmers.size();
    for (size_t i = 0; i < count && i < timmers.size(); ++i) {
        Entity entry = timmers[i];  // a copy: a callback may grow the list
        // Keeps an entry from firing when an earlier callback in this same tick removed it.
        if (Contains(removedTimmers, entry) || Contains(deleteTimmers, entry)) continue;
        double now = entry->Now();
        if (!(now > entry->nextTime)) continue;
        // A throwing callback is logged and still counts as a firing, and the remaining entries
        // get their turn.
        try {
            entry->callback();
        } catch (const std::exception& e) {
            Log::e(std::string("VornTimmer 回调异常：") + e.what());
        } catch (...) {
            Log::e("VornTimmer 回调异常");
        }
        // Counted from now, not from the due time: an entry due at 10 but run at 10.5 with
        // interval 2 is next due at 12.5, and missed firings are not made up.
        entry->nextTime = static_cast<float>(now + entry->interval);
        if (entry->ReduceTime()) deleteTimmers.push_back(entry);
    }
}

}  // namespace VornSpace
