#include "Platform/Scene/SceneFile.h"

#include <stdexcept>

#include "Platform/IO/Files.h"
#include "Platform/Scene/Scene.h"

namespace Platform {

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
            std::string why;
            if (!FindComponentType(cs[i].get<std::string>(), &why)) throw Refused(at + ": " + why);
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
        for (const auto& c : o["components"])
            obj->AddComponentObject(FindComponentType(c.get<std::string>())->Create().Cast<Component>());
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
