/*
 * Runs a day clock in hours and passes it on in steps. Update feeds Step, which moves the clock
 * each frame but writes to the sky manager only when enough seconds have built up.
 */
#include "OrvaneEngine/render/Sky/PlayTOD.h"

#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

namespace {
std::string Describe(const PlayTOD* p) {
    if (!p) return "null";
    auto o = p->gameObject();
    return (o ? o->name : std::string("?")) + " (PlayTOD)";
}
}  // namespace

void PlayTOD::OnEnable() {
    if (instance && instance != this)
        Platform::Log::Warning("Unexpected: PlayTOD.instance already set (to: " + Describe(instance) +
                               "). Still overriding with: " + Describe(this) + ".");
    instance = this;
}

void PlayTOD::OnDisable() {
    // Another player may have taken over the slot; leave that one in place.
    if (instance == this) instance = nullptr;
}

void PlayTOD::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void PlayTOD::Start() { uSM = NeluManager::instance; }

void PlayTOD::Update() { Step(static_cast<float>(Platform::Time::deltaTime())); }

void PlayTOD::Step(float deltaTime) {
    if (!PlayTimelapse) return;
    accumulatedTime += deltaTime;
    // With the defaults, one second at hour 0 adds 0.005 x 1.25 = 0.00625 hours.
    actualTime += deltaTime * PlaySpeed * TimeSpeedCurve.Evaluate(actualTime);
    // The overshoot is dropped: 24.01 becomes 0, not 0.01.
    if (actualTime > 24) actualTime = 0;
    if (accumulatedTime >= steppedInterval) {
        if (uSM) uSM->Timeline = actualTime;
        accumulatedTime = 0;
        UpdateProbes = true;
    }
}

}  // namespace OrvaneEngine
