// The decoders of the graphics kinds the asset stores hand out: shaders, compute shaders and
// materials (textures decode in Texture2D.cpp), and the shader lookup over the resource store.
#include <mutex>
#include <set>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/NameTable.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

// Puts the place of the fault before its reason, as in "name: longer than 1024 bytes". Being
// [[noreturn]], it lets a function such as PropertyType end on this call without a return
// statement.
[[noreturn]] void Refuse(const std::string& at, const std::string& why) { throw ShaderError(at + ": " + why); }

// Parsing runs with exceptions switched off, so malformed text comes back as a discarded value and
// is reported as an AssetError like a wrong top-level kind. The callers can then use member lookup
// without testing for an object first.
Json ParseObject(const AssetSource& s, const char* what) {
    Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError(std::string("not a ") + what + ": no JSON object");
    return j;
}

// The name is required and its limit counts bytes, not characters: 1024 bytes pass, 1025 are
// refused.
std::string FullName(const Json& j) {
    auto it = j.find("name");
    if (it == j.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        Refuse("name", "a non-empty text is needed");
    if (it->get_ref<const std::string&>().size() > 1024) Refuse("name", "longer than 1024 bytes");
    return it->get<std::string>();
}

// FromJson reports through ShaderError, which LoadList also handles; here it is turned into the
// AssetError that the other decoder paths throw, with the message kept.
template <typename T>
LoadedAsset Described(const AssetSource& s, const char* what) {
    Json j = ParseObject(s, what);
    try {
        return {T::FromJson(j), {}};
    } catch (const ShaderError& e) {
        throw AssetError(e.what());
    }
}

// Whole numbers pass too, so 1 in the JSON reads as 1.0.
float Float(const Json& v, const std::string& at) {
    if (!v.is_number()) throw AssetError(at + ": not a number");
    return v.get<float>();
}

// The length must match exactly. The index goes into the message, so a bad second entry reads like
// "colors._Tint[1]: not a number".
std::vector<float> Floats(const Json& v, size_t count, const std::string& at) {
    if (!v.is_array() || v.size() != count) throw AssetError(at + ": " + std::to_string(count) + " numbers are needed");
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i) out.push_back(Float(v[i], at + "[" + std::to_string(i) + "]"));
    return out;
}

// Each group of typed properties: {"_Name": value, ...}.
template <typename Set>
void EachProperty(const Json& j, const char* group, Set set) {
    // A missing group is simply empty; a group that is present but not an object is an error. The
    // third argument given to set is the path for messages, such as "floats._Gloss".
    auto it = j.find(group);
    if (it == j.end()) return;
    if (!it->is_object()) throw AssetError(std::string(group) + ": not an object");
    for (const auto& [name, value] : it->items()) set(name, value, std::string(group) + "." + name);
}

// The first bad member throws and the half-filled material is dropped with it, so a caller gets a
// complete material or an AssetError. The groups are applied in a fixed order, whatever their
// order in the text.
LoadedAsset DecodeMaterial(const AssetSource& s) {
    Json j = ParseObject(s, "material");
    auto shader = j.find("shader");
    if (shader == j.end() || !shader->is_string() || shader->get_ref<const std::string&>().empty())
        throw AssetError("shader: a non-empty text is needed");
    static const std::set<std::string, std::less<>> known = {"shader", "floats", "ints", "colors", "vectors", "textures"};
    // Unknown members are refused rather than skipped, so a misspelt group name such as "color"
    // shows up as an error instead of a silently missing value.
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) throw AssetError(key + ": not a member of a material");
    auto m = std::make_shared<Material>(shader->get<std::string>());
    EachProperty(j, "floats", [&](const std::string& n, const Json& v, const std::string& at) { m->SetFloat(n, Float(v, at)); });
    EachProperty(j, "ints", [&](const std::string& n, const Json& v, const std::string& at) {
        // The range is tested on the 64-bit value before narrowing, so 3000000000 is refused
        // instead of wrapping to a negative int. 2.0 is refused as well, since it parses as a
        // floating-point number.
        if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
            throw AssetError(at + ": not a 32-bit whole number");
        m->SetInt(n, v.get<int>());
    });
    EachProperty(j, "colors", [&](const std::string& n, const Json& v, const std::string& at) {
        // The length is settled here because Floats is then given v.size() as its expected count
        // and would accept any length. Three numbers leave alpha at 1, so [1, 0, 0] is opaque red.
        if (!v.is_array() || (v.size() != 3 && v.size() != 4)) throw AssetError(at + ": [r, g, b] or [r, g, b, a] is needed");
        auto c = Floats(v, v.size(), at);
        m->SetColor(n, Color{c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.f});
    });
    EachProperty(j, "vectors", [&](const std::string& n, const Json& v, const std::string& at) {
        auto c = Floats(v, 4, at);
        m->SetVector(n, Vec4{c[0], c[1], c[2], c[3]});
    });
    // Texture properties name resource keys, loaded now. The kind is checked before loading so a
    // key naming a material (this one included) cannot recurse.
    EachProperty(j, "textures", [&](const std::string& n, const Json& v, const std::string& at) {
        if (!v.is_string() || v.get_ref<const std::string&>().empty()) throw AssetError(at + ": a resource key is needed");
        const auto& key = v.get_ref<const std::string&>();
        auto file = Resources::Locate(key);
        if (!file) throw AssetError(at + ": no texture \"" + key + "\"");
        if (AssetKinds::KindOf(file->filename().string()) != "texture")
            throw AssetError(at + ": \"" + key + "\" is not a texture");
        // The cast yields null both when nothing was loaded and when the loaded asset is not a
        // Texture, so one test covers both cases.
        auto tex = std::dynamic_pointer_cast<Texture>(Resources::Load(key));
        if (!tex) throw AssetError(at + ": texture \"" + key + "\" was refused");
        m->SetTexture(n, std::move(tex));
    });
    return {m, {}};
}

