/*
 * Simulates a tiling patch of ocean on the CPU: random amplitudes shaped by a wind spectrum get a
 * phase from the clock, are transformed to space, and become vertices, normals, tangents and foam.
 * Init must succeed first, as it sizes the arrays that the stages index without checks. Computer
 * runs the stages in a fixed order, each reading what the one before left. Settings are plain
 * fields; UpdateStateChange compares some of them with saved copies after the mesh is built, so
 * derived values follow one pass later.
 */
#include "OrvaneEngine/water/FFT_CPU.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/Math/Random.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

namespace {

// A power of two has a single bit set: 64 & 63 is 0, while 12 & 11 is 8 and is refused. The lower
// bound is needed because 0 would pass the bit test.
bool FourierSide(int side) { return side >= 1 && side <= Platform::Fourier::kMaxSide && (side & (side - 1)) == 0; }

// The signed index of a wave row or column: 0 .. N/2 - 1, then -N/2 .. -1.
int Wrapped(int i, int n) { return i < n / 2 ? i : i - n; }

inline Platform::Vec3 NormalisedOrSame(Platform::Vec3 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0)) return v;
    const float inv = 1.0f / len;
    return Platform::Vec3(v.x * inv, v.y * inv, v.z * inv);
}

}  // namespace

void FFT_CPU::Init(int nWidth, int nHeight, Platform::Vec3 vSize) {
    if (!FourierSide(nWidth) || !FourierSide(nHeight)) {
        Platform::Log::Error("FFT_CPU.Init: size " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
                             " refused: each side must be a power of two in 1.." +
                             std::to_string(Platform::Fourier::kMaxSide));
        return;
    }
    width = nWidth;
    height = nHeight;
    size = vSize;
    wh = width * height;
    wh1 = 1.0f / static_cast<float>(wh);
    sizeQX = 1.0f / size.x;
    sizeQZ = 1.0f / size.z;
    hhalf = static_cast<float>(height) / 2;
    whalf = static_cast<float>(width) / 2;
    // The vertex grid has one more column and row than the wave grid. For 32 x 32 waves, g_width
    // is 33, offset 32 * 33 = 1056 and gwgh 33 * 33 - 1 = 1088.
    g_width = width + 1;
    g_height = height + 1;
    offset = height * (width + 1);
    gwgh = (width + 1) * (height + 1) - 1;
    sizeXg_width = size.x / static_cast<float>(width + 1);
    scaleA = choppy_scale / static_cast<float>(wh);
    oldScaleA = choppy_scale;
    oldWindx = windx;
    oldWindy = windy;
    oldWaveDistanceFactor = waveDistanceFactor;

    data.assign(wh, ComplexF{});
    t_x.assign(wh, ComplexF{});
    h0.assign(wh, ComplexF{});
    h02.assign(wh, ComplexF{});
    InitWaveGenerator(false, false);
    preallocateBuffers();
    mv2 = Platform::Vec3(size.x, 0, 0);
    fr1 = 0;
    fr2 = 1;
    fr3 = 2;
    fr4 = 3;
    initialised_ = true;

    calcComplex(Platform::Time::time(), 0, height);
    Platform::Fourier::FFT2(data, width, height, -1);
    Platform::Fourier::FFT2(t_x, width, height, -1);
    calcPhase3();
    calcPhase4N();
}

void FFT_CPU::preallocateBuffers() {
    // A grid of another vertex count (a second Init with other sizes) is remade too: the vertex
    // arrays must match the wave arrays.
    const size_t count = static_cast<size_t>(g_width) * static_cast<size_t>(g_height);
    if (baseHeight.size() == count) return;
    baseHeight.resize(count);
    for (int i = 0; i <= height; ++i)
        for (int j = 0; j <= width; ++j)
            baseHeight[i * g_width + j] = Platform::Vec3(size.x * j / width, 0, size.z * i / height);
    vertices = baseHeight;
    normals.assign(count, Platform::Vec3(0, 1, 0));
    tangents.assign(count, Platform::Vec4());
}

