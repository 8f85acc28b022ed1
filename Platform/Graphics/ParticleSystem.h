#pragma once
// The particle system stand-in: nothing is emitted, the calls are recorded.
#include <string>
#include <vector>

#include "Platform/Scene/SceneObject.h"

namespace Platform {

// A particle system: its play state, and the calls made on it in order ("Play", "Stop", "Clear").
class ParticleSystem : public Component {
public:
    bool isPlaying() const { return playing_; }
    void Play();
    void Stop();
    // Removes the live particles; the play state stays.
    void Clear();
    const std::vector<std::string>& calls() const { return calls_; }

private:
    bool playing_ = false;
    std::vector<std::string> calls_;
};
ORVANE_REFLECT(ParticleSystem) { b.template Base<Component>(); }

}  // namespace Platform
