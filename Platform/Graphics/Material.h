#pragma once
// A material as the asset layer hands it out: a name, its shader (or only the shader's full
// name), typed property values, keywords and a render queue. Nothing is drawn with it here; a
// draw takes a copy (a snapshot is a copy of the value block).
//
// Values sit in one flat block of floats, found by the property's NameTable id
// (Shader::PropertyToID); the forms taking a name look the id up first. A property never set, or
// set as another type, reads as the type's zero (a texture's scale as (1, 1)). Setting a property
// as another type re-types it. Every setter call counts in changeCount(), equal value or not.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

enum class MaterialValueType : uint8_t { Float, Int, Color, Vector, Matrix, Texture, FloatArray, VectorArray, None = 0xFF };

class Material : public Object {
public:
    Material() = default;
    explicit Material(std::string shader) : shaderName(std::move(shader)) {}
    // A material drawn with that shader; named after it, as a new material is.
    explicit Material(const std::shared_ptr<Shader>& s) : shader(s), shaderName(s ? s->name : std::string()) {
        if (s) name = s->name;
    }

    std::shared_ptr<Shader> shader;  // null for a material known by its shader's name only
    std::string shaderName;
    bool enableInstancing = false;
    HideFlags hideFlags = HideFlags::None;

    // Sets both the shader and its name.
    void SetShader(const std::shared_ptr<Shader>& s) {
        shader = s;
        shaderName = s ? s->name : std::string();
    }

    // By id: the per-frame forms.
    void SetFloat(int id, float value) {
        ++changeCount_;
        if (float* v = Slot(id, MaterialValueType::Float, 1)) *v = value;
        else if (float* p = Place(id, MaterialValueType::Float, 1)) *p = value;
    }
    float GetFloat(int id) const {
        const float* v = Find(id, MaterialValueType::Float);
        return v ? *v : 0.f;
    }
    void SetInt(int id, int value);
    int GetInt(int id) const;
    void SetColor(int id, const Color& value);
    Color GetColor(int id) const;
    void SetVector(int id, const Vec4& value);
    Vec4 GetVector(int id) const;
    void SetMatrix(int id, const Mat4& value);
    Mat4 GetMatrix(int id) const;
    void SetTexture(int id, std::shared_ptr<Texture> value);
    std::shared_ptr<Texture> GetTexture(int id) const;
    void SetTextureScale(int id, const Vec2& scale);
    void SetTextureOffset(int id, const Vec2& offset);
    Vec2 GetTextureScale(int id) const;
    Vec2 GetTextureOffset(int id) const;
    void SetFloatArray(int id, const std::vector<float>& values);
    std::vector<float> GetFloatArray(int id) const;
    void SetVectorArray(int id, const std::vector<Vec4>& values);
    std::vector<Vec4> GetVectorArray(int id) const;

    // By name.
    void SetFloat(std::string_view property, float value) { SetFloat(Shader::PropertyToID(property), value); }
    float GetFloat(std::string_view property) const { return GetFloat(Shader::PropertyToID(property)); }
    void SetInt(std::string_view property, int value) { SetInt(Shader::PropertyToID(property), value); }
    int GetInt(std::string_view property) const { return GetInt(Shader::PropertyToID(property)); }
    void SetColor(std::string_view property, const Color& value) { SetColor(Shader::PropertyToID(property), value); }
    Color GetColor(std::string_view property) const { return GetColor(Shader::PropertyToID(property)); }
    void SetVector(std::string_view property, const Vec4& value) { SetVector(Shader::PropertyToID(property), value); }
    Vec4 GetVector(std::string_view property) const { return GetVector(Shader::PropertyToID(property)); }
    void SetMatrix(std::string_view property, const Mat4& value) { SetMatrix(Shader::PropertyToID(property), value); }
    Mat4 GetMatrix(std::string_view property) const { return GetMatrix(Shader::PropertyToID(property)); }
    void SetTexture(std::string_view property, std::shared_ptr<Texture> value) {
        SetTexture(Shader::PropertyToID(property), std::move(value));
    }
    std::shared_ptr<Texture> GetTexture(std::string_view property) const { return GetTexture(Shader::PropertyToID(property)); }
    // Compute buffers the pass programs read (not part of the value block or its snapshots).
    void SetBuffer(std::string_view property, std::shared_ptr<ComputeBuffer> buffer);
    ComputeBuffer* GetBuffer(std::string_view property) const;
    void SetTextureScale(std::string_view property, const Vec2& s) { SetTextureScale(Shader::PropertyToID(property), s); }
    void SetTextureOffset(std::string_view property, const Vec2& o) { SetTextureOffset(Shader::PropertyToID(property), o); }
    Vec2 GetTextureScale(std::string_view property) const { return GetTextureScale(Shader::PropertyToID(property)); }
    Vec2 GetTextureOffset(std::string_view property) const { return GetTextureOffset(Shader::PropertyToID(property)); }
    void SetFloatArray(std::string_view property, const std::vector<float>& v) { SetFloatArray(Shader::PropertyToID(property), v); }
    std::vector<float> GetFloatArray(std::string_view property) const { return GetFloatArray(Shader::PropertyToID(property)); }
    void SetVectorArray(std::string_view property, const std::vector<Vec4>& v) { SetVectorArray(Shader::PropertyToID(property), v); }
    std::vector<Vec4> GetVectorArray(std::string_view property) const { return GetVectorArray(Shader::PropertyToID(property)); }

