/*
 * Stores and reads a material's typed property values in one shared float block. Value setters go
 * through Place, which finds or makes the slot for an id and hands back its floats; getters go
 * through Find, which answers only when the stored type matches, and fall back to a default
 * otherwise. Textures lie in a list beside the block, with their scale and offset as four floats
 * inside it. Keywords are a sorted list, buffers a list of id pairs.
 */
#include "Platform/Graphics/Material.h"

#include <algorithm>

namespace Platform {

// The returned pointer holds only until the next call that adds or re-sizes a property, since
// values_ may move. A slot that already has the type and size comes back with its floats
// untouched, which lets SetTextureScale keep the offset.
float* Material::Place(int id, MaterialValueType type, uint32_t count) {
    if (id < 0) return nullptr;
    if (float* v = Slot(id, type, count)) return v;
    const auto index = static_cast<size_t>(id);
    if (index >= slots_.size()) slots_.resize(index + 1);
    ValueSlot& slot = slots_[index];
    if (slot.type == MaterialValueType::None) {
        slot.offset = static_cast<uint32_t>(values_.size());
        slot.count = count;
        values_.resize(values_.size() + count, 0.f);
    } else if (slot.count == count) {
        // Same size, another type: reuse the floats.
        std::fill_n(values_.begin() + slot.offset, count, 0.f);
    } else {
        // Another size: take the old floats out of the block and append new ones.
        values_.erase(values_.begin() + slot.offset, values_.begin() + slot.offset + slot.count);
        // Offsets past the gap move down to stay on their own floats. With A at 0 (4 floats), B at
        // 4 (1) and C at 5 (4), re-sizing A to 16 moves B to 0 and C to 1, and A lands at 5 in a
        // block of 21.
        for (auto& other : slots_)
            if (other.type != MaterialValueType::None && other.offset > slot.offset) other.offset -= slot.count;
        slot.offset = static_cast<uint32_t>(values_.size());
        slot.count = count;
        values_.resize(values_.size() + count, 0.f);
    }
    // The reference is dropped but its place in textures_ stays, so the indexes in other slots
    // keep pointing at their own textures.
    if (slot.type == MaterialValueType::Texture && type != MaterialValueType::Texture) {
        textures_[static_cast<size_t>(slot.texture)].reset();
        slot.texture = -1;
    }
    // A fresh texture slot gets its own entry in textures_, so a scale set before any texture
    // leaves a null entry for GetTexture to return.
    if (type == MaterialValueType::Texture && slot.texture < 0) {
        slot.texture = static_cast<int32_t>(textures_.size());
        textures_.emplace_back();
        float* st = values_.data() + slot.offset;  // scale (1, 1), offset (0, 0)
        st[0] = st[1] = 1.f;
    }
    slot.type = type;
    return values_.data() + slot.offset;
}

void Material::SetInt(int id, int value) {
    ++changeCount_;
    // The int's bits are copied into the float, not converted, so values beyond 2^24 come back
    // exact.
    if (float* v = Place(id, MaterialValueType::Int, 1)) std::memcpy(v, &value, sizeof value);
}

int Material::GetInt(int id) const {
    int out = 0;
    if (const float* v = Find(id, MaterialValueType::Int)) std::memcpy(&out, v, sizeof out);
    return out;
}

void Material::SetColor(int id, const Color& c) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::Color, 4)) v[0] = c.r, v[1] = c.g, v[2] = c.b, v[3] = c.a;
}

Color Material::GetColor(int id) const {
    const float* v = Find(id, MaterialValueType::Color);
    return v ? Color{v[0], v[1], v[2], v[3]} : Color{0, 0, 0, 0};
}

void Material::SetVector(int id, const Vec4& c) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::Vector, 4)) v[0] = c.x, v[1] = c.y, v[2] = c.z, v[3] = c.w;
}

Vec4 Material::GetVector(int id) const {
    const float* v = Find(id, MaterialValueType::Vector);
    return v ? Vec4{v[0], v[1], v[2], v[3]} : Vec4{};
}

void Material::SetMatrix(int id, const Mat4& m) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::Matrix, 16)) std::copy_n(m.m, 16, v);
}

Mat4 Material::GetMatrix(int id) const {
    Mat4 out;
    if (const float* v = Find(id, MaterialValueType::Matrix)) std::copy_n(v, 16, out.m);
    return out;
}

