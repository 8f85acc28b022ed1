#pragma once
// Refreshes the realtime reflection probe of its object when the time-of-day player asks for it;
// without a player the probe refreshes every frame and this component steps aside.
#include "Platform/Graphics/ReflectionProbe.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Time/Routine.h"

namespace OrvaneEngine {

class PlayTOD;

class UpdateProbeHelper : public Platform::Behaviour {
public:
    int RenderId = -1;
    Platform::Ref<Platform::ReflectionProbe> TheProbe;
    PlayTOD* playTOD = nullptr;

    void Start() override;
    void Update() override;

private:
    Platform::Routine ProcessProbesRoutine();
};
ORVANE_REFLECT(UpdateProbeHelper) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