    // Whether a value of any type is set for the property.
    bool HasValue(int id) const {
        return static_cast<size_t>(id) < slots_.size() && slots_[static_cast<size_t>(id)].type != MaterialValueType::None;
    }
    // Declared by the shader (false without one).
    bool HasProperty(int id) const { return shader && shader->HasProperty(id); }
    bool HasProperty(std::string_view property) const { return HasProperty(Shader::PropertyToID(property)); }

    void EnableKeyword(std::string_view keyword);
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const;
    // The enabled keywords, sorted.
    const std::vector<std::string>& shaderKeywords() const { return keywords_; }

    // Every value and keyword of `other` (the shader, queue and name stay).
    void CopyPropertiesFromMaterial(const Material& other);

    // The queue set, or with -1 (the default) the shader's (2000 without a shader).
    int renderQueue() const { return renderQueue_ >= 0 ? renderQueue_ : shader ? shader->renderQueue : 2000; }
    void renderQueue(int queue) {
        ++changeCount_;
        renderQueue_ = queue < 0 ? -1 : queue;
    }

    uint64_t changeCount() const { return changeCount_; }

    // Makes this material's pass the one Graphics::DrawMeshNow draws with (Graphics.h); false,
    // with an error, for a pass outside the shader's. The material must outlive those draws.
    bool SetPass(int pass);

    // Every value set, in id order: f(id, type, floats, count, texture or null).
    template <typename F>
    void ForEachValue(F&& f) const {
        for (size_t i = 0; i < slots_.size(); ++i) {
            const ValueSlot& s = slots_[i];
            if (s.type == MaterialValueType::None) continue;
            const Texture* t = s.texture >= 0 ? textures_[static_cast<size_t>(s.texture)].get() : nullptr;
            f(static_cast<int>(i), s.type, values_.data() + s.offset, s.count, t);
        }
    }

private:
    struct ValueSlot {
        MaterialValueType type = MaterialValueType::None;  // None: never set
        int32_t texture = -1;  // into textures_, for textures
        uint32_t offset = 0;   // into values_
        uint32_t count = 0;    // floats
    };
    // The floats of a property of that type and size, or null.
    float* Slot(int id, MaterialValueType type, uint32_t count) {
        if (static_cast<size_t>(id) >= slots_.size()) return nullptr;  // a negative id too
        const ValueSlot& slot = slots_[static_cast<size_t>(id)];
        return slot.type == type && slot.count == count ? values_.data() + slot.offset : nullptr;
    }
    const float* Find(int id, MaterialValueType type, uint32_t* count = nullptr) const {
        if (static_cast<size_t>(id) >= slots_.size() || slots_[static_cast<size_t>(id)].type != type) return nullptr;
        const ValueSlot& slot = slots_[static_cast<size_t>(id)];
        if (count) *count = slot.count;
        return values_.data() + slot.offset;
    }
    // Makes (or re-types and re-sizes) the property's slot, its floats zeroed when new; null for a
    // negative id.
    float* Place(int id, MaterialValueType type, uint32_t count);

    std::vector<ValueSlot> slots_;  // by property id
    std::vector<float> values_;
    std::vector<std::shared_ptr<Texture>> textures_;
    std::vector<std::string> keywords_;
    std::vector<std::pair<int, std::shared_ptr<ComputeBuffer>>> buffers_;
    int renderQueue_ = -1;
    uint64_t changeCount_ = 0;
};
ORVANE_REFLECT(Material) {}

}  // namespace Platform
