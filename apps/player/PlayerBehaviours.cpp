#include "apps/player/PlayerBehaviours.h"

#include <string>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Player {

// Writes one line a second of game time, so a run shows the loop is alive.
class Heartbeat : public Platform::Behaviour {
public:
    void Start() override { Platform::Log::Info("Heartbeat: started on '" + owner()->name + "'"); }
    void Update() override {
        if (Platform::Time::time() >= next_) {
            next_ += 1.0;
            Platform::Log::Info("Heartbeat: frame " + std::to_string(Platform::Time::frameCount()));
        }
    }

private:
    double next_ = 1.0;
};
ORVANE_REFLECT(Heartbeat) { b.template Base<Platform::Behaviour>(); }

// Scene files name it "Heartbeat" (or "Player.Heartbeat").
void RegisterBehaviours() { (void)Platform::Reflect::TypeOf<Heartbeat>(); }

}  // namespace Player
