/*
 * Gives the package-download tests a small world in which frames run only when a test calls Frame
 * or Pump. A request made by Request reaches TestHost through PackageHost::InstanceProvider; the
 * host notes the call and, once Manager has been called, hands it to the queue manager, whose
 * transfers read from the dev server. Work that other threads hand to the main thread waits in the
 * host until the next frame drains it. SetUp and TearDown reset the process-wide state these parts
 * share, so the fixture serves one test at a time.
 */
#pragma once
// Shared by the package-download tests: a package host with its settings as fields, a cache
// folder, a main-thread queue drained by the test's frame step, per-frame ticks, and a record of
// the requests it forwards (to a real queue manager when one is attached); a receiver that writes
// every package event into one text; and a fixture with a dev server and a fresh frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"
#include "Remotepackage/Queue/DownloadQueueManager.h"
#include "apps/devserver/DevServer.h"
#include "tests/support/Programs.h"

namespace PackageTest {

using namespace Remotepackage;
namespace fs = std::filesystem;
using QState = DownloadQueue::QueueState;

class TestHost : public PackageHost {
public:
    // The thread that builds the host counts as the main thread; googletest builds the fixture and
    // runs the test body on the same one.
    TestHost() : mainThread(std::this_thread::get_id()) {}

    std::string cacheDir;
    std::string baseUrl = "http://127.0.0.1:1";
    // Packages on disk, by path.
    std::set<std::string> downloaded;
    // The post-download check; unset: good.
    std::function<bool(const PackageInfo&, int32_t&, std::string&)> check;
    // Atomic, so the check can be counted from any thread; `successes` and `downloaded` have no
    // lock and must be touched by one thread at a time.
    std::atomic<int> checks{0};
    int successes = 0;
    // Requests as "Start:<path>", in order; forwarded to `queues` when set.
    std::vector<std::string> forwarded;
    // Not owned; the fixture's `manager` keeps the object alive. While null, requests are recorded
    // and go nowhere.
    DownloadQueueManager* queues = nullptr;
    std::vector<std::shared_ptr<ITick>> ticks;

    bool IsDownloaded(const std::shared_ptr<PackageInfo>& p) override { return p && downloaded.count(p->Path) > 0; }
    std::string PathToDiskPath(const std::string& path) override { return cacheDir + "/" + path; }
    std::string GetPackageRequestUrl(const std::string& path) override { return baseUrl + "/" + path; }
    bool HandleSeparatPackage(const std::shared_ptr<PackageInfo>& p, int32_t& code, std::string& text) override {
        ++checks;
        return check ? check(*p, code, text) : true;
    }
    void OnDownloadSuccess(const std::shared_ptr<PackageInfo>& p) override {
        ++successes;
        downloaded.insert(p->Path);
    }
    // On the main thread the action runs at once, ahead of any still waiting in `pending`; from
    // elsewhere it waits for the next Drain.
    void MainThreadInvoke(std::function<void()> action) override {
        if (std::this_thread::get_id() == mainThread) action();
        else MainThreadDelayInvoke(std::move(action));
    }
    void MainThreadDelayInvoke(std::function<void()> action) override {
        std::lock_guard<std::mutex> l(queueLock);
        pending.push_back(std::move(action));
    }
    void MainThreadGuard() override {
        if (std::this_thread::get_id() != mainThread) throw AccessViolationException("只能在主线程中调用方法");
    }
    void AddTick(const std::shared_ptr<ITick>& tick) override {
        if (!tick) throw ArgumentNullException("tick");
        ticks.push_back(tick);
    }
    void RemoveTick(const std::shared_ptr<ITick>& tick) override {
        if (!tick) throw ArgumentNullException("tick");
        ticks.erase(std::remove(ticks.begin(), ticks.end(), tick), ticks.end());
    }
    void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        Record("Start", p, &DownloadQueueManager::StartRequest);
    }
    void PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        Record("Pause", p, &DownloadQueueManager::PauseRequest);
    }
    void ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        Record("Resume", p, &DownloadQueueManager::ResumeRequest);
    }
    void StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        Record("Stop", p, &DownloadQueueManager::StopRequest);
    }
    void ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>& p) override {
        Record("Change", p, &DownloadQueueManager::ChangeResquest);
    }

    // The manager's per-frame step: ticks, its queue, then the queue manager; the engine's frame
    // (the transport registry) first.
    void Frame(double dt = 0.05) {
        Platform::Player::Step(dt);
        // Runs over a copy, because a tick may add or remove ticks while it runs. One removed by
        // an earlier tick still gets its call in this frame, and the copied pointer keeps it alive
        // until then.
        for (const auto& tick : std::vector(ticks)) tick->Tick();
        Drain();
        if (queues) queues->Tick(static_cast<float>(dt));
    }
    void Drain() {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard<std::mutex> l(queueLock);
            // Takes the whole list under the lock and runs it outside. An action that calls
            // MainThreadDelayInvoke would otherwise lock the same mutex twice; what it adds waits
            // for the next Drain.
            run.swap(pending);
        }
        for (auto& action : run) action();
    }
    size_t Pending() {
        std::lock_guard<std::mutex> l(queueLock);
        return pending.size();
    }

private:
    // Records before it forwards, so a call the manager refuses with an exception is still listed.
    // A recycled request has no package and gives just "Start:". The list has no lock: a test that
    // calls from another thread must join it before reading.
    void Record(const char* what, const std::shared_ptr<PackageDownloadHandlerProxy>& p,
                void (DownloadQueueManager::*op)(const std::shared_ptr<PackageDownloadHandlerProxy>&)) {
        forwarded.push_back(std::string(what) + ":" + (p->Package() ? p->Package()->Path : ""));
        if (queues) (queues->*op)(p);
    }
    std::thread::id mainThread;
    std::mutex queueLock;
    std::vector<std::function<void()>> pending;
};

