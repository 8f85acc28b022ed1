#pragma once
// A fresh engine world for SDK tests: test clock, empty scene, empty pipeline and queue.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Core/VornSDKBridge.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"

namespace VornTest {

struct SdkWorld {
    Platform::TestClock clock;
    SdkWorld() { Clean(); }
    ~SdkWorld() { Clean(); }
    static void Clean() {
        Platform::Player::Reset();
        VornSpace::VornListenerHandler::Instance().Reset();
        VornSpace::VornSDKBridge::ClearQueue();
        VornSpace::VornLocalizationManager::ClearTexts();
    }
    // One frame; the bridge drains in it.
    void Frame(double dt = 0.02) { Platform::Player::Step(dt); }
};

struct Received {
    int code;
    std::string data;
    bool onMainThread;
    friend bool operator==(const Received& a, const Received& b) {
        return a.code == b.code && a.data == b.data && a.onMainThread == b.onMainThread;
    }
};

class RecordingListener : public VornSpace::VornSDKListener {
public:
    std::vector<Received> calls;
    std::thread::id mainThread = std::this_thread::get_id();
    void OnResult(int code, const std::string& data) override {
        calls.push_back({code, data, std::this_thread::get_id() == mainThread});
    }
};

}  // namespace VornTest
