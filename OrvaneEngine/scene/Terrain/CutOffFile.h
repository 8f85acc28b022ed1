#pragma once
// The height-map block's cut-off file ("_bt"), all little-endian, no header: int32 N layers, then
// for each layer but the main one (ascending index) int32 T = 2048 and T bytes (non-zero: the
// triangle carries the layer), then N int32 layer indices, then one byte naming the main layer.
// Block files arrive with world data and hot updates, so every count is bounded before anything
// is sized; the reader and the authoring writer share Check.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace OrvaneEngine {

class CutOffFile {
public:
    static constexpr int32_t kTriangles = 2048;   // triangles of a 32 x 32 block mesh
    static constexpr int32_t kMaxLayers = 63;
    static constexpr int32_t kMaxLayerIndex = 62;  // the layer mask stores 4 * (i + 1) in a byte

    struct Data {
        std::vector<int32_t> layers;                // in file order
        std::vector<std::vector<bool>> triangles;   // one per non-main layer, ascending layer order
        uint8_t mainLayer = 0;
        size_t trailingBytes = 0;                    // ignored bytes after the main-layer byte
    };

    // Empty when the bytes are a cut-off file for `slots` layer materials, else why not: N outside
    // 1..63, a T other than 2048, data shorter than the counts, a layer index outside
    // 0..min(62, slots - 1), a main layer not among the listed ones. A repeated index is accepted.
    static std::string Check(std::span<const uint8_t> bytes, int32_t slots, size_t* trailingBytes = nullptr);
    // The file read after Check; nullopt (with the reason in `error`) when Check refuses it.
    static std::optional<Data> Read(std::span<const uint8_t> bytes, int32_t slots, std::string* error = nullptr);
    // The bytes of a file; no check (the writer checks the result).
    static std::vector<uint8_t> Encode(const Data& data);
};

}  // namespace OrvaneEngine
