#pragma once
// The frame loop. Player::Step(dt) runs one frame, in this order:
//
//    1. clocks: a TestClock moves by dt, then frame time (frame count, scaled/unscaled delta)
//    2. stage Input
//    3. the main-thread queue; log hooks get the messages written off the main thread
//    4. stage Pump (web requests, due requests)
//    5. Start of behaviours enabled since the last start stage
//    6. fixed steps: as many whole fixed steps as the scaled time accumulated; each runs
//       FixedUpdate, then stage Fixed
//    7. stage PreUpdate (pointer events)
//    8. Update
//    9. delayed calls (scaled time), then the timer service (real time)
//   10. routines
//   11. stage PostUpdate (tweens)
//   12. LateUpdate
//   13. stage PostLateUpdate (canvas rebuild, cameras, GUI)
//       (the frame record turns first in stage Input)
//   14. end-of-frame routines
//   15. destroys requested with Destroy
//   16. scene change requested with LoadScene
//
// Upper concerns hook in with AddStage, so this layer never includes them.
#include <functional>
#include <string>

namespace Platform {

enum class FrameStage { Input, Pump, Fixed, PreUpdate, PostUpdate, PostLateUpdate };

class Player {
public:
    static void Step(double dt);

    // Registered stages run by order (lower first), then in registration order, within their
    // slot. Returns an id > 0.
    static int AddStage(FrameStage where, std::string name, std::function<void()> run, int order = 0);
    static void RemoveStage(int id);

    // Application end: OnApplicationQuit on every active, enabled behaviour, then every scene
    // object destroyed (OnDisable, OnDestroy).
    static void Shutdown();
    // Test isolation: destroys everything at once and clears the queue, routines, delayed
    // calls, timers, pending scene change and frame time. Registered stages, component types,
    // resource loaders and log settings stay: they are registrations, not state.
    static void Reset();
};

}  // namespace Platform
