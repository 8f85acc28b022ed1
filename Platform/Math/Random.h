#pragma once
// The engine's random numbers: one seedable generator for the main thread.
namespace Platform {

class Random {
public:
    static void InitState(unsigned seed);
    // Uniform in [min, max) (either order).
    static float Range(float min, float max);
    // Uniform in [min, max) for whole numbers; min when max <= min.
    static int Range(int min, int max);
    static float value();  // [0, 1)
};

}  // namespace Platform
