#include "Platform/Scene/SceneFile.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "Platform/IO/Files.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Scene.h"

namespace Platform {

namespace {
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Reflect::Kind;
using Reflect::Value;

void CheckComponent(const Json& c, const std::string& at) {
    const Json* name = &c;
    if (c.is_object()) {
        for (const auto& [member, value] : c.items())
            if (member != "type" && member != "fields") throw Refused(at + "." + member + ": not a member of a component");
        if (!c.contains("type")) throw Refused(at + ".type: missing");
        name = &c["type"];
        if (c.contains("fields") && !c["fields"].is_object()) throw Refused(at + ".fields: not an object");
    }
    if (!name->is_string()) throw Refused(at + ": not a type name");
    std::string why;
    if (!FindComponentType(name->get<std::string>(), &why)) throw Refused(at + ": " + why);
}

// First pass: check the structure, so a refused file creates nothing.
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
        auto single = [](const Json& v) { return v.is_number() && std::fabs(v.get<double>()) <= FLT_MAX; };
        if (!p.is_array() || p.size() != 3 || !single(p[0]) || !single(p[1]) || !single(p[2]))
            throw Refused(path + ".position: not three numbers");
    }
    if (o.contains("components")) {
        const Json& cs = o["components"];
        if (!cs.is_array()) throw Refused(path + ".components: not a list");
        for (size_t i = 0; i < cs.size(); ++i) CheckComponent(cs[i], path + ".components[" + std::to_string(i) + "]");
    }
    if (o.contains("children")) {
        const Json& ks = o["children"];
        if (!ks.is_array()) throw Refused(path + ".children: not a list");
        for (size_t i = 0; i < ks.size(); ++i) Check(ks[i], path + ".children[" + std::to_string(i) + "]", depth + 1);
    }
}

// Builds one tree outside every scene; field values are set once the whole tree exists, so a
// reference may name any object of it. Nothing joins a scene here.
class TreeBuilder {
public:
    std::shared_ptr<SceneObject> BuildTree(const Json& o, const std::string& path) {
        auto top = Make(o, path);
        for (const auto& p : pending_) SetFields(p, *top);
        pending_.clear();
        return top;
    }

private:
    struct Pending {
        std::shared_ptr<Component> component;
        const Reflect::TypeInfo* type;
        const Json* fields;
        std::string path;
    };
    std::vector<Pending> pending_;

