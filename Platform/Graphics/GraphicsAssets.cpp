// The decoders of the graphics kinds the asset stores hand out: shaders, compute shaders and
// materials (textures decode in Texture2D.cpp), and the shader lookup over the resource store.
#include <set>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Resources.h"

namespace Platform {

namespace {

Json ParseObject(const AssetSource& s, const char* what) {
    Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError(std::string("not a ") + what + ": no JSON object");
    return j;
}

std::string FullName(const Json& j) {
    auto it = j.find("name");
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        throw AssetError("name: a non-empty text is needed");
    if (it->get_ref<const std::string&>().size() > 1024) throw AssetError("name: longer than 1024 bytes");
    return it->get<std::string>();
}

template <typename T>
LoadedAsset Named(const AssetSource& s, const char* what) {
    auto made = std::make_shared<T>();
    made->name = FullName(ParseObject(s, what));
    return {made, {}};
}

float Float(const Json& v, const std::string& at) {
    if (!v.is_number()) throw AssetError(at + ": not a number");
    return v.get<float>();
}

std::vector<float> Floats(const Json& v, size_t count, const std::string& at) {
    if (!v.is_array() || v.size() != count) throw AssetError(at + ": " + std::to_string(count) + " numbers are needed");
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i) out.push_back(Float(v[i], at + "[" + std::to_string(i) + "]"));
    return out;
}

// Each group of typed properties: {"_Name": value, ...}.
template <typename Set>
void EachProperty(const Json& j, const char* group, Set set) {
    auto it = j.find(group);
    if (it == j.end()) return;
    if (!it->is_object()) throw AssetError(std::string(group) + ": not an object");
    for (const auto& [name, value] : it->items()) set(name, value, std::string(group) + "." + name);
}

LoadedAsset DecodeMaterial(const AssetSource& s) {
    Json j = ParseObject(s, "material");
    auto shader = j.find("shader");
    if (shader == j.end() || !shader->is_string() || shader->get_ref<const std::string&>().empty())
        throw AssetError("shader: a non-empty text is needed");
    static const std::set<std::string, std::less<>> known = {"shader", "floats", "ints", "colors", "vectors"};
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) throw AssetError(key + ": not a member of a material");
    auto m = std::make_shared<Material>(shader->get<std::string>());
    EachProperty(j, "floats", [&](const std::string& n, const Json& v, const std::string& at) { m->SetFloat(n, Float(v, at)); });
    EachProperty(j, "ints", [&](const std::string& n, const Json& v, const std::string& at) {
        if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
            throw AssetError(at + ": not a 32-bit whole number");
        m->SetInt(n, v.get<int>());
    });
    EachProperty(j, "colors", [&](const std::string& n, const Json& v, const std::string& at) {
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) throw AssetError(at + ": [r, g, b] or [r, g, b, a] is needed");
        auto c = Floats(v, v.size(), at);
        m->SetColor(n, Color{c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.f});
    });
    EachProperty(j, "vectors", [&](const std::string& n, const Json& v, const std::string& at) {
        auto c = Floats(v, 4, at);
        m->SetVector(n, Vec4{c[0], c[1], c[2], c[3]});
    });
    return {m, {}};
}

[[maybe_unused]] const bool decodersInstalled = [] {
    AssetKinds::SetDecoder("shader", [](const AssetSource& s) { return Named<Shader>(s, "shader"); });
    AssetKinds::SetDecoder("compute", [](const AssetSource& s) { return Named<ComputeShader>(s, "compute shader"); });
    AssetKinds::SetDecoder("material", DecodeMaterial);
    return true;
}();

}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view fullName) {
    for (const auto& asset : Resources::LoadAllOfKind("", "shader"))
        if (asset->name == fullName) return std::static_pointer_cast<Shader>(asset);
    return nullptr;
}

}  // namespace Platform
