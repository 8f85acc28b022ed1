#pragma once
// A material as the asset layer hands it out: a name, the full name of its shader and typed
// properties by name. Nothing is drawn with it yet.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "Platform/Graphics/Shader.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"

namespace Platform {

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
    // Sets both the shader and its name.
    void SetShader(const std::shared_ptr<Shader>& s) {
        shader = s;
        shaderName = s ? s->name : std::string();
    }

    // A property read as another type than it was set, or never set, reads as the type's zero.
    void SetFloat(const std::string& property, float value) { properties_[property] = value; }
    void SetInt(const std::string& property, int value) { properties_[property] = value; }
    void SetColor(const std::string& property, const Color& value) { properties_[property] = value; }
    void SetVector(const std::string& property, const Vec4& value) { properties_[property] = value; }
    void SetTexture(const std::string& property, std::shared_ptr<Texture> value) { properties_[property] = std::move(value); }
    float GetFloat(const std::string& property) const { return Get<float>(property); }
    int GetInt(const std::string& property) const { return Get<int>(property); }
    Color GetColor(const std::string& property) const { return Get<Color>(property); }
    Vec4 GetVector(const std::string& property) const { return Get<Vec4>(property); }
    std::shared_ptr<Texture> GetTexture(const std::string& property) const { return Get<std::shared_ptr<Texture>>(property); }

private:
    template <typename V>
    V Get(const std::string& property) const {
        auto it = properties_.find(property);
        if (it == properties_.end()) return V{};
        const V* v = std::get_if<V>(&it->second);
        return v ? *v : V{};
    }
    std::map<std::string, std::variant<float, int, Color, Vec4, std::shared_ptr<Texture>>> properties_;
};
ORVANE_REFLECT(Material) {}

}  // namespace Platform
