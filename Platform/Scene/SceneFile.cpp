/*
 * Turns JSON descriptions into trees of scene objects, either as one template or as the roots of
 * the active scene. The structure is checked first, then each tree is built outside every scene:
 * objects and components come first, and field values follow once all possible reference targets
 * exist. Only when every tree is complete does Build let them join the scene. A refusal at any
 * depth is thrown with the path of the offending member, and the two public entry points turn it
 * into a false or null result with an error text.
 */
#include "Platform/Scene/SceneFile.h"

#include <cfloat>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "Platform/IO/Files.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Reflect/JsonRecord.h"
#include "Platform/Scene/Scene.h"

namespace Platform {

namespace {
// Private to this file, so the handlers in Build and BuildTemplate catch just the refusals raised
// here; other exceptions, such as one from a component's own code, pass through to the caller.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Reflect::Value;

// A component is either a bare type name or an object with "type" and optional "fields". Other
// members are refused, so a misspelt "fields" is reported instead of being dropped. The field
// names and values themselves are checked later, when SetFields writes them.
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
    // Make repeats this lookup and uses the result without a null test, so each name must have
    // been resolved here first.
    if (!FindComponentType(name->get<std::string>(), &why)) throw Refused(at + ": " + why);
}

// First pass: check the structure, so a refused file creates nothing.
void Check(const Json& o, const std::string& path, int depth) {
    // Top objects start at depth 1, so 64 levels pass and the 65th is refused. Make recurses over
    // the same children without a limit of its own and relies on this one.
    if (depth > 64) throw Refused(path + ": nested too deep");
    if (!o.is_object()) throw Refused(path + ": not an object");
    if (!o.contains("name") || !o["name"].is_string()) throw Refused(path + ".name: missing or not a text");
    for (const char* flag : {"active", "keep"})
        if (o.contains(flag) && !o[flag].is_boolean()) throw Refused(path + "." + flag + ": not a boolean");
    if (o.contains("layer") && !o["layer"].is_number_integer()) throw Refused(path + ".layer: not an integer");
    if (o.contains("tag") && !o["tag"].is_string()) throw Refused(path + ".tag: not a text");
    if (o.contains("position")) {
        const Json& p = o["position"];
        // Make narrows these numbers to float. A value such as 1e39 is a valid double but above
        // FLT_MAX, so it is refused here before the conversion.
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

// Declared ahead because TreeBuilder needs them; the tables they read are defined after it.
SceneFile::ResourceLoader FindResourceLoader(const Reflect::TypeInfo& type);
bool IsOptionalResource(const Reflect::TypeInfo& type);

// Builds one tree outside every scene; field values are set once the whole tree exists, so a
// reference may name any object of it. Nothing joins a scene here.
class TreeBuilder {
public:
    // Make creates the whole tree and queues the field objects it meets, then the queue is worked
    // off. Setting fields during Make would break a reference to a sibling or child that is not
    // yet built. If a field is refused, the exception drops the unfinished tree.
    std::shared_ptr<SceneObject> BuildTree(const Json& o, const std::string& path) {
        auto top = Make(o, path);
        for (const auto& p : pending_) SetFields(p, *top);
        pending_.clear();
        return top;
    }

private:
    // The fields pointer leads into the caller's JSON and is no copy, so the description must stay
    // alive and unchanged until BuildTree returns.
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
                // The pointer is passed without a move because the pending entry below shares the
                // same component.
                obj->AddComponentObject(component);
                if (c.is_object() && c.contains("fields"))
                    pending_.push_back({component, type, &c["fields"], path + ".components[" + std::to_string(i) + "].fields"});
            }
        }
        if (o.contains("children")) {
            const Json& ks = o["children"];
            // Each child returns from Make with its own subtree attached, then is parented here,
            // so the tree is joined from the leaves up.
            for (size_t i = 0; i < ks.size(); ++i)
                Make(ks[i], path + ".children[" + std::to_string(i) + "]")->SetParent(Ref<SceneObject>(obj), false);
        }
        return obj;
    }

    // Looks each member up in the component's type, converts it to the field's declared type and
    // writes it. Unknown, static and unsaved fields are refused with the full path, for example
    // "template.components[0].fields.speed". Record errors are rethrown as Refused, the one type
    // the entry points catch.
    static void SetFields(const Pending& p, SceneObject& top) {
        auto target = Reflect::MakeRef(p.component);
        for (const auto& [name, json] : p.fields->items()) {
            const std::string at = p.path + "." + name;
            const Reflect::FieldInfo* f = p.type->FindField(name);
            if (!f || f->IsStatic()) throw Refused(at + ": " + p.type->name + " has no field '" + name + "'");
            if (!f->IsSaved()) throw Refused(at + ": '" + name + "' of " + p.type->name + " is not a saved field");
            Value v = Convert(json, *f->type, at, top);
            try {
                Reflect::JsonRecord::SetField(*f, target, v, at);
            } catch (const Reflect::JsonRecordError& e) {
                throw Refused(e.what());
            }
        }
    }

