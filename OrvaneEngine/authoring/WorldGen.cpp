/*
 * Builds a sample terrain from a seed and writes it out as resource files. Heights come from a sum
 * of hashed lattice noise, so a world point has the same height whichever block asks for it.
 * WriteTerrainFiles drives the rest: for each mask pixel it asks LayerAt for a layer, stores that
 * in the alpha, reduces the finished mask to cut-off data with CutOffFromMask and has
 * WriteCutOffFile check and write it. The alpha code 4 * (layer + 1) is the contract between the
 * mask writer and the mask reader, so both must change together.
 */
#include "OrvaneEngine/authoring/WorldGen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"
#include "Platform/Graphics/PngWriter.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"

namespace OrvaneEngine::WorldGen {

namespace {

// The SplitMix64 step: an added constant, then xor-shifts and multiplications that spread each
// input bit over the word. Unsigned wrap-around is part of the arithmetic. Changing a constant
// changes the terrain of existing seeds.
uint64_t Mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Eases 0..1 with zero slope at both ends, so neighbouring lattice cells join without a crease;
// 0.25 becomes 0.0625 * 2.5 = 0.15625.
double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

// A feature size that is NaN, infinite or not positive falls back to 1000, and octaves are held to
// 1..8, so Height never divides by a zero cell or a zero weight.
HeightField::HeightField(uint64_t seed, float featureSize, int octaves)
    : seed_(seed),
      featureSize_(std::isfinite(featureSize) && featureSize > 0 ? featureSize : 1000.0),
      octaves_(std::clamp(octaves, 1, 8)) {}

// The pseudo-random value of one lattice point, in [0, 1). The hashes are nested rather than
// xor-ed side by side, so swapping ix and iz gives another input. Negative coordinates wrap to
// large unsigned values, which is well defined.
double HeightField::Lattice(int64_t ix, int64_t iz, int octave) const {
    const uint64_t h = Mix(seed_ ^ Mix(static_cast<uint64_t>(ix) ^ Mix(static_cast<uint64_t>(iz) + uint64_t(octave) * 0x632be59bd9b4e019ull)));
    // Dropping 11 bits leaves 53, which a double holds exactly, so the quotient stays below 1.
    return static_cast<double>(h >> 11) / static_cast<double>(1ull << 53);
}

// Blends the four lattice values around the point in each octave, then divides by the summed
// amplitudes to stay in 0..1. Four octaves weigh 1 + 0.5 + 0.25 + 0.125 = 1.875.
float HeightField::Height(double x, double z) const {
    double sum = 0, weight = 0, amplitude = 1, cell = featureSize_;
    for (int o = 0; o < octaves_; ++o) {
        const double fx = x / cell, fz = z / cell;
        // floor, not a cast, keeps the noise continuous below zero: x = -250 with a cell of 1000
        // gives -0.25, lattice point -1 and offset 0.75, where truncation would give point 0 and a
        // negative offset.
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
            // The 64-bit product cannot overflow for large block indexes. With 32 segments and an
            // edge of 1000, block 3 and x = 5 give grid point 101, at world 101 * 31.25 = 3156.25.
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
    // Starts at byte 3 and steps by 4 to visit the alpha of each RGBA pixel.
    for (size_t i = 3; i < mask.pixels.size(); i += 4) {
        const int k = mask.pixels[i];
        // Alpha 8..11 counts for layer 1 and 252..255 for layer 62. Testing k >= 4 first keeps the
        // index from going negative.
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
    // Inverts the vertex numbering: index 34 gives 34 / 33 = 1 and 34 % 33 = 1, so uv (1/32,
    // 1/32).
    auto uvOf = [](int i) { return Platform::Vec2(static_cast<float>(i / n) / s, static_cast<float>(i % n) / s); };
    std::vector<std::array<Platform::Vec2, 3>> tris;
    for (int xi = 0; xi < s; ++xi)
        for (int zi = 0; zi < s; ++zi) {
            // p is the cell's corner (xi, zi) and q its neighbour (xi + 1, zi). Cell (1, 0) has p
            // = 33 and q = 66 and yields triangles 64 and 65; a record's entries follow this
            // numbering.
            const int p = xi * n + zi, q = p + n;
            tris.push_back({uvOf(q), uvOf(p), uvOf(p + 1)});
            tris.push_back({uvOf(q + 1), uvOf(q), uvOf(p + 1)});
        }
    // The main layer gets no record, so records line up with the layer list with the main one left
    // out: layers {0, 4, 62} with main 4 give records for 0 and 62.
    for (int32_t layer : d.layers) {
        if (layer == d.mainLayer) continue;
        std::vector<bool> record;
        record.reserve(tris.size());
        for (const auto& t : tris) record.push_back(OVTerrainBlock::RasterizeCheck(t, mask, layer));
        d.triangles.push_back(std::move(record));
    }
    return d;
}

// The check runs on the encoded bytes, so what is judged is exactly what reaches the disk. An
// empty reason means accepted; on success `error` is left as it was.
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

int32_t LayerAt(const HeightField& field, const TerrainFiles& spec, double x, double z) {
    // Half a step of the 32-segment height grid, 15.625 for an edge of 1000; the central
    // differences below span one whole step.
    const double d = spec.blockSize / 64.0;
    const double h = field.Height(x, z);
    const double dx = (field.Height(x + d, z) - field.Height(x - d, z)) / (2 * d);
    const double dz = (field.Height(x, z + d) - field.Height(x, z - d)) / (2 * d);
    // Heights are 0..1 of a 500-unit range: the slope in world units.
    const double slope = 500.0 * std::sqrt(dx * dx + dz * dz);
    // With a single layer there is none to reserve for slopes, so the height rule answers alone.
    if (spec.layers > 1 && slope > 0.5) return spec.layers - 1;
    // Four layers leave three for flat ground: height 0.7 gives 2.1, layer 2, and height 1.0 gives
    // 3, which the clamp brings back to 2.
    const int32_t flat = std::max(1, spec.layers - 1);
    return std::clamp(static_cast<int32_t>(h * flat), 0, flat - 1);
}

// All arguments are checked before the first write. A failure after that throws and leaves the
// files already written in place.
std::vector<std::string> WriteTerrainFiles(const TerrainFiles& spec) {
    if (spec.blocksX < 1 || spec.blocksZ < 1 || spec.blocksX > 256 || spec.blocksZ > 256)
        throw std::invalid_argument("block counts must be 1 .. 256");
    if (spec.layers < 1 || spec.layers > CutOffFile::kMaxLayers) throw std::invalid_argument("layers must be 1 .. 63");
    // Low quality uses a quarter of the side, so the smallest allowed mask still has one pixel
    // there.
    if (spec.maskSide < 4 || spec.maskSide > 1024 || spec.maskSide % 4 != 0)
        throw std::invalid_argument("the mask side must be a multiple of 4 from 4 to 1024");
    if (!std::isfinite(spec.blockSize) || spec.blockSize <= 0) throw std::invalid_argument("the block size must be positive");
    const HeightField field(spec.seed);
    std::vector<std::string> written;
    // Takes a key without extension and creates no folder itself, so callers make the folder
    // first; `text` below makes its own.
    auto png = [&](const std::string& key, const Platform::Texture2D& t) {
        Platform::PngWriter::Write(spec.resources / (key + ".png"), t.width, t.height, t.pixels);
        written.push_back(key + ".png");
    };
    auto text = [&](const std::string& rel, const std::string& body) {
        std::filesystem::create_directories((spec.resources / rel).parent_path());
        Platform::Files::WriteAtomic(spec.resources / rel, body);
        written.push_back(rel);
    };
    // The layer materials and their tiles.
    for (int32_t i = 0; i < spec.layers; ++i) {
        const std::string base = spec.resPath + "/Materials/Layer_" + std::to_string(i);
        Platform::Texture2D tile(8, 8);
        for (int x = 0; x < 8; ++x)
            for (int y = 0; y < 8; ++y)
                tile.SetPixel(x, y, Platform::Color(0.2f + 0.15f * static_cast<float>(i % 5), 0.5f, 0.3f + 0.05f * static_cast<float>((x + y) % 3), 1));
        std::filesystem::create_directories((spec.resources / base).parent_path());
        png(base + "_tile", tile);
        // Records refer to textures by key without ".png", while the returned list carries the
        // extension.
        Platform::Json mat = {{"shader", "OrvaneEngine/Terrain/TerrainSplatMap"},
                              {"textures", {{"_SplatMap", base + "_tile"}}}};
        text(base + ".mat", mat.dump(2) + "\n");
    }
    for (int32_t u = 0; u < spec.blocksX; ++u) {
        for (int32_t v = 0; v < spec.blocksZ; ++v) {
            const std::string s = Pos2L(u, v).ToShortString();
            const std::string dir = spec.resPath + "/" + s;
            std::filesystem::create_directories(spec.resources / dir / "Basic");
            std::filesystem::create_directories(spec.resources / dir / "HighQuality");
            std::filesystem::create_directories(spec.resources / dir / "LowQuality");
            for (int quality = 0; quality < 2; ++quality) {
                const int side = quality == 0 ? spec.maskSide : spec.maskSide / 4;
                Platform::Texture2D mask(side, side);
                for (int x = 0; x < side; ++x)
                    for (int y = 0; y < side; ++y) {
                        // Samples at pixel centres: pixel 0 of 64 in block u = 1 lies at 1000 * (1
                        // + 0.5 / 64) = 1007.8125. The low mask samples the field anew instead of
                        // shrinking the high one.
                        const double wx = spec.blockSize * (u + (x + 0.5) / side), wz = spec.blockSize * (v + (y + 0.5) / side);
                        const int32_t layer = LayerAt(field, spec, wx, wz);
                        // Layer 2 is encoded as 12 / 255, for CutOffFromMask to read as 12 / 4 - 1
                        // = 2.
                        mask.SetPixel(x, y, Platform::Color(0, 0, 0, static_cast<float>(4 * (layer + 1)) / 255.0f));
                    }
                const std::string stem = quality == 0 ? dir + "/HighQuality/" + s : dir + "/LowQuality/" + s;
                png(stem + (quality == 0 ? "_mk" : "_lowmk"), mask);
                std::string why;
                const std::string bt = stem + (quality == 0 ? "_bt" : "_lowbt") + ".bytes";
                // A refusal comes back as false, so it is turned into an exception here, and the
                // path is listed by hand because neither lambda writes this file.
                if (!WriteCutOffFile(spec.resources / bt, CutOffFromMask(mask), spec.layers, &why))
                    throw std::runtime_error(why);
                written.push_back(bt);
            }
            // Not null here: the block size was checked above and the default 32 segments are in
            // range.
            auto height = field.BlockTexture(u, v, spec.blockSize);
            png(dir + "/Basic/" + s + "_height", *height);
            Platform::Texture2D blend(4, 4), normal(4, 4);
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) {
                    blend.SetPixel(x, y, Platform::Color(0.5f, 0.5f, 0.5f, 1));
                    normal.SetPixel(x, y, Platform::Color(0.5f, 0.5f, 1, 1));
                }
            png(dir + "/Basic/" + s + "_blend", blend);
            png(dir + "/Basic/" + s + "_blendnormal", normal);
            // Index numbers the blocks column by column: with blocksZ = 8, block (2, 5) gets 21.
            Platform::Json info = {{"type", "OVMapInfoAsset"},
                                   {"record",
                                    {{"Index", u * spec.blocksZ + v},
                                     {"OVMaskHeight", dir + "/Basic/" + s + "_height"},
                                     {"mBlendMap", dir + "/Basic/" + s + "_blend"},
                                     {"mBlendNormalMap", dir + "/Basic/" + s + "_blendnormal"}}}};
            text(dir + "/Basic/" + s + "_info.asset", info.dump(2) + "\n");
        }
    }
    return written;
}

}  // namespace OrvaneEngine::WorldGen
