#include "TovrinLog/UpdateDriver.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

#include "Platform/Threads/MainThreadQueue.h"

namespace Tovrin::Log {

namespace {
std::mutex& Lock() {
    static std::mutex m;
    return m;
}
Platform::Ref<UpdateDriver>& Slot() {
    static Platform::Ref<UpdateDriver> driver;
    return driver;
}
// The live driver's count, for threads that must not touch the scene.
std::atomic<int> g_lastFrameCount{0};
}  // namespace

Platform::Ref<UpdateDriver> UpdateDriver::NewInstance() {
    Utility::mainThreadId.store(static_cast<int>(syscall(SYS_gettid)));
    auto object = Platform::SceneObject::Create("UpdateDriver");
    auto driver = object->AddComponent<UpdateDriver>();
    Platform::DontDestroyOnLoad(object);
    g_lastFrameCount.store(0);
    return driver;
}

Platform::Ref<UpdateDriver> UpdateDriver::Instance() {
    std::lock_guard<std::mutex> g(Lock());
    // A driver destroyed (only tests tear the whole scene down) is made again.
    if (!Slot() && Platform::MainThreadQueue::IsMainThread()) Slot() = NewInstance();
    return Slot();
}

int UpdateDriver::FrameCountForLog() {
    if (Platform::MainThreadQueue::IsMainThread()) {
        if (auto d = Instance()) return d->frameCount.load();
    }
    return g_lastFrameCount.load();
}

void UpdateDriver::Update() {
    g_lastFrameCount.store(frameCount.fetch_add(1) + 1);
    if (update) update();
}

}  // namespace Tovrin::Log
