/*
 * Runs the ocean's compute kernels and pixel passes as ordinary C++ functions, found by shader and
 * kernel name after RegisterOcean. The spectrum kernel writes three complex fields into one
 * buffer: the height and two sideways displacements. Radix steps transform such data from one
 * buffer to another, and the displacement pass turns the result into a texture. Foam and normals
 * are both derived from that texture, and the normal pass carries the foam in its fourth
 * component. The functions keep no wave state of their own; it lives in the bound buffers and
 * textures.
 */
#include "samples/shaders/ocean/OceanShaders.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/RenderTexture.h"

namespace SampleShaders {

using Platform::ComplexF;
using Platform::ComputeBuffer;
using Platform::KernelArgs;
using Platform::RenderTexture;
using Platform::Vec4;

namespace {

// Registration and removal share these names, so both address the same entries.
constexpr const char* kSimulator = "OrvaneEngine/Ocean/OceanSimulator";
constexpr const char* kFFT = "OrvaneEngine/Ocean/OceanFFT";
constexpr const char* kFFT2 = "OrvaneEngine/Ocean/OceanFFT2";
constexpr const char* kFoam = "OrvaneEngine/Ocean/OceanFoam";
constexpr const char* kDisplacement = "OrvaneEngine/Ocean/OceanDisplacement";
constexpr const char* kNormal = "OrvaneEngine/Ocean/OceanNormal";

ComplexF Mul(ComplexF a, ComplexF b) { return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re}; }
ComplexF Add(ComplexF a, ComplexF b) { return {a.Re + b.Re, a.Im + b.Im}; }

// Property ids, looked up once: the pass programs run per texel.
int Id(const char* name) { return Platform::Shader::PropertyToID(name); }

// Views the float storage as pairs: complex index i covers floats 2i and 2i + 1. Null passes
// through, so callers can check the result alone.
ComplexF* Complex(ComputeBuffer* b) { return b ? reinterpret_cast<ComplexF*>(b->floats()) : nullptr; }

// Advances each wave by its phase omega * t and adds the conjugate of the opposite wave turned the
// other way, which is the symmetry a real height field needs. The two sideways fields are then
// derived from the same value.
void UpdateSpectrum(KernelArgs& a, const int groups[3]) {
    const ComplexF* h0 = Complex(a.Buffer("g_InputH0"));
    ComputeBuffer* omegaBuffer = a.Buffer("g_InputOmega");
    ComplexF* out = Complex(a.Buffer("g_OutputHt"));
    if (!h0 || !omegaBuffer || !out) return;
    const float* omega = omegaBuffer->floats();
    const int n = a.Int("g_ActualDim"), inWidth = a.Int("g_InWidth");
    const int outWidth = a.Int("g_OutWidth"), outHeight = a.Int("g_OutHeight");
    const int dxAt = a.Int("g_DtxAddressOffset"), dyAt = a.Int("g_DtyAddressOffset");
    const float t = a.Float("g_Time");
    const size_t inCount = omegaBuffer->floatCount();
    // Two floats make one complex value, so this bound is in complex values, whereas omega holds
    // one float per cell.
    const size_t outCount = a.Buffer("g_OutputHt")->floatCount() / 2;
    a.ForEachThread(groups, [&](uint32_t x, uint32_t y, uint32_t) {
        const int j = static_cast<int>(x), i = static_cast<int>(y);
        if (i >= outHeight || j >= outWidth || i >= n || j >= n) return;
        const size_t at = static_cast<size_t>(i) * inWidth + j;
        // Index n - i stands for the negated wave number. With n = 8, cell (0, 0) reads (8, 8), so
        // the input grid needs one row and one column beyond n.
        const size_t mirror = static_cast<size_t>(n - i) * inWidth + (n - j);
        if (at >= inCount || mirror >= inCount) return;
        const float w = omega[at] * t;
        const ComplexF e{std::cos(w), std::sin(w)};
        const ComplexF h = h0[at], hm{h0[mirror].Re, -h0[mirror].Im};
        const ComplexF ht = Add(Mul(h, e), Mul(hm, {e.Re, -e.Im}));
        // Wave number zero sits at the middle: for n = 8, j = 0 gives -4, j = 4 gives 0 and j = 7
        // gives 3.
        const float kx = static_cast<float>(j - n / 2), ky = static_cast<float>(i - n / 2);
        const float len = std::sqrt(kx * kx + ky * ky);
        // The centre has no direction; zero here avoids 0 / 0 and leaves that term without
        // sideways movement.
        const float sx = len > 0 ? kx / len : 0.f, sy = len > 0 ? ky / len : 0.f;
        // -i * k * ht
        const ComplexF dx{ht.Im * sx, -ht.Re * sx}, dy{ht.Im * sy, -ht.Re * sy};
        const size_t o = static_cast<size_t>(i) * outWidth + j;
        // For offsets of zero or more, the farthest target decides, so a cell writes all three
        // fields or none.
        if (o + static_cast<size_t>(std::max(dxAt, dyAt)) >= outCount) return;
        out[o] = ht;
        out[o + static_cast<size_t>(dxAt)] = dx;
        out[o + static_cast<size_t>(dyAt)] = dy;
    });
}

void Radix(KernelArgs& a, const int groups[3]) {
    ComputeBuffer* src = a.Buffer("g_SrcData");
    ComputeBuffer* dst = a.Buffer("g_DstData");
    // The step cannot run in place: a thread writes to positions that other threads have yet to
    // read.
    if (!src || !dst || src == dst) return;
    const int threads = a.Int("thread_count"), ostride = a.Int("ostride"), istride = a.Int("istride");
    const int pstride = a.Int("pstride");
    const int launched = groups[0] * groups[1] * groups[2] * static_cast<int>(a.groupSize()[0] * a.groupSize()[1] * a.groupSize()[2]);
    // Runs no more threads than the dispatch launched, even if thread_count asks for more.
    const int count = std::min(threads, launched);
    // The strides are divisors later, and ostride / istride must be whole because it counts
    // interleaved sub-transforms. Equal buffer sizes let the one range check below cover both.
    if (count < 1 || ostride < 1 || istride < 1 || pstride < 1 || ostride % istride != 0 || src->floatCount() != dst->floatCount()) return;
    // Every thread stays inside its batch of 8 * ostride values.
    const size_t batches = static_cast<size_t>((count - 1) / ostride + 1);
    // Rounds up to whole batches: 32768 threads with ostride 64 make 512 batches of 512 values,
    // 262144 in all.
    if (batches * 8 * static_cast<size_t>(ostride) > src->floatCount() / 2) return;
    Radix8Step(Complex(src), Complex(dst), count, ostride, istride, pstride, a.Float("phase_base"));
}

// Compares each texel's x displacement with its right neighbour's and passes the resulting spacing
// ratio to FoamStep. The map must be square and match width, as one index serves both the texture
// and the foam buffers.
void Foam(KernelArgs& a, const int groups[3]) {
    ComputeBuffer* in = a.Buffer("inFoam");
    ComputeBuffer* out = a.Buffer("outFoam");
    RenderTexture* disp = a.Texture("texDisplacement");
    const int width = a.Int("width");
    if (!in || !out || !disp || width < 1 || disp->width != width || disp->height != width) return;
    const size_t count = static_cast<size_t>(width) * width;
    if (in->floatCount() < count || out->floatCount() < count) return;
    const auto& texels = disp->Texels();
    if (texels.size() < count) return;
    const float dt = a.Float("deltaTime"), spacing = a.Float("sizeXg_width"), duration = a.Float("foamDuration");
    a.ForEachThread(groups, [&](uint32_t x, uint32_t y, uint32_t) {
        if (x >= static_cast<uint32_t>(width) || y >= static_cast<uint32_t>(width)) return;
        const size_t at = y * static_cast<size_t>(width) + x;
        // The patch tiles, so the last column's neighbour is column 0 of the same row.
        const size_t next = y * static_cast<size_t>(width) + (x + 1) % static_cast<uint32_t>(width);
        // With spacing 0.5 and a neighbour displaced 0.75 less, r = 1 - 1.5 = -0.5: the two texels
        // have changed order.
        const float r = 1.f + (texels[next].x - texels[at].x) / spacing;
        out->floats()[at] = FoamStep(in->floats()[at], r, dt, duration);
    });
}

// Returns sideways x, height and sideways z in that order, using only the real parts. Missing or
// short data gives zero displacement.
Vec4 Displacement(const Platform::PassTexel& t) {
    const Platform::Material& m = *t.material;
    const ComputeBuffer* dxyz = m.GetBuffer("g_InputDxyz");
    static const int outWidth = Id("g_OutWidth"), outHeight = Id("g_OutHeight"), dxOffset = Id("g_DxAddressOffset"),
                     dyOffset = Id("g_DyAddressOffset"), choppy = Id("g_ChoppyScale");
    const int w = m.GetInt(outWidth), h = m.GetInt(outHeight);
    const int dxAt = m.GetInt(dxOffset), dyAt = m.GetInt(dyOffset);
    if (!dxyz || t.x >= w || t.y >= h) return Vec4(0, 0, 0, 1);
    const auto* v = reinterpret_cast<const ComplexF*>(dxyz->floats());
    const size_t at = static_cast<size_t>(t.y) * w + t.x;
    if (at + static_cast<size_t>(std::max(dxAt, dyAt)) >= dxyz->floatCount() / 2) return Vec4(0, 0, 0, 1);
    // The spectrum is centred on K = 0: (-1)^(x + y) brings the transform back to real space.
    const float s = ((t.x + t.y) & 1) ? -1.f : 1.f;
    const float c = m.GetFloat(choppy);
    // The choppy scale applies to the sideways parts alone; the height keeps its size.
    return Vec4(s * c * v[at + static_cast<size_t>(dxAt)].Re, s * v[at].Re, s * c * v[at + static_cast<size_t>(dyAt)].Re, 1);
}

// Builds the normal from the four neighbours' displaced positions and puts the foam amount in w.
// Without a displacement map of the expected size it returns straight up and no foam.
Vec4 Normal(const Platform::PassTexel& t) {
    const Platform::Material& m = *t.material;
    static const int texDisplacement = Id("_TexDisplacement"), outWidth = Id("g_OutWidth"), outHeight = Id("g_OutHeight"),
                     texelLength = Id("g_TexelLength_x2");
    auto* disp = dynamic_cast<RenderTexture*>(m.GetTexture(texDisplacement).get());
    const ComputeBuffer* foam = m.GetBuffer("_Foam");
    const int w = m.GetInt(outWidth), h = m.GetInt(outHeight);
    if (!disp || w < 1 || h < 1 || disp->width != w || disp->height != h) return Vec4(0, 1, 0, 0);
    const auto& d = disp->Texels();
    if (d.size() < static_cast<size_t>(w) * h) return Vec4(0, 1, 0, 0);
    // Adding the size before the remainder keeps the index from going negative: with w = 512, x =
    // -1 becomes 511.
    auto at = [&](int x, int y) { return d[static_cast<size_t>((y + h) % h) * w + static_cast<size_t>((x + w) % w)]; };
    const Vec4 l = at(t.x - 1, t.y), r = at(t.x + 1, t.y), b = at(t.x, t.y - 1), f = at(t.x, t.y + 1);
    // The rest distance between the two opposite neighbours, hence two texels.
    const float twice = m.GetFloat(texelLength);
    // Displaced positions of the neighbours: x and z move by the sideways displacement.
    const float ax = twice + r.x - l.x, ay = r.y - l.y, az = r.z - l.z;
    const float bx = f.x - b.x, by = f.y - b.y, bz = twice + f.z - b.z;
    // cross(b, a): up for a flat patch
    float nx = by * az - bz * ay, ny = bz * ax - bx * az, nz = bx * ay - by * ax;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A degenerate patch gives a zero vector, which is left as it is rather than divided by zero.
    if (len > 0) nx /= len, ny /= len, nz /= len;
    const size_t i = static_cast<size_t>(t.y) * w + static_cast<size_t>(t.x);
    // Foam is optional: without a buffer, or past its end, the normal is still valid and the
    // amount is 0.
    const float amount = foam && i < foam->floatCount() ? foam->floats()[i] : 0.f;
    return Vec4(nx, ny, nz, amount);
}

}  // namespace

