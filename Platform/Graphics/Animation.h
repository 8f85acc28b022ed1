#pragma once
// A legacy-style animation player: named states, each playing or not. Nothing is sampled; the
// states only tell what plays.
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Math/Curve.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

struct AnimationState {
    std::string name;
    bool playing = false;
};

class Animation : public Behaviour {
public:
    std::vector<AnimationState> states;  // in the order they were added

    void AddState(std::string name) { states.push_back({std::move(name), false}); }
    // Plays that state alone; false (nothing changes) when there is no such state.
    bool Play(std::string_view name);
    void Stop() {
        for (auto& s : states) s.playing = false;
    }
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
};
ORVANE_REFLECT(Animation) { b.template Base<Behaviour>(); }

}  // namespace Platform
