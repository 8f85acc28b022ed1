/*
 * Reads, writes and calls members by name through the platform's reflection, and finds the members
 * of a type that count as serialized. The ref_ methods are thin fronts that each fix the static
 * and public flags for one of three local helpers. The serialized lookups walk from a type up its
 * base chain and remember what they find in static maps per type. Full listings and single lookups
 * share those maps, so a change to one affects what the other returns.
 */
#include "OrvaneBridge/KivRefExtends.h"

using Platform::Reflect::FieldInfo;
using Platform::Reflect::PropertyInfo;

// The maps hold pointers into the types' own member lists, so those lists must neither move nor
// change once a lookup has run.
std::unordered_map<const KivRefExtends::TypeInfo*, KivRefExtends::PropertyMap> KivRefExtends::AllSerializeFieldPropertiesCache;
std::unordered_map<const KivRefExtends::TypeInfo*, KivRefExtends::FieldMap> KivRefExtends::AllSerializeFieldFieldsCache;
// Types whose full listing is done. A filled map does not prove that, because single lookups add
// entries one at a time.
std::unordered_set<const KivRefExtends::TypeInfo*> KivRefExtends::completeProperties_;
std::unordered_set<const KivRefExtends::TypeInfo*> KivRefExtends::completeFields_;

namespace {

using ObjectRef = Platform::Reflect::ObjectRef;
using Value = Platform::Reflect::Value;

// Empty when the object has no type or no field matches the name and both flags, so a caller can
// tell a missing field from a stored value.
std::optional<Value> GetField(const ObjectRef& obj, std::string_view name, bool isStatic, bool isPublic) {
    if (!obj.type) return std::nullopt;
    const FieldInfo* f = obj.type->FindField(name, isStatic, isPublic);
    if (!f) return std::nullopt;
    return f->Get(obj);
}

// False when the type or the field is missing, and also when the field itself refuses the value.
bool SetField(const ObjectRef& obj, std::string_view name, bool isStatic, bool isPublic, const Value& value) {
    if (!obj.type) return false;
    const FieldInfo* f = obj.type->FindField(name, isStatic, isPublic);
    return f && f->Set(obj, value);
}

// The arguments are passed as a span, so the caller's values must live until the call returns.
std::optional<Value> Invoke(const ObjectRef& obj, std::string_view name, bool isStatic, bool isPublic,
                            std::span<const Value> args) {
    if (!obj.type) return std::nullopt;
    const auto* m = obj.type->FindMethod(name, isStatic, isPublic);
    if (!m) return std::nullopt;
    return m->Invoke(obj, args);
}

// A property that can be written passes even if it is not marked as saved; a read-only one needs
// the mark.
bool SavedProperty(const PropertyInfo& p) { return p.CanWrite() || p.IsSaved(); }
// Static fields never pass; a non-public instance field needs the saved mark.
bool SavedField(const FieldInfo& f) { return !f.IsStatic() && (f.IsPublic() || f.IsSaved()); }

}  // namespace

// The two flags are plain bools in the order static, public: a private instance field is false,
// false and a public static one true, true. Swapping them still compiles but searches another
// group.
std::optional<Value> KivRefExtends::ref_GetField_Inst_NonPublic(const ObjectRef& obj, std::string_view fieldName) {
    return GetField(obj, fieldName, false, false);
}
std::optional<Value> KivRefExtends::ref_GetField_Inst_Public(const ObjectRef& obj, std::string_view fieldName) {
    return GetField(obj, fieldName, false, true);
}
std::optional<Value> KivRefExtends::ref_GetField_Static_NonPublic(const ObjectRef& obj, std::string_view fieldName) {
    return GetField(obj, fieldName, true, false);
}
std::optional<Value> KivRefExtends::ref_GetField_Static_Public(const ObjectRef& obj, std::string_view fieldName) {
    return GetField(obj, fieldName, true, true);
}

// The setters use the same flag order as the getters, so a field read with one variant is written
// with the variant of the same name.
bool KivRefExtends::ref_SetField_Inst_NonPublic(const ObjectRef& obj, std::string_view fieldName, const Value& value) {
    return SetField(obj, fieldName, false, false, value);
}
bool KivRefExtends::ref_SetField_Inst_Public(const ObjectRef& obj, std::string_view fieldName, const Value& value) {
    return SetField(obj, fieldName, false, true, value);
}
bool KivRefExtends::ref_SetField_Static_NonPublic(const ObjectRef& obj, std::string_view fieldName, const Value& value) {
    return SetField(obj, fieldName, true, false, value);
}
bool KivRefExtends::ref_SetField_Static_Public(const ObjectRef& obj, std::string_view fieldName, const Value& value) {
    return SetField(obj, fieldName, true, true, value);
}