void FFT_CPU::InitAttribute(const OceanData::OceanAttribute* pSrc) {
    if (!pSrc || !pSrc->fftCPU) return;
    const auto& a = *pSrc->fftCPU;
    // The record's wave scale goes to scale, not to waveScale, which UpdateStateChange derives
    // from scale and humidity. On a running simulator wind and choppiness also take effect there,
    // while calcComplex reads speed directly.
    scale = a.waveScale;
    choppy_scale = a.choppyScale;
    speed = a.waveSpeed;
    waveDistanceFactor = a.waveDistanceFactor;
    humidity = a.windPower;
    windx = a.windX;
    windy = a.windY;
    foamDuration = pSrc->foamDuration;
}

bool FFT_CPU::Update() {
    if (!initialised_) return false;
    if (scale < 0.001f && choppy_scale < 0.001f) {
        // bComputer is true at the start and after a normal frame, so a calm sea costs one more
        // pass; later calls return true with the arrays as they stand.
        if (bComputer) {
            bComputer = false;
            const float s = scale, c = choppy_scale;
            scale = 0.001f;
            choppy_scale = 0.001f;
            Computer(false);
            scale = s;
            choppy_scale = c;
        }
        return true;
    }
    bComputer = true;
    return Computer(false);
}

bool FFT_CPU::Computer(bool spreadAlongFrames) {
    if (!initialised_) return false;
    bool done = false;
    auto stage = [&](int n) {
        switch (n) {
            case 1: calcComplex(Platform::Time::time(), 0, height); break;
            case 2: Platform::Fourier::FFT2(data, width, height, -1); break;
            case 3: Platform::Fourier::FFT2(t_x, width, height, -1); break;
            default:
                calcPhase3();
                calcPhase4N();
                UpdateStateChange();
                done = true;
                break;
        }
    };
    // When spread, each call does one stage: with frame numbers 0 to 3 and everyXframe 4, done is
    // true on every fourth call. The time is sampled in stage 1, so the mesh shows the moment the
    // cycle began.
    if (!spreadAlongFrames) {
        for (int n = 1; n <= 4; ++n) stage(n);
    } else {
        if (frameCount == fr1) stage(1);
        if (frameCount == fr2) stage(2);
        if (frameCount == fr3) stage(3);
        if (frameCount == fr4) stage(4);
    }
    ++frameCount;
    if (frameCount >= everyXframe) frameCount = 0;
    return done;
}

float FFT_CPU::GaussianRnd() {
    double u1 = Platform::Random::value();
    double u2 = Platform::Random::value();
    if (u1 == 0) u1 = 0.01;
    return static_cast<float>(std::cos(2.0 * 3.141592653589793 * u2) * std::sqrt(-2.0 * std::log(u1)));
}

double FFT_CPU::P_spectrum(Platform::Vec2 k, Platform::Vec2 wind) {
    const double kx = k.x, kz = k.y, wx = wind.x, wz = wind.y;
    const double k2 = kx * kx + kz * kz;
    const double w2 = wx * wx + wz * wz;
    if (k2 == 0 || w2 == 0) return 0;
    const double kLen = std::sqrt(k2), wLen = std::sqrt(w2);
    // L is the wind's length scale: the default wind (20, 30) gives w2 = 1300 and L about 132.5.
    // The exponent's first term cuts off very long waves, its second very short ones.
    const double L = w2 / 9.81;
    const double a = kx > 0 ? 1.0 : 0.05;
    const double cosine = (kx / kLen) * (wx / wLen) + (kz / kLen) * (wz / wLen);
    return a * std::exp(-1.0 / (k2 * L * L) - std::pow(0.1 * kLen, 2)) / (k2 * k2) * cosine * cosine;
}

