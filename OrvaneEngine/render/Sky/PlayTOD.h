#pragma once
// The time-of-day player as the probe refresher sees it: the live player (`instance`) and its
// request for a probe refresh (`UpdateProbes`). The clock itself belongs to the sky model.
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class PlayTOD : public Platform::Behaviour {
public:
    static inline PlayTOD* instance = nullptr;
    bool UpdateProbes = false;

    void OnEnable() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
};
ORVANE_REFLECT(PlayTOD) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
