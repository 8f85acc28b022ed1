/*
 * Sorts download handlers into a waiting, a running and a paused list and drives them from one
 * tick per frame. An operation first moves the handler between lists under the registry lock, then
 * calls the handler with that lock released, so a handler calling back in finds the lists already
 * up to date. Add only queues; Tick later passes one waiting handler at a time to Start, which
 * does not check the concurrency limit itself. Transfer threads reach the shared state through an
 * atomic byte counter and a callback queue with its own lock, and Tick empties both.
 */
#include "Remotepackage/Download/DownloadManager.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

using Handler = std::shared_ptr<DownloadHandler>;

// waitDownloads keeps the starting order and waitDownloadMap finds the same handlers by id, so the
// two must change together. downloadingMap is a plain list searched by id. `locker` guards the
// lists, the id counter and the concurrency count; the callback queue has callbackLock, so
// queueing work never waits for a list operation.
struct DownloadManager::State {
    std::vector<Handler> waitDownloads;
    std::map<int32_t, Handler> waitDownloadMap;
    std::vector<Handler> downloadingMap;
    std::map<int32_t, Handler> pauseMap;
    int32_t idCache = 0;
    std::recursive_mutex locker;
    float timeCache = 0;
    std::atomic<int64_t> downloadedLengthCache{0};
    std::thread::id mainThreadId;
    std::mutex callbackLock;
    std::deque<std::function<void()>> mainthreadCallback;
    uint32_t conccurrentCount = 15;
    std::shared_ptr<SpeedLimiter> speedLimit;
    // The scene object whose Updater drives this registry.
    Platform::Ref<Platform::SceneObject> object;
    const Platform::SceneObject* objectPtr = nullptr;
};

namespace {

std::mutex& SetUpLock() {
    static std::mutex lock;
    return lock;
}
// Never destroyed: transfers still running at the program's end may queue into it.
std::atomic<DownloadManager::State*>& Current() {
    static std::atomic<DownloadManager::State*> current{nullptr};
    return current;
}

// Linear search; the caller holds `locker`, and the iterator is good only until the list changes.
auto FindRunning(std::vector<Handler>& list, int32_t id) {
    return std::find_if(list.begin(), list.end(), [id](const Handler& h) { return h->Id() == id; });
}

// Keeps one throwing action from ending the tick and losing the actions queued behind it.
void RunLogged(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        Platform::Log::Exception(e);
    } catch (...) {
        Platform::Log::Error("a main-thread action of the download registry failed");
    }
}

[[noreturn]] void SameIdTaken() { throw RemotePackageException("相同Id的任务已经存在"); }

}  // namespace

// Double-checked set-up: the acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the filled-in state. The second load catches a thread that waited on
// the lock while another did the set-up.
DownloadManager::State& DownloadManager::Instance() {
    if (State* s = Current().load(std::memory_order_acquire)) return *s;
    std::lock_guard<std::mutex> l(SetUpLock());
    if (State* s = Current().load(std::memory_order_acquire)) return *s;
    auto* s = new State;
    s->speedLimit = std::make_shared<SpeedLimiter>();
    s->mainThreadId = std::this_thread::get_id();
    auto object = Platform::SceneObject::Create("DownloadManager");
    object->hideFlags = Platform::HideFlags::HideInHierarchy;
    Platform::DontDestroyOnLoad(object);
    s->object = object;
    s->objectPtr = object.get();
    // Must come before AddComponent: SetUpLock is still held and is not recursive, so a component
    // calling Instance() has to be served by the lock-free load at the top.
    Current().store(s, std::memory_order_release);
    // Added once the registry is in place: the component's start may already use it.
    object->AddComponent<Updater>();
    return *s;
}

void DownloadManager::ResetStatics() {
    State* old = nullptr;
    {
        // Held only for the swap, since Instance() at the end takes the same lock. With the
        // pointer already null, the old Updater's OnDestroy finds no registry and stops nothing.
        std::lock_guard<std::mutex> l(SetUpLock());
        old = Current().exchange(nullptr);
    }
    if (old) {
        old->objectPtr = nullptr;  // its Updater no longer speaks for the registry
        if (old->object) Platform::DestroyNow(old->object);
        // Kept: a transfer of the old registry may still be queueing into it.
        static std::vector<State*>* retired = new std::vector<State*>;
        retired->push_back(old);
    }
    OnSpeedChanged = nullptr;
    (void)Instance();
}

// Unscaled time keeps downloads, retries and quotas moving while the game's time scale is zero.
void DownloadManager::Updater::Update() { DownloadManager::Tick(static_cast<float>(Platform::Time::unscaledDeltaTime())); }

// Reads the pointer directly because Instance() would build a new registry during teardown. The
// owner check keeps an Updater from stopping a registry that belongs to another scene object.
void DownloadManager::Updater::OnDestroy() {
    State* s = Current().load(std::memory_order_acquire);
    if (s && s->objectPtr == owner()) DownloadManager::StopAll();
}

