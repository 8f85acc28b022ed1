#pragma once
// Records from JSON: an object becomes a new instance of a registered type, member by member,
// by the described field names (own fields and the bases').
//
//   {"$type": "SDKConfigration", "domain": "http://127.0.0.1:8080", "taConfig": {"enableLog": true}}
//
// - Members left out keep what the type's constructor gave them.
// - Values follow the field's kind: booleans; integers exactly (64-bit included, no fractions);
//   numbers; texts; enumeration members by name (or names joined by ',' for flags) or number;
//   lists (Platform::List, arrays) element by element; nested records as objects; null for an
//   empty reference or text that may be absent.
// - "$type" names a registered type (its full name) that is-a the declared one, so a list of a
//   base type holds records of derived types; without it the declared type is made.
// - An unknown member, a wrongly typed or out-of-range value, an unregistered or unrelated type,
//   a type that cannot be made, or nesting deeper than kMaxDepth is refused with the member path:
//   "LaunchConfigrationPakcage.configrations[1].taConfig.appId: not a text".
//
// The world option (the world's records): Vec2 and Vec3 fields are objects {"x", "y", "z"} and
// Color fields {"r", "g", "b", "a"} (a component left out reads 0, alpha 1; the list forms are
// read too), and an unknown member is skipped with one warning naming its path.
//
// Write gives a record's JSON text: fields in declaration order, the bases' first; floats by
// FormatFloat, doubles by FormatDouble, 64-bit integers exact, enumeration members by name,
// nested records as objects (with "$type" when the record is of a type derived from the field's),
// lists as arrays, null for an empty reference; vectors and colours in the form the option names.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Platform/Reflect/Reflect.h"

namespace Platform::Reflect {

class JsonRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How JsonRecord reads and writes (see the world option above).
struct JsonRecordOptions {
    bool world = false;
};

class JsonRecord {
public:
    static constexpr int kMaxDepth = 32;

    using Options = JsonRecordOptions;
    static Options World() { return Options{true}; }

    // Throws JsonRecordError.
    static ObjectRef Read(const Json& json, const TypeInfo& declared, const Options& options = {});
    template <typename T>
    static std::shared_ptr<T> Read(const Json& json, const Options& options = {}) {
        return Read(json, TypeOf<T>(), options).template Cast<T>();
    }

    // The record's JSON text, indented by `indent` spaces a level (-1: one line). Throws
    // JsonRecordError naming the field for a value JSON cannot hold (a non-finite number).
    static std::string Write(const ObjectRef& record, int indent = 2, const Options& options = {});
    template <typename T>
    static std::string Write(const std::shared_ptr<T>& record, int indent = 2, const Options& options = {}) {
        return Write(MakeRef(record), indent, options);
    }

    // How a member of object kind is read (the record reader nests records; scene files read
    // references there). `depth` counts the containers around the value.
    using ObjectReader = std::function<Value(const Json& json, const TypeRef& declared, const std::string& at, int depth)>;
    // One value of the declared type, with the rules above; `at` is its path for errors.
    static Value ReadValue(const Json& json, const TypeRef& declared, const std::string& at, int depth, int maxDepth,
                           const ObjectReader& objects);
    // Writes `value` into the field of `target`; a refusal names `at`.
    static void SetField(const FieldInfo& field, const ObjectRef& target, const Value& value, const std::string& at);
};

}  // namespace Platform::Reflect
