/*
 * Keeps the arrays in one float block, with an entry per property id that says where its floats
 * start and how many there are. Lookups walk the entries in order, so their cost grows with the
 * number of properties.
 */
#include "Platform/Graphics/MaterialPropertyBlock.h"

#include <algorithm>

namespace Platform {

void MaterialPropertyBlock::Set(int id, MaterialValueType type, const float* values, size_t count) {
    if (id < 0) return;
    const uint32_t n = static_cast<uint32_t>(count);
    for (Entry& e : entries_) {
        if (e.id != id) continue;
        if (e.count == n) {
            e.type = type;
            if (n) std::copy_n(values, n, values_.data() + e.offset);
            return;
        }
        // Another length: the old floats stay unused until Clear.
        e.type = type;
        // With 8 floats in the block, re-setting a 3-float array to 5 gives it offset 8 and a
        // block of 13.
        e.offset = static_cast<uint32_t>(values_.size());
        e.count = n;
        values_.insert(values_.end(), values, values + n);
        return;
    }
    entries_.push_back({id, type, static_cast<uint32_t>(values_.size()), n});
    values_.insert(values_.end(), values, values + n);
}

const MaterialPropertyBlock::Entry* MaterialPropertyBlock::Find(int id, MaterialValueType type) const {
    // An id has one entry at most, so a type mismatch ends the search.
    for (const Entry& e : entries_)
        if (e.id == id) return e.type == type ? &e : nullptr;
    return nullptr;
}

std::vector<float> MaterialPropertyBlock::GetFloatArray(int id) const {
    const Entry* e = Find(id, MaterialValueType::FloatArray);
    if (!e) return {};
    return std::vector<float>(values_.begin() + e->offset, values_.begin() + e->offset + e->count);
}

std::vector<Vec4> MaterialPropertyBlock::GetVectorArray(int id) const {
    const Entry* e = Find(id, MaterialValueType::VectorArray);
    std::vector<Vec4> out;
    if (!e) return out;
    // Four floats to a vector: a count of 8 gives two.
    for (uint32_t i = 0; i + 4 <= e->count; i += 4) {
        const float* f = values_.data() + e->offset + i;
        out.push_back({f[0], f[1], f[2], f[3]});
    }
    return out;
}

}  // namespace Platform
