/*
 * Runs timed actions from one process-wide table guarded by a mutex. Init installs the clock and
 * has to come before AddTimer, which arms each new timer against it. Update snapshots the keys in
 * insertion order, looks each one up again and runs the due ones with the table lock released, so
 * an action may add or remove timers itself. With a SystemGetTime clock a worker thread drives
 * Update until Init or Dispose stops it.
 */
#include "OrvaneEngineCore/Timers/TimerManager.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "Platform/Threads/StackTrace.h"

namespace OrvaneEngineCore {

SystemGetTime::SystemGetTime() : _startTime(TimeKit::CurrentTimeMillis()) {}
// Subtracts in 64-bit integers before converting, because a float cannot hold present-day
// milliseconds exactly. A clock made 1500 ms ago reads 1.5.
float SystemGetTime::GetTime() { return static_cast<float>(TimeKit::CurrentTimeMillis() - _startTime) / 1000.0f; }
float SystemGetTime::GetUnscaledTime() { return GetTime(); }

namespace {

// The worker's own stop switch, so one stopped from inside its own action can finish alone.
struct Worker {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
};

struct Entry {
    std::shared_ptr<Timer> timer;
    uint64_t seq;  // insertion order: the order Update walks the table in
};

// `m_timerDic` finds a timer by its action, while `order` lists the same entries by `seq`. Both
// have to change together under `lock`, or Update would walk keys the table no longer holds or
// miss some it does.
struct State {
    std::mutex lock;
    std::unordered_map<Action, Entry, DelegateHash> m_timerDic;
    std::map<uint64_t, std::shared_ptr<const Action>> order;
    uint64_t nextSeq = 0;
    std::shared_ptr<IGetTime> _getTime;
    std::shared_ptr<Worker> worker;
    std::thread thread;
};

State& S() {
    static auto* s = new State();  // the worker may still run while statics are destroyed
    return *s;
}

// Each thread that updates keeps its own snapshot list, reused from update to update.
thread_local std::vector<std::shared_ptr<const Action>> m_dicKey;

// The caller holds `s.lock`. The `order` row goes first, since its `seq` is read from the entry
// that the second erase destroys.
void RemoveLocked(State& s, const Action& call) {
    auto it = s.m_timerDic.find(call);
    if (it == s.m_timerDic.end()) return;
    s.order.erase(it->second.seq);
    s.m_timerDic.erase(it);
}

// Expects `held` to be locked and returns with it locked. It is released around the join because
// the worker's Update takes the same mutex, and joining while holding it would deadlock.
void StopWorker(State& s, std::unique_lock<std::mutex>& held) {
    if (!s.worker) return;
    {
        std::lock_guard<std::mutex> g(s.worker->m);
        s.worker->stop = true;
    }
    s.worker->cv.notify_all();
    s.worker.reset();
    // Moving the handle out leaves `s.thread` empty, so Init can assign a new thread; assigning
    // over a joinable std::thread ends the process.
    std::thread t = std::move(s.thread);
    if (!t.joinable()) return;
    if (t.get_id() == std::this_thread::get_id()) {
        t.detach();  // stopped from its own action: it ends after this update
        return;
    }
    held.unlock();
    t.join();
    held.lock();
}

// Takes its own share of the switch, which therefore outlives the reset of `s.worker` in
// StopWorker.
void RunWorker(std::shared_ptr<Worker> w) {
    pthread_setname_np(pthread_self(), "TimerManager");
    std::unique_lock<std::mutex> lk(w->m);
    while (!w->stop) {
        if (w->cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return w->stop; })) break;
        // Released during the update, since an action that calls Init or Dispose makes StopWorker
        // lock this same mutex on this thread.
        lk.unlock();
        TimerManager::Update();
        lk.lock();
    }
}

}  // namespace

void TimerManager::Init(std::shared_ptr<IGetTime> getTime) {
    State& s = S();
    std::unique_lock<std::mutex> held(s.lock);
    StopWorker(s, held);
    s._getTime = getTime;
    // A null clock also fails this cast, so no worker starts; Update then returns at once and
    // AddTimer throws.
    if (dynamic_cast<SystemGetTime*>(getTime.get())) {
        s.worker = std::make_shared<Worker>();
        s.thread = std::thread(RunWorker, s.worker);
    }
}

void TimerManager::AddTimer(float delay, const Action& call, bool once, bool ignoreScale, int customParam) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s._getTime) throw InvalidOperationException("TimerManager.Init must install a clock first.");
    auto timer = std::make_shared<Timer>(call, delay, once, ignoreScale, customParam);
    timer->Reset(*s._getTime);
    auto it = s.m_timerDic.find(call);
    if (it != s.m_timerDic.end()) {
        // Replaced in place: the table keeps the key's position.
        it->second.timer = timer;
        s.order[it->second.seq] = timer->CallKey();
    } else {
        uint64_t seq = s.nextSeq++;
        s.m_timerDic.emplace(call, Entry{timer, seq});
        s.order.emplace(seq, timer->CallKey());
    }
}

void TimerManager::RemoveTimer(const Action& call) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    RemoveLocked(s, call);
}

void TimerManager::RemoveAllTimer(int) {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.m_timerDic.clear();
    s.order.clear();
}

void TimerManager::Dispose() {
    State& s = S();
    std::unique_lock<std::mutex> held(s.lock);
    // Emptied before the worker is joined, so an update in progress finds its remaining keys gone
    // and skips them.
    s.m_timerDic.clear();
    s.order.clear();
    StopWorker(s, held);
}

void TimerManager::Update() {
    State& s = S();
    auto& keys = m_dicKey;
    std::shared_ptr<IGetTime> clock;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (!s._getTime) return;
        clock = s._getTime;
        keys.clear();
        // The shared pointers keep the keys alive even if an action removes their entries during
        // the pass.
        for (const auto& [seq, key] : s.order) keys.push_back(key);
    }
    for (const auto& key : keys) {
        std::shared_ptr<Timer> timer;
        {
            std::lock_guard<std::mutex> g(s.lock);
            auto it = s.m_timerDic.find(*key);
            if (it == s.m_timerDic.end()) continue;  // removed by an earlier action
            if (!it->second.timer->IsReset(*clock)) continue;
            timer = it->second.timer;
        }
        // Nothing may escape here: the later timers still have to run, and on the worker thread an
        // uncaught exception would end the process.
        try {
            timer->Call()();
        } catch (const std::exception& e) {
            Log::Error("时间触发器函数:", timer->Call().Method(), "***", timer->Call().Target());
            Log::Error("时间触发器出错了:", Platform::FullTextOf(e));
        } catch (...) {
            Log::Error("时间触发器函数:", timer->Call().Method(), "***", timer->Call().Target());
            Log::Error("时间触发器出错了:", "unknown error");
        }
        std::lock_guard<std::mutex> g(s.lock);
        // Looked up afresh, as the action ran unlocked and may have changed the table.
        auto it = s.m_timerDic.find(timer->Call());
        if (timer->Once()) {
            // Only this timer leaves: a replacement the action stored under its own key stays.
            if (it != s.m_timerDic.end() && it->second.timer == timer) RemoveLocked(s, timer->Call());
        } else {
            // Rearmed from the time after the action, so missed periods do not pile up: with a
            // delay of 2, an action ending at 12.3 is next due at 14.3.
            timer->Reset(*clock);
        }
    }
    keys.clear();
}

int TimerManager::Count() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return static_cast<int>(s.m_timerDic.size());
}

bool TimerManager::HasWorker() {
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.worker != nullptr;
}

}  // namespace OrvaneEngineCore
