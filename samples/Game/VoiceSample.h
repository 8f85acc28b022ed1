#pragma once
// The sample game's voice message: once the application object is up, the SDK plays the clip the
// SDK back end serves at "/voice/sample.wav" through the device tools; the launcher's SDK
// listener logs the start (503) and, 5 s later, the completion (506).
#include "Platform/Scene/Behaviour.h"

namespace SampleGame {

class VoiceSample : public Platform::Behaviour {
public:
    void Update() override;

private:
    bool started_ = false;
};
ORVANE_REFLECT(VoiceSample) { b.template Base<Platform::Behaviour>(); }

}  // namespace SampleGame
