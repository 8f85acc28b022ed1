#pragma once
// Shared by the HTTP client's tests: the callbacks a request got, in order, and frames stepped
// until something happened (real waits between frames, since the transfers are real).
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Root/sdk/Net/VornNetwork.h"

namespace VornTest {

// "suc:<text>" and "error:<text>" in the order they came; each must come on the main thread.
struct Callbacks {
    std::vector<std::string> events;
    VornSpace::VornNetwork::OnSuc Suc() {
        return [this](const std::string& text) { Note("suc:" + text); };
    }
    VornSpace::VornNetwork::OnError Error() {
        return [this](const std::string& text) { Note("error:" + text); };
    }

private:
    void Note(std::string event) {
        EXPECT_TRUE(Platform::MainThreadQueue::IsMainThread()) << event;
        events.push_back(std::move(event));
    }
};

// Steps frames until `done` answers true or a generous limit passes; whether it did.
inline bool FramesUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Platform::Player::Step(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void Frames(int n) {
    for (int i = 0; i < n; ++i) Platform::Player::Step(0.02);
}

}  // namespace VornTest
