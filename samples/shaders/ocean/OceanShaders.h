#pragma once
// Stand-ins of the ocean's wave shaders, on the compute and pass programs of Platform/Graphics:
//   "OrvaneEngine/Ocean/OceanSimulator" UpdateSpectrumCS: the spectrum at time g_Time
//   "OrvaneEngine/Ocean/OceanFFT", "OceanFFT2" Radix008A_CS, Radix008A_CS2: one radix-8 step
//   "OrvaneEngine/Ocean/OceanFoam" Foam_CS: foam from the folding of the x displacement
//   "OrvaneEngine/Ocean/OceanDisplacement", "OceanNormal" pass 0: the two maps
// Each reads only the values and buffers the wave simulator binds.
#include "Platform/Graphics/Compute.h"
#include "Platform/Math/Fourier.h"

namespace SampleShaders {

void RegisterOcean();
void RemoveOcean();

// One radix-8 step of the transform, as the FFT kernels run it for every thread below
// thread_count: src and dst hold complex values (two floats each).
void Radix8Step(const Platform::ComplexF* src, Platform::ComplexF* dst, int threadCount, int ostride, int istride, int pstride,
                float phaseBase);

// The foam rule per texel: the amount after one frame of dt from `foam`, given r, the texel's
// spacing after displacement over its spacing at rest.
float FoamStep(float foam, float r, float dt, float foamDuration);

}  // namespace SampleShaders
