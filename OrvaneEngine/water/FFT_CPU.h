#pragma once
// CPU ocean waves: a Phillips spectrum drawn once per wind, advanced in time per wave vector and
// brought back to space with Platform::Fourier::FFT2, moving one square patch of (W + 1) x (H + 1)
// vertices whose last column and row repeat the first, so the patch tiles. Main thread only.
//
// Settings from a level's `fftCPU` record (InitAttribute): waveScale -> scale, choppyScale ->
// choppy_scale, waveSpeed -> speed, waveDistanceFactor -> waveDistanceFactor, windPower ->
// humidity, windX/windY -> windx/windy; the level's own foamDuration -> foamDuration. The
// record's timeScale is not used here.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/OceanData.h"
#include "Platform/Math/Fourier.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

class FFT_CPU {
public:
    using ComplexF = Platform::ComplexF;

    static constexpr float TWO_PI = 6.2831855f;
    int32_t width = 32, height = 32;
    Platform::Vec3 size{512, 30, 512};  // x and z: patch size; y is not read
    int32_t g_height = 0, g_width = 0;
    int32_t wh = 0;
    float wh1 = 0;
    float sizeQX = 0, sizeQZ = 0;
    float hhalf = 0, whalf = 0;
    int32_t offset = 0;  // first vertex of the last vertex row
    float sizeXg_width = 0;
    int32_t gwgh = 0;  // the last vertex
    float scaleA = 0;
    float oldScaleA = 0;
    std::vector<ComplexF> h0;
    std::vector<ComplexF> h02;
    std::vector<ComplexF> t_x;   // x slope (Re), z slope (Im)
    std::vector<ComplexF> data;  // height (Re), x displacement (Im)
    std::vector<Platform::Vec3> baseHeight;
    std::vector<Platform::Vec3> vertices;
    std::vector<Platform::Vec3> normals;
    std::vector<Platform::Vec4> tangents;  // w: foam, 0..2
    std::vector<float> gaussRandom1;
    std::vector<float> gaussRandom2;
    float waveScale = 1;
    float scale = 5;
    float choppy_scale = 2;
    float speed = 0.93f;
    float waveDistanceFactor = 1;
    float humidity = 0.104f;
    float windx = 20, windy = 30;
    float foamDuration = 0.4f;
    float oldWindx = 0, oldWindy = 0, oldWaveDistanceFactor = 0;
    Platform::Vec3 mv2{0, 0, 0};
    int32_t everyXframe = 4;
    int32_t fr1 = 0, fr2 = 1, fr3 = 2, fr4 = 3;
    int32_t frameCount = 0;
    bool bComputer = true;

    FFT_CPU() = default;

    // Sizes must be powers of two in 1..16384; other sizes are logged and leave the simulator as
    // it was (uninitialised when new: Update then answers false).
    void Init(int nWidth, int nHeight, Platform::Vec3 vSize);
    // Takes the level's CPU wave settings; no level or no `fftCPU` record changes nothing.
    void InitAttribute(const OceanData::OceanAttribute* pSrc);
    void InitAttribute(const std::shared_ptr<OceanData::OceanAttribute>& pSrc) { InitAttribute(pSrc.get()); }
    // One frame; true when the vertex arrays hold a new frame.
    bool Update();
    bool Computer(bool spreadAlongFrames);
    void InitWaveGenerator(bool skip, bool useMyRandom);
    void SetWaves(float wind);
    float GetHumidity(float time) const { return humidity; }
    static float Lerp(float from, float to, float value);
    void Clear() {}

    static float GaussianRnd();
    static double P_spectrum(Platform::Vec2 k, Platform::Vec2 wind);

    void calcComplex(double time, int ha, int hb);
    void calcPhase3();
    void calcPhase4N();
    void calcPhase4a(int ha, int hb, float dt);
    void UpdateStateChange();

    bool IsInitialised() const { return initialised_; }

private:
    void preallocateBuffers();
    void SetVertex(int v, int n, float c, float d);

    bool initialised_ = false;
};

}  // namespace OrvaneEngine