// Every package event as "Name" ("OnFailed(code,text)"), comma separated; progress and bytes apart.
class Events : public IPackageDownloadReceiver {
public:
    // Called after the event is in the text, and only for the events that go there, not for
    // progress or data.
    std::function<void(const std::string&)> hook;
    void OnStart(PackageDownloadHandler&) override { Add("OnStart"); }
    void OnStop(PackageDownloadHandler&) override { Add("OnStop"); }
    void OnPause(PackageDownloadHandler&) override { Add("OnPause"); }
    void OnResume(PackageDownloadHandler&) override { Add("OnResume"); }
    void OnFailed(PackageDownloadHandler&, int32_t code, const std::string& text) override {
        Add("OnFailed(" + std::to_string(code) + "," + text + ")");
    }
    void OnSuccess(PackageDownloadHandler&) override { Add("OnSuccess"); }
    void OnProgressChanged(PackageDownloadHandler&) override { ++progress; }
    void OnReceiveData(PackageDownloadHandler&, uint64_t length) override { received += length; }
    std::string Text() {
        std::lock_guard<std::mutex> l(lock);
        return text;
    }
    std::atomic<int> progress{0};
    std::atomic<uint64_t> received{0};

private:
    // The lock is released before the hook runs, so the hook may call Text, start or stop
    // requests, or throw.
    void Add(const std::string& e) {
        {
            std::lock_guard<std::mutex> l(lock);
            text += (text.empty() ? "" : ",") + e;
        }
        if (hook) hook(e);
    }
    std::mutex lock;
    std::string text;
};

inline std::shared_ptr<PackageInfo> Package(const std::string& path, int32_t size = 1000, int32_t id = 1) {
    auto p = std::make_shared<SingleABPackageInfo>();
    p->Path = path;
    p->Size = size;
    p->Id = id;
    return p;
}

// A fresh frame loop, registry and queue ids; a host reached as the process-wide instance; a
// dev server over a scratch folder for the transfers.
class PackageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Player::Reset();
        DownloadManager::ResetStatics();
        DownloadQueue::ResetStaticID();
        PackageDownloadHandler::ResetIsWebGL();
        dir = OrvaneTest::ScratchDir(std::string("pkgq_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "content");
        fs::create_directories(dir / "cache");
        host.cacheDir = (dir / "cache").string();
        PackageHost::InstanceProvider = [this] { return &host; };
        dev = std::make_unique<DevServer::Server>(DevServer::Options{(dir / "content").string()});
        ASSERT_GT(dev->Start(), 0);
        host.baseUrl = dev->BaseUrl();
    }
    // Stops the downloads first, then runs frames until no pool thread is busy, and only then
    // takes away the server, the manager and the folder. The manager has to outlive the Pump, as
    // each frame ticks it through `host.queues`.
    void TearDown() override {
        if (manager) manager->StopAll();
        DownloadManager::StopAll();
        Pump([] { return Platform::ThreadPool::Global().BusyCount() == 0; });
        dev.reset();
        manager.reset();
        PackageHost::InstanceProvider = nullptr;
        DownloadManager::ResetStatics();
        Platform::Player::Reset();
        fs::remove_all(dir);
    }

    // A queue manager under the default policy (or `policy`) that the host forwards to.
    DownloadQueueManager& Manager(std::shared_ptr<DownloadPolicy> policy = nullptr) {
        manager = std::make_unique<DownloadQueueManager>();
        manager->packageManager = &host;
        // A null policy is passed on as it is; a test can still read `Policy->NormalQueue` right
        // after Manager returns, so the default is in place by then.
        manager->Policy = std::move(policy);
        manager->Initialize();
        host.queues = manager.get();
        return *manager;
    }
    // A served file of `size` bytes; `slow` throttles it so that it keeps running.
    std::shared_ptr<PackageInfo> Served(const std::string& path, int32_t size = 2000, bool slow = false, int32_t id = 1) {
        OrvaneTest::WriteFile(dir / "content" / path, OrvaneTest::RandomBytes(static_cast<size_t>(size), 3));
        if (slow) {
            DevServer::Fault f;
            // 2000 bytes at 200 a second take about ten seconds, long enough for a test to look at
            // a download still running.
            f.bytesPerSecond = 200;
            dev->SetFault("/" + path, f);
        }
        return Package(path, size, id);
    }
    std::shared_ptr<PackageDownloadHandlerProxy> Request(const std::shared_ptr<PackageInfo>& p,
                                                         const std::shared_ptr<Events>& events = nullptr) {
        auto r = std::make_shared<PackageDownloadHandlerProxy>(p);
        if (events) r->AddReceiver(events);
        return r;
    }
    // Checks `done` before the first frame, so a condition that already holds runs none. Each turn
    // gives the program 0.05 s of frame time but only sleeps 2 ms, which leaves the worker threads
    // and the server room to run; the limit counts real time.
    bool Pump(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            host.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // In the order of Queues(): under the default policy load, normal, silent, so a running load
    // download reads Downloading,Paused,Paused.
    static std::string States(DownloadQueueManager& m) {
        std::string out;
        for (const auto& q : m.Queues()) out += std::string(out.empty() ? "" : ",") + ToString(q->State());
        return out;
    }

    fs::path dir;
    // Declared before `manager`, which points to it: members are destroyed in reverse order, so
    // the host goes last of the two.
    TestHost host;
    std::unique_ptr<DevServer::Server> dev;
    std::unique_ptr<DownloadQueueManager> manager;
};

}  // namespace PackageTest