// For a 512-value row with pstride 1, ostride stays 64 while istride goes 64, 8, 1, so s goes 1,
// 8, 64. The buffers must not overlap. For correct twiddles, phaseBase must be plus or minus 2 pi
// / (8 * istride).
void Radix8Step(const ComplexF* src, ComplexF* dst, int threadCount, int ostride, int istride, int pstride, float phaseBase) {
    // A batch of 8 * ostride values holds one plane (or one row) of the axis transformed; its
    // elements lie pstride apart. Within the batch a self-sorting decimation-in-frequency stage:
    // sub-transforms of 8 * istride / pstride values, s = ostride / istride of them interleaved.
    const int s = ostride / istride;
    // The direction comes from phaseBase, so the 8-point core and the twiddles turn the same way.
    const float sign = phaseBase < 0 ? -1.f : 1.f;
    const float h = 0.70710678f;
    for (int t = 0; t < threadCount; ++t) {
        const int batch = t / ostride, u = t % ostride;
        const int across = u % pstride, along = u / pstride;
        // p picks the twiddle and q the interleaved sub-transform. With ostride 64, istride 8,
        // pstride 1, thread 75 has batch 1, u = 11, p = 1, q = 3; it reads 523 + 64k and writes
        // 579 + 8k.
        const int p = along / s, q = along % s;
        const size_t base = static_cast<size_t>(batch) * 8 * static_cast<size_t>(ostride);
        ComplexF v[8];
        for (int k = 0; k < 8; ++k) v[k] = src[base + static_cast<size_t>(u) + static_cast<size_t>(k) * ostride];
        // 8-point transform as three radix-2 layers, output in natural order.
        ComplexF a[8], b[8], c[8];
        // Sums feed the even outputs, differences the odd ones.
        for (int k = 0; k < 4; ++k) {
            a[k] = Add(v[k], v[k + 4]);
            const ComplexF d{v[k].Re - v[k + 4].Re, v[k].Im - v[k + 4].Im};
            // d * w8^k, w8 = e^(sign * 2 pi i / 8)
            const ComplexF w[4] = {{1, 0}, {h, sign * h}, {0, sign}, {-h, sign * h}};
            a[k + 4] = Mul(d, w[k]);
        }
        for (int half = 0; half < 8; half += 4)
            for (int k = 0; k < 2; ++k) {
                const ComplexF x0 = a[half + k], x1 = a[half + k + 2];
                b[half + k] = Add(x0, x1);
                const ComplexF d{x0.Re - x1.Re, x0.Im - x1.Im};
                // Multiplying by sign * i only swaps the parts and flips one sign.
                b[half + k + 2] = k == 0 ? d : ComplexF{-sign * d.Im, sign * d.Re};
            }
        for (int pair = 0; pair < 8; pair += 2) {
            c[pair] = Add(b[pair], b[pair + 1]);
            c[pair + 1] = {b[pair].Re - b[pair + 1].Re, b[pair].Im - b[pair + 1].Im};
        }
        // c holds the outputs in bit-reversed order: c[0]=X0 c[1]=X4 c[2]=X2 c[3]=X6 c[4]=X1 ...
        static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        const float step = phaseBase * static_cast<float>(p) * static_cast<float>(pstride);
        for (int k = 0; k < 8; ++k) {
            // Undoes the bit reversal: k = 1 takes c[4], which holds X1.
            ComplexF y = c[kOrder[k]];
            // At p = 0 the factor is 1. When istride equals pstride this holds for every thread,
            // so that stage needs no twiddles.
            if (p != 0) {
                const float angle = step * static_cast<float>(k);
                y = Mul(y, {std::cos(angle), std::sin(angle)});
            }
            const size_t to = base + static_cast<size_t>(across) +
                              static_cast<size_t>(pstride) * (static_cast<size_t>(q) + static_cast<size_t>(s) * (8 * static_cast<size_t>(p) + k));
            dst[to] = y;
        }
    }
}

