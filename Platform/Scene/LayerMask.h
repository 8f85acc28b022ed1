#pragma once
// The layer-name table: 32 layers, 0 "Default", 4 "Water", 5 "UI" built in, the project's own
// from 8 (content/layers.json). Tags are free text and listed there only for the tools.
// The table is replaced whole (by the player at start, or by a test); main thread only.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct LayerMask {
    static constexpr int kLayers = 32;

    int value = 0;
    constexpr LayerMask() = default;
    constexpr LayerMask(int v) : value(v) {}
    constexpr operator int() const { return value; }

    // The layer of that name; -1 when no layer has it.
    static int NameToLayer(std::string_view name);
    // The layer's name; "" for an unnamed layer or one outside 0..31.
    static std::string LayerToName(int layer);
    // The mask of the named layers; unknown names are skipped (so none known gives 0).
    static int GetMask(const std::vector<std::string>& names);
    template <typename... N>
    static int GetMask(const N&... names) {
        return GetMask(std::vector<std::string>{std::string(names)...});
    }

    // Replaces the table; names past 32 are refused (false, one error, the table kept).
    static bool SetLayers(const std::vector<std::string>& names);
    // Reads {"layers": [32 names, "" for unnamed], "tags": [...]}: false with one error naming the
    // file and member (the table kept) for a missing, oversized or malformed file.
    static bool Load(const std::string& path);
    // Back to the built-in names only.
    static void Reset();
    static const std::vector<std::string>& tags();
};

}  // namespace Platform
