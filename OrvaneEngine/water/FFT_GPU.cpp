/*
 * Simulates the ocean as a chain of GPU passes: a compute shader advances the wave spectrum, a
 * second transforms its three slices to space, a blit writes them into a displacement map, and
 * foam and then normals are worked out from that map. FFT_GPU owns one object per pass and the
 * master copy of the settings; Init builds the passes and UpdatePara hands them changed settings.
 * Buffers and maps get their size when a pass is built, so a new size means Clear and Init. A pass
 * that did not find its shader stays in place and does nothing.
 */
#include "OrvaneEngine/water/FFT_GPU.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/Math/Random.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

using Platform::ComputeBuffer;
using Platform::RenderTexture;
using Platform::Vec2;

namespace {

constexpr const char* kPrefix = "OrvaneEngine/Ocean/";

std::shared_ptr<Platform::ComputeShader> FindCompute(const char* name) {
    return EngineIO::Instance()->ComputeShaderFind(std::string(kPrefix) + name);
}

std::shared_ptr<Platform::Shader> FindShader(const char* name) { return EngineIO::Instance()->ShaderFind(std::string(kPrefix) + name); }

// N x N, no depth, linear, repeat; four half floats where the device renders them.
std::shared_ptr<RenderTexture> MakeMap(int n, const char* name, bool mips) {
    using F = Platform::RenderTextureFormat;
    Platform::RenderTextureDescriptor d(n, n, CheckSupportsRenderTextureFormat::Check(F::ARGBHalf) ? F::ARGBHalf : F::ARGB32, 0);
    d.sRGB = false;
    d.useMipMap = mips;
    d.autoGenerateMips = mips;
    auto rt = std::make_shared<RenderTexture>(d);
    rt->name = name;
    rt->wrapMode = Platform::TextureWrapMode::Repeat;
    rt->filterMode = mips ? Platform::FilterMode::Bilinear : Platform::FilterMode::Point;
    rt->Create();
    return rt;
}

// Releases the GPU resource at once, even if the pointer is shared, and clears the handle so that
// a second call does nothing.
void Destroy(std::shared_ptr<RenderTexture>& rt) {
    if (!rt) return;
    rt->Release();
    rt.reset();
}

void Free(std::shared_ptr<ComputeBuffer>& b) {
    if (!b) return;
    b->Release();
    b.reset();
}

}  // namespace

// Resets the settings to defaults, so a level's values have to be applied by InitAttribute after
// this call, not before. The default wind_dir has unit length: 0.64 + 0.36 = 1.
void FFT_GPU::OceanParameter::Init(int nPixel, float fBlockSize) {
    dmap_dim = nPixel;
    patch_length = fBlockSize;
    time_scale = 0.2f;
    wave_amplitude = 0.35f;
    wind_dir = Vec2(0.8f, 0.6f);
    wind_speed = 600.f;
    wind_dependency = 0.07f;
    choppy_scale = 1.3f;
    foamDuration = 0.4f;
}

FFT_GPU::FFT_GPU() = default;
FFT_GPU::~FFT_GPU() { Clear(); }

// These are the two sizes FFT2 has pass plans for. 256 runs at 64, and 1024 at 512.
int FFT_GPU::SupportedSize(int nPixel) { return nPixel < 512 ? 64 : 512; }

// Writes the running size back, because the passes take their buffer sizes from dmap_dim. The set
// keeps the warning to one per asked size.
void FFT_GPU::Snap() {
    const int asked = ocean_param.dmap_dim;
    const int runs = SupportedSize(asked);
    if (runs == asked) return;
    if (warnedSizes_.insert(asked).second)
        Platform::Log::Warning("[Ocean]FFT size " + std::to_string(asked) + " is not supported on the GPU, running at " +
                               std::to_string(runs));
    ocean_param.dmap_dim = runs;
}

void FFT_GPU::Init(int nPixel, float fBlockSize) {
    ocean_param.Init(nPixel, fBlockSize);
    Init();
}

