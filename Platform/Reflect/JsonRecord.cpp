/*
 * Reads JSON into objects through their reflected fields and writes such objects back. ReadRecord
 * picks the type, creates the object and walks the JSON members; ReadAny converts each value by
 * the field's type, calling back for nested objects, and SetField stores the result. Writer goes
 * from fields to text. Both directions count nesting from 1 at the root against the same cap and
 * carry a path such as Type.field[2], which Refuse puts into its error. The world option names the
 * components of vectors and colours and, on reading, skips unknown members with a warning.
 */
#include "Platform/Reflect/JsonRecord.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <typeindex>

#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"

namespace Platform::Reflect {

namespace {

// Does not return, so callers may use a pointer or value right after the check that refuses it.
[[noreturn]] void Refuse(const std::string& at, const std::string& why) { throw JsonRecordError(at + ": " + why); }

// The member names of a vector or colour in the world form; null for other types.
const std::vector<const char*>* WorldMembers(const TypeRef& t) {
    // In component order, since reader and writer match names to list items by position. Only the
    // colour has four, which ReadWorldVector relies on for its alpha default.
    static const std::vector<const char*> vec2 = {"x", "y"}, vec3 = {"x", "y", "z"}, color = {"r", "g", "b", "a"};
    if (t.cpp == std::type_index(typeid(Platform::Vec2))) return &vec2;
    if (t.cpp == std::type_index(typeid(Platform::Vec3))) return &vec3;
    if (t.cpp == std::type_index(typeid(Platform::Color))) return &color;
    return nullptr;
}

Value ReadAny(const Json& j, const TypeRef& t, const std::string& at, int depth, int maxDepth,
              const JsonRecord::ObjectReader& objects, bool world);

Value ReadWorldVector(const Json& j, const std::vector<const char*>& names, const std::string& at) {
    Value::Sequence items;
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = j.find(names[i]);
        if (it == j.end()) {
            // A missing component counts as 0, but a missing alpha as 1: {"r":0.5} gives 0.5, 0,
            // 0, 1.
            items.push_back(Value::Double(names.size() == 4 && i == 3 ? 1.0 : 0.0));
            continue;
        }
        const std::string member = at + "." + names[i];
        if (!it->is_number()) Refuse(member, "not a number");
        double d = it->get<double>();
        // The test is negated so that NaN, for which <= is false, is refused too.
        if (!(std::fabs(d) <= FLT_MAX)) Refuse(member, "out of range for Single");
        items.push_back(Value::Double(d));
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find_if(names.begin(), names.end(), [&](const char* n) { return it.key() == n; }) == names.end())
            Log::Warning("JsonRecord: " + at + "." + it.key() + ": unknown member, skipped");
    return Value::Seq(std::move(items));
}

ObjectRef ReadRecord(const Json& j, const TypeInfo& declared, const std::string& at, int depth, bool world);

// Carries the world option into nested records, which ReadAny reaches only through this callback.
// The depth comes from ReadAny and is not reset, so the cap holds across records.
JsonRecord::ObjectReader NestedReader(bool world) {
    return [world](const Json& j, const TypeRef& t, const std::string& at, int depth) {
        const TypeInfo* type = t.ObjectType();
        if (!type) Refuse(at, "a field of type " + t.name + " cannot be read as a record");
        return Value::Object(ReadRecord(j, *type, at, depth, world));
    };
}

ObjectRef ReadRecord(const Json& j, const TypeInfo& declared, const std::string& at, int depth, bool world) {
    if (depth > JsonRecord::kMaxDepth) Refuse(at, "nested too deep");
    if (!j.is_object()) Refuse(at, "not an object");
    const TypeInfo* type = &declared;
    // Looked up before anything is created, so the member may stand anywhere in the object. The
    // named type must pass IsA against the declared one, or the field would receive an unrelated
    // object.
    if (auto it = j.find("$type"); it != j.end()) {
        if (!it->is_string()) Refuse(at + ".$type", "not a type name");
        const std::string& name = it->get_ref<const std::string&>();
        type = Registry::Instance().Find(name);
        if (!type) Refuse(at + ".$type", "'" + name + "' is not a registered type");
        if (!type->IsA(declared)) Refuse(at + ".$type", "'" + name + "' is not a " + declared.name);
    }
    ObjectRef record = type->Create();
    if (!record) Refuse(at, "a " + type->name + " cannot be made (name a concrete type with \"$type\")");
    // Fields that the JSON does not name keep what Create gave them.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "$type") continue;
        const std::string member = at + "." + it.key();
        const FieldInfo* f = type->FindField(it.key());
        if (!f || f->IsStatic()) {
            if (!world) Refuse(member, type->name + " has no field '" + it.key() + "'");
            Log::Warning("JsonRecord: " + member + ": unknown member, skipped");
            continue;
        }
        // A field's value stands one level below its record, and a list item one below its list,
        // so a record in a list held by the root is at depth 3.
        JsonRecord::SetField(
            *f, record, ReadAny(it.value(), *f->type, member, depth + 1, JsonRecord::kMaxDepth, NestedReader(world), world),
            member);
    }
    return record;
}

}  // namespace

