/*
 * Turns a JSON height description into a square grid of 16-bit samples and answers height queries
 * from it. A decoder registered at start-up hands the asset bytes to Decode, which checks them and
 * passes the samples to SetHeights, where resolution, size and samples change together. Terrain
 * places the grid in the world by its transform's position alone, so rotation and scale do not
 * affect sampling. The height texture is built on first request and dropped when the heights
 * change.
 */
#include "Platform/Graphics/Terrain.h"

#include <algorithm>
#include <cmath>

#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Resources.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Text/Base64.h"

namespace Platform {

ORVANE_REGISTER(Terrain);

namespace {

// The initialiser runs for its side effects, registering the decoder and the scene resource type;
// the bool only gives it a place to run.
[[maybe_unused]] const bool terrainDataInstalled = [] {
    AssetKinds::SetDecoder("terraindata", [](const AssetSource& s) {
        auto data = TerrainData::Decode(s.bytes);
        data->name = s.name;
        return LoadedAsset{data, {}};
    });
    SceneFile::RegisterResourceType(Reflect::TypeOf<TerrainData>(), [](std::string_view key) {
        return Reflect::MakeRef(std::dynamic_pointer_cast<TerrainData>(Resources::Load(key)));
    }, /*optional=*/true);
    return true;
}();

float Finite(const Json& j, const char* member) {
    auto it = j.find(member);
    if (it == j.end() || !it->is_number()) throw AssetError(std::string("size.") + member + ": a number is needed");
    const double v = it->get<double>();
    // Tested as a double, before narrowing. A value such as 1e-50 passes here but becomes 0 as a
    // float, which SetHeights then refuses.
    if (!std::isfinite(v) || v <= 0 || v > 1e9) throw AssetError(std::string("size.") + member + ": not finite and positive");
    return static_cast<float>(v);
}

}  // namespace

// All checks come before the first assignment, so a refused call leaves the previous heights
// whole.
void TerrainData::SetHeights(int resolution, const Vec3& size, std::vector<uint16_t> samples) {
    if (resolution < kMinResolution || resolution > kMaxResolution)
        throw AssetError("heightmapResolution: " + std::to_string(resolution) + " is outside 2 to 4097");
    if (samples.size() != static_cast<size_t>(resolution) * static_cast<size_t>(resolution))
        throw AssetError("heights: " + std::to_string(samples.size()) + " samples for a resolution of " +
                         std::to_string(resolution));
    for (float v : {size.x, size.y, size.z})
        if (!std::isfinite(v) || v <= 0) throw AssetError("size: not finite and positive");
    resolution_ = resolution;
    size_ = size;
    samples_ = std::move(samples);
    texture_.reset();
}

float TerrainData::GetHeight(int x, int z) const {
    if (samples_.empty()) return 0;
    x = std::clamp(x, 0, resolution_ - 1);
    z = std::clamp(z, 0, resolution_ - 1);
    // Rows run along z with x moving fastest. Sample 65535 stands for the full size_.y, so with a
    // height of 600 a sample of 32768 gives about 300.
    return samples_[static_cast<size_t>(z) * resolution_ + x] * (size_.y / 65535.0f);
}

float TerrainData::GetInterpolatedHeight(float nx, float nz) const {
    if (samples_.empty()) return 0;
    // NaN reads as the grid's first edge.
    nx = nx > 0 ? std::min(nx, 1.0f) : 0;
    nz = nz > 0 ? std::min(nz, 1.0f) : 0;
    const float fx = nx * (resolution_ - 1), fz = nz * (resolution_ - 1);
    // The cell index stops at resolution - 2 so that a right and a far neighbour exist. With
    // resolution 5, nx = 0.6 gives fx = 2.4, cell 2 and tx = 0.4; nx = 1 gives cell 3 and tx = 1,
    // the last sample.
    const int x0 = std::min(static_cast<int>(fx), resolution_ - 2), z0 = std::min(static_cast<int>(fz), resolution_ - 2);
    const float tx = fx - x0, tz = fz - z0;
    const float h00 = GetHeight(x0, z0), h10 = GetHeight(x0 + 1, z0);
    const float h01 = GetHeight(x0, z0 + 1), h11 = GetHeight(x0 + 1, z0 + 1);
    const float near = h00 + (h10 - h00) * tx, far = h01 + (h11 - h01) * tx;
    return near + (far - near) * tz;
}

std::shared_ptr<Texture2D> TerrainData::heightmapTexture() const {
    if (samples_.empty()) return nullptr;
    if (!texture_) {
        auto t = std::make_shared<Texture2D>();
        t->name = name + " heights";
        t->width = t->height = resolution_;
        t->pixels.resize(samples_.size() * 4);
        for (size_t i = 0; i < samples_.size(); ++i) {
            // Red takes the high byte and green the low one: 0x1234 is stored as 0x12, 0x34, so a
            // reader rebuilds the sample as red * 256 + green.
            t->pixels[4 * i] = static_cast<uint8_t>(samples_[i] >> 8);
            t->pixels[4 * i + 1] = static_cast<uint8_t>(samples_[i] & 0xFF);
            t->pixels[4 * i + 2] = 0;
            t->pixels[4 * i + 3] = 255;
        }
        texture_ = std::move(t);
    }
    return texture_;
}

void TerrainData::ReleaseAssetData() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The resolution stays set, so the readers test samples_ for emptiness instead.
    std::vector<uint16_t>().swap(samples_);
    texture_.reset();
}