    // Lends the tree's top to ReadValue through the callback, so that values it hands back can be
    // resolved within this tree by Reference. A Refused thrown in there is no JsonRecordError and
    // passes this handler with its message unchanged.
    static Value Convert(const Json& j, const Reflect::TypeRef& t, const std::string& at, SceneObject& top, int depth = 1) {
        try {
            return Reflect::JsonRecord::ReadValue(j, t, at, depth, 64,
                                                  [&top](const Json& v, const Reflect::TypeRef& declared,
                                                         const std::string& where, int d) { return Reference(v, declared, where, top, d); });
        } catch (const Reflect::JsonRecordError& e) {
            throw Refused(e.what());
        }
    }

    // Tells three forms apart, and the order matters. A lone "resource" member means a resource
    // key, even where the declared type is a record; an object without "ref" is read in place if
    // its type is a record; what remains must be exactly {"ref": path}.
    static Value Reference(const Json& j, const Reflect::TypeRef& t, const std::string& at, SceneObject& top, int depth) {
        if (j.is_object() && j.size() == 1 && j.contains("resource")) return Resource(j["resource"], t, at);
        if (j.is_object() && !j.contains("ref") && IsRecord(t)) return Record(j, *t.ObjectType(), at, top, depth);
        if (!j.is_object() || j.size() != 1 || !j.contains("ref") || !j["ref"].is_string())
            throw Refused(at + ": not a reference {\"ref\": path}");
        const std::string path = j["ref"].get<std::string>();
        // Paths start at the top of the tree, not at the object holding the field; the empty path
        // names the top itself.
        std::shared_ptr<SceneObject> object = path.empty() ? top.shared_from_this() : top.FindChild(path).lock();
        if (!object) throw Refused(at + ": '" + path + "' names no object of the tree");
        const Reflect::TypeInfo* want = t.ObjectType();
        if (want == &Reflect::TypeOf<SceneObject>()) return Value::Object(Reflect::MakeRef(object));
        if (!want) throw Refused(at + ": not a reference field");
        // For a component field, the first component in the object's order that is of the wanted
        // type or derived from it is taken, so a second match cannot be named.
        for (const auto& c : object->components()) {
            auto ref = Reflect::MakeRef(c);
            if (ref.type && ref.type->IsA(*want)) return Value::Object(ref);
        }
        throw Refused(at + ": '" + path + "' has no " + want->name);
    }

    // A described type that is neither an object, a component nor a resource kind is written in
    // place, its fields by name (references in them reach the same tree).
    static bool IsRecord(const Reflect::TypeRef& t) {
        const Reflect::TypeInfo* type = t.ObjectType();
        return type && !type->IsA(Reflect::TypeOf<SceneObject>()) && !type->IsA(Reflect::TypeOf<Component>()) &&
               !FindResourceLoader(*type);
    }

    // Creates the value and fills it as SetFields does for a component; fields not given keep what
    // the type's factory set. Record and Convert call each other for nested records, and the depth
    // passed along ends that at 64.
    static Value Record(const Json& j, const Reflect::TypeInfo& type, const std::string& at, SceneObject& top, int depth) {
        if (depth > 64) throw Refused(at + ": nested too deep");
        Reflect::ObjectRef record = type.Create();
        if (!record) throw Refused(at + ": a " + type.name + " cannot be made");
        for (const auto& [name, json] : j.items()) {
            const std::string member = at + "." + name;
            const Reflect::FieldInfo* f = type.FindField(name);
            if (!f || f->IsStatic()) throw Refused(member + ": " + type.name + " has no field '" + name + "'");
            if (!f->IsSaved()) throw Refused(member + ": '" + name + "' of " + type.name + " is not a saved field");
            Value v = Convert(json, *f->type, member, top, depth + 1);
            try {
                Reflect::JsonRecord::SetField(*f, record, v, member);
            } catch (const Reflect::JsonRecordError& e) {
                throw Refused(e.what());
            }
        }
        return Value::Object(record);
    }

    static Value Resource(const Json& key, const Reflect::TypeRef& t, const std::string& at) {
        if (!key.is_string()) throw Refused(at + ".resource: not a resource key");
        const Reflect::TypeInfo* want = t.ObjectType();
        // This is a copy of the loader, so it runs below with the lock already released.
        SceneFile::ResourceLoader load = want ? FindResourceLoader(*want) : nullptr;
        if (!load) throw Refused(at + ": a " + t.name + " is no resource kind");
        const std::string& k = key.get_ref<const std::string&>();
        Reflect::ObjectRef loaded = load(k);
        // An optional kind turns a key that loads nothing into a null reference; for other kinds
        // the same key refuses the whole description.
        if (!loaded && IsOptionalResource(*want)) return Value::Object(Reflect::ObjectRef{});
        if (!loaded) throw Refused(at + ": no " + t.name + " resource '" + k + "'");
        return Value::Object(loaded);
    }
};