// The initialiser runs with this translation unit's statics and installs the three decoders as its
// side effect; the bool only gives it something to initialise and is not read.
[[maybe_unused]] const bool decodersInstalled = [] {
    AssetKinds::SetDecoder("shader", [](const AssetSource& s) { return Described<Shader>(s, "shader"); });
    AssetKinds::SetDecoder("compute", [](const AssetSource& s) { return Described<ComputeShader>(s, "compute shader"); });
    AssetKinds::SetDecoder("material", DecodeMaterial);
    return true;
}();

}  // namespace

// Registered shaders come first and hide a resource of the same name. On a miss the shader assets
// are gone through and compared by the name inside the asset, not by resource key; the first match
// wins. The static cast relies on the "shader" kind being decoded to Shader objects, as installed
// above. Returns null when neither source has the name.
std::shared_ptr<Shader> Shader::Find(std::string_view fullName) {
    if (auto registered = ShaderRegistry::Find(fullName)) return registered;
    for (const auto& asset : Resources::LoadAllOfKind("", "shader"))
        if (asset->name == fullName) return std::static_pointer_cast<Shader>(asset);
    return nullptr;
}

}  // namespace Platform

namespace Platform {

namespace {

constexpr size_t kMaxCount = 4096;  // passes, properties, tags, kernels

// An absent member gives the fallback, which is not checked against the range. Both bounds are
// inclusive, and a present value that is out of range is refused, not clamped.
int Whole(const Json& j, const char* member, int fallback, int lo, int hi) {
    auto it = j.find(member);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer() || it->get<int64_t>() < lo || it->get<int64_t>() > hi)
        Refuse(member, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + " is needed");
    return it->get<int>();
}

// The kind to test for is passed as a pointer to a Json predicate, so one function serves both
// lists and objects. Null means absent, which callers treat as empty; a wrong kind or more than
// kMaxCount entries throws. The result points into j and lives no longer than it does.
const Json* Member(const Json& j, const char* member, bool (Json::*is)() const noexcept, const char* what) {
    auto it = j.find(member);
    if (it == j.end()) return nullptr;
    if (!((*it).*is)()) Refuse(member, std::string("not ") + what);
    if (it->size() > kMaxCount) Refuse(member, "more than " + std::to_string(kMaxCount) + " entries");
    return &*it;
}

// The match is exact, including case: "float" is refused. A value that is not text falls through
// to the same refusal.
ShaderPropertyType PropertyType(const Json& v, const std::string& at) {
    static const std::pair<const char*, ShaderPropertyType> names[] = {
        {"Float", ShaderPropertyType::Float},     {"Int", ShaderPropertyType::Int},
        {"Color", ShaderPropertyType::Color},     {"Vector", ShaderPropertyType::Vector},
        {"Texture", ShaderPropertyType::Texture}, {"Matrix", ShaderPropertyType::Matrix}};
    if (v.is_string())
        for (const auto& [name, type] : names)
            if (v.get_ref<const std::string&>() == name) return type;
    Refuse(at, "Float, Int, Color, Vector, Texture or Matrix is needed");
}

// Reads one entry of a shader's "properties" list; `at` is its path, such as "properties[2]", and
// prefixes each message. The type has to be known before the default, because it decides what form
// the default may take.
ShaderProperty ReadProperty(const Json& p, const std::string& at) {
    if (!p.is_object()) Refuse(at, "not an object");
    ShaderProperty out;
    auto name = p.find("name");
    if (name == p.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > 256)
        Refuse(at + ".name", "a non-empty text of at most 256 bytes is needed");
    out.name = name->get<std::string>();
    out.id = Shader::PropertyToID(out.name);
    auto type = p.find("type");
    if (type == p.end()) Refuse(at + ".type", "missing");
    out.type = PropertyType(*type, at + ".type");
    auto def = p.find("default");
    // Without a default the property keeps the initial values of ShaderProperty.
    if (def == p.end()) return out;
    const std::string defAt = at + ".default";
    switch (out.type) {
        case ShaderPropertyType::Float:
        case ShaderPropertyType::Int:
            // An Int default is read and stored as a float in slot 0, just like a Float one.
            out.defaultValue[0] = Float(*def, defAt);
            break;
        case ShaderPropertyType::Color:
        case ShaderPropertyType::Vector: {
            if (!def->is_array() || def->size() < 3 || def->size() > 4) Refuse(defAt, "three or four numbers are needed");
            auto c = Floats(*def, def->size(), defAt);
            for (size_t i = 0; i < c.size(); ++i) out.defaultValue[i] = c[i];
            // The missing fourth number depends on the type: [1, 0.5, 0] becomes (1, 0.5, 0, 1) as
            // a Color but (1, 0.5, 0, 0) as a Vector.
            if (c.size() == 3) out.defaultValue[3] = out.type == ShaderPropertyType::Color ? 1.f : 0.f;
            break;
        }
        case ShaderPropertyType::Texture:
            if (!def->is_string()) Refuse(defAt, "not a text");
            out.defaultTexture = def->get<std::string>();
            break;
        // Declaring a Matrix property is fine; giving it any default is not. Refuse throws, so no
        // break is needed.
        case ShaderPropertyType::Matrix:
            Refuse(defAt, "a matrix has no default");
    }
    return out;
}

// Joins with a dot because the inner message starts with a member path: "shaders[2]" and "name:
// longer than 1024 bytes" give "shaders[2].name: longer than 1024 bytes".
std::string Rethrown(const std::string& at, const std::exception& e) { return at + "." + e.what(); }

}  // namespace

