#pragma once
// Members by name on an object's described run-time type, and per-type maps of the members an
// editor saves. `obj` is the object as the registry holds it: Reflect::MakeRef of a shared_ptr
// views it as its described run-time type. Main thread only.
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Platform/Reflect/Reflect.h"

class KivRefExtends {
public:
    using ObjectRef = Platform::Reflect::ObjectRef;
    using Value = Platform::Reflect::Value;
    using TypeInfo = Platform::Reflect::TypeInfo;
    using PropertyMap = std::map<std::string, const Platform::Reflect::PropertyInfo*, std::less<>>;
    using FieldMap = std::map<std::string, const Platform::Reflect::FieldInfo*, std::less<>>;

    // Saved members by type, filled whole by the GetAll calls and one entry at a time by the
    // single lookups (each entry in the map of the type that declares it).
    static std::unordered_map<const TypeInfo*, PropertyMap> AllSerializeFieldPropertiesCache;
    static std::unordered_map<const TypeInfo*, FieldMap> AllSerializeFieldFieldsCache;

    // The named field's value; none when the type has no such field.
    static std::optional<Value> ref_GetField_Inst_NonPublic(const ObjectRef& obj, std::string_view fieldName);
    static std::optional<Value> ref_GetField_Inst_Public(const ObjectRef& obj, std::string_view fieldName);
    static std::optional<Value> ref_GetField_Static_NonPublic(const ObjectRef& obj, std::string_view fieldName);
    static std::optional<Value> ref_GetField_Static_Public(const ObjectRef& obj, std::string_view fieldName);
    // False when there is no such field (or the value does not convert), else true.
    static bool ref_SetField_Inst_NonPublic(const ObjectRef& obj, std::string_view fieldName, const Value& value);
    static bool ref_SetField_Inst_Public(const ObjectRef& obj, std::string_view fieldName, const Value& value);
    static bool ref_SetField_Static_NonPublic(const ObjectRef& obj, std::string_view fieldName, const Value& value);
    static bool ref_SetField_Static_Public(const ObjectRef& obj, std::string_view fieldName, const Value& value);
    // The method's result (null for a void method); none when there is no such method or the
    // arguments do not convert.
    static std::optional<Value> ref_InvokeMethod_Inst_NonPublic(const ObjectRef& obj, std::string_view MethodName,
                                                                std::span<const Value> parameters = {});
    static std::optional<Value> ref_InvokeMethod_Inst_Public(const ObjectRef& obj, std::string_view MethodName,
                                                             std::span<const Value> parameters = {});
    static std::optional<Value> ref_InvokeMethod_Static_NonPublic(const ObjectRef& obj, std::string_view MethodName,
                                                                  std::span<const Value> parameters = {});
    static std::optional<Value> ref_InvokeMethod_Static_Public(const ObjectRef& obj, std::string_view MethodName,
                                                               std::span<const Value> parameters = {});

    // t's instance properties that are writable or saved, and fields that are public or saved,
    // of t and its bases, the most derived of a name winning. A map a single lookup started is
    // completed on the first such call.
    static const PropertyMap& GetAllSerializeFieldProperties(const TypeInfo& t);
    static const FieldMap& GetAllSerializeFieldFields(const TypeInfo& t);
    // One writable property / one public or saved field by name, on t or its nearest base that
    // declares the name; null when that member does not qualify or there is none.
    static const Platform::Reflect::PropertyInfo* GetSerializeFieldPropertie(const TypeInfo& t, std::string_view name);
    static const Platform::Reflect::FieldInfo* GetSerializeFieldField(const TypeInfo& t, std::string_view name);

private:
    // Types whose maps the GetAll calls have filled whole.
    static std::unordered_set<const TypeInfo*> completeProperties_;
    static std::unordered_set<const TypeInfo*> completeFields_;
};
