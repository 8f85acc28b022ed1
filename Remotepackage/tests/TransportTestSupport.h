#pragma once
// Shared by the transport tests: a downloader whose attempts the test ends by hand (on the main
// thread or another), a receiver that writes every event into one text, and a fixture that starts
// each test with a fresh frame loop and a fresh registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Download/DownloadHandler.h"
#include "Remotepackage/Download/DownloadManager.h"
#include "Remotepackage/Saver/MemorySaver.h"

namespace RemoteTest {

using namespace Remotepackage;
using State = DownloadHandler::DownloadState;
using Result = DownloadHandler::DownloadResultState;

// Every event as "Name" (OnFailed as "OnFailed(code,text)"), comma separated; progress and
// received data are counted apart, since they follow the bytes.
class Recorder : public IDownloadHandlerReceiver {
public:
    std::function<void(const std::string& event, DownloadHandler& h)> hook;

    void OnStart(DownloadHandler& h) override { Add("OnStart", h); }
    void OnStop(DownloadHandler& h) override { Add("OnStop", h); }
    void OnPause(DownloadHandler& h) override { Add("OnPause", h); }
    void OnResume(DownloadHandler& h) override { Add("OnResume", h); }
    void OnFailed(DownloadHandler& h, int32_t code, const std::string& message) override {
        Add("OnFailed(" + std::to_string(code) + "," + message + ")", h);
    }
    void OnSuccess(DownloadHandler& h) override { Add("OnSuccess", h); }
    void OnProgressChanged(DownloadHandler&) override { ++progress; }
    void OnReceiveData(DownloadHandler&, uint64_t length) override {
        std::lock_guard<std::mutex> l(lock);
        received += length;
        receivedNotices.push_back(length);
    }

    std::string Events() const {
        std::lock_guard<std::mutex> l(lock);
        return events;
    }
    void Clear() {
        std::lock_guard<std::mutex> l(lock);
        events.clear();
    }

    std::atomic<int> progress{0};
    uint64_t received = 0;
    std::vector<uint64_t> receivedNotices;

private:
    void Add(const std::string& event, DownloadHandler& h) {
        {
            std::lock_guard<std::mutex> l(lock);
            events += (events.empty() ? "" : ",") + event;
        }
        if (hook) hook(event, h);
    }
    mutable std::mutex lock;
    std::string events;
};

// A downloader whose attempts wait for the test: End() reports the pending attempt, here or from
// another thread (then the end step waits for the registry's next tick). Hooks leave a trail.
class ScriptedDownloader : public DownloadHandler {
public:
    explicit ScriptedDownloader(const std::string& url = "http://example.test/file.bin",
                                std::shared_ptr<DownloadFileSaver> saver = nullptr)
        : DownloadHandler(url, std::move(saver)) {}

    bool resumable = true;
    bool buffered = false;
    std::function<void()> beforeDownloading;  // may throw
    std::function<void()> afterDownloading;   // may throw
    std::function<void(int64_t)> onDownloading;

    bool SupportInterruptRecovery() const override { return resumable; }
    bool IsUseBuffer() const override { return buffered; }

    void OnBeforeDownloading() override {
        Trail("before");
        if (beforeDownloading) beforeDownloading();
    }
    void OnDownloading(int64_t startRange, DownloadResult onCompleted) override {
        Trail("downloading:" + std::to_string(startRange));
        pending = std::move(onCompleted);
        if (onDownloading) onDownloading(startRange);
    }
    void OnAfterDownloading() override {
        Trail("after");
        if (afterDownloading) afterDownloading();
    }
    void OnCancelDownloading() override { Trail("cancel"); }

    bool HasPending() const { return static_cast<bool>(pending); }
    // Forgets a running attempt without ending it (the callback holds the handler).
    void Drop() { pending = nullptr; }
    // Ends the pending attempt; `onThread` reports from a thread of its own.
    void End(Result result, int32_t code = 0, const std::string& text = {}, bool clear = false, bool onThread = false) {
        ASSERT_TRUE(pending) << "no attempt is running";
        DownloadResult done = std::move(pending);
        pending = nullptr;
        if (onThread) std::thread([&] { done(result, code, text, clear); }).join();
        else done(result, code, text, clear);
    }
    // Bytes as a transfer thread hands them over.
    void Receive(const std::string& bytes) {
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        WriteReceiveData(data, 0, static_cast<int32_t>(data.size()));
        ReceiveData(static_cast<int64_t>(data.size()));
    }

    DownloadState Now() const { return this->State(); }
    std::string Trail() const {
        std::lock_guard<std::mutex> l(trailLock);
        return trail;
    }
    void ClearTrail() {
        std::lock_guard<std::mutex> l(trailLock);
        trail.clear();
    }
    using DownloadHandler::GetLoadBuffer;

private:
    void Trail(const std::string& step) {
        std::lock_guard<std::mutex> l(trailLock);
        trail += (trail.empty() ? "" : ",") + step;
    }
    DownloadResult pending;
    mutable std::mutex trailLock;
    std::string trail;
};

// Frames (with real waits between them) until `done` holds; false when `limit` passed first.
// `realTime` frames last as long as they say, so the limiter's windows pass in real time.
inline bool PumpFrames(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60),
                       bool realTime = false) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Platform::Player::Step(realTime ? 0.02 : 0.05);
        std::this_thread::sleep_for(std::chrono::milliseconds(realTime ? 20 : 2));
    }
    return true;
}

// A fresh frame loop and registry per test; the fault injector and the connection gate reset.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::Player::Reset();
        DownloadManager::ResetStatics();
        Platform::FaultInjector::Reset();
    }
    void TearDown() override {
        for (auto& h : made_)
            if (auto s = h.lock()) s->Drop();
        Platform::FaultInjector::Reset();
        DownloadManager::ResetStatics();
        Platform::Player::Reset();
    }

    template <typename T = ScriptedDownloader, typename... A>
    std::pair<std::shared_ptr<T>, std::shared_ptr<Recorder>> Make(A&&... args) {
        auto h = std::make_shared<T>(std::forward<A>(args)...);
        auto r = std::make_shared<Recorder>();
        h->AddReceiver(r);
        if constexpr (std::is_base_of_v<ScriptedDownloader, T>) made_.push_back(h);
        return {h, r};
    }

private:
    std::vector<std::weak_ptr<ScriptedDownloader>> made_;
};

}  // namespace RemoteTest
