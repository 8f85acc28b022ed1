#pragma once
// Engine terrain: a square grid of 16-bit height samples over a box (`size`: width x, height y,
// length z), and the component that places one in the world. A `.terraindata` asset is JSON:
//   {"heightmapResolution": N, "size": {"x", "y", "z"}, "heights": Base64 of N * N little-endian
//    16-bit samples, row by row from z = 0, x growing along a row}
// A sample s stands for the height s / 65535 * size.y above the terrain's position.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class TerrainData : public Object {
public:
    static constexpr int kMinResolution = 2;
    static constexpr int kMaxResolution = 4097;
    static constexpr size_t kMaxBytes = 48u << 20;  // a 4097-sample grid in Base64 with room for the rest

    int heightmapResolution() const { return resolution_; }
    Vec3 size() const { return size_; }
    const std::vector<uint16_t>& samples() const { return samples_; }

    // Replaces the grid; AssetError for a resolution outside 2..4097, a sample count other than
    // resolution², or a size that is not finite and positive on every axis.
    void SetHeights(int resolution, const Vec3& size, std::vector<uint16_t> samples);
    // The height of sample (x, z), clamped into the grid.
    float GetHeight(int x, int z) const;
    // Bilinear between the four samples around normalised (nx, nz), each clamped into 0..1.
    float GetInterpolatedHeight(float nx, float nz) const;
    // The samples as a resolution² texture: R the high byte, G the low byte, B 0, A 255; made on
    // the first call after a change.
    std::shared_ptr<Texture2D> heightmapTexture() const;

    // The asset's bytes read; AssetError naming the member at fault.
    static std::shared_ptr<TerrainData> Decode(const std::vector<uint8_t>& bytes);

protected:
    void ReleaseAssetData() override;

private:
    int resolution_ = 0;
    Vec3 size_;
    std::vector<uint16_t> samples_;
    mutable std::shared_ptr<Texture2D> texture_;
};
ORVANE_REFLECT(TerrainData) { b.NoFactory(); }  // terrain data comes from the asset stores

class Terrain final : public Component {
public:
    std::shared_ptr<TerrainData> terrainData;
    bool drawInstanced = false;
    bool allowAutoConnect = false;

    // The terrain's corner in the world (its transform's position).
    Vec3 GetPosition() const;
    // The ground height under a world point, above the terrain's position (0 without data).
    float SampleHeight(const Vec3& worldPosition) const;
};
ORVANE_REFLECT(Terrain) {
    b.template Base<Component>();
    b.Field(ORVANE_F(terrainData), Reflect::Saved);
    b.Field(ORVANE_F(drawInstanced), Reflect::Saved);
    b.Field(ORVANE_F(allowAutoConnect), Reflect::Saved);
}

}  // namespace Platform