// For the static variants obj still has to carry the type, since the method is looked up through
// it.
std::optional<Value> KivRefExtends::ref_InvokeMethod_Inst_NonPublic(const ObjectRef& obj, std::string_view MethodName,
                                                                    std::span<const Value> parameters) {
    return Invoke(obj, MethodName, false, false, parameters);
}
std::optional<Value> KivRefExtends::ref_InvokeMethod_Inst_Public(const ObjectRef& obj, std::string_view MethodName,
                                                                 std::span<const Value> parameters) {
    return Invoke(obj, MethodName, false, true, parameters);
}
std::optional<Value> KivRefExtends::ref_InvokeMethod_Static_NonPublic(const ObjectRef& obj, std::string_view MethodName,
                                                                      std::span<const Value> parameters) {
    return Invoke(obj, MethodName, true, false, parameters);
}
std::optional<Value> KivRefExtends::ref_InvokeMethod_Static_Public(const ObjectRef& obj, std::string_view MethodName,
                                                                   std::span<const Value> parameters) {
    return Invoke(obj, MethodName, true, true, parameters);
}

// Lists the type's properties together with inherited ones. The returned reference stays valid
// when other types are added, as std::unordered_map does not move its elements on a rehash.
const KivRefExtends::PropertyMap& KivRefExtends::GetAllSerializeFieldProperties(const TypeInfo& t) {
    PropertyMap& map = AllSerializeFieldPropertiesCache[&t];
    // The insert both tests and marks: only the first call for a type scans, later ones return the
    // stored map.
    if (!completeProperties_.insert(&t).second) return map;
    for (const TypeInfo* ty = &t; ty; ty = ty->base)
        for (const auto& p : ty->properties)
            if (SavedProperty(p)) map.try_emplace(p.name, &p);  // the most derived one stays
    return map;
}

const KivRefExtends::FieldMap& KivRefExtends::GetAllSerializeFieldFields(const TypeInfo& t) {
    FieldMap& map = AllSerializeFieldFieldsCache[&t];
    if (!completeFields_.insert(&t).second) return map;
    // Derived types come first and try_emplace keeps an existing entry, so if a type and its base
    // both have a public "hp", the derived one is listed. A field that fails the filter does not
    // reserve its name, and a base field may then take it.
    for (const TypeInfo* ty = &t; ty; ty = ty->base)
        for (const auto& f : ty->fields)
            if (SavedField(f)) map.try_emplace(f.name, &f);
    return map;
}

// Finds one property without listing the whole type. The result is stored under the type that
// declares it, so a later lookup from another derived type can find it in the base's map.
const PropertyInfo* KivRefExtends::GetSerializeFieldPropertie(const TypeInfo& t, std::string_view name) {
    for (const TypeInfo* ty = &t; ty; ty = ty->base) {
        PropertyMap& map = AllSerializeFieldPropertiesCache[ty];
        if (auto it = map.find(name); it != map.end()) return it->second;
        const PropertyInfo* found = nullptr;
        for (const auto& p : ty->properties)
            if (p.name == name) { found = &p; break; }
        if (!found) continue;
        // Without a cached entry, a read-only property ends the search here instead of giving way
        // to a base property of the same name.
        if (!found->CanWrite()) return nullptr;
        map.emplace(found->name, found);
        return found;
    }
    return nullptr;
}

const FieldInfo* KivRefExtends::GetSerializeFieldField(const TypeInfo& t, std::string_view name) {
    for (const TypeInfo* ty = &t; ty; ty = ty->base) {
        FieldMap& map = AllSerializeFieldFieldsCache[ty];
        if (auto it = map.find(name); it != map.end()) return it->second;
        const FieldInfo* found = nullptr;
        // A static field of this name is passed over, and the search goes on to the base type.
        for (const auto& f : ty->fields)
            if (f.name == name && !f.IsStatic()) { found = &f; break; }
        if (!found) continue;
        // An instance field that is neither public nor saved stops the search, so a base field
        // that it hides is not returned in its place.
        if (!found->IsPublic() && !found->IsSaved()) return nullptr;
        map.emplace(found->name, found);
        return found;
    }
    // Null also when the whole base chain has no such field; a miss is not remembered, so the next
    // call walks the chain again.
    return nullptr;
}