// Builds only the passes that are missing, so a repeated call keeps the live ones with their
// settings. UpdatePara changes those settings; Clear makes way for a rebuild.
void FFT_GPU::Init() {
    Snap();
    if (!_shdSpectrum) {
        _shdSpectrum = std::make_unique<FFTSpectrumShader>();
        _shdSpectrum->Init(ocean_param);
    }
    if (!_shdFFT) {
        _shdFFT = std::make_unique<FFTComputeShader>();
        _shdFFT->Init(ocean_param, 3);
    }
    if (!_shdDisplacement) {
        _shdDisplacement = std::make_unique<FFTDisplacementShader>();
        _shdDisplacement->Init(ocean_param);
    }
    if (!_shdNormal) {
        _shdNormal = std::make_unique<FFTNormalShader>();
        _shdNormal->Init(ocean_param);
    }
    if (!_shdFoam) {
        _shdFoam = std::make_unique<FFTFoamShader>();
        _shdFoam->Init(ocean_param);
    }
}

// Changes only the master copy, so UpdatePara has to follow for passes already built. Size, patch
// length and wave_amplitude stay as they were. Note the crossed names: waveSpeed feeds wind_speed
// and waveDistanceFactor feeds wind_dependency. foamDuration is taken even without a GPU record.
void FFT_GPU::InitAttribute(const OceanData::OceanAttribute* pSrc) {
    if (!pSrc) return;
    if (const auto& g = pSrc->fftGPU) {
        ocean_param.time_scale = g->timeScale;
        ocean_param.choppy_scale = g->choppyScale;
        ocean_param.wind_speed = g->waveSpeed;
        ocean_param.wind_dependency = g->waveDistanceFactor;
        ocean_param.wind_dir = Vec2(g->windX, g->windY);
    }
    ocean_param.foamDuration = pSrc->foamDuration;
}

// Meant for changed wind, choppiness or foam time, not for a changed size: the passes would take
// the new dmap_dim into their constants but keep the buffers they were built with.
void FFT_GPU::UpdatePara() {
    if (_shdSpectrum) _shdSpectrum->UpdatePara(ocean_param);
    if (_shdFFT) _shdFFT->UpdatePara(ocean_param);
    if (_shdDisplacement) _shdDisplacement->UpdatePara(ocean_param);
    if (_shdNormal) _shdNormal->UpdatePara(ocean_param);
    if (_shdFoam) _shdFoam->UpdatePara(ocean_param);
}

// Compares the size that would run, so asking for 256 while at 64 rebuilds nothing. The asked
// value is stored as it is so that Init can name it in the warning. A rebuild releases both maps,
// so textures fetched earlier must be fetched again, and foam starts from zero.
void FFT_GPU::SetPrecision(int nPixel) {
    const int runs = SupportedSize(nPixel);
    if (runs == ocean_param.dmap_dim) return;
    ocean_param.dmap_dim = nPixel;
    Clear();
    Init();
}

void FFT_GPU::Update() {
    if (!_shdSpectrum || !_shdFFT) return;
    // Each later pass needs the one before: without a spectrum or a transform this frame the maps
    // keep what they hold.
    if (!_shdSpectrum->UpdateSpectrum()) return;
    if (!_shdFFT->FFT2(_shdSpectrum->GetResultBuffer())) return;
    // Foam reads the fresh displacement map and the normal pass reads both, which fixes the order
    // of these three. With a null map the last two return without drawing.
    if (_shdDisplacement) _shdDisplacement->Update(_shdFFT->GetResultBuffer());
    const std::shared_ptr<RenderTexture> none;
    const auto& displacement = _shdDisplacement ? _shdDisplacement->GetTexture() : none;
    if (_shdFoam) _shdFoam->Update(displacement);
    if (_shdNormal) {
        const std::shared_ptr<ComputeBuffer> noFoam;
        _shdNormal->Update(displacement, _shdFoam ? _shdFoam->GetResultBuffer() : noFoam);
    }
}

