#pragma once
// Anything that draws on a speed limiter: a transport download or a child limiter.
#include <cstdint>
#include <memory>

namespace Remotepackage {

class SpeedLimiter;

class ISpeedRestricted {
public:
    virtual ~ISpeedRestricted() = default;
    // Bytes per second.
    virtual int32_t Speed() const = 0;
    // The most it can take in one grant.
    virtual int32_t BufferLength() const = 0;
    // The limiter it draws on.
    virtual std::shared_ptr<SpeedLimiter> SpeedLimit() const = 0;
    virtual void SpeedLimit(const std::shared_ptr<SpeedLimiter>& limiter) = 0;
};

}  // namespace Remotepackage