// A negative r sets the foam to 1, even from 1.6. Below 0.5 it grows by 3 per second; otherwise
// foamDuration acts as a loss per second. From 1 with dt 0.02 and foamDuration 0.5, r = 0.4 gives
// 1.06 and r = 0.8 gives 0.99.
float FoamStep(float foam, float r, float dt, float foamDuration) {
    float w = foam;
    if (r < 0) w = 1;
    else if (r < 0.5f) w += 3 * dt;
    else w -= foamDuration * dt;
    return std::clamp(w, 0.f, 2.f);
}

void RegisterOcean() {
    using Platform::ComputePrograms;
    ComputePrograms::Register(kSimulator, "UpdateSpectrumCS", 8, 8, 1, UpdateSpectrum);
    // Both shaders and both kernel names run the same function; the bound strides and phase set
    // what a step does.
    for (const char* shader : {kFFT, kFFT2})
        for (const char* kernel : {"Radix008A_CS", "Radix008A_CS2"}) ComputePrograms::Register(shader, kernel, 128, 1, 1, Radix);
    ComputePrograms::Register(kFoam, "Foam_CS", 8, 8, 1, Foam);
    Platform::ShaderPrograms::RegisterPass(kDisplacement, 0, Displacement);
    Platform::ShaderPrograms::RegisterPass(kNormal, 0, Normal);
}

// Mirrors RegisterOcean entry by entry; a program added there needs its removal here.
void RemoveOcean() {
    using Platform::ComputePrograms;
    ComputePrograms::Remove(kSimulator, "UpdateSpectrumCS");
    for (const char* shader : {kFFT, kFFT2})
        for (const char* kernel : {"Radix008A_CS", "Radix008A_CS2"}) ComputePrograms::Remove(shader, kernel);
    ComputePrograms::Remove(kFoam, "Foam_CS");
    Platform::ShaderPrograms::RemovePass(kDisplacement, 0);
    Platform::ShaderPrograms::RemovePass(kNormal, 0);
}

}  // namespace SampleShaders