ObjectRef JsonRecord::Read(const Json& json, const TypeInfo& declared, const Options& options) {
    return ReadRecord(json, declared, declared.name, 1, options.world);
}

void JsonRecord::SetField(const FieldInfo& field, const ObjectRef& target, const Value& value, const std::string& at) {
    bool set = false;
    try {
        // ReadAny does not check integer widths: a parsed 300 for a UInt8 field arrives as an
        // unsigned 300. Refusing it is left to Set, whose false is reported as out of range.
        set = field.Set(target, value);
    } catch (const std::exception& e) {
        Refuse(at, e.what());
    }
    if (!set) Refuse(at, "out of range for " + field.type->name);
}

Value JsonRecord::ReadValue(const Json& j, const TypeRef& t, const std::string& at, int depth, int maxDepth,
                            const ObjectReader& objects) {
    // World forms stay off here. maxDepth is tested only at lists; how deep objects may go is up
    // to the caller's reader.
    return ReadAny(j, t, at, depth, maxDepth, objects, false);
}

namespace {

Value ReadAny(const Json& j, const TypeRef& t, const std::string& at, int depth, int maxDepth,
              const JsonRecord::ObjectReader& objects, bool world) {
    // Null for a type that is not nullable goes on to the switch, where a String, for example,
    // refuses it as not a text.
    if (j.is_null() && t.nullable) return {};
    // Goes by the C++ type, ahead of the switch on kind. A vector given as a list such as [1,2,3]
    // is not an object and takes the usual path.
    if (world && j.is_object())
        if (const auto* names = WorldMembers(t)) return ReadWorldVector(j, *names, at);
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
            // Values above the int64 maximum would not survive the signed form, so unsigned
            // numbers stay unsigned.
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
            // Reached by other JSON types, numbers above the int64 maximum and unnamed numbers of
            // an enumeration without flags. Refuse does not return, so control cannot run on into
            // the Object case.
            Refuse(at, "not a member of " + e->name);
        }
        case Kind::Object:
            return objects(j, t, at, depth);
        case Kind::Array:
        case Kind::ReadonlyArray:
        case Kind::List: {
            // Lists need their own test, since lists within lists do not pass through ReadRecord.
            if (depth > maxDepth) Refuse(at, "nested too deep");
            if (!j.is_array()) Refuse(at, "not a list");
            Value::Sequence items;
            items.reserve(j.size());
            for (size_t i = 0; i < j.size(); ++i)
                items.push_back(ReadAny(j[i], *t.element, at + "[" + std::to_string(i) + "]", depth + 1, maxDepth, objects, world));
            return Value::Seq(std::move(items));
        }
        default:
            Refuse(at, "a field of kind " + std::string(KindName(t.kind)) + " cannot be written here");
    }
}

// ---- Writing

class Writer {
public:
    Writer(int indent, bool world) : indent_(indent), world_(world) {}
    std::string out;

