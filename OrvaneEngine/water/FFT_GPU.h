#pragma once
// The ocean's waves on the GPU: per frame the spectrum advances in time (compute), a radix-8 FFT
// brings its three planes (height, x and z displacement) back to space (four or six compute
// passes over two alternating shader copies), a full-screen pass writes the displacement map,
// a compute pass accumulates foam and a second full-screen pass writes the normal map from the
// displacement and the foam the foam pass read.
//
// The pass schedule transforms only 64 and 512 texels a side: other sizes run at 64 below 512 and
// at 512 from 512 up, with one warning per size asked; dmap_dim holds the size that runs.
// A stage left without its shader, material or kernel (one error line each) does nothing, and a
// frame without the spectrum's or the FFT's result runs no later pass: the maps keep their last
// contents.
//
// Settings from a level's `fftGPU` record (InitAttribute): timeScale -> time_scale, choppyScale ->
// choppy_scale, waveSpeed -> wind_speed, waveDistanceFactor -> wind_dependency, (windX, windY) ->
// wind_dir; the level's own foamDuration -> foamDuration. waveScale and windPower are not used.
// The stages see them after UpdatePara.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "OrvaneEngine/water/OceanData.h"
#include "Platform/Graphics/Compute.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Math/Vector.h"

namespace OrvaneEngine {

class FFTSpectrumShader;
class FFTComputeShader;
class FFTDisplacementShader;
class FFTNormalShader;
class FFTFoamShader;

class FFT_GPU {
public:
    struct OceanParameter {
        int32_t dmap_dim = 0;      // simulation size N, texels a side
        float patch_length = 0;    // world size of the patch
        float time_scale = 0;
        float wave_amplitude = 0;
        Platform::Vec2 wind_dir;
        float wind_speed = 0;
        float wind_dependency = 0;  // factor of waves against the wind
        float choppy_scale = 0;
        float foamDuration = 0;

        // The size and patch given, every other field its default.
        void Init(int nPixel, float fBlockSize);
    };

    std::unique_ptr<FFTSpectrumShader> _shdSpectrum;
    std::unique_ptr<FFTComputeShader> _shdFFT;
    std::unique_ptr<FFTDisplacementShader> _shdDisplacement;
    std::unique_ptr<FFTNormalShader> _shdNormal;
    std::unique_ptr<FFTFoamShader> _shdFoam;
    OceanParameter ocean_param;

    FFT_GPU();
    ~FFT_GPU();
    FFT_GPU(const FFT_GPU&) = delete;
    FFT_GPU& operator=(const FFT_GPU&) = delete;

    // ocean_param.Init(nPixel, fBlockSize), then Init().
    void Init(int nPixel, float fBlockSize);
    // Makes every missing stage: spectrum, FFT, displacement, normal, foam.
    void Init();
    void InitAttribute(const OceanData::OceanAttribute* pSrc);
    void InitAttribute(const std::shared_ptr<OceanData::OceanAttribute>& pSrc) { InitAttribute(pSrc.get()); }
    // Hands ocean_param to every stage; nothing is reallocated.
    void UpdatePara();
    // A size that snaps to another than dmap_dim rebuilds every stage.
    void SetPrecision(int nPixel);
    void Update();
    void Clear();
    std::shared_ptr<Platform::RenderTexture> GetDisplacementTexture() const;
    std::shared_ptr<Platform::RenderTexture> GetNormalTexture() const;

    // The size the schedule transforms for a size asked (64 or 512).
    static int SupportedSize(int nPixel);

private:
    void Snap();
    std::set<int> warnedSizes_;
};

class FFTSpectrumShader {
public:
    std::shared_ptr<Platform::ComputeShader> calcMeshShader;
    std::shared_ptr<Platform::ComputeBuffer> preBuffer1;  // h0: (N + 4)(N + 1) x 8 bytes
    std::shared_ptr<Platform::ComputeBuffer> preBuffer2;  // omega: (N + 4)(N + 1) x 4 bytes
    std::shared_ptr<Platform::ComputeBuffer> resultBuffer;  // 3 planes of N^2 x 8 bytes
    int32_t kernel = -1;
    int32_t width = 512, height = 512;
    static constexpr float D3DX_PI = 3.1415927f;
    // RAND_MAX is a macro of the C library: the divisor keeps the name with a suffix.
    static constexpr int32_t RAND_MAX_ = 32767;
    static constexpr float HALF_SQRT_2 = 0.7071068f;
    static constexpr float GRAV_ACCEL = 981.f;
    static constexpr int32_t BLOCK_SIZE_X = 8, BLOCK_SIZE_Y = 8;
    FFT_GPU::OceanParameter ocean_param;
    std::vector<Platform::Vec2> h0_data;
    std::vector<float> omega_data;