    std::shared_ptr<SceneObject> Make(const Json& o, const std::string& path) {
        auto obj = SceneObject::CreateTemplate(o["name"].get<std::string>());
        obj->SetActive(o.value("active", true));
        obj->layer = o.value("layer", 0);
        obj->tag = o.value("tag", std::string("Untagged"));
        if (o.contains("position")) {
            const Json& p = o["position"];
            obj->transform()->localPosition = {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
        }
        if (o.contains("components")) {
            const Json& cs = o["components"];
            for (size_t i = 0; i < cs.size(); ++i) {
                const Json& c = cs[i];
                const auto* type = FindComponentType(c.is_object() ? c["type"].get<std::string>() : c.get<std::string>());
                auto component = type->Create().Cast<Component>();
                obj->AddComponentObject(component);
                if (c.is_object() && c.contains("fields"))
                    pending_.push_back({component, type, &c["fields"], path + ".components[" + std::to_string(i) + "].fields"});
            }
        }
        if (o.contains("children")) {
            const Json& ks = o["children"];
            for (size_t i = 0; i < ks.size(); ++i)
                Make(ks[i], path + ".children[" + std::to_string(i) + "]")->SetParent(Ref<SceneObject>(obj), false);
        }
        return obj;
    }

    static void SetFields(const Pending& p, SceneObject& top) {
        auto target = Reflect::MakeRef(p.component);
        for (const auto& [name, json] : p.fields->items()) {
            const std::string at = p.path + "." + name;
            const Reflect::FieldInfo* f = p.type->FindField(name);
            if (!f || f->IsStatic()) throw Refused(at + ": " + p.type->name + " has no field '" + name + "'");
            if (!f->IsSaved()) throw Refused(at + ": '" + name + "' of " + p.type->name + " is not a saved field");
            Value v = Convert(json, *f->type, at, top);
            bool set = false;
            try {
                set = f->Set(target, v);
            } catch (const std::exception& e) {
                throw Refused(at + ": " + e.what());
            }
            if (!set) throw Refused(at + ": out of range for " + f->type->name);
        }
    }

    static Value Convert(const Json& j, const Reflect::TypeRef& t, const std::string& at, SceneObject& top) {
        auto refuse = [&](const std::string& why) -> Value { throw Refused(at + ": " + why); };
        if (j.is_null() && t.nullable) return {};
        switch (t.kind) {
            case Kind::Bool:
                return j.is_boolean() ? Value::Bool(j.get<bool>()) : refuse("not a boolean");
            case Kind::Char16:
            case Kind::Int8:
            case Kind::UInt8:
            case Kind::Int16:
            case Kind::UInt16:
            case Kind::Int32:
            case Kind::UInt32:
            case Kind::Int64:
            case Kind::UInt64:
                if (!j.is_number_integer()) return refuse("not an integer");
                return j.is_number_unsigned() ? Value::UInt(j.get<uint64_t>()) : Value::Int(j.get<int64_t>());
            case Kind::Float:
            case Kind::Double: {
                if (!j.is_number()) return refuse("not a number");
                double d = j.get<double>();
                if (t.kind == Kind::Float && !(std::fabs(d) <= FLT_MAX)) return refuse("out of range for Single");
                return Value::Double(d);
            }
            case Kind::String:
                return j.is_string() ? Value::String(j.get<std::string>()) : refuse("not a text");
            case Kind::Enum: {
                const auto* e = t.enumInfo;
                if (j.is_string()) {
                    auto n = e->Parse(j.get<std::string>());
                    return n ? Value::Int(*n) : refuse("'" + j.get<std::string>() + "' is no member of " + e->name);
                }
                if (j.is_number_integer() && !j.is_number_unsigned() && (e->isFlags || e->NameOf(j.get<int64_t>())))
                    return Value::Int(j.get<int64_t>());
                return refuse("not a member of " + e->name);
            }
            case Kind::Object:
                return Reference(j, t, at, top);
            case Kind::Array:
            case Kind::ReadonlyArray:
            case Kind::List: {
                if (!j.is_array()) return refuse("not a list");
                Value::Sequence items;
                items.reserve(j.size());
                for (size_t i = 0; i < j.size(); ++i)
                    items.push_back(Convert(j[i], *t.element, at + "[" + std::to_string(i) + "]", top));
                return Value::Seq(std::move(items));
            }
            default:
                return refuse("a field of kind " + std::string(Reflect::KindName(t.kind)) + " cannot be written here");
        }
    }

    static Value Reference(const Json& j, const Reflect::TypeRef& t, const std::string& at, SceneObject& top) {
        if (!j.is_object() || j.size() != 1 || !j.contains("ref") || !j["ref"].is_string())
            throw Refused(at + ": not a reference {\"ref\": path}");
        const std::string path = j["ref"].get<std::string>();
        std::shared_ptr<SceneObject> object = path.empty() ? top.shared_from_this() : top.FindChild(path).lock();
        if (!object) throw Refused(at + ": '" + path + "' names no object of the tree");
        const Reflect::TypeInfo* want = t.ObjectType();
        if (want == &Reflect::TypeOf<SceneObject>()) return Value::Object(Reflect::MakeRef(object));
        if (!want) throw Refused(at + ": not a reference field");
        for (const auto& c : object->components()) {
            auto ref = Reflect::MakeRef(c);
            if (ref.type && ref.type->IsA(*want)) return Value::Object(ref);
        }
        throw Refused(at + ": '" + path + "' has no " + want->name);
    }
};

[[maybe_unused]] const bool templateReaderInstalled = [] {
    Resources::SetTemplateReader(
        [](const Json& j, std::string* error) { return SceneFile::BuildTemplate(j, error); });
    return true;
}();
}  // namespace

std::shared_ptr<SceneObject> SceneFile::BuildTemplate(const Json& object, std::string* error) {
    try {
        Check(object, "template", 1);
        return TreeBuilder().BuildTree(object, "template");
    } catch (const Refused& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

bool SceneFile::Build(const Json& description, std::vector<Ref<SceneObject>>* roots, std::string* error) {
    try {
        if (!description.is_object()) throw Refused("scene: not an object");
        if (description.contains("name") && !description["name"].is_string()) throw Refused("scene.name: not a text");
        const Json empty = Json::array();
        const Json& objects = description.contains("objects") ? description["objects"] : empty;
        if (!objects.is_array()) throw Refused("scene.objects: not a list");
        for (size_t i = 0; i < objects.size(); ++i) Check(objects[i], "scene.objects[" + std::to_string(i) + "]", 1);
        // Every tree is complete before the first one joins the scene.
        std::vector<std::shared_ptr<SceneObject>> made;
        for (size_t i = 0; i < objects.size(); ++i)
            made.push_back(TreeBuilder().BuildTree(objects[i], "scene.objects[" + std::to_string(i) + "]"));
        if (description.contains("name")) SceneManager::GetActiveScene().name = description["name"].get<std::string>();
        for (size_t i = 0; i < made.size(); ++i) {
            Ref<SceneObject> ref(made[i]);
            made[i]->SetParent({}, false);  // joins the active scene: Awake and OnEnable run now
            if (objects[i].value("keep", false)) DontDestroyOnLoad(ref);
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
