#pragma once
// Generated ground for sample and test worlds: heights 0..1 as a smooth function of world x and z
// from a seed, and the height texture of any block cut from it. A block's texture holds the
// height of vertex (x, z) of its (segments + 1)² grid in the alpha of pixel (x, z), y counted from
// the bottom row; the border vertices of two neighbours sit on the same world points, so their
// textures agree there.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Terrain/CutOffFile.h"
#include "Platform/Graphics/Texture2D.h"

namespace OrvaneEngine::WorldGen {

class HeightField {
public:
    // featureSize: world distance between the lattice points of the coarsest octave.
    explicit HeightField(uint64_t seed, float featureSize = 1000.0f, int octaves = 4);

    float Height(double x, double z) const;
    // The (segments + 1)² texture of block (u, v) of that edge (33 x 33 for 32 segments); RGB
    // carry the same grey, alpha the height. Null for a size not finite and positive, or for
    // segments outside 1 .. 1024.
    std::shared_ptr<Platform::Texture2D> BlockTexture(int32_t u, int32_t v, float blockSize, int segments = 32) const;

private:
    double Lattice(int64_t ix, int64_t iz, int octave) const;
    uint64_t seed_;
    double featureSize_;
    int octaves_;
};

// The cut-off data of a block whose layer mask is `mask` (alpha 4 * (i + 1) marks layer i, below
// 4 no layer): the used layers ascending, the main one the layer of most pixels (the lower index
// on a tie), one record per other layer in ascending order, each triangle of the 32 x 32 block
// mesh tested with the block's own RasterizeCheck. No layer at all gives an empty list.
CutOffFile::Data CutOffFromMask(const Platform::Texture2D& mask);
// CutOffFile::Check for `slots` materials first, then the bytes by Files::WriteAtomic; false with
// the reason in `error` (and nothing written) when refused or the write fails.
bool WriteCutOffFile(const std::filesystem::path& path, const CutOffFile::Data& data, int32_t slots,
                     std::string* error = nullptr);

// The files of a height-map terrain under <resources>/<resPath>: per block and quality the "_bt"
// cut-off data, the "_mk" layer mask (layer by height and slope), the "_info" record with its
// height, blend and blend-normal PNGs; the layer materials "Materials/Layer_i" with their
// "_SplatMap" tiles. Every PNG is 8-bit RGBA without gAMA (PngWriter). Throws IoError (or
// runtime_error for a cut-off file refused by its check) or std::invalid_argument (a count or
// size out of range) and writes nothing further.
struct TerrainFiles {
    std::filesystem::path resources;  // the resource root
    std::string resPath = "SceneResourcesData/SampleWorld/Terrain";
    uint64_t seed = 20261228;
    int32_t blocksX = 8, blocksZ = 8;
    float blockSize = 1000;
    int32_t layers = 4;           // 1 .. 63
    int32_t maskSide = 64;        // high quality; low quality is a quarter of it
};
// The paths written, relative to `resources`, in writing order.
std::vector<std::string> WriteTerrainFiles(const TerrainFiles& spec);
// The layer of a world point: slopes steeper than 0.5 take the last layer, the others split the
// height range evenly.
int32_t LayerAt(const HeightField& field, const TerrainFiles& spec, double x, double z);

}  // namespace OrvaneEngine::WorldGen
