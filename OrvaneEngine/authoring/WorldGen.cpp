#include "OrvaneEngine/authoring/WorldGen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"
#include "Platform/IO/Files.h"

namespace OrvaneEngine::WorldGen {

namespace {

uint64_t Mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

HeightField::HeightField(uint64_t seed, float featureSize, int octaves)
    : seed_(seed),
      featureSize_(std::isfinite(featureSize) && featureSize > 0 ? featureSize : 1000.0),
      octaves_(std::clamp(octaves, 1, 8)) {}

double HeightField::Lattice(int64_t ix, int64_t iz, int octave) const {
    const uint64_t h = Mix(seed_ ^ Mix(static_cast<uint64_t>(ix) ^ Mix(static_cast<uint64_t>(iz) + uint64_t(octave) * 0x632be59bd9b4e019ull)));
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

float HeightField::Height(double x, double z) const {
    double sum = 0, weight = 0, amplitude = 1, cell = featureSize_;
    for (int o = 0; o < octaves_; ++o) {
        const double fx = x / cell, fz = z / cell;
        const double x0 = std::floor(fx), z0 = std::floor(fz);
        const double tx = Smooth(fx - x0), tz = Smooth(fz - z0);
        const auto ix = static_cast<int64_t>(x0), iz = static_cast<int64_t>(z0);
        const double a = Lattice(ix, iz, o), b = Lattice(ix + 1, iz, o);
        const double c = Lattice(ix, iz + 1, o), d = Lattice(ix + 1, iz + 1, o);
        sum += amplitude * ((a + (b - a) * tx) * (1 - tz) + (c + (d - c) * tx) * tz);
        weight += amplitude;
        amplitude *= 0.5;
        cell *= 0.5;
    }
    return static_cast<float>(std::clamp(sum / weight, 0.0, 1.0));
}

std::shared_ptr<Platform::Texture2D> HeightField::BlockTexture(int32_t u, int32_t v, float blockSize, int segments) const {
    if (!std::isfinite(blockSize) || blockSize <= 0 || segments < 1 || segments > 1024) return nullptr;
    const int n = segments + 1;
    auto tex = std::make_shared<Platform::Texture2D>(n, n);
    tex->name = "TD_" + std::to_string(u) + "_" + std::to_string(v);
    const double step = static_cast<double>(blockSize) / segments;
    // Grid points counted across the whole terrain, so a border point is the same number from
    // both of its blocks.
    for (int x = 0; x < n; ++x) {
        for (int z = 0; z < n; ++z) {
            const double gx = static_cast<double>(int64_t(u) * segments + x);
            const double gz = static_cast<double>(int64_t(v) * segments + z);
            const float h = Height(gx * step, gz * step);
            tex->SetPixel(x, z, Platform::Color(h, h, h, h));
        }
    }
    return tex;
}

CutOffFile::Data CutOffFromMask(const Platform::Texture2D& mask) {
    constexpr int kLayers = CutOffFile::kMaxLayerIndex + 1;
    std::array<size_t, kLayers> pixels{};
    for (size_t i = 3; i < mask.pixels.size(); i += 4) {
        const int k = mask.pixels[i];
        if (k >= 4 && k / 4 - 1 < kLayers) ++pixels[static_cast<size_t>(k / 4 - 1)];
    }
    CutOffFile::Data d;
    size_t most = 0;
    for (int i = 0; i < kLayers; ++i) {
        if (pixels[static_cast<size_t>(i)] == 0) continue;
        d.layers.push_back(i);
        if (pixels[static_cast<size_t>(i)] > most) {
            most = pixels[static_cast<size_t>(i)];
            d.mainLayer = static_cast<uint8_t>(i);
        }
    }
    // The block mesh's triangles in index order: vertex (xi, zi) at xi * 33 + zi, uv (xi, zi) / 32.
    constexpr int s = 32, n = s + 1;
    auto uvOf = [](int i) { return Platform::Vec2(static_cast<float>(i / n) / s, static_cast<float>(i % n) / s); };
    std::vector<std::array<Platform::Vec2, 3>> tris;
    for (int xi = 0; xi < s; ++xi)
        for (int zi = 0; zi < s; ++zi) {
            const int p = xi * n + zi, q = p + n;
            tris.push_back({uvOf(q), uvOf(p), uvOf(p + 1)});
            tris.push_back({uvOf(q + 1), uvOf(q), uvOf(p + 1)});
        }
    for (int32_t layer : d.layers) {
        if (layer == d.mainLayer) continue;
        std::vector<bool> record;
        record.reserve(tris.size());
        for (const auto& t : tris) record.push_back(OVTerrainBlock::RasterizeCheck(t, mask, layer));
        d.triangles.push_back(std::move(record));
    }
    return d;
}

bool WriteCutOffFile(const std::filesystem::path& path, const CutOffFile::Data& data, int32_t slots, std::string* error) {
    const auto bytes = CutOffFile::Encode(data);
    std::string why = CutOffFile::Check(bytes, slots);
    if (why.empty()) {
        try {
            Platform::Files::WriteAtomic(path, bytes.data(), bytes.size());
            return true;
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    if (error) *error = path.filename().string() + ": " + why;
    return false;
}

}  // namespace OrvaneEngine::WorldGen
