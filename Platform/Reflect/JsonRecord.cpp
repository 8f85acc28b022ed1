#include "Platform/Reflect/JsonRecord.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Platform::Reflect {

namespace {

[[noreturn]] void Refuse(const std::string& at, const std::string& why) { throw JsonRecordError(at + ": " + why); }

ObjectRef ReadRecord(const Json& j, const TypeInfo& declared, const std::string& at, int depth);

Value ReadNested(const Json& j, const TypeRef& t, const std::string& at, int depth) {
    const TypeInfo* type = t.ObjectType();
    if (!type) Refuse(at, "a field of type " + t.name + " cannot be read as a record");
    return Value::Object(ReadRecord(j, *type, at, depth));
}

ObjectRef ReadRecord(const Json& j, const TypeInfo& declared, const std::string& at, int depth) {
    if (depth > JsonRecord::kMaxDepth) Refuse(at, "nested too deep");
    if (!j.is_object()) Refuse(at, "not an object");
    const TypeInfo* type = &declared;
    if (auto it = j.find("$type"); it != j.end()) {
        if (!it->is_string()) Refuse(at + ".$type", "not a type name");
        const std::string& name = it->get_ref<const std::string&>();
        type = Registry::Instance().Find(name);
        if (!type) Refuse(at + ".$type", "'" + name + "' is not a registered type");
        if (!type->IsA(declared)) Refuse(at + ".$type", "'" + name + "' is not a " + declared.name);
    }
    ObjectRef record = type->Create();
    if (!record) Refuse(at, "a " + type->name + " cannot be made (name a concrete type with \"$type\")");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "$type") continue;
        const std::string member = at + "." + it.key();
        const FieldInfo* f = type->FindField(it.key());
        if (!f || f->IsStatic()) Refuse(member, type->name + " has no field '" + it.key() + "'");
        JsonRecord::SetField(*f, record,
                             JsonRecord::ReadValue(it.value(), *f->type, member, depth + 1, JsonRecord::kMaxDepth, ReadNested),
                             member);
    }
    return record;
}

}  // namespace

ObjectRef JsonRecord::Read(const Json& json, const TypeInfo& declared) { return ReadRecord(json, declared, declared.name, 1); }

void JsonRecord::SetField(const FieldInfo& field, const ObjectRef& target, const Value& value, const std::string& at) {
    bool set = false;
    try {
        set = field.Set(target, value);
    } catch (const std::exception& e) {
        Refuse(at, e.what());
    }
    if (!set) Refuse(at, "out of range for " + field.type->name);
}

Value JsonRecord::ReadValue(const Json& j, const TypeRef& t, const std::string& at, int depth, int maxDepth,
                            const ObjectReader& objects) {
    if (j.is_null() && t.nullable) return {};
    switch (t.kind) {
        case Kind::Bool:
            if (!j.is_boolean()) Refuse(at, "not a boolean");
            return Value::Bool(j.get<bool>());
        case Kind::Char16:
        case Kind::Int8:
        case Kind::UInt8:
        case Kind::Int16:
        case Kind::UInt16:
        case Kind::Int32:
        case Kind::UInt32:
        case Kind::Int64:
        case Kind::UInt64:
            if (!j.is_number_integer()) Refuse(at, "not an integer");
            return j.is_number_unsigned() ? Value::UInt(j.get<uint64_t>()) : Value::Int(j.get<int64_t>());
        case Kind::Float:
        case Kind::Double: {
            if (!j.is_number()) Refuse(at, "not a number");
            double d = j.get<double>();
            if (t.kind == Kind::Float && !(std::fabs(d) <= FLT_MAX)) Refuse(at, "out of range for Single");
            return Value::Double(d);
        }
        case Kind::String:
            if (!j.is_string()) Refuse(at, "not a text");
            return Value::String(j.get<std::string>());
        case Kind::Enum: {
            const EnumInfo* e = t.enumInfo;
            if (j.is_string()) {
                auto n = e->Parse(j.get_ref<const std::string&>());
                if (!n) Refuse(at, "'" + j.get<std::string>() + "' is no member of " + e->name);
                return Value::Int(*n);
            }
            // Positive numbers read as unsigned; any integer that names a member (or fits a
            // flags enumeration) counts.
            if (j.is_number_integer() &&
                (!j.is_number_unsigned() || j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))) {
                int64_t n = j.get<int64_t>();
                if (e->isFlags || e->NameOf(n)) return Value::Int(n);
            }
            Refuse(at, "not a member of " + e->name);
        }
        case Kind::Object:
            return objects(j, t, at, depth);
        case Kind::Array:
        case Kind::ReadonlyArray:
        case Kind::List: {
            if (depth > maxDepth) Refuse(at, "nested too deep");
            if (!j.is_array()) Refuse(at, "not a list");
            Value::Sequence items;
            items.reserve(j.size());
            for (size_t i = 0; i < j.size(); ++i)
                items.push_back(ReadValue(j[i], *t.element, at + "[" + std::to_string(i) + "]", depth + 1, maxDepth, objects));
            return Value::Seq(std::move(items));
        }
        default:
            Refuse(at, "a field of kind " + std::string(KindName(t.kind)) + " cannot be written here");
    }
}

}  // namespace Platform::Reflect