void FFT_GPU::Clear() {
    if (_shdSpectrum) _shdSpectrum->OnDestroy();
    if (_shdFFT) _shdFFT->OnDestroy();
    if (_shdDisplacement) _shdDisplacement->OnDestroy();
    if (_shdNormal) _shdNormal->OnDestroy();
    if (_shdFoam) _shdFoam->OnDestroy();
    _shdSpectrum.reset();
    _shdFFT.reset();
    _shdDisplacement.reset();
    _shdNormal.reset();
    _shdFoam.reset();
}

std::shared_ptr<RenderTexture> FFT_GPU::GetDisplacementTexture() const {
    return _shdDisplacement ? _shdDisplacement->GetTexture() : nullptr;
}
std::shared_ptr<RenderTexture> FFT_GPU::GetNormalTexture() const { return _shdNormal ? _shdNormal->GetTexture() : nullptr; }

// Spectrum

void FFTSpectrumShader::Init(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    calcMeshShader = FindCompute("OceanSimulator");
    // Without the shader no buffers are made and UpdateSpectrum answers false, which stops the
    // whole chain for the frame.
    if (!calcMeshShader) {
        Platform::Log::Error("ComputeShaderFind Failed: OceanSimulator");
        return;
    }
    InitBuffers();
    InitSimulator();
    InitShader();
}

void FFTSpectrumShader::InitBuffers() {
    const int n = width;
    // An input row holds n + 1 wave numbers, from -n/2 to n/2 with both ends, and 3 columns of
    // padding; there are n + 1 rows. At n = 64 that is 68 * 65 = 4420 entries. Strides are 8 bytes
    // for a pair of floats and 4 for one. The output holds three n x n slices.
    const int in = (n + 4) * (n + 1);
    preBuffer1 = std::make_shared<ComputeBuffer>(in, 8);
    preBuffer2 = std::make_shared<ComputeBuffer>(in, 4);
    resultBuffer = std::make_shared<ComputeBuffer>(3 * n * n, 8);
    preBuffer1->name = "h0";
    preBuffer2->name = "omega";
    resultBuffer->name = "spectrum";
}

// Draws new random numbers on each call, so after UpdatePara the sea has not only the new wind but
// also other waves. The buffers must exist by now, or nothing is uploaded.
void FFTSpectrumShader::InitSimulator() {
    const size_t count = static_cast<size_t>(width + 4) * static_cast<size_t>(width + 1);
    if (h0_data.size() != count) h0_data.assign(count, Vec2());
    if (omega_data.size() != count) omega_data.assign(count, 0.f);
    initHeightMap(ocean_param, h0_data, omega_data);
    if (preBuffer1) preBuffer1->SetData(h0_data);
    if (preBuffer2) preBuffer2->SetData(omega_data);
}

void FFTSpectrumShader::InitShader() {
    if (!calcMeshShader) return;
    kernel = calcMeshShader->FindKernel("UpdateSpectrumCS");
    if (kernel < 0) {
        Platform::Log::Error("[Ocean]FindKernel failed: UpdateSpectrumCS");
        return;
    }
    const int n = width;
    calcMeshShader->SetBuffer(kernel, "g_InputH0", preBuffer1);
    calcMeshShader->SetBuffer(kernel, "g_InputOmega", preBuffer2);
    calcMeshShader->SetBuffer(kernel, "g_OutputHt", resultBuffer);
    // g_InWidth must equal the row stride initHeightMap writes with. The two address offsets mark
    // the second and third slices: 4096 and 8192 at n = 64.
    calcMeshShader->SetInt("g_ActualDim", n);
    calcMeshShader->SetInt("g_InWidth", n + 4);
    calcMeshShader->SetInt("g_OutWidth", n);
    calcMeshShader->SetInt("g_OutHeight", n);
    calcMeshShader->SetInt("g_DtxAddressOffset", n * n);
    calcMeshShader->SetInt("g_DtyAddressOffset", 2 * n * n);
    calcMeshShader->SetFloat("g_Time", 0.f);
}

