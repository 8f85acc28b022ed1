#include "Platform/Input/Input.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Platform/Scene/Player.h"

namespace Platform {
namespace {

struct State {
    std::vector<KeyCode> queued;
    std::vector<KeyCode> down;
};
State& S() {
    static State s;
    return s;
}

// The stage is registered on first use, so no static order between this and the frame loop.
void EnsureStage() {
    static std::once_flag once;
    std::call_once(once, [] {
        Player::AddStage(FrameStage::Input, "Input", [] {
            S().down.swap(S().queued);
            S().queued.clear();
        });
    });
}

}  // namespace

bool Input::GetKeyDown(KeyCode key) {
    EnsureStage();
    return std::find(S().down.begin(), S().down.end(), key) != S().down.end();
}

void Input::QueueKeyDown(KeyCode key) {
    EnsureStage();
    S().queued.push_back(key);
}

void Input::Reset() {
    S().queued.clear();
    S().down.clear();
}

}  // namespace Platform
