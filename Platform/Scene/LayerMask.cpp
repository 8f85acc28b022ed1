/*
 * Holds one process-wide table of layer names and tags, and answers name, number and mask lookups
 * from it. SetLayers and Load both fill a fresh table and move it in as their last step, so a
 * refused list or file leaves the former one whole. Nothing here locks, so lookups must not
 * overlap a replacement.
 */
#include "Platform/Scene/LayerMask.h"

#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

struct Table {
    std::array<std::string, LayerMask::kLayers> names;
    std::vector<std::string> tags;
};

Table BuiltIn() {
    Table t;
    t.names[0] = "Default";
    t.names[4] = "Water";
    t.names[5] = "UI";
    return t;
}

// Built on first use, so a lookup made during static initialisation already sees the built-in
// names.
Table& Current() {
    static Table t = BuiltIn();
    return t;
}

}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed layers are stored as empty strings; without this test an empty name would match the
    // first of them, layer 1 in the built-in table.
    if (name.empty()) return -1;
    const auto& names = Current().names;
    for (int i = 0; i < kLayers; ++i)
        if (names[i] == name) return i;
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayers) return {};
    return Current().names[layer];
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
    uint32_t mask = 0;
    // "Water" and "UI" give 1 << 4 | 1 << 5 = 48. The shift is done unsigned so that layer 31 can
    // use the top bit.
    for (const auto& n : names)
        if (int layer = NameToLayer(n); layer >= 0) mask |= 1u << layer;
    return static_cast<int>(mask);
}

bool LayerMask::SetLayers(const std::vector<std::string>& names) {
    if (names.size() > static_cast<size_t>(kLayers)) {
        Log::Error("LayerMask: " + std::to_string(names.size()) + " layer names, at most 32; the table is kept");
        return false;
    }
    Table t;
    for (size_t i = 0; i < names.size(); ++i) t.names[i] = names[i];
    // Only layer names are replaced, so the tags are carried over. Slots past the given names
    // become unnamed, the built-in ones included.
    t.tags = Current().tags;
    Current() = std::move(t);
    return true;
}

bool LayerMask::Load(const std::string& path) {
    constexpr int64_t kMaxBytes = 1 << 20;
    const int64_t size = Files::Size(path);
    // The size is tested before reading, so an oversized file is never pulled into memory; exactly
    // 1048576 bytes still pass.
    if (size < 0 || size > kMaxBytes) {
        Log::Error("LayerMask: " + path + (size < 0 ? ": no such file" : ": above 1 MiB"));
        return false;
    }
    auto text = Files::TryReadAllText(path);
    Json j = text ? Json::parse(*text, nullptr, false) : Json();
    if (!text || j.is_discarded() || !j.is_object()) {
        Log::Error("LayerMask: " + path + ": not a JSON object");
        return false;
    }
    auto strings = [&](const char* member, size_t most, std::vector<std::string>& out) {
        auto it = j.find(member);
        // An absent member is no error and leaves its list empty: a file without "tags" clears the
        // tags.
        if (it == j.end()) return true;
        if (!it->is_array() || it->size() > most) {
            Log::Error("LayerMask: " + path + ": " + member + ": a list of at most " + std::to_string(most) +
                       " names is needed");
            return false;
        }
        for (size_t i = 0; i < it->size(); ++i) {
            if (!(*it)[i].is_string()) {
                Log::Error("LayerMask: " + path + ": " + member + "[" + std::to_string(i) + "]: not a text");
                return false;
            }
            out.push_back((*it)[i].get<std::string>());
        }
        return true;
    };
    std::vector<std::string> names, tags;
    if (!strings("layers", kLayers, names) || !strings("tags", 10000, tags)) return false;
    Table t;
    for (size_t i = 0; i < names.size(); ++i) t.names[i] = names[i];
    t.tags = std::move(tags);
    Current() = std::move(t);
    return true;
}

void LayerMask::Reset() { Current() = BuiltIn(); }

const std::vector<std::string>& LayerMask::tags() { return Current().tags; }

}  // namespace Platform