bool FFTSpectrumShader::UpdateSpectrum() {
    if (!calcMeshShader || !resultBuffer || kernel < 0) return false;
    const float t = static_cast<float>(Platform::Time::time()) * ocean_param.time_scale + 18000.f;
    calcMeshShader->SetFloat("g_Time", t);
    // Rounds up, so a size that is no multiple of the block still gets a group for the rest.
    const int groups = (width - 1 + BLOCK_SIZE_X) / BLOCK_SIZE_X;
    calcMeshShader->Dispatch(kernel, groups, (height - 1 + BLOCK_SIZE_Y) / BLOCK_SIZE_Y, 1);
    return true;
}

void FFTSpectrumShader::UpdatePara(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    if (!calcMeshShader) return;
    InitSimulator();
    InitShader();
}

void FFTSpectrumShader::OnDestroy() {
    Free(preBuffer1);
    Free(preBuffer2);
    Free(resultBuffer);
}

void FFTSpectrumShader::initHeightMap(const FFT_GPU::OceanParameter& para, std::vector<Vec2>& out_h0, std::vector<float>& out_omega) {
    Vec2 wind = para.wind_dir;
    const float len = std::sqrt(wind.x * wind.x + wind.y * wind.y);
    // A wind too short to normalise becomes zero; Phillips then gives 0 for every wave and the sea
    // is flat.
    wind = len > 1e-5f ? Vec2(wind.x / len, wind.y / len) : Vec2();
    const int n = para.dmap_dim;
    const float l = para.patch_length;
    const size_t count = static_cast<size_t>(n + 4) * static_cast<size_t>(n + 1);
    if (out_h0.size() != count) out_h0.assign(count, Vec2());
    if (out_omega.size() != count) out_omega.assign(count, 0.f);
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            // Wave numbers run from negative to positive: with n = 64, j = 0 gives -32, j = 32
            // gives 0 and j = 64 gives 32, each times 2 pi / l. The centre gets 0 directly because
            // Phillips divides by k2.
            const Vec2 K((-n / 2 + j) * (2 * D3DX_PI / l), (-n / 2 + i) * (2 * D3DX_PI / l));
            const float p = (K.x == 0 && K.y == 0)
                                ? 0.f
                                : std::sqrt(Phillips(K, wind, para.wind_speed, para.wave_amplitude * 1e-7f, para.wind_dependency));
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(n + 4) + static_cast<size_t>(j);
            const float re = p * Gauss() * HALF_SQRT_2;
            const float im = p * Gauss() * HALF_SQRT_2;
            out_h0[at] = Vec2(re, im);
            const double k = std::sqrt(static_cast<double>(K.x) * K.x + static_cast<double>(K.y) * K.y);
            out_omega[at] = static_cast<float>(std::sqrt(k * static_cast<double>(GRAV_ACCEL)));
        }
        for (int j = n + 1; j < n + 4; ++j) {
            const size_t at = static_cast<size_t>(i) * static_cast<size_t>(n + 4) + static_cast<size_t>(j);
            out_h0[at] = Vec2();
            out_omega[at] = 0.f;
        }
    }
}

// W must be a unit vector or zero. K is not normalised: kw * kw / k2 is the squared cosine to the
// wind, so dividing by k2 cubed leaves that over k to the fourth. A wind speed of 0 makes L 0 and
// the first exponential 0. Waves running against the wind are weakened by dir_depend; the caller
// takes the root, so 0.07 leaves about 0.26 of the amplitude.
float FFTSpectrumShader::Phillips(Vec2 K, Vec2 W, float v, float a, float dir_depend) {
    const float L = v * v / GRAV_ACCEL;
    const float l = L / 1000.f;
    const float k2 = K.x * K.x + K.y * K.y;
    const float kw = K.x * W.x + K.y * W.y;
    float P = a * std::exp(-1.f / (k2 * L * L)) * (kw * kw) / (k2 * k2 * k2);
    if (kw < 0) P *= dir_depend;
    return P * std::exp(-k2 * l * l);
}

