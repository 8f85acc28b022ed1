/*
 * Waits frame by frame for the application, then makes one attempt to start the remote-package
 * sample.
 */
#pragma once
#include "Platform/Scene/Behaviour.h"

namespace SampleGame {

class RemoteSample : public Platform::Behaviour {
public:
    void Update() override;

private:
    bool started_ = false;
};
ORVANE_REFLECT(RemoteSample) { b.template Base<Platform::Behaviour>(); }

}  // namespace SampleGame
