#include "apps/player/PlayerBehaviours.h"

#include <string>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/ComponentTypes.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace Player {

namespace {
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
}  // namespace

void RegisterBehaviours() { Platform::ComponentTypes::Register<Heartbeat>("Heartbeat"); }

}  // namespace Player