float FFTSpectrumShader::Gauss() {
    double u1 = static_cast<double>(Platform::Random::value()) / RAND_MAX_;
    const double u2 = static_cast<double>(Platform::Random::value()) / RAND_MAX_;
    // Keeps the logarithm finite and limits the result to about 5.26, which is sqrt(-2 ln 1e-6).
    if (u1 < 1e-6) u1 = 1e-6;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * static_cast<double>(D3DX_PI) * u2));
}

// FFT

void FFTComputeShader::Init(const FFT_GPU::OceanParameter& para, int s) {
    ocean_param = para;
    width = height = para.dmap_dim;
    slices = s;
    // OceanFFT is required: without it FFT2 answers false. OceanFFT2 serves the odd passes; when
    // it is missing, those entries keep OceanFFT.
    if (auto fft = FindCompute("OceanFFT")) {
        calcMeshShader = fft;
        for (auto& entry : shaderList) entry = fft;
        InitBuffers();
        InitShader();
    } else {
        Platform::Log::Error("[Ocean]ComputeShaderFind Failed: OceanFFT");
    }
    auto fft2 = FindCompute("OceanFFT2");
    if (!fft2) {
        Platform::Log::Error("[Ocean]ComputeShaderFind Failed: OceanFFT2");
        return;
    }
    shaderList[1] = shaderList[3] = shaderList[5] = fft2;
    if (fft2->HasKernel("Radix008A_CS")) {
        // These indices come from OceanFFT2, yet FFT2 uses the same pair for both shaders, so both
        // have to number the two kernels alike.
        kernel1 = fft2->FindKernel("Radix008A_CS");
        kernel2 = fft2->FindKernel("Radix008A_CS2");
    }
}

void FFTComputeShader::InitBuffers() {
    const int count = slices * width * height;
    preBuffer = std::make_shared<ComputeBuffer>(count, 8);
    resultBuffer = std::make_shared<ComputeBuffer>(count, 8);
    preBuffer->name = "fftPre";
    resultBuffer->name = "fftResult";
}

void FFTComputeShader::InitShader() {
    if (!calcMeshShader) return;
    kernelsFound = false;
    kernel1 = calcMeshShader->FindKernel("Radix008A_CS");
    if (kernel1 < 0) {
        Platform::Log::Error("[Ocean]FindKernel failed: Radix008A_CS");
        return;
    }
    kernel2 = calcMeshShader->FindKernel("Radix008A_CS2");
    kernelsFound = kernel2 >= 0;
    const int t = width * height;
    for (int k : {kernel1, kernel2}) {
        if (k < 0) continue;
        calcMeshShader->SetBuffer(k, "g_SrcData", preBuffer);
        calcMeshShader->SetBuffer(k, "g_DstData", resultBuffer);
    }
    calcMeshShader->SetInt("thread_count", t * slices / 8);
    calcMeshShader->SetInt("ostride", t / 8);
    calcMeshShader->SetInt("istride", t / 8);
    calcMeshShader->SetInt("pstride", width);
    calcMeshShader->SetFloat("phase_base", -TWO_PI / static_cast<float>(t));
}

