/*
 * Reads and writes the cut-off format. Check walks the whole layout and bounds each count before
 * it is relied on; Read calls it first and then repeats the same walk without tests, so a layout
 * change has to be made in both and in Encode. For two layers the smallest file is 4 + (4 + 2048)
 * + 2 * 4 + 1 = 2065 bytes.
 */
#include "OrvaneEngine/scene/Terrain/CutOffFile.h"

#include <algorithm>

namespace OrvaneEngine {

namespace {

// The caller makes sure that four bytes are present at the offset. Bytes 00 08 00 00 give 2048,
// and FF FF FF FF gives -1, which Check refuses as a count or index.
int32_t ReadInt(std::span<const uint8_t> b, size_t at) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                                static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

void PutInt(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<uint8_t>(u >> s));
}

}  // namespace

std::string CutOffFile::Check(std::span<const uint8_t> bytes, int32_t slots, size_t* trailingBytes) {
    if (bytes.size() < 4) return "shorter than its layer count";
    const int32_t n = ReadInt(bytes, 0);
    if (n < 1 || n > kMaxLayers) return "layer count " + std::to_string(n) + " outside 1.." + std::to_string(kMaxLayers);
    size_t at = 4;
    // One record fewer than there are layers, because the main layer has none; a single-layer file
    // goes straight to the layer list.
    for (int32_t r = 0; r + 1 < n; ++r) {
        // The offset never passes the end, so this unsigned subtraction cannot wrap; each step
        // forward is tested first.
        if (bytes.size() - at < 4) return "record " + std::to_string(r) + ": data ends before its count";
        const int32_t t = ReadInt(bytes, at);
        if (t != kTriangles)
            return "record " + std::to_string(r) + ": " + std::to_string(t) + " triangles, " +
                   std::to_string(kTriangles) + " expected";
        at += 4;
        if (bytes.size() - at < static_cast<size_t>(kTriangles))
            return "record " + std::to_string(r) + ": data ends inside its triangles";
        at += static_cast<size_t>(kTriangles);
    }
    const size_t tail = 4 * static_cast<size_t>(n) + 1;
    if (bytes.size() - at < tail) return "data ends before the layer list";
    // With 5 slots the highest index is 4, with 100 it is 62, and with 0 it is -1, which refuses
    // every layer.
    const int32_t top = std::min(kMaxLayerIndex, slots - 1);
    bool mainListed = false;
    const uint8_t mainLayer = bytes[at + 4 * static_cast<size_t>(n)];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = ReadInt(bytes, at + 4 * static_cast<size_t>(i));
        if (k < 0 || k > top)
            return "layer " + std::to_string(k) + " outside 0.." + std::to_string(top) + " (" + std::to_string(slots) +
                   " materials)";
        if (k == mainLayer) mainListed = true;
    }
    if (!mainListed) return "main layer " + std::to_string(mainLayer) + " is not among the listed layers";
    // Set only on acceptance; a refused file leaves the caller's value alone.
    if (trailingBytes) *trailingBytes = bytes.size() - at - tail;
    return {};
}

std::optional<CutOffFile::Data> CutOffFile::Read(std::span<const uint8_t> bytes, int32_t slots, std::string* error) {
    Data d;
    std::string why = Check(bytes, slots, &d.trailingBytes);
    if (!why.empty()) {
        if (error) *error = std::move(why);
        return std::nullopt;
    }
    const int32_t n = ReadInt(bytes, 0);
    size_t at = 4;
    for (int32_t r = 0; r + 1 < n; ++r) {
        at += 4;
        std::vector<bool> tri(static_cast<size_t>(kTriangles));
        // Any non-zero byte counts as set, so Encode, which writes 1, may not reproduce the
        // original bytes.
        for (size_t t = 0; t < tri.size(); ++t) tri[t] = bytes[at + t] != 0;
        d.triangles.push_back(std::move(tri));
        at += static_cast<size_t>(kTriangles);
    }
    for (int32_t i = 0; i < n; ++i) d.layers.push_back(ReadInt(bytes, at + 4 * static_cast<size_t>(i)));
    d.mainLayer = bytes[at + 4 * static_cast<size_t>(n)];
    return d;
}

// Writes the lists as they are, even if there is not one triangle list fewer than layers.
// trailingBytes is not written.
std::vector<uint8_t> CutOffFile::Encode(const Data& data) {
    std::vector<uint8_t> out;
    PutInt(out, static_cast<int32_t>(data.layers.size()));
    for (const auto& tri : data.triangles) {
        PutInt(out, static_cast<int32_t>(tri.size()));
        for (bool b : tri) out.push_back(b ? 1 : 0);
    }
    for (int32_t k : data.layers) PutInt(out, k);
    out.push_back(data.mainLayer);
    return out;
}

}  // namespace OrvaneEngine
