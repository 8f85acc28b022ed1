#pragma once
// A reflection probe: baked, or realtime refreshed on awake, every frame or on request. A render
// started by RenderProbe (all faces at once) is finished from the next frame on.
#include <unordered_map>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

enum class ReflectionProbeMode { Baked = 0, Realtime = 1, Custom = 2 };
enum class ReflectionProbeRefreshMode { OnAwake = 0, EveryFrame = 1, ViaScripting = 2 };
enum class ReflectionProbeTimeSlicingMode { AllFacesAtOnce = 0, IndividualFaces = 1, NoTimeSlicing = 2 };

class ReflectionProbe : public Behaviour {
public:
    ReflectionProbeMode mode = ReflectionProbeMode::Baked;
    ReflectionProbeRefreshMode refreshMode = ReflectionProbeRefreshMode::OnAwake;
    ReflectionProbeTimeSlicingMode timeSlicingMode = ReflectionProbeTimeSlicingMode::AllFacesAtOnce;

    // Starts a render of the probe; its id (ids count up from 1 per probe).
    int RenderProbe();
    // True from the frame after the render `renderId` started; false for an id never given.
    bool IsFinishedRendering(int renderId) const;
    // Renders started so far (each frame of EveryFrame refresh counts one).
    int renderCount() const { return lastId_; }

    void Update() override;

private:
    int lastId_ = 0;
    std::unordered_map<int, int> startFrame_;
};
ORVANE_REFLECT(ReflectionProbe) {
    b.template Base<Behaviour>();
}

}  // namespace Platform
