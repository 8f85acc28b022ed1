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

class JsonRecord {
public:
    static constexpr int kMaxDepth = 32;

    // Throws JsonRecordError.
    static ObjectRef Read(const Json& json, const TypeInfo& declared);
    template <typename T>
    static std::shared_ptr<T> Read(const Json& json) {
        return Read(json, TypeOf<T>()).template Cast<T>();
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
