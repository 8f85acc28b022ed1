#pragma once
// Shaders and compute shaders by full name ("OrvaneEngine/Ocean/OceanFFT"). Nothing is compiled or
// run: a shader is its declared facts (passes, properties with their types and defaults, tags,
// queue, clip-space keyword) and a compute shader its kernel names. Both come as JSON, from a
// ".shader" / ".compute" asset or an entry of the shader list (ShaderRegistry::LoadList):
//
//   {"name": "OrvaneEngine/Plant/OrvanePlantsPreZ", "passCount": 1, "queue": 1900,
//    "tags": {"RenderType": "Opaque", "ShadowType": "Plant"}, "clipSpaceKeyword": "DISABLE_MVP",
//    "properties": [{"name": "_Color", "type": "Color", "default": [1, 1, 1, 1]},
//                   {"name": "_MainTex", "type": "Texture", "default": "white"}]}
//   {"name": "OrvaneEngine/Ocean/OceanFFT", "kernels": ["Radix008A_CS", "Radix008A_CS2"]}
//
// Every member but "name" may be left out (one pass, queue 2000, no tags, properties or kernels).
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/Object.h"

namespace Platform {

enum class ShaderPropertyType { Float, Int, Color, Vector, Texture, Matrix };

struct ShaderProperty {
    std::string name;
    int id = -1;  // Shader::PropertyToID(name)
    ShaderPropertyType type = ShaderPropertyType::Float;
    float defaultValue[4] = {0, 0, 0, 0};  // Float and Int use the first
    std::string defaultTexture;            // "white", "black", ... for textures
};

// A shader or compute shader description refused, with the member at fault first.
class ShaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Shader : public Object {
public:
    int passCount = 1;
    int renderQueue = 2000;
    std::string clipSpaceKeyword;  // positions are taken as clip space while this keyword is on
    std::map<std::string, std::string, std::less<>> tags;
    std::vector<ShaderProperty> properties;

    // The registered shader of that full name (ShaderRegistry), else the first ".shader" asset of
    // the resource store with it (in path order), else null.
    static std::shared_ptr<Shader> Find(std::string_view fullName);
    // The dense id of a property name, the same for every shader and material.
    static int PropertyToID(std::string_view name);

    // A tag's value; empty when the shader has no such tag.
    std::string GetTag(std::string_view tag) const;
    const ShaderProperty* FindProperty(int id) const;
    bool HasProperty(int id) const { return FindProperty(id) != nullptr; }

    // A shader from its JSON description; throws ShaderError naming the member.
    static std::shared_ptr<Shader> FromJson(const Json& j);
};
ORVANE_REFLECT(Shader) { b.NoFactory(); }  // shaders come from the asset stores and the shader list

class ComputeShader : public Object {
public:
    std::vector<std::string> kernels;

    // The kernel's index in declaration order, or -1 when the shader has no such kernel.
    int FindKernel(std::string_view kernel) const;
    bool HasKernel(std::string_view kernel) const { return FindKernel(kernel) >= 0; }

    static std::shared_ptr<ComputeShader> FromJson(const Json& j);
};
ORVANE_REFLECT(ComputeShader) { b.NoFactory(); }

// Shaders known without an asset: the shader list of the content (content/shaders.json:
// {"shaders": [<shader>, ...]}) and shaders tests register. Looked up before the store.
class ShaderRegistry {
public:
    // Registers every shader of the list file; returns how many. A file that is missing, above
    // 4 MiB or has any entry refused logs one error naming the file and the member, and registers
    // nothing.
    static int LoadList(const std::string& path);
    // Replaces a registered shader of the same name.
    static void Register(std::shared_ptr<Shader> shader);
    // False when no shader of that name was registered.
    static bool Remove(std::string_view fullName);
    static std::shared_ptr<Shader> Find(std::string_view fullName);
    static void Clear();
};

}  // namespace Platform