void FFT_CPU::InitWaveGenerator(bool skip, bool useMyRandom) {
    const size_t n = static_cast<size_t>(wh);
    // This test has to come before the assigns below, which fill missing tables with zeros and
    // would make them look usable.
    if (useMyRandom && (gaussRandom1.size() != n || gaussRandom2.size() != n)) {
        Platform::Log::Info("Fixed Gaussian Rand table is null!");
        useMyRandom = false;
    }
    if (h0.size() != n) h0.assign(n, ComplexF{});
    if (h02.size() != n) h02.assign(n, ComplexF{});
    if (gaussRandom1.size() != n) gaussRandom1.assign(n, 0.0f);
    if (gaussRandom2.size() != n) gaussRandom2.assign(n, 0.0f);
    const Platform::Vec2 wind(windx, windy);
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const int idx = i * width + j;
            // h02 keeps the unshaped random pairs. With skip set they are reused, so a change of
            // wind reshapes the same sea instead of drawing an unrelated one.
            if (!skip) {
                float g1, g2;
                if (useMyRandom) {
                    g1 = gaussRandom1[idx];
                    g2 = gaussRandom2[idx];
                } else {
                    g1 = GaussianRnd();
                    g2 = GaussianRnd();
                    gaussRandom1[idx] = g1;
                    gaussRandom2[idx] = g2;
                }
                h02[idx] = ComplexF{g1, g2};
            }
            // The distance factor applies only while the spectrum is sampled. calcComplex uses the
            // unscaled wave vector, so the factor shifts energy between waves without changing
            // their lengths.
            const Platform::Vec2 k(waveDistanceFactor * TWO_PI * Wrapped(j, width) / size.x,
                                   waveDistanceFactor * TWO_PI * Wrapped(i, height) / size.z);
            const float f = static_cast<float>(0.707 * std::sqrt(P_spectrum(k, wind)));
            h0[idx] = ComplexF{h02[idx].Re * f, h02[idx].Im * f};
        }
    }
}

void FFT_CPU::calcComplex(double time, int ha, int hb) {
    ha = std::max(ha, 0);
    hb = std::min(hb, height);
    for (int i = ha; i < hb; ++i) {
        const float kz = TWO_PI * Wrapped(i, height) / size.z;
        for (int j = 0; j < width; ++j) {
            const float kx = TWO_PI * Wrapped(j, width) / size.x;
            const float k = std::sqrt(kx * kx + kz * kz);
            // The phase comes from absolute time and is not accumulated, so a change of speed
            // moves the phases at once.
            const double phi = std::sqrt(static_cast<double>(k) * 9.81) * time * speed;
            const float er = static_cast<float>(std::cos(phi)), ei = static_cast<float>(std::sin(phi));
            const int idx = i * width + j;
            // Sides are powers of two: (N - i) mod N is a mask.
            const int mirrored = ((height - i) & (height - 1)) * width + ((width - j) & (width - 1));
            const ComplexF a = h0[idx], b = h0[mirrored];
            // h0 e + conj(h0(-k)) conj(e)
            ComplexF d{a.Re * er - a.Im * ei + b.Re * er - b.Im * ei, a.Re * ei + a.Im * er - b.Re * ei - b.Im * er};
            // i kx d - kz d: both slopes in one transform.
            t_x[idx] = ComplexF{-d.Im * kx - d.Re * kz, d.Re * kx - d.Im * kz};
            // The slopes above need the plain height spectrum, so the displacement joins d only
            // now. kx / k changes sign at -k, where d is its own conjugate, so the added term
            // lands in the imaginary part and the height stays in the real one. At the zero wave
            // vector kx / k would be 0 / 0.
            if (i != 0 || j != 0) {
                const float f = kx / k;
                d.Re += d.Re * f;
                d.Im += d.Im * f;
            }
            data[idx] = d;
        }
    }
}

// Fills vertex v from wave sample n. c scales the height and d is 1 / c; using d as the normal's y
// saves scaling both slopes, since (sx, 1 / c, sz) points the same way as (sx c, 1, sz c) for
// positive c.
void FFT_CPU::SetVertex(int v, int n, float c, float d) {
    Platform::Vec3 p = baseHeight[v];
    p.x += data[n].Im * scaleA;
    p.y = data[n].Re * c;
    vertices[v] = p;
    // A zero wave height factor leaves no slope scale: the patch is flat.
    normals[v] = std::isfinite(d) ? NormalisedOrSame(Platform::Vec3(t_x[n].Re, d, t_x[n].Im)) : Platform::Vec3(0, 1, 0);
}