// Guards both tables below. ResourceKinds and OptionalKinds do not lock by themselves, so their
// callers must hold it.
std::mutex resourceKindsLock;
std::unordered_set<const Reflect::TypeInfo*>& OptionalKinds() {
    static std::unordered_set<const Reflect::TypeInfo*> kinds;
    return kinds;
}
bool IsOptionalResource(const Reflect::TypeInfo& type) {
    std::lock_guard<std::mutex> guard(resourceKindsLock);
    return OptionalKinds().count(&type) > 0;
}
// Created on first use, which lets other files register kinds during static initialisation,
// whatever the order, and find the text asset loader already in place.
std::unordered_map<const Reflect::TypeInfo*, SceneFile::ResourceLoader>& ResourceKinds() {
    static std::unordered_map<const Reflect::TypeInfo*, SceneFile::ResourceLoader> kinds = [] {
        std::unordered_map<const Reflect::TypeInfo*, SceneFile::ResourceLoader> k;
        // A text asset is any resource file's bytes, named as the file is.
        k[&Reflect::TypeOf<TextAsset>()] = [](std::string_view key) -> Reflect::ObjectRef {
            auto bytes = Resources::LoadBytes(key);
            if (!bytes) return {};
            // "texts/intro.txt" gives "intro.txt". Without a slash find_last_of returns npos, and
            // npos + 1 wraps to 0, so the whole key is the name.
            std::string name(key.substr(key.find_last_of('/') + 1));
            return Reflect::MakeRef(std::make_shared<TextAsset>(std::move(name), std::move(*bytes)));
        };
        return k;
    }();
    return kinds;
}

// Returns the loader by value, empty for an unregistered type. Calling it under the lock instead
// would deadlock as soon as a loader looked up another kind, since the mutex is not recursive.
SceneFile::ResourceLoader FindResourceLoader(const Reflect::TypeInfo& type) {
    std::lock_guard<std::mutex> guard(resourceKindsLock);
    auto it = ResourceKinds().find(&type);
    return it == ResourceKinds().end() ? nullptr : it->second;
}

// The constant exists for its initialiser, which installs BuildTemplate as the template reader
// when this file's statics are set up.
[[maybe_unused]] const bool templateReaderInstalled = [] {
    Resources::SetTemplateReader(
        [](const Json& j, std::string* error) { return SceneFile::BuildTemplate(j, error); });
    return true;
}();
}  // namespace

// Registering a type again replaces its loader. The optional mark is only added: a later call with
// optional false leaves an earlier mark in place.
void SceneFile::RegisterResourceType(const Reflect::TypeInfo& type, ResourceLoader load, bool optional) {
    std::lock_guard<std::mutex> guard(resourceKindsLock);
    ResourceKinds()[&type] = std::move(load);
    if (optional) OptionalKinds().insert(&type);
}

// The returned tree belongs to no scene and the caller holds it. The error text is written on
// refusal only, so it must not be used to tell success.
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
        // A missing list counts as an empty one. Being a named constant, it lets the reference
        // below bind straight to the description's own list without copying it.
        const Json empty = Json::array();
        const Json& objects = description.contains("objects") ? description["objects"] : empty;
        if (!objects.is_array()) throw Refused("scene.objects: not a list");
        for (size_t i = 0; i < objects.size(); ++i) Check(objects[i], "scene.objects[" + std::to_string(i) + "]", 1);
        // Every tree is complete before the first one joins the scene.
        std::vector<std::shared_ptr<SceneObject>> made;
        // Bad fields and references show up only here, after Check. If the third tree is refused,
        // the first two are released with this list and the scene is untouched. Each tree has its
        // own builder, so references cannot cross from one root to another.
        for (size_t i = 0; i < objects.size(); ++i)
            made.push_back(TreeBuilder().BuildTree(objects[i], "scene.objects[" + std::to_string(i) + "]"));
        // Renaming waits until no refusal can follow, so a failed build leaves the active scene's
        // name as it was.
        if (description.contains("name")) SceneManager::GetActiveScene().name = description["name"].get<std::string>();
        // Roots join one by one in list order, so the Awake of the first runs while later ones are
        // still outside the scene. The caller's list is appended to, not cleared.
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
    // Parsing with exceptions off yields a discarded value for malformed text, which is tested
    // next.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = file.string() + ": not valid JSON";
        return false;
    }
    // Refusals from here on carry paths starting at "scene", without the file's name.
    return Build(j, roots, error);
}

}  // namespace Platform
