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

#include "Platform/Graphics/Texture.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Vector.h"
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

// The type a global shader value was last set as (None: never set).
enum class GlobalType : uint8_t { None, Float, Int, Color, Vector, Matrix, Texture, FloatArray, VectorArray };

// One global shader value: its floats (an Int keeps its bits in the first) and, for a texture,
// the texture.
struct GlobalValue {
    GlobalType type = GlobalType::None;
    std::vector<float> values;
    std::shared_ptr<Texture> texture;

    float Float() const { return values.empty() ? 0.f : values[0]; }
    Vec4 Vector() const;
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

    // Global values every draw sees, one flat table by property id. A value read as another type
    // than it was set as reads as that type's zero. Every setter call (keywords too) counts in
    // GlobalChangeCount(id), equal value or not, and lands in the frame record.
    static void SetGlobalFloat(int id, float value);
    static void SetGlobalInt(int id, int value);
    static void SetGlobalColor(int id, const Color& value);
    static void SetGlobalVector(int id, const Vec4& value);
    static void SetGlobalMatrix(int id, const Mat4& value);
    static void SetGlobalTexture(int id, std::shared_ptr<Texture> value);
    static void SetGlobalFloatArray(int id, const std::vector<float>& values);
    static void SetGlobalVectorArray(int id, const std::vector<Vec4>& values);
    static float GetGlobalFloat(int id);
    static int GetGlobalInt(int id);
    static Color GetGlobalColor(int id);
    static Vec4 GetGlobalVector(int id);
    static Mat4 GetGlobalMatrix(int id);
    static std::shared_ptr<Texture> GetGlobalTexture(int id);
    static std::vector<float> GetGlobalFloatArray(int id);
    static std::vector<Vec4> GetGlobalVectorArray(int id);

    static void SetGlobalFloat(std::string_view name, float v) { SetGlobalFloat(PropertyToID(name), v); }
    static void SetGlobalInt(std::string_view name, int v) { SetGlobalInt(PropertyToID(name), v); }
    static void SetGlobalColor(std::string_view name, const Color& v) { SetGlobalColor(PropertyToID(name), v); }
    static void SetGlobalVector(std::string_view name, const Vec4& v) { SetGlobalVector(PropertyToID(name), v); }
    static void SetGlobalMatrix(std::string_view name, const Mat4& v) { SetGlobalMatrix(PropertyToID(name), v); }
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Texture> v) {
        SetGlobalTexture(PropertyToID(name), std::move(v));
    }
    static void SetGlobalFloatArray(std::string_view name, const std::vector<float>& v) {
        SetGlobalFloatArray(PropertyToID(name), v);
    }
    static void SetGlobalVectorArray(std::string_view name, const std::vector<Vec4>& v) {
        SetGlobalVectorArray(PropertyToID(name), v);
    }
    static float GetGlobalFloat(std::string_view name) { return GetGlobalFloat(PropertyToID(name)); }
    static int GetGlobalInt(std::string_view name) { return GetGlobalInt(PropertyToID(name)); }
    static Color GetGlobalColor(std::string_view name) { return GetGlobalColor(PropertyToID(name)); }
    static Vec4 GetGlobalVector(std::string_view name) { return GetGlobalVector(PropertyToID(name)); }
    static Mat4 GetGlobalMatrix(std::string_view name) { return GetGlobalMatrix(PropertyToID(name)); }
    static std::shared_ptr<Texture> GetGlobalTexture(std::string_view name) { return GetGlobalTexture(PropertyToID(name)); }
    static std::vector<float> GetGlobalFloatArray(std::string_view name) { return GetGlobalFloatArray(PropertyToID(name)); }
    static std::vector<Vec4> GetGlobalVectorArray(std::string_view name) { return GetGlobalVectorArray(PropertyToID(name)); }

    // Global keywords, by the same ids as properties.
    static void EnableKeyword(std::string_view keyword);
    static void DisableKeyword(std::string_view keyword);
    static bool IsKeywordEnabled(std::string_view keyword);
    // The enabled global keywords, sorted.
    static const std::vector<std::string>& globalKeywords();

    // Setter calls for the id since the table was last cleared.
    static uint64_t GlobalChangeCount(int id);
    static uint64_t GlobalChangeCount(std::string_view name) { return GlobalChangeCount(PropertyToID(name)); }
    // Every global value, keyword and count forgotten (test isolation, device reset).
    static void ClearGlobals();

    // The whole table by id, for the frame record's copy at frame start.
    static const std::vector<GlobalValue>& GlobalTable();
};
ORVANE_REFLECT(Shader) { b.NoFactory(); }  // shaders come from the asset stores and the shader list

class ComputeBuffer;

// One value bound to a compute shader: scalars for every kernel, buffers and textures per kernel.
struct ComputeValue {
    enum class Kind : uint8_t { Float, Int, Vector, Buffer, Texture };
    int property = -1;  // Shader::PropertyToID
    Kind kind = Kind::Float;
    float f[4] = {0, 0, 0, 0};  // Float, Vector
    int i = 0;
    std::shared_ptr<ComputeBuffer> buffer;
    std::shared_ptr<Texture> texture;
};

// Kernels run where a program is registered for them (ComputePrograms, Compute.h); every dispatch
// lands in the frame record.
class ComputeShader : public Object {
public:
    std::vector<std::string> kernels;

    // The kernel's index in declaration order, or -1 when the shader has no such kernel.
    int FindKernel(std::string_view kernel) const;
    bool HasKernel(std::string_view kernel) const { return FindKernel(kernel) >= 0; }
    // The registered program's group size; (1, 1, 1) without one. An error for a kernel the
    // shader lacks (the sizes then stay untouched).
    void GetKernelThreadGroupSizes(int kernel, uint32_t& x, uint32_t& y, uint32_t& z) const;

    void SetFloat(std::string_view name, float value);
    void SetInt(std::string_view name, int value);
    void SetBool(std::string_view name, bool value) { SetInt(name, value ? 1 : 0); }
    void SetVector(std::string_view name, const Vec4& value);
    void SetBuffer(int kernel, std::string_view name, std::shared_ptr<ComputeBuffer> buffer);
    void SetTexture(int kernel, std::string_view name, std::shared_ptr<Texture> texture);
    // Runs the kernel's program over x * y * z groups now (recorded either way). A kernel the
    // shader lacks or a group count below 1 is refused with one error and nothing recorded.
    void Dispatch(int kernel, int x, int y, int z);

    // What a dispatch of the kernel sees, scalars first; null when not bound.
    const ComputeValue* Bound(int kernel, int property) const;
    const std::vector<ComputeValue>& scalars() const { return scalars_; }
    const std::vector<ComputeValue>& bindings(int kernel) const;

    static std::shared_ptr<ComputeShader> FromJson(const Json& j);

private:
    ComputeValue& Place(std::vector<ComputeValue>& list, int property);
    std::vector<ComputeValue> scalars_;
    std::vector<std::vector<ComputeValue>> kernelBindings_;  // by kernel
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