int Shader::PropertyToID(std::string_view name) { return NameTable::Properties().ToID(name); }

// An absent tag and a tag set to empty text look the same to the caller.
std::string Shader::GetTag(std::string_view tag) const {
    auto it = tags.find(tag);
    return it == tags.end() ? std::string() : it->second;
}

// A linear scan that returns a pointer into `properties`; adding to that vector can invalidate it.
const ShaderProperty* Shader::FindProperty(int id) const {
    for (const auto& p : properties)
        if (p.id == id) return &p;
    return nullptr;
}

// Builds a shader from its JSON description or throws at the first fault, so no partly read shader
// gets out. Only the name is required: passCount falls back to 1 (range 1 to 4096) and queue to
// 2000 (range 0 to 5000). Faults arrive as ShaderError, except a bad number in a default, which
// Float and Floats report as AssetError.
std::shared_ptr<Shader> Shader::FromJson(const Json& j) {
    if (!j.is_object()) throw ShaderError("not an object");
    static const std::set<std::string, std::less<>> known = {"name", "passCount", "queue", "tags", "clipSpaceKeyword", "properties"};
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) Refuse(key, "not a member of a shader");
    auto s = std::make_shared<Shader>();
    s->name = FullName(j);
    s->passCount = Whole(j, "passCount", 1, 1, static_cast<int>(kMaxCount));
    s->renderQueue = Whole(j, "queue", 2000, 0, 5000);
    if (auto it = j.find("clipSpaceKeyword"); it != j.end()) {
        if (!it->is_string()) Refuse("clipSpaceKeyword", "not a text");
        s->clipSpaceKeyword = it->get<std::string>();
    }
    if (const Json* tags = Member(j, "tags", &Json::is_object, "an object"))
        for (const auto& [tag, value] : tags->items()) {
            if (!value.is_string()) Refuse("tags." + tag, "not a text");
            s->tags[tag] = value.get<std::string>();
        }
    if (const Json* props = Member(j, "properties", &Json::is_array, "a list"))
        for (size_t i = 0; i < props->size(); ++i) {
            const std::string at = "properties[" + std::to_string(i) + "]";
            ShaderProperty p = ReadProperty((*props)[i], at);
            // Tested by id before the entry is added, so the message points at the later of the
            // two declarations.
            if (s->FindProperty(p.id)) Refuse(at + ".name", "'" + p.name + "' is declared twice");
            s->properties.push_back(std::move(p));
        }
    return s;
}

// The index is the position in the declared list. FromJson does not reject repeated names, and for
// those the first index is returned.
int ComputeShader::FindKernel(std::string_view kernel) const {
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i] == kernel) return static_cast<int>(i);
    return -1;
}

