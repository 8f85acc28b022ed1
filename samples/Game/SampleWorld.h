#pragma once
// The sample's world: once the application object is inited, a kept "Player" with its main
// camera loads the sample world, and its load progress is logged once a second until it is in;
// once loaded, its environments for weather 0 and 3 are loaded and logged.
#include "Platform/Scene/Behaviour.h"

namespace SampleGame {

class SampleWorld : public Platform::Behaviour {
public:
    void Update() override;

private:
    bool started_ = false;
};
ORVANE_REFLECT(SampleWorld) { b.template Base<Platform::Behaviour>(); }

}  // namespace SampleGame