std::shared_ptr<TerrainData> TerrainData::Decode(const std::vector<uint8_t>& bytes) {
    if (bytes.size() > kMaxBytes) throw AssetError("above " + std::to_string(kMaxBytes >> 20) + " MiB");
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError("not a JSON object");
    auto res = j.find("heightmapResolution");
    if (res == j.end() || !(res->is_number_integer() || res->is_number_unsigned()))
        throw AssetError("heightmapResolution: a whole number is needed");
    // Read as 64 bits so the range test comes before the cast to int; an unsigned value too large
    // for int64_t turns negative and is refused as well.
    const int64_t r = res->get<int64_t>();
    if (r < kMinResolution || r > kMaxResolution)
        throw AssetError("heightmapResolution: " + std::to_string(r) + " is outside 2 to 4097");
    auto size = j.find("size");
    if (size == j.end() || !size->is_object()) throw AssetError("size: an object of x, y, z is needed");
    const Vec3 box{Finite(*size, "x"), Finite(*size, "y"), Finite(*size, "z")};
    auto heights = j.find("heights");
    if (heights == j.end() || !heights->is_string()) throw AssetError("heights: a Base64 text is needed");
    const std::string& text = heights->get_ref<const std::string&>();
    // Resolution 2 wants 4 samples, or 8 bytes, so at most (8 + 2) / 3 * 4 = 12 characters. Twelve
    // characters can also hold 9 bytes, hence the exact size test after decoding.
    const size_t want = static_cast<size_t>(r) * static_cast<size_t>(r);
    // Checked before decoding: a wrong length never takes the memory of its bytes.
    if (text.size() > (want * 2 + 2) / 3 * 4)
        throw AssetError("heights: not " + std::to_string(want) + " samples");
    auto raw = Base64::Decode(text);
    if (!raw) throw AssetError("heights: not Base64");
    if (raw->size() != want * 2) throw AssetError("heights: " + std::to_string(raw->size()) + " bytes, not " +
                                                  std::to_string(want) + " samples");
    std::vector<uint16_t> samples(want);
    // Samples are stored low byte first: 0x34, 0x12 reads as 0x1234.
    for (size_t i = 0; i < want; ++i)
        samples[i] = static_cast<uint16_t>((*raw)[2 * i] | ((*raw)[2 * i + 1] << 8));
    auto data = std::make_shared<TerrainData>();
    data->SetHeights(static_cast<int>(r), box, std::move(samples));
    return data;
}

Vec3 Terrain::GetPosition() const { return transform() ? transform()->position() : Vec3{}; }

// The result is measured from the terrain's base, without its y position. A terrain at x = 100
// with size 200 maps world x 150 to 0.25, and positions outside take the edge height. Non-empty
// samples mean SetHeights accepted the size, so neither divisor is zero.
float Terrain::SampleHeight(const Vec3& worldPosition) const {
    if (!terrainData || terrainData->samples().empty()) return 0;
    const Vec3 p = GetPosition(), s = terrainData->size();
    return terrainData->GetInterpolatedHeight((worldPosition.x - p.x) / s.x, (worldPosition.z - p.z) / s.z);
}

}  // namespace Platform