// Accepts just "name" and "kernels". Leaving out "kernels" gives a shader without any, for which
// FindKernel returns -1 whatever the name. The order of the list is kept, since it defines the
// indices.
std::shared_ptr<ComputeShader> ComputeShader::FromJson(const Json& j) {
    if (!j.is_object()) throw ShaderError("not an object");
    for (const auto& [key, value] : j.items())
        if (key != "name" && key != "kernels") Refuse(key, "not a member of a compute shader");
    auto c = std::make_shared<ComputeShader>();
    c->name = FullName(j);
    if (const Json* kernels = Member(j, "kernels", &Json::is_array, "a list"))
        for (size_t i = 0; i < kernels->size(); ++i) {
            const Json& k = (*kernels)[i];
            if (!k.is_string() || k.get_ref<const std::string&>().empty())
                Refuse("kernels[" + std::to_string(i) + "]", "a non-empty text is needed");
            c->kernels.push_back(k.get<std::string>());
        }
    return c;
}

namespace {
// The lock guards the map. The transparent std::less<> lets a string_view be looked up without
// building a std::string.
struct RegistryState {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
};
// Created on first use and never deleted, so the registry still works for code that runs during
// static construction or destruction.
RegistryState& Registered() {
    static RegistryState* state = new RegistryState();
    return *state;
}
}  // namespace

// Takes a whole list or none of it: each entry is read before the first is registered, so one bad
// entry leaves the registry as it was. Failures are logged, not thrown. The result 0 stands for a
// failure as well as for an empty list.
int ShaderRegistry::LoadList(const std::string& path) {
    constexpr int64_t kMaxBytes = 4 << 20;
    const int64_t size = Files::Size(path);
    if (size < 0) {
        Log::Error("ShaderRegistry: " + path + ": no such file");
        return 0;
    }
    // Size is tested before reading, so an oversized file is never pulled into memory. Exactly 4
    // MiB (4 << 20 = 4194304 bytes) still passes.
    if (size > kMaxBytes) {
        Log::Error("ShaderRegistry: " + path + ": above 4 MiB");
        return 0;
    }
    auto text = Files::TryReadAllText(path);
    Json j = text ? Json::parse(*text, nullptr, false) : Json();
    if (!text || j.is_discarded() || !j.is_object()) {
        Log::Error("ShaderRegistry: " + path + ": not a JSON object");
        return 0;
    }
    auto list = j.find("shaders");
    if (list == j.end() || !list->is_array()) {
        Log::Error("ShaderRegistry: " + path + ": shaders: a list is needed");
        return 0;
    }
    std::vector<std::shared_ptr<Shader>> read;
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string at = "shaders[" + std::to_string(i) + "]";
        try {
            read.push_back(Shader::FromJson((*list)[i]));
        } catch (const std::exception& e) {  // ShaderError, or a number refused on the way
            Log::Error("ShaderRegistry: " + path + ": " + Rethrown(at, e));
            return 0;
        }
    }
    // Each Register call takes the lock by itself, so another thread can see the list partly
    // registered. Moving the pointers out leaves the vector's size intact for the return value.
    // That value counts entries read: two entries of one name count as 2, though the second
    // replaces the first.
    for (auto& s : read) Register(std::move(s));
    return static_cast<int>(read.size());
}

// A null pointer is ignored. A shader of the same name is replaced, while those who already hold
// the old one keep it alive.
void ShaderRegistry::Register(std::shared_ptr<Shader> shader) {
    if (!shader) return;
    std::lock_guard<std::mutex> lock(Registered().lock);
    // std::move is only a cast; the pointer is emptied inside the assignment, after shader->name
    // has chosen the slot. The key is a copy, so changing the shader's name later does not move
    // its entry.
    Registered().shaders[shader->name] = std::move(shader);
}

bool ShaderRegistry::Remove(std::string_view fullName) {
    std::lock_guard<std::mutex> lock(Registered().lock);
    auto it = Registered().shaders.find(fullName);
    if (it == Registered().shaders.end()) return false;
    Registered().shaders.erase(it);
    return true;
}

// The shared pointer is copied while the lock is held, so the caller's shader survives a later
// Remove or Clear.
std::shared_ptr<Shader> ShaderRegistry::Find(std::string_view fullName) {
    std::lock_guard<std::mutex> lock(Registered().lock);
    auto it = Registered().shaders.find(fullName);
    return it == Registered().shaders.end() ? nullptr : it->second;
}

void ShaderRegistry::Clear() {
    std::lock_guard<std::mutex> lock(Registered().lock);
    Registered().shaders.clear();
}

}  // namespace Platform
