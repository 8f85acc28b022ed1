#pragma once
// An object the package manager ticks once a frame between AddTick and RemoveTick.
namespace Remotepackage {

class ITick {
public:
    virtual ~ITick() = default;
    virtual void Tick() = 0;
};

}  // namespace Remotepackage