    void Init(const FFT_GPU::OceanParameter& para);
    void InitBuffers();
    void InitSimulator();
    void InitShader();
    // False when the spectrum could not run (no buffers or no kernel).
    bool UpdateSpectrum();
    void UpdatePara(const FFT_GPU::OceanParameter& para);
    const std::shared_ptr<Platform::ComputeBuffer>& GetResultBuffer() const { return resultBuffer; }
    void OnDestroy();

    void initHeightMap(const FFT_GPU::OceanParameter& para, std::vector<Platform::Vec2>& out_h0, std::vector<float>& out_omega);
    static float Phillips(Platform::Vec2 K, Platform::Vec2 W, float v, float a, float dir_depend);
    // A deviate from two uniform draws (Platform::Random); see the closing note on its range.
    static float Gauss();
};

class FFTComputeShader {
public:
    std::shared_ptr<Platform::ComputeShader> calcMeshShader;  // in use
    std::shared_ptr<Platform::ComputeBuffer> preBuffer, resultBuffer;
    std::shared_ptr<Platform::ComputeShader> shaderList[6];
    int32_t kernel1 = -1, kernel2 = -1;
    int32_t width = 512, height = 512;
    int32_t slices = 3;
    static constexpr float TWO_PI = 6.2831855f;
    static constexpr int32_t COHERENCY_GRANULARITY = 128;
    static inline bool replaceFFTShader = true;
    FFT_GPU::OceanParameter ocean_param;
    // Both kernels found in the shader the stage was made with: without them it stays inert.
    bool kernelsFound = false;

    void Init(const FFT_GPU::OceanParameter& para, int s);
    void InitBuffers();
    void InitShader();
    // False when no pass ran (no shader, buffers, kernels or input).
    bool FFT2(const std::shared_ptr<Platform::ComputeBuffer>& spectrumBuffer);
    void UpdatePara(const FFT_GPU::OceanParameter& para);
    const std::shared_ptr<Platform::ComputeBuffer>& GetResultBuffer() const { return resultBuffer; }
    void OnDestroy();
};

class FFTDisplacementShader {
public:
    std::shared_ptr<Platform::RenderTexture> texDisplacement;
    std::shared_ptr<Platform::Material> matDisplacement;
    int32_t width = 512, height = 512;
    FFT_GPU::OceanParameter ocean_param;

    void Init(const FFT_GPU::OceanParameter& para);
    void InitBuffers();
    void InitShader();
    void Update(const std::shared_ptr<Platform::ComputeBuffer>& xyzBuffer);
    void UpdatePara(const FFT_GPU::OceanParameter& para);
    const std::shared_ptr<Platform::RenderTexture>& GetTexture() const { return texDisplacement; }
    void OnDestroy();

private:
    void SetValues();
};

class FFTNormalShader {
public:
    std::shared_ptr<Platform::RenderTexture> texNormal;
    std::shared_ptr<Platform::Material> matNormal;
    int32_t width = 512, height = 512;
    FFT_GPU::OceanParameter ocean_param;

    void Init(const FFT_GPU::OceanParameter& para);
    void InitBuffers();
    void InitShader();
    void Update(const std::shared_ptr<Platform::RenderTexture>& texDisplacement, const std::shared_ptr<Platform::ComputeBuffer>& bufFoam);
    void UpdatePara(const FFT_GPU::OceanParameter& para);
    const std::shared_ptr<Platform::RenderTexture>& GetTexture() const { return texNormal; }
    void OnDestroy();

private:
    void SetValues();
};

class FFTFoamShader {
public:
    std::shared_ptr<Platform::ComputeShader> calcMeshShader;
    std::shared_ptr<Platform::ComputeBuffer> preBuffer1, preBuffer2;  // N^2 floats each
    bool bChangeBuffer = true;  // set: preBuffer1 is read next
    int32_t kernel = -1;
    int32_t width = 512, height = 512;
    float sizeXg_width = 7.6923075f;
    float foamDuration = 0.4f;

    void Init(const FFT_GPU::OceanParameter& para);
    void InitBuffers();
    void Update(const std::shared_ptr<Platform::RenderTexture>& texDisplacement);
    void UpdatePara(const FFT_GPU::OceanParameter& para);
    // The buffer this frame's foam pass read: the previous frame's foam.
    const std::shared_ptr<Platform::ComputeBuffer>& GetResultBuffer() const { return bChangeBuffer ? preBuffer2 : preBuffer1; }
    void OnDestroy();
};

}  // namespace OrvaneEngine
