#pragma once
// Per-draw values that ride beside a material: float and vector arrays by property id (or name),
// read by the instanced draw. Setting an array of the length it already has overwrites it in
// place, so a batch refreshing its arrays every frame allocates nothing; Clear keeps capacity.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Platform/Graphics/Material.h"

namespace Platform {

class MaterialPropertyBlock {
public:
    void SetFloatArray(int id, const float* values, size_t count) { Set(id, MaterialValueType::FloatArray, values, count); }
    void SetFloatArray(int id, const std::vector<float>& values) { SetFloatArray(id, values.data(), values.size()); }
    void SetFloatArray(std::string_view property, const std::vector<float>& values) {
        SetFloatArray(Shader::PropertyToID(property), values);
    }
    void SetVectorArray(int id, const Vec4* values, size_t count) {
        Set(id, MaterialValueType::VectorArray, values ? &values->x : nullptr, count * 4);
    }
    void SetVectorArray(int id, const std::vector<Vec4>& values) { SetVectorArray(id, values.data(), values.size()); }
    void SetVectorArray(std::string_view property, const std::vector<Vec4>& values) {
        SetVectorArray(Shader::PropertyToID(property), values);
    }
    // Empty for a property not set, or set as the other kind.
    std::vector<float> GetFloatArray(int id) const;
    std::vector<float> GetFloatArray(std::string_view property) const { return GetFloatArray(Shader::PropertyToID(property)); }
    std::vector<Vec4> GetVectorArray(int id) const;
    std::vector<Vec4> GetVectorArray(std::string_view property) const { return GetVectorArray(Shader::PropertyToID(property)); }

    void Clear() {
        entries_.clear();
        values_.clear();
    }
    bool isEmpty() const { return entries_.empty(); }

    // Every value, in the order first set: f(id, type, floats, count).
    template <typename F>
    void ForEachValue(F&& f) const {
        for (const Entry& e : entries_) f(e.id, e.type, values_.data() + e.offset, e.count);
    }
    size_t valueCount() const { return entries_.size(); }
    size_t floatCount() const { return values_.size(); }

private:
    struct Entry {
        int id = -1;
        MaterialValueType type = MaterialValueType::None;
        uint32_t offset = 0;
        uint32_t count = 0;
    };
    void Set(int id, MaterialValueType type, const float* values, size_t count);
    const Entry* Find(int id, MaterialValueType type) const;

    std::vector<Entry> entries_;
    std::vector<float> values_;
};

}  // namespace Platform
