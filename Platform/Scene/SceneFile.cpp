#include "Platform/Scene/SceneFile.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "Platform/IO/Files.h"
#include "Platform/Scene/ComponentTypes.h"
#include "Platform/Scene/Scene.h"

namespace Platform {

// ---- ComponentTypes

namespace {
struct TypeTable {
    std::mutex lock;
    std::map<std::string, ComponentTypes::Factory, std::less<>> factories;
};
TypeTable& T() {
    static TypeTable t;
    return t;
}
}  // namespace

void ComponentTypes::Register(std::string name, Factory make) {
    std::lock_guard<std::mutex> lock(T().lock);
    T().factories[std::move(name)] = std::move(make);
}

bool ComponentTypes::IsRegistered(std::string_view name) {
    std::lock_guard<std::mutex> lock(T().lock);
    return T().factories.find(name) != T().factories.end();
}

std::shared_ptr<Component> ComponentTypes::Create(std::string_view name) {
    Factory f;
    {
        std::lock_guard<std::mutex> lock(T().lock);
        auto it = T().factories.find(name);
        if (it == T().factories.end()) return nullptr;
        f = it->second;
    }
    return f();
}

std::vector<std::string> ComponentTypes::Names() {
    std::lock_guard<std::mutex> lock(T().lock);
    std::vector<std::string> out;
    for (auto& [n, f] : T().factories) out.push_back(n);
    return out;
}

template <>
Ref<Component> AddComponentByName<Component>(const Ref<SceneObject>& object, std::string_view typeName) {
    auto c = ComponentTypes::Create(typeName);
    if (!c || !object) return {};
    return object->AddComponentObject(c);
}

// ---- SceneFile

namespace {
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// First pass: check everything, so a refused file creates nothing.
void Check(const Json& o, const std::string& path, int depth) {
    if (depth > 64) throw Refused(path + ": nested too deep");
    if (!o.is_object()) throw Refused(path + ": not an object");
    if (!o.contains("name") || !o["name"].is_string()) throw Refused(path + ".name: missing or not a text");
    for (const char* flag : {"active", "keep"})
        if (o.contains(flag) && !o[flag].is_boolean()) throw Refused(path + "." + flag + ": not a boolean");
    if (o.contains("layer") && !o["layer"].is_number_integer()) throw Refused(path + ".layer: not an integer");
    if (o.contains("tag") && !o["tag"].is_string()) throw Refused(path + ".tag: not a text");
    if (o.contains("position")) {
        const Json& p = o["position"];
        if (!p.is_array() || p.size() != 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number())
            throw Refused(path + ".position: not three numbers");
    }
    if (o.contains("components")) {
        const Json& cs = o["components"];
        if (!cs.is_array()) throw Refused(path + ".components: not a list");
        for (size_t i = 0; i < cs.size(); ++i) {
            std::string at = path + ".components[" + std::to_string(i) + "]";
            if (!cs[i].is_string()) throw Refused(at + ": not a type name");
            if (!ComponentTypes::IsRegistered(cs[i].get<std::string>()))
                throw Refused(at + ": unknown component type '" + cs[i].get<std::string>() + "'");
        }
    }
    if (o.contains("children")) {
        const Json& ks = o["children"];
        if (!ks.is_array()) throw Refused(path + ".children: not a list");
        for (size_t i = 0; i < ks.size(); ++i) Check(ks[i], path + ".children[" + std::to_string(i) + "]", depth + 1);
    }
}

// Built inside an inactive holder, so every object wakes up only once its tree is complete.
std::shared_ptr<SceneObject> Make(const Json& o) {
    auto obj = SceneObject::CreateTemplate(o["name"].get<std::string>());
    obj->SetActive(o.value("active", true));
    obj->layer = o.value("layer", 0);
    obj->tag = o.value("tag", std::string("Untagged"));
    if (o.contains("position")) {
        const Json& p = o["position"];
        obj->transform()->localPosition = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
    }
    if (o.contains("components"))
        for (const auto& c : o["components"]) obj->AddComponentObject(ComponentTypes::Create(c.get<std::string>()));
    if (o.contains("children"))
        for (const auto& k : o["children"]) Make(k)->SetParent(Ref<SceneObject>(obj), false);
    return obj;
}
}  // namespace

bool SceneFile::Build(const Json& description, std::vector<Ref<SceneObject>>* roots, std::string* error) {
    try {
        if (!description.is_object()) throw Refused("scene: not an object");
        if (description.contains("name") && !description["name"].is_string()) throw Refused("scene.name: not a text");
        const Json empty = Json::array();
        const Json& objects = description.contains("objects") ? description["objects"] : empty;
        if (!objects.is_array()) throw Refused("scene.objects: not a list");
        for (size_t i = 0; i < objects.size(); ++i) Check(objects[i], "scene.objects[" + std::to_string(i) + "]", 1);
        if (description.contains("name")) SceneManager::GetActiveScene().name = description["name"].get<std::string>();
        for (const auto& o : objects) {
            auto obj = Make(o);
            Ref<SceneObject> ref(obj);
            obj->SetParent({}, false);  // joins the active scene: Awake and OnEnable run now
            if (o.value("keep", false)) DontDestroyOnLoad(ref);
            if (roots) roots->push_back(ref);
        }
        return true;
    } catch (const Refused& e) {
        if (error) *error = e.what();
        return false;
    }
}

bool SceneFile::BuildFromFile(const std::filesystem::path& file, std::vector<Ref<SceneObject>>* roots,
                              std::string* error) {
    auto text = Files::TryReadAllText(file);
    if (!text) {
        if (error) *error = "cannot read " + file.string();
        return false;
    }
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = file.string() + ": not valid JSON";
        return false;
    }
    return Build(j, roots, error);
}

}  // namespace Platform