int32_t DownloadManager::Add(const Handler& handler) {
    if (!handler) throw ArgumentNullException("handler");
    State& s = Instance();
    std::lock_guard<std::recursive_mutex> l(s.locker);
    if (handler->Id() > 0)
        throw ArgumentNullException("handler", "DownloadHandler.Id是:" + std::to_string(handler->Id()) + ",可能已经在下载中了");
    // Pre-increment makes the first id 1, leaving 0 to mean "not registered".
    handler->Id(++s.idCache);
    s.waitDownloads.push_back(handler);
    s.waitDownloadMap[handler->Id()] = handler;
    return handler->Id();
}

// Each operation changes the lists under `locker` and calls into the handler after letting it go:
// a handler's own operation holds the handler's lock and calls back in here, so the locks are
// always taken handler first, then registry.
int32_t DownloadManager::Start(const Handler& handler) {
    if (!handler) throw ArgumentNullException("handler");
    State& s = Instance();
    enum class Then { Start, Resume } then = Then::Start;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        // The getter falls back to the global limiter, so this sets that one on a handler without
        // its own.
        handler->SpeedLimit(handler->SpeedLimit());
        if (handler->Id() == 0) {
            handler->Id(++s.idCache);
        } else if (auto waiting = s.waitDownloadMap.find(handler->Id()); waiting != s.waitDownloadMap.end()) {
            // Ids can be set from outside, so an equal id does not prove it is the same handler.
            if (waiting->second != handler) SameIdTaken();
            s.waitDownloadMap.erase(waiting);
            s.waitDownloads.erase(std::remove(s.waitDownloads.begin(), s.waitDownloads.end(), handler), s.waitDownloads.end());
        }
        const int32_t id = handler->Id();
        if (auto running = FindRunning(s.downloadingMap, id); running != s.downloadingMap.end()) {
            if (*running != handler) SameIdTaken();
        } else if (auto paused = s.pauseMap.find(id); paused != s.pauseMap.end()) {
            if (paused->second != handler) SameIdTaken();
            // The handler stays in the paused list here; Resume(id) is what moves it to the
            // running list.
            then = Then::Resume;
        } else {
            // Also reached by a handler Tick has just taken off the waiting list: it has an id but
            // is in no list.
            s.downloadingMap.push_back(handler);
        }
    }
    if (then == Then::Resume) handler->Resume();
    else handler->Start();
    return handler->Id();
}

// Waiting ids are not looked up here; Remove handles those. As the entry is erased before the
// handler's Stop, a nested call with the same id finds nothing and the recursion ends.
void DownloadManager::Stop(int32_t id) {
    State& s = Instance();
    Handler handler;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        if (auto running = FindRunning(s.downloadingMap, id); running != s.downloadingMap.end()) {
            handler = *running;
            s.downloadingMap.erase(running);
        } else if (auto paused = s.pauseMap.find(id); paused != s.pauseMap.end()) {
            handler = paused->second;
            s.pauseMap.erase(paused);
        }
    }
    if (handler) handler->Stop();
}

void DownloadManager::Pause(int32_t id) {
    State& s = Instance();
    Handler handler;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        auto running = FindRunning(s.downloadingMap, id);
        if (running == s.downloadingMap.end()) return;
        handler = *running;
        s.downloadingMap.erase(running);
        // Moved before the handler's Pause, so a nested Pause(id) returns at the lookup above.
        s.pauseMap[id] = handler;
    }
    handler->Pause();
}

void DownloadManager::Resume(int32_t id) {
    State& s = Instance();
    Handler handler;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        auto paused = s.pauseMap.find(id);
        if (paused == s.pauseMap.end()) return;
        handler = paused->second;
        s.pauseMap.erase(paused);
        s.downloadingMap.push_back(handler);
    }
    handler->Resume();
}

void DownloadManager::Remove(int32_t id) {
    State& s = Instance();
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        auto waiting = s.waitDownloadMap.find(id);
        if (waiting != s.waitDownloadMap.end()) {
            // Copied because erasing the map entry destroys the pointer the list search still
            // needs. The handler's Stop is not called and its id stays, so Add refuses it until
            // the id is 0 again.
            Handler handler = waiting->second;
            s.waitDownloadMap.erase(waiting);
            s.waitDownloads.erase(std::remove(s.waitDownloads.begin(), s.waitDownloads.end(), handler), s.waitDownloads.end());
            return;
        }
    }
    // Called outside the lock scope, or the handler's Stop would run with the registry lock held.
    Stop(id);
}

Handler DownloadManager::Get(int32_t id) {
    State& s = Instance();
    std::lock_guard<std::recursive_mutex> l(s.locker);
    if (auto waiting = s.waitDownloadMap.find(id); waiting != s.waitDownloadMap.end()) return waiting->second;
    if (auto running = FindRunning(s.downloadingMap, id); running != s.downloadingMap.end()) return *running;
    if (auto paused = s.pauseMap.find(id); paused != s.pauseMap.end()) return paused->second;
    return nullptr;
}