    void Record(const ObjectRef& record, const TypeInfo* declared, const std::string& at, int level) {
        // Also ends cycles: objects already written are not tracked, so a record that refers back
        // to itself is refused at the cap, and one shared by two fields is written twice.
        if (level > JsonRecord::kMaxDepth) Refuse(at, "nested too deep");
        // Bases first, each type's own fields in declaration order.
        std::vector<const TypeInfo*> chain;
        for (const TypeInfo* t = record.type; t; t = t->base) chain.insert(chain.begin(), t);
        bool first = true;
        out += '{';
        // The type is named only where the reader, knowing the field's declared type, would
        // otherwise create the wrong one.
        if (declared && record.type != declared) {
            Key("$type", first, level + 1);
            Text(record.type->fullName);
        }
        for (const TypeInfo* t : chain)
            for (const auto& f : t->fields) {
                if (f.IsStatic()) continue;
                Key(f.name, first, level + 1);
                Item(f.Get(record), *f.type, at + "." + f.name, level + 1);
            }
        Close('}', first, level);
    }

private:
    void Newline(int level) {
        // A negative indent keeps everything on one line.
        if (indent_ < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(indent_ * level), ' ');
    }
    // The caller's flag first is cleared here and later handed to Close, which puts no line break
    // inside an empty container.
    void Key(const std::string& key, bool& first, int level) {
        if (!first) out += ',';
        first = false;
        Newline(level);
        Text(key);
        out += indent_ < 0 ? ":" : ": ";
    }
    void Close(char c, bool empty, int level) {
        if (!empty) Newline(level);
        out += c;
    }
    void Text(const std::string& s) { out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }
    void Number(const Value& v, Kind kind, const std::string& at) {
        auto d = v.ToDouble();
        if (!d || !std::isfinite(*d)) Refuse(at, "not a finite number");
        // A float is narrowed back before formatting: 0.1 in single precision, held as a double,
        // is 0.10000000149011612, and the extra digits would show.
        out += kind == Kind::Float ? FormatFloat(static_cast<float>(*d)) : FormatDouble(*d);
    }
    void Item(const Value& v, const TypeRef& t, const std::string& at, int level) {
        if (v.IsNull()) {
            out += "null";
            return;
        }
        switch (t.kind) {
            case Kind::Bool:
                out += v.AsBool() ? "true" : "false";
                return;
            case Kind::Float:
            case Kind::Double:
                Number(v, t.kind, at);
                return;
            case Kind::String:
                Text(v.AsString());
                return;
            case Kind::Enum: {
                // Only a signed value is looked up by name. Combined flags without a name of their
                // own go out as a number, which ReadAny accepts for flags.
                const std::string* name = v.tag() == Value::Tag::Int ? t.enumInfo->NameOf(v.AsInt()) : nullptr;
                if (name) Text(*name);
                else out += v.tag() == Value::Tag::UInt ? std::to_string(v.AsUInt()) : std::to_string(v.AsInt());
                return;
            }
            case Kind::Object:
                Record(v.AsObject(), t.ObjectType(), at, level);
                return;
            case Kind::Array:
            case Kind::ReadonlyArray:
            case Kind::List: {
                if (level > JsonRecord::kMaxDepth) Refuse(at, "nested too deep");
                const auto& items = v.AsSequence();
                // Null names mean a plain list. Otherwise item i takes the name at i, so a Vec2
                // becomes an object with x and y, the form ReadWorldVector takes.
                const auto* names = world_ ? WorldMembers(t) : nullptr;
                bool first = true;
                out += names ? '{' : '[';
                for (size_t i = 0; i < items.size(); ++i) {
                    const std::string item = at + "[" + std::to_string(i) + "]";
                    if (names && i < names->size()) {
                        Key((*names)[i], first, level + 1);
                    } else {
                        if (!first) out += ',';
                        first = false;
                        Newline(level + 1);
                    }
                    Item(items[i], *t.element, item, level + 1);
                }
                Close(names ? '}' : ']', first, level);
                return;
            }
            default:
                // Integer kinds have no case of their own and are written by the value's tag,
                // without passing through a double, so 64-bit values stay exact.
                if (v.tag() == Value::Tag::Int) out += std::to_string(v.AsInt());
                else if (v.tag() == Value::Tag::UInt) out += std::to_string(v.AsUInt());
                else if (v.tag() == Value::Tag::Bool) out += v.AsBool() ? "true" : "false";
                else Refuse(at, "a field of kind " + std::string(KindName(t.kind)) + " cannot be written");
        }
    }
    int indent_;
    bool world_;
};

}  // namespace

std::string JsonRecord::Write(const ObjectRef& record, int indent, const Options& options) {
    if (!record) return "null";
    Writer w(indent, options.world);
    // No declared type is given, so the root carries no $type and Read has to be told the record's
    // own type. Level 1 matches the depth Read starts from, which keeps the two caps in step.
    w.Record(record, nullptr, record.type->name, 1);
    return std::move(w.out);
}

}  // namespace Platform::Reflect
