#pragma once
// The sample's world: once the application object is inited, a kept "Player" with its main
// camera loads the sample world, and its load progress is logged once a second until it is in;
// once loaded, its environments for weather 0 and 3 are loaded and logged. The player walks
// across four blocks in its first 8 s; the terrain's window is logged once a second.
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/SceneObject.h"

namespace SampleGame {

class SampleWorld : public Platform::Behaviour {
public:
    void Update() override;

private:
    bool started_ = false;
    Platform::Ref<Platform::Transform> player_;
    double walked_ = 0;
};
ORVANE_REFLECT(SampleWorld) { b.template Base<Platform::Behaviour>(); }

}  // namespace SampleGame
