#pragma once
// The time-of-day player: advances its own hour with the frame time, faster at night (its speed
// curve), and hands the hour to the sky model every `steppedInterval` seconds, asking for a probe
// refresh (`UpdateProbes`, read by the probe refresher) each time.
#include "OrvaneEngine/render/Sky/NeluManager.h"
#include "Platform/Math/Curve.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class PlayTOD : public Platform::Behaviour {
public:
    static inline PlayTOD* instance = nullptr;

    bool PlayTimelapse = true;
    float PlaySpeed = 0.005f;
    Platform::Curve TimeSpeedCurve{{{0, 1.25f}, {5, 1.25f}, {6.5f, 1}, {17.5f, 1}, {19, 1.25f}, {24, 1.25f}}};
    float steppedInterval = 10;
    float accumulatedTime = 0;
    float actualTime = 0;
    NeluManager* uSM = nullptr;
    bool UpdateProbes = false;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;
    // One frame of `deltaTime` seconds (what Update runs with the frame time).
    void Step(float deltaTime);
};
ORVANE_REFLECT(PlayTOD) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