void FFT_CPU::calcPhase3() {
    const float c = waveScale * wh1;
    const float d = 1.0f / c;
    for (int n = 0; n < wh; ++n) {
        const int i = n / width, j = n % width;
        // A vertex row is one longer than a wave row, so the index gains one per row: at width 32,
        // sample 33 is row 1, column 1 and vertex 34.
        const int v = n + i;
        SetVertex(v, n, c, d);
        if (j == width - 1) SetVertex(v + 1, n - (width - 1), c, d);
    }
    for (int j = 0; j <= width; ++j) SetVertex(offset + j, j == width ? 0 : j, c, d);
    // Runs after all vertices have moved. In the last column the next vertex is column 1 of the
    // same row, shifted by one patch: at width 32, vertex 32 looks at vertex 1.
    for (int v = 0; v < gwgh; ++v) {
        Platform::Vec3 next = (v + 1) % g_width != 0 ? vertices[v + 1] : vertices[v + 1 - width] + mv2;
        Platform::Vec3 t = NormalisedOrSame(next - vertices[v]);
        tangents[v].x = t.x;
        tangents[v].y = t.y;
        tangents[v].z = t.z;
    }
}

void FFT_CPU::calcPhase4a(int ha, int hb, float dt) {
    ha = std::max(ha, 0);
    hb = std::min(hb, height + 1);
    for (int i = ha; i < hb; ++i) {
        for (int j = 0; j <= width; ++j) {
            const int v = i * g_width + j;
            float& w = tangents[v].w;
            if (i == height) {
                w = tangents[j].w;
            } else if (j == width) {
                w = tangents[i * g_width].w;
            } else {
                // r is about 1 at rest: 16 / (512 / 33) = 1.03 for a 512 patch of 32 columns.
                // Below 0 the surface has folded over and foam is set to 1; below 0.5 it grows by
                // 3 per second; otherwise it fades by foamDuration per second, so 1 is gone after
                // 2.5 seconds at 0.4.
                const float r = (vertices[v + 1].x - vertices[v].x) / sizeXg_width;
                if (r < 0) {
                    w = 1;
                } else if (r < 0.5f) {
                    w += 3 * dt;
                } else {
                    w -= foamDuration * dt;
                }
                w = std::clamp(w, 0.0f, 2.0f);
            }
        }
    }
}

void FFT_CPU::calcPhase4N() {
    calcPhase4a(0, height + 1, static_cast<float>(Platform::Time::deltaTime()));
    // The patch repeats, so the last vertex leans as the last vertex of the first row does.
    tangents[gwgh].x = tangents[width].x;
    tangents[gwgh].y = tangents[width].y;
    tangents[gwgh].z = tangents[width].z;
}

void FFT_CPU::UpdateStateChange() {
    if (choppy_scale != oldScaleA) {
        scaleA = choppy_scale * wh1;
        oldScaleA = choppy_scale;
    }
    if (windx != oldWindx || windy != oldWindy || waveDistanceFactor != oldWaveDistanceFactor) {
        oldWindx = windx;
        oldWindy = windy;
        oldWaveDistanceFactor = waveDistanceFactor;
        InitWaveGenerator(true, false);
    }
    // humidity acts as a factor held within 0..1: the defaults 0.104 and scale 5 give waveScale
    // 0.52.
    if (humidity < 0) {
        waveScale = 0;
    } else if (humidity > 1) {
        waveScale = scale;
    } else {
        waveScale = humidity * scale;
    }
}

// Sets waveScale by the same rule as UpdateStateChange, but leaves humidity alone. The value
// therefore lasts for one pass, at whose end waveScale is derived from humidity again.
void FFT_CPU::SetWaves(float wind) {
    if (wind < 0) {
        waveScale = 0;
    } else if (wind > 1) {
        waveScale = scale;
    } else {
        waveScale = scale * wind;
    }
}

float FFT_CPU::Lerp(float from, float to, float value) {
    if (value < 0) return from;
    if (value > 1) return to;
    return from + (to - from) * value;
}

}  // namespace OrvaneEngine