// Works in steps of eight over the whole grid: 64 x 64 is 8^4 points and takes 4 passes, 512 x 512
// is 8^6 and takes 6. False means that nothing was dispatched.
bool FFTComputeShader::FFT2(const std::shared_ptr<ComputeBuffer>& spectrumBuffer) {
    if (!calcMeshShader || !kernelsFound || !preBuffer || !resultBuffer || !spectrumBuffer || kernel1 < 0 || kernel2 < 0) return false;
    const int t = width * height;
    const int thread_count = t * slices / 8;
    int istride = t / 8, ostride = t / 8, pstride = width;
    float phase_base = -TWO_PI / static_cast<float>(t);
    const int passes = width == 64 ? 4 : 6;
    const int switchPass = width == 64 ? 2 : 3;
    const int groups = thread_count / COHERENCY_GRANULARITY;
    for (int p = 0; p < passes; ++p) {
        // istride runs 512, 64, 8, 1 at size 64, so kernel2 gets just the last pass.
        const int kernel = istride > 1 ? kernel1 : kernel2;
        if (replaceFFTShader) calcMeshShader = shaderList[p];
        // The two buffers swap roles each pass, and the caller's spectrum is read in pass 0 but
        // not bound as output. The pass count is even, so the last pass has an odd p and the
        // answer ends in resultBuffer.
        const auto& src = p == 0 ? spectrumBuffer : (p % 2 ? preBuffer : resultBuffer);
        const auto& dst = p % 2 ? resultBuffer : preBuffer;
        calcMeshShader->SetBuffer(kernel, "g_SrcData", src);
        calcMeshShader->SetBuffer(kernel, "g_DstData", dst);
        // Halfway through, pstride drops from the row width to 1 and ostride shrinks by the width:
        // from 512 to 8 at size 64, from 32768 to 64 at size 512.
        if (p == switchPass) {
            pstride = 1;
            ostride = ostride / width;
        }
        calcMeshShader->SetInt("thread_count", thread_count);
        calcMeshShader->SetInt("ostride", ostride);
        calcMeshShader->SetInt("istride", istride);
        calcMeshShader->SetInt("pstride", pstride);
        calcMeshShader->SetFloat("phase_base", phase_base);
        calcMeshShader->Dispatch(kernel, groups, 1, 1);
        if (istride > 0) {
            phase_base *= 8;
            istride /= 8;
        }
    }
    return true;
}

void FFTComputeShader::UpdatePara(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    if (calcMeshShader) InitShader();
}

void FFTComputeShader::OnDestroy() {
    Free(preBuffer);
    Free(resultBuffer);
}

// Displacement

void FFTDisplacementShader::Init(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    InitBuffers();
    InitShader();
}

void FFTDisplacementShader::InitBuffers() { texDisplacement = MakeMap(width, "OceanDisplacement", false); }

void FFTDisplacementShader::InitShader() {
    auto shader = FindShader("OceanDisplacement");
    if (!shader) {
        Platform::Log::Error("ShaderFind: OceanDisplacement");
        return;
    }
    matDisplacement = std::make_shared<Platform::Material>(shader);
    SetValues();
}

// The offsets have to agree with the slice layout the spectrum pass is given and the transform
// works on.
void FFTDisplacementShader::SetValues() {
    if (!matDisplacement) return;
    matDisplacement->SetInt("g_OutWidth", width);
    matDisplacement->SetInt("g_OutHeight", height);
    matDisplacement->SetInt("g_DxAddressOffset", width * height);
    matDisplacement->SetInt("g_DyAddressOffset", 2 * width * height);
    matDisplacement->SetFloat("g_ChoppyScale", ocean_param.choppy_scale);
}

void FFTDisplacementShader::Update(const std::shared_ptr<ComputeBuffer>& xyzBuffer) {
    if (!matDisplacement || !xyzBuffer || !texDisplacement) return;
    // The blit has no source texture; the material takes its input from this buffer instead.
    matDisplacement->SetBuffer("g_InputDxyz", xyzBuffer);
    GraphicsEx::Blit(nullptr, texDisplacement, matDisplacement);
}

void FFTDisplacementShader::UpdatePara(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    SetValues();
}

void FFTDisplacementShader::OnDestroy() { Destroy(texDisplacement); }

// Normal

void FFTNormalShader::Init(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    InitBuffers();
    InitShader();
}

void FFTNormalShader::InitBuffers() { texNormal = MakeMap(width, "OceanNormal", true); }

void FFTNormalShader::InitShader() {
    auto shader = FindShader("OceanNormal");
    if (!shader) {
        Platform::Log::Error("ShaderFind: OceanNormal");
        return;
    }
    matNormal = std::make_shared<Platform::Material>(shader);
    SetValues();
}

