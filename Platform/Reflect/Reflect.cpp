/*
 * Answers lookups on the type descriptions that the header's builders fill in, and moves values
 * between those descriptions and live objects. TypeOf builds one TypeInfo per type and hands it to
 * the Registry, which later finds it by full name or C++ type. Reads, writes and calls on an
 * object first go through ObjectRef::As, because the stored callbacks cast a raw pointer straight
 * to the owner type. Member searches walk from the most derived type along the base chain. The
 * registry's tables are shared between threads under one mutex.
 */
#include "Platform/Reflect/Reflect.h"

#include <cmath>

#include "Platform/Text/Strings.h"

namespace Platform::Reflect {

// The table is indexed by the enumerator's number, so it must stay in the order of Kind:
// Kind::Enum is 14 and names[14] is "Enum". A value past the end gives "?".
const char* KindName(Kind kind) {
    static const char* const names[] = {"Unsupported", "Bool",   "Char16", "Int8",   "UInt8",  "Int16",
                                        "UInt16",      "Int32",  "UInt32", "Int64",  "UInt64", "Float",
                                        "Double",      "String", "Enum",   "Object", "Array",  "ReadonlyArray",
                                        "List"};
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(names) ? names[i] : "?";
}

bool IsSequence(Kind kind) { return kind == Kind::Array || kind == Kind::ReadonlyArray || kind == Kind::List; }

namespace detail {

// RefOf takes the names of integer and floating-point types from here; they differ from
// KindName's, for example "Single" against "Float".
const char* ScalarName(Kind kind) {
    switch (kind) {
        case Kind::Bool: return "Boolean";
        case Kind::Char16: return "Char";
        case Kind::Int8: return "SByte";
        case Kind::UInt8: return "Byte";
        case Kind::Int16: return "Int16";
        case Kind::UInt16: return "UInt16";
        case Kind::Int32: return "Int32";
        case Kind::UInt32: return "UInt32";
        case Kind::Int64: return "Int64";
        case Kind::UInt64: return "UInt64";
        case Kind::Float: return "Single";
        case Kind::Double: return "Double";
        case Kind::String: return "String";
        default: return "Object";
    }
}

// Turns "::" into "." only outside angle brackets, so template arguments keep their C++ spelling:
// "Platform::List<A::B>" becomes "Platform.List<A::B>".
std::string FullNameFromCpp(std::string_view cpp) {
    std::string out;
    out.reserve(cpp.size());
    int depth = 0;
    for (std::size_t i = 0; i < cpp.size(); ++i) {
        char c = cpp[i];
        if (c == '<') ++depth;
        if (c == '>') --depth;
        if (depth == 0 && c == ':' && i + 1 < cpp.size() && cpp[i + 1] == ':') {
            out.push_back('.');
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Keeps what follows the last dot outside angle brackets, so a dot within template arguments does
// not cut the name. Without such a dot the whole text is returned.
std::string ShortNameFromFull(std::string_view full) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == '.') start = i + 1;
    }
    return std::string(full.substr(start));
}

void Register(const TypeInfo* type) { Registry::Instance().Add(type); }

// Only looks up and never describes: a type not registered yet gives null, and MakeRef then falls
// back to the declared type.
const TypeInfo* FindRuntime(std::type_index type) { return Registry::Instance().Find(type); }

}  // namespace detail

// ---- ObjectRef

void* ObjectRef::As(const TypeInfo& target) const {
    void* p = ptr.get();
    // Each step to a base converts the pointer as well as the type, since a base subobject may lie
    // at another address than the object holding it. An interface's cast expects the pointer as
    // seen by the type that lists it, so p and t must move together.
    for (const TypeInfo* t = type; t && p; t = t->base) {
        if (t == &target) return p;
        for (const auto& i : t->interfaces)
            if (i.type == &target) return i.cast(p);
        // The root of a chain has no toBase to call.
        if (!t->base) break;
        p = t->toBase(p);
    }
    return nullptr;
}

bool ObjectRef::SameObject(const ObjectRef& other) const {
    // Views of one object share its owner, whatever type they look at it as.
    if (!ptr || !other.ptr) return !ptr && !other.ptr;
    // Neither owner ordering before the other means one shared control block. Comparing addresses
    // would not do, as a base or interface view of the same object can have a different one.
    return !ptr.owner_before(other.ptr) && !other.ptr.owner_before(ptr);
}

// ---- Value

std::optional<int64_t> Value::ToInt() const {
    // A Double is refused even when it is whole, so the integer codecs built on this never drop a
    // fraction. A Bool counts as 1 or 0.
    switch (tag()) {
        case Tag::Int: return AsInt();
        case Tag::Bool: return AsBool() ? 1 : 0;
        case Tag::UInt:
            if (AsUInt() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
            return static_cast<int64_t>(AsUInt());
        default: return std::nullopt;
    }
}

std::optional<uint64_t> Value::ToUInt() const {
    switch (tag()) {
        case Tag::UInt: return AsUInt();
        case Tag::Bool: return AsBool() ? 1u : 0u;
        case Tag::Int:
            if (AsInt() < 0) return std::nullopt;
            return static_cast<uint64_t>(AsInt());
        default: return std::nullopt;
    }
}

std::optional<double> Value::ToDouble() const {
    // Unlike the integer reads, this refuses a Bool. Integers beyond 2^53 may be rounded.
    switch (tag()) {
        case Tag::Double: return AsDouble();
        case Tag::Int: return static_cast<double>(AsInt());
        case Tag::UInt: return static_cast<double>(AsUInt());
        default: return std::nullopt;
    }
}

bool Value::SameAs(const Value& other) const {
    if (tag() != other.tag()) {
        // Integers of different signedness still compare by value.
        if ((tag() == Tag::Int || tag() == Tag::UInt) && (other.tag() == Tag::Int || other.tag() == Tag::UInt)) {
            // Int 5 and UInt 5 match here. Int -1 and UInt 18446744073709551615 share a bit
            // pattern but differ: ToInt fails on the second and ToUInt on the first, so the result
            // is false.
            auto a = ToInt(), b = other.ToInt();
            if (a && b) return *a == *b;
            auto c = ToUInt(), d = other.ToUInt();
            return c && d && *c == *d;
        }
        return false;
    }
    switch (tag()) {
        case Tag::Null: return true;
        case Tag::Bool: return AsBool() == other.AsBool();
        case Tag::Int: return AsInt() == other.AsInt();
        case Tag::UInt: return AsUInt() == other.AsUInt();
        // NaN equals NaN here, unlike with ==, so a value holding NaN is the same as its own copy.
        case Tag::Double: return AsDouble() == other.AsDouble() || (std::isnan(AsDouble()) && std::isnan(other.AsDouble()));
        case Tag::String: return AsString() == other.AsString();
        case Tag::Object: return AsObject().SameObject(other.AsObject());
        // Compares the shared pointers, not the elements. Copies of one Value match, while two
        // separate reads of the same list field do not.
        case Tag::Sequence: return std::get<7>(data_) == std::get<7>(other.data_);
    }
    return false;
}

// ---- EnumInfo

std::optional<int64_t> EnumInfo::Parse(std::string_view text) const {
    text = Strings::Trim(text);
    if (text.empty()) return std::nullopt;
    // A leading digit or sign settles that the text is a number, and member names are not tried.
    if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+') return Strings::ParseInt64(text);
    int64_t result = 0;
    while (true) {
        auto comma = text.find(',');
        auto part = Strings::Trim(text.substr(0, comma));
        bool found = false;
        for (const auto& [name, value] : members) {
            if (name == part) {
                // Names combine by OR: with members A = 1 and B = 4, "A, B" gives 5. This happens
                // whether or not isFlags is set, and one unknown name refuses the whole text.
                result |= value;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text = text.substr(comma + 1);
    }
    return result;
}

// Where members share a value, the first declared wins. A combination such as 5 has a name only if
// some member is exactly 5.
const std::string* EnumInfo::NameOf(int64_t value) const {
    for (const auto& [name, v] : members)
        if (v == value) return &name;
    return nullptr;
}

// ---- FieldInfo

Value FieldInfo::Get(const ObjectRef& obj) const {
    // A null Value comes back both for an object that is not of the owner type and for a field
    // that is itself null.
    if (IsStatic()) return get(nullptr);
    void* p = obj.As(*owner);
    return p ? get(p) : Value();
}

bool FieldInfo::Set(const ObjectRef& obj, const Value& value) const {
    if (IsStatic()) return set(nullptr, value);
    void* p = obj.As(*owner);
    return p && set(p, value);
}

Value PropertyInfo::Get(const ObjectRef& obj) const {
    void* p = obj.As(*owner);
    return p ? get(p) : Value();
}

bool PropertyInfo::Set(const ObjectRef& obj, const Value& value) const {
    // Calling an empty std::function would throw, so a getter-only property is refused first.
    if (!set) return false;
    void* p = obj.As(*owner);
    return p && set(p, value);
}

std::optional<Value> MethodInfo::Invoke(const ObjectRef& obj, std::span<const Value> args) const {
    if (isStatic) return invoke(nullptr, args);
    void* p = obj.As(*owner);
    // No result means the call did not happen, whereas a void method that ran gives a null Value.
    if (!p) return std::nullopt;
    return invoke(p, args);
}

// ---- TypeInfo

bool TypeInfo::IsA(const TypeInfo& other) const {
    // Types are compared by address, which relies on TypeOf keeping a single TypeInfo for each
    // type. The recursion lets an interface's own bases count too.
    for (const TypeInfo* t = this; t; t = t->base) {
        if (t == &other) return true;
        for (const auto& i : t->interfaces)
            if (i.type == &other || i.type->IsA(other)) return true;
    }
    return false;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (t == this || !f.IsStatic()) out.push_back(&f);
    return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == fieldName) return &f;
    return nullptr;
}

const FieldInfo* TypeInfo::FindField(std::string_view fieldName, bool isStatic, bool isPublic) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == fieldName && f.IsStatic() == isStatic && f.IsPublic() == isPublic) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName, bool isStatic, bool isPublic) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& m : t->methods)
            if (m.name == methodName && m.isStatic == isStatic && m.IsPublic() == isPublic) return &m;
    return nullptr;
}