void Material::SetTexture(int id, std::shared_ptr<Texture> value) {
    ++changeCount_;
    if (!Place(id, MaterialValueType::Texture, 4)) return;
    textures_[static_cast<size_t>(slots_[static_cast<size_t>(id)].texture)] = std::move(value);
}

void Material::SetBuffer(std::string_view property, std::shared_ptr<ComputeBuffer> buffer) {
    ++changeCount_;
    const int id = Shader::PropertyToID(property);
    for (auto& [at, b] : buffers_)
        if (at == id) {
            // A null buffer keeps its pair and reads as null, like one never set.
            b = std::move(buffer);
            return;
        }
    buffers_.emplace_back(id, std::move(buffer));
}

ComputeBuffer* Material::GetBuffer(std::string_view property) const {
    const int id = Shader::PropertyToID(property);
    for (const auto& [at, b] : buffers_)
        if (at == id) return b.get();
    return nullptr;
}

std::shared_ptr<Texture> Material::GetTexture(int id) const {
    if (!Find(id, MaterialValueType::Texture)) return nullptr;
    return textures_[static_cast<size_t>(slots_[static_cast<size_t>(id)].texture)];
}

void Material::SetTextureScale(int id, const Vec2& scale) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::Texture, 4)) v[0] = scale.x, v[1] = scale.y;
}

void Material::SetTextureOffset(int id, const Vec2& offset) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::Texture, 4)) v[2] = offset.x, v[3] = offset.y;
}

Vec2 Material::GetTextureScale(int id) const {
    const float* v = Find(id, MaterialValueType::Texture);
    return v ? Vec2{v[0], v[1]} : Vec2{1, 1};
}

Vec2 Material::GetTextureOffset(int id) const {
    const float* v = Find(id, MaterialValueType::Texture);
    return v ? Vec2{v[2], v[3]} : Vec2{};
}

void Material::SetFloatArray(int id, const std::vector<float>& values) {
    ++changeCount_;
    if (float* v = Place(id, MaterialValueType::FloatArray, static_cast<uint32_t>(values.size())))
        std::copy(values.begin(), values.end(), v);
}

std::vector<float> Material::GetFloatArray(int id) const {
    uint32_t n = 0;
    const float* v = Find(id, MaterialValueType::FloatArray, &n);
    return v ? std::vector<float>(v, v + n) : std::vector<float>{};
}

void Material::SetVectorArray(int id, const std::vector<Vec4>& values) {
    ++changeCount_;
    float* v = Place(id, MaterialValueType::VectorArray, static_cast<uint32_t>(values.size() * 4));
    if (!v) return;
    for (const auto& e : values) *v++ = e.x, *v++ = e.y, *v++ = e.z, *v++ = e.w;
}

std::vector<Vec4> Material::GetVectorArray(int id) const {
    uint32_t n = 0;
    const float* v = Find(id, MaterialValueType::VectorArray, &n);
    std::vector<Vec4> out;
    if (!v) return out;
    // n counts floats, four to a vector: n = 8 gives two vectors, from i = 0 and i = 4.
    for (uint32_t i = 0; i + 3 < n; i += 4) out.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
    return out;
}

void Material::EnableKeyword(std::string_view keyword) {
    ++changeCount_;
    // Inserting at the lower bound keeps the list sorted and free of duplicates, which the binary
    // searches here depend on.
    auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
    if (it == keywords_.end() || *it != keyword) keywords_.insert(it, std::string(keyword));
}

void Material::DisableKeyword(std::string_view keyword) {
    ++changeCount_;
    auto it = std::lower_bound(keywords_.begin(), keywords_.end(), keyword);
    if (it != keywords_.end() && *it == keyword) keywords_.erase(it);
}

bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return std::binary_search(keywords_.begin(), keywords_.end(), keyword);
}

// Textures are shared, not cloned. The offsets and texture indexes in slots_ mean something only
// against the matching values_ and textures_, so the three must be copied together. Buffers are
// not taken over.
void Material::CopyPropertiesFromMaterial(const Material& other) {
    ++changeCount_;
    if (&other == this) return;
    slots_ = other.slots_;
    values_ = other.values_;
    textures_ = other.textures_;
    keywords_ = other.keywords_;
}

}  // namespace Platform
