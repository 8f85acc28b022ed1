#pragma once
// The facts of the graphics device the engine pretends to run on, set by tests and the player
// (GraphicsDevice::SetProfile) and read by code that picks a path by capability.
namespace Platform {

struct DeviceProfile {
    bool supportsComputeShaders = true;
};

}  // namespace Platform