std::vector<const PropertyInfo*> TypeInfo::AllProperties() const {
    std::vector<const PropertyInfo*> out;
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& p : t->properties) out.push_back(&p);
    return out;
}

const PropertyInfo* TypeInfo::FindProperty(std::string_view propertyName) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& p : t->properties)
            if (p.name == propertyName) return &p;
    return nullptr;
}

const ConstructorInfo* TypeInfo::FindConstructor(std::initializer_list<Kind> kinds) const {
    for (const auto& c : constructors) {
        // The equal count keeps the index below within the parameters. Only kinds are compared, so
        // constructors taking different object types look alike and the first declared is
        // returned.
        if (c.parameters.size() != kinds.size()) continue;
        bool match = true;
        std::size_t i = 0;
        for (Kind k : kinds) match = match && c.parameters[i++]->kind == k;
        if (match) return &c;
    }
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view methodName) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& m : t->methods)
            if (m.name == methodName) return &m;
    return nullptr;
}

const TypeInfo* TypeInfo::NearestGeneric() const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (!t->genericArguments.empty()) return t;
    return nullptr;
}

// ---- Registry

Registry& Registry::Instance() {
    static Registry* r = new Registry();  // never destroyed: descriptions outlive static teardown
    return *r;
}

const TypeInfo* Registry::Find(std::string_view fullName) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = byName_.find(std::string(fullName));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::Find(std::type_index type) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> Registry::Types() const {
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy, so the caller can walk it without holding the lock.
    return types_;
}

void Registry::Add(const TypeInfo* type) {
    std::lock_guard<std::mutex> g(lock_);
    // A C++ type that is already known changes nothing. Two different types with one full name are
    // both listed and found by type, but emplace does not overwrite, so the name keeps leading to
    // the first.
    if (byType_.count(type->cpp)) return;
    types_.push_back(type);
    byType_.emplace(type->cpp, type);
    byName_.emplace(type->fullName, type);
}

}  // namespace Platform::Reflect