bool DownloadManager::TryGetDownloadingHandler(int32_t id, Handler& handler) {
    State& s = Instance();
    std::lock_guard<std::recursive_mutex> l(s.locker);
    auto running = FindRunning(s.downloadingMap, id);
    handler = running == s.downloadingMap.end() ? nullptr : *running;
    return handler != nullptr;
}

void DownloadManager::Tick(float deltaTime) {
    State& s = Instance();
    std::vector<Handler> running;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        s.speedLimit->Tick(deltaTime);
        running = s.downloadingMap;
    }
    // A handler may leave the list in its own tick (a final outcome): walk a copy and pass over
    // those that have gone.
    auto stillRunning = [&s](const Handler& handler) {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        return std::find(s.downloadingMap.begin(), s.downloadingMap.end(), handler) != s.downloadingMap.end();
    };
    for (const auto& handler : running)
        if (stillRunning(handler)) handler->Tick(deltaTime);
    Handler next;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        // Handlers started directly count too: with a limit of 15 and 16 running, nothing waiting
        // starts until 14 remain. A limit of 0 holds the waiting list entirely.
        if (!s.waitDownloads.empty() && s.downloadingMap.size() < s.conccurrentCount) {
            next = s.waitDownloads.front();
            s.waitDownloads.erase(s.waitDownloads.begin());
            s.waitDownloadMap.erase(next->Id());
        }
    }
    if (next) Start(next);

    s.timeCache += static_cast<float>(Platform::Time::unscaledDeltaTime());
    // The window restarts from 0 without carrying the excess: frames of 0.4 s add up to 1.2, so
    // the listener gets the bytes of 1.2 s. The exchange leaves bytes arriving meanwhile for the
    // next window.
    if (s.timeCache >= 1.0f) {
        s.timeCache = 0;
        int64_t bytes = s.downloadedLengthCache.exchange(0);
        if (OnSpeedChanged) RunLogged([bytes] { OnSpeedChanged(bytes); });
    }

    // The queue is taken in batches and run without its lock, so transfer threads never wait for
    // a running action; what an action queues runs in the same tick.
    std::deque<std::function<void()>> batch;
    // Ends only on an empty queue, so an action must not requeue itself unconditionally.
    for (;;) {
        {
            std::lock_guard<std::mutex> l(s.callbackLock);
            if (s.mainthreadCallback.empty()) break;
            batch.swap(s.mainthreadCallback);
        }
        while (!batch.empty()) {
            std::function<void()> action = std::move(batch.front());
            batch.pop_front();
            RunLogged(action);
        }
    }
}

void DownloadManager::StopAll() {
    State& s = Instance();
    std::vector<Handler> all;
    {
        std::lock_guard<std::recursive_mutex> l(s.locker);
        // The lists are copied and cleared before any handler is stopped, so calls back into the
        // registry find no entry. Waiting handlers are dropped without a Stop.
        all = s.downloadingMap;
        for (const auto& [id, handler] : s.pauseMap) all.push_back(handler);
        s.waitDownloads.clear();
        s.waitDownloadMap.clear();
        s.downloadingMap.clear();
        s.pauseMap.clear();
    }
    for (const auto& handler : all) {
        // Set before Stop, so an attempt ending because of it already sees the flag.
        handler->forceStop = true;
        handler->Stop();
    }
    // Runs what the stops have queued for the main thread, without waiting for a next frame.
    Tick(0);
}

// On the main thread the action overtakes anything already queued; use MainThreadDelayInvoke where
// queue order matters.
void DownloadManager::MainThreadInvoke(std::function<void()> action) {
    State& s = Instance();
    if (std::this_thread::get_id() == s.mainThreadId) {
        RunLogged(action);
        return;
    }
    std::lock_guard<std::mutex> l(s.callbackLock);
    s.mainthreadCallback.push_back(std::move(action));
}

void DownloadManager::MainThreadDelayInvoke(std::function<void()> action) {
    State& s = Instance();
    std::lock_guard<std::mutex> l(s.callbackLock);
    s.mainthreadCallback.push_back(std::move(action));
}

void DownloadManager::OnReceiveData(int64_t length) { Instance().downloadedLengthCache.fetch_add(length); }

// Needs no lock: the pointer is set during set-up and not replaced afterwards.
std::shared_ptr<SpeedLimiter> DownloadManager::SpeedLimit() { return Instance().speedLimit; }

uint32_t DownloadManager::ConccurrentCount() {
    State& s = Instance();
    std::lock_guard<std::recursive_mutex> l(s.locker);
    return s.conccurrentCount;
}

// Lowering the count stops nothing: going from 15 to 5 with 12 running only holds back waiting
// handlers until 4 remain.
void DownloadManager::ConccurrentCount(uint32_t count) {
    State& s = Instance();
    std::lock_guard<std::recursive_mutex> l(s.locker);
    s.conccurrentCount = count;
}

}  // namespace Remotepackage
