#pragma once
// Blends one environment into another over scaled frame time. The owner calls interpolate once
// per frame while a blend runs and stops after the completion; a paused game (frame time 0)
// holds the blend where it is.
#include <functional>
#include <memory>

#include "OrvaneEngine/render/Environment/Environment.h"

namespace OrvaneEngine {

struct InterpolateInfo {
    float time = 0;        // the blended hour of day of the last step
    bool refresh = false;  // set by every step that blended
};

class EnvironmentInterpolator {
public:
    // Throws ArgumentException for a non-positive duration, changing nothing. With `interpolating`
    // the running blend's last result becomes the source and the time it still had is subtracted.
    void startEnvironmentInterpolate(std::shared_ptr<Environment> src, std::shared_ptr<Environment> target,
                                     float durationInSeconds, float preEnvTime, float targetEnvTime,
                                     std::function<void()> callback, bool interpolating);
    void interpolate(InterpolateInfo& info);

    std::shared_ptr<Environment> TempEnvironment() const { return tempEnvironment; }
    void TempEnvironment(std::shared_ptr<Environment> env) { tempEnvironment = std::move(env); }
    float Ratio() const { return ratio; }
    float RainRatio() const { return rainRatio; }
    float Rain2SunnyRatio() const { return rain2SunnyRatio; }
    void Rain2SunnyRatio(float value) { rain2SunnyRatio = value; }
    float SnowRatio() const { return snowRatio; }
    float Duration() const { return duration; }
    float TimeStart() const { return timeStart; }
    float TimeDelta() const { return timeDelta; }  // kept for the owner; the blend does not read it

private:
    struct FloatInterpolator {
        float operator()(float a, float b, float w) const;
    };
    struct Vector3Interpolator {
        Platform::Vec3 operator()(const Platform::Vec3& a, const Platform::Vec3& b, float w) const;
    };
    struct ColorInterpolator {
        Platform::Color operator()(const Platform::Color& a, const Platform::Color& b, float w) const;
    };

    FloatInterpolator floatInterpolator;
    Vector3Interpolator vector3Interpolator;
    ColorInterpolator colorInterpolator;
    std::shared_ptr<Environment> srcEnv;
    std::shared_ptr<Environment> targetEnv;
    std::shared_ptr<Environment> tempEnvironment = std::make_shared<Environment>();
    float duration = 1;
    float timeStart = 0;
    float preEnvTime = 0;
    float targetEnvTime = 0;
    float timePast = 0;
    std::function<void()> callback;
    float ratio = 0;
    float rainRatio = 1;
    float snowRatio = 0;
    float rain2SunnyRatio = 0;
    float timeDelta = 0;
};

}  // namespace OrvaneEngine