void FFTNormalShader::SetValues() {
    if (!matNormal) return;
    matNormal->SetInt("g_OutWidth", width);
    matNormal->SetInt("g_OutHeight", height);
    matNormal->SetInt("g_DxAddressOffset", width * height);
    matNormal->SetInt("g_DyAddressOffset", 2 * width * height);
    matNormal->SetFloat("g_ChoppyScale", ocean_param.choppy_scale);
    // g_GridLen is samples per unit of length, and g_TexelLength_x2 the length of two sample
    // steps. With 64 samples on a patch of 128 they are 0.5 and 4. patch_length must not be 0.
    matNormal->SetFloat("g_GridLen", static_cast<float>(width) / ocean_param.patch_length);
    matNormal->SetFloat("g_TexelLength_x2", 2.f * ocean_param.patch_length / static_cast<float>(width));
}

void FFTNormalShader::Update(const std::shared_ptr<RenderTexture>& texDisplacement, const std::shared_ptr<ComputeBuffer>& bufFoam) {
    if (!matNormal || !texDisplacement || !texNormal) return;
    matNormal->SetTexture("_TexDisplacement", texDisplacement);
    matNormal->SetBuffer("_Foam", bufFoam);
    GraphicsEx::Blit(nullptr, texNormal, matNormal);
}

void FFTNormalShader::UpdatePara(const FFT_GPU::OceanParameter& para) {
    ocean_param = para;
    width = height = para.dmap_dim;
    SetValues();
}

void FFTNormalShader::OnDestroy() { Destroy(texNormal); }

// Foam

void FFTFoamShader::Init(const FFT_GPU::OceanParameter& para) {
    // Only the size is taken from para here; foamDuration comes through UpdatePara. The buffers
    // are made even when the shader is missing, and Update then returns early.
    width = height = para.dmap_dim;
    InitBuffers();
    calcMeshShader = FindCompute("OceanFoam");
    if (!calcMeshShader) {
        Platform::Log::Error("[Ocean]ComputeShaderFind Failed: OceanFoam");
        return;
    }
    kernel = calcMeshShader->FindKernel("Foam_CS");
    if (kernel < 0) Platform::Log::Error("[Ocean]FindKernel failed: Foam_CS");
}

void FFTFoamShader::InitBuffers() {
    const int count = width * height;
    preBuffer1 = std::make_shared<ComputeBuffer>(count, 4);
    preBuffer2 = std::make_shared<ComputeBuffer>(count, 4);
    preBuffer1->name = "foamA";
    preBuffer2->name = "foamB";
    // Both buffers start at zero because foam builds on earlier values, and the first dispatch
    // reads a buffer that no pass has written.
    const std::vector<float> zeros(static_cast<size_t>(count), 0.f);
    preBuffer1->SetData(zeros);
    preBuffer2->SetData(zeros);
}

void FFTFoamShader::Update(const std::shared_ptr<RenderTexture>& texDisplacement) {
    if (!calcMeshShader || kernel < 0 || !preBuffer1 || !preBuffer2 || !texDisplacement) return;
    calcMeshShader->SetFloat("deltaTime", static_cast<float>(Platform::Time::deltaTime()));
    calcMeshShader->SetFloat("sizeXg_width", sizeXg_width);
    calcMeshShader->SetFloat("foamDuration", foamDuration);
    calcMeshShader->SetInt("width", width);
    // One buffer holds the previous foam and the other receives the new one. The flag flips only
    // after a dispatch, so a skipped frame keeps the latest foam as the next input.
    calcMeshShader->SetBuffer(kernel, "inFoam", bChangeBuffer ? preBuffer1 : preBuffer2);
    calcMeshShader->SetBuffer(kernel, "outFoam", bChangeBuffer ? preBuffer2 : preBuffer1);
    calcMeshShader->SetTexture(kernel, "texDisplacement", texDisplacement);
    calcMeshShader->Dispatch(kernel, width / 8, height / 8, 1);
    bChangeBuffer = !bChangeBuffer;
}

void FFTFoamShader::UpdatePara(const FFT_GPU::OceanParameter& para) { foamDuration = para.foamDuration; }

void FFTFoamShader::OnDestroy() {
    Free(preBuffer1);
    Free(preBuffer2);
}

}  // namespace OrvaneEngine
