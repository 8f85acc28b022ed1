#pragma once
// The engine layer's one type registry. A type describes itself once, with ORVANE_REFLECT beside
// its declaration: names, base, interfaces, generic arguments, fields in declaration order with
// their kinds, flags and attributes, properties, constructors, methods and a factory. Every generic service
// (tables, record codecs, copies) reads that one description; nothing is ever made from a name
// that is not registered.
//
//   struct Item : Base {
//       int count = 0; std::shared_ptr<Item> next;
//       int Count() const; void SetCount(int n); void Reset();
//   };
//   ORVANE_REFLECT(Item) {
//       b.template Base<Base>();
//       b.Field(ORVANE_F(count), Platform::Reflect::ReadOnly).Attr<Comment>("how many");
//       b.Field(ORVANE_F(next));
//       b.Property("Count", &Item::Count, &Item::SetCount, Platform::Reflect::Saved);
//       b.Method("Reset", &Item::Reset, Platform::Reflect::NonPublic);
//   }
//
// Values cross the registry as `Value` (null, bool, integers, double, text, object, sequence),
// so a codec never needs the C++ types of the fields it walks.
#include <cstdint>
#include <deque>
#include <limits>
#include <tuple>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Math/Color.h"
#include "Platform/Math/Curve.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"
#include "Platform/Text/Utf.h"

namespace Platform {

// The system's generic list (a growable list, distinct from a plain array column).
template <typename T>
class List : public std::vector<T> {
public:
    using std::vector<T>::vector;
};

}  // namespace Platform

namespace Platform::Reflect {

class TypeInfo;
struct TypeRef;
struct EnumInfo;

// What a declared type is, as a codec needs to know it.
enum class Kind : uint8_t {
    Unsupported,
    Bool,
    Char16,  // one UTF-16 unit
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Float,
    Double,
    String,
    Enum,
    Object,         // std::shared_ptr (or a HandleTraits handle) to a registered type
    Array,          // std::vector<T>
    ReadonlyArray,  // a read-only array view (SequenceTraits)
    List,           // Platform::List<T>
};
const char* KindName(Kind kind);
bool IsSequence(Kind kind);

// Field flags.
enum : uint32_t {
    NoFlags = 0,
    ReadOnly = 1,  // a column: written only by the registry's users, never by other code
    Static = 2,    // one value per type; the object argument is ignored
    Saved = 4,     // copied when an object tree is duplicated
    NonPublic = 8,  // not part of the type's public face (fields, properties, methods); unmarked is public
};

// Base of field attributes; a field keeps them in the order given.
struct Attribute {
    virtual ~Attribute() = default;
};

// An object as the registry holds it: the pointer is to the object viewed as `type`.
struct ObjectRef {
    std::shared_ptr<void> ptr;
    const TypeInfo* type = nullptr;

    explicit operator bool() const { return ptr != nullptr; }
    // The object viewed as `target` (a base, an interface or the type itself), or null.
    void* As(const TypeInfo& target) const;
    template <typename T>
    std::shared_ptr<T> Cast() const;
    bool SameObject(const ObjectRef& other) const;
};

class Value {
public:
    using Sequence = std::vector<Value>;
    enum class Tag : uint8_t { Null, Bool, Int, UInt, Double, String, Object, Sequence };

    Value() = default;
    static Value Bool(bool v) { return Value(Data(std::in_place_index<1>, v)); }
    static Value Int(int64_t v) { return Value(Data(std::in_place_index<2>, v)); }
    static Value UInt(uint64_t v) { return Value(Data(std::in_place_index<3>, v)); }
    static Value Double(double v) { return Value(Data(std::in_place_index<4>, v)); }
    static Value String(std::string v) { return Value(Data(std::in_place_index<5>, std::move(v))); }
    static Value Object(ObjectRef v) { return v ? Value(Data(std::in_place_index<6>, std::move(v))) : Value(); }
    static Value Seq(Sequence v) {
        return Value(Data(std::in_place_index<7>, std::make_shared<Sequence>(std::move(v))));
    }

    Tag tag() const { return static_cast<Tag>(data_.index()); }
    bool IsNull() const { return data_.index() == 0; }
    bool AsBool() const { return std::get<1>(data_); }
    int64_t AsInt() const { return std::get<2>(data_); }
    uint64_t AsUInt() const { return std::get<3>(data_); }
    double AsDouble() const { return std::get<4>(data_); }
    const std::string& AsString() const { return std::get<5>(data_); }
    const ObjectRef& AsObject() const { return std::get<6>(data_); }
    const Sequence& AsSequence() const { return *std::get<7>(data_); }

    // Numeric reads across Int, UInt and Double (and Bool); nothing when out of range or no number.
    std::optional<int64_t> ToInt() const;
    std::optional<uint64_t> ToUInt() const;
    std::optional<double> ToDouble() const;

    // Equal by value for scalars and texts; objects and sequences only when the same object.
    bool SameAs(const Value& other) const;

private:
    using Data = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, ObjectRef,
                              std::shared_ptr<Sequence>>;
    explicit Value(Data d) : data_(std::move(d)) {}
    Data data_;
};

// An enumeration: its members in declaration order and how wide it is.
struct EnumInfo {
    std::string name;
    std::string fullName;
    int width = 4;  // bytes of the underlying type
    bool isSigned = true;
    bool isFlags = false;
    std::vector<std::pair<std::string, int64_t>> members;

    // A member name (exact case), several names joined by ',' (combined), or a decimal number.
    std::optional<int64_t> Parse(std::string_view text) const;
    const std::string* NameOf(int64_t value) const;
};

// A declared type: a field's, an element's, a parameter's.
struct TypeRef {
    Kind kind = Kind::Unsupported;
    std::string name;                     // short name: "Int32", "String", "Item", "Int32[]", "List`1"
    std::string cppName;                  // the C++ spelling
    bool nullable = false;                // null differs from empty (optional text, object reference)
    const TypeRef* element = nullptr;     // Array, ReadonlyArray, List
    const EnumInfo* enumInfo = nullptr;   // Enum
    const TypeInfo& (*object)() = nullptr;  // Object; resolved lazily since types refer to themselves
    std::type_index cpp = typeid(void);

    const TypeInfo* ObjectType() const { return object ? &object() : nullptr; }
};

template <typename A>
const A* FirstAttribute(const std::vector<std::shared_ptr<const Attribute>>& attributes) {
    for (const auto& a : attributes)
        if (auto p = dynamic_cast<const A*>(a.get())) return p;
    return nullptr;
}

struct FieldInfo {
    std::string name;
    const TypeRef* type = nullptr;
    uint32_t flags = 0;
    const TypeInfo* owner = nullptr;
    std::vector<std::shared_ptr<const Attribute>> attributes;
    // `self` is the object viewed as `owner` (ignored for statics).
    std::function<Value(const void* self)> get;
    std::function<bool(void* self, const Value& value)> set;
    // The member itself (instance fields): for a caller that writes a known C++ type (`type->cpp`)
    // without a Value in between.
    std::function<void*(void* self)> address;

    bool IsReadOnly() const { return (flags & ReadOnly) != 0; }
    bool IsStatic() const { return (flags & Static) != 0; }
    bool IsSaved() const { return (flags & Saved) != 0; }
    bool IsPublic() const { return (flags & NonPublic) == 0; }
    template <typename A>
    const A* GetAttribute() const {
        return FirstAttribute<A>(attributes);
    }
    // Read or write on an object of the owner type or any type derived from it.
    Value Get(const ObjectRef& obj) const;
    bool Set(const ObjectRef& obj, const Value& value) const;
};

// An instance property: a getter and, unless it is read only, a setter.
struct PropertyInfo {
    std::string name;
    const TypeRef* type = nullptr;
    uint32_t flags = 0;  // Saved, NonPublic
    const TypeInfo* owner = nullptr;
    std::vector<std::shared_ptr<const Attribute>> attributes;
    std::function<Value(const void* self)> get;
    std::function<bool(void* self, const Value& value)> set;  // empty for a getter-only property

    bool CanWrite() const { return static_cast<bool>(set); }
    bool IsSaved() const { return (flags & Saved) != 0; }
    bool IsPublic() const { return (flags & NonPublic) == 0; }
    template <typename A>
    const A* GetAttribute() const {
        return FirstAttribute<A>(attributes);
    }
    Value Get(const ObjectRef& obj) const;
    // False for a getter-only property, an object of another type or a value that does not convert.
    bool Set(const ObjectRef& obj, const Value& value) const;
};

struct ConstructorInfo {
    std::vector<const TypeRef*> parameters;
    // Empty ObjectRef when an argument does not convert to its parameter.
    std::function<ObjectRef(std::span<const Value>)> invoke;
};

struct MethodInfo {
    std::string name;
    const TypeInfo* owner = nullptr;
    std::vector<const TypeRef*> parameters;
    const TypeRef* result = nullptr;  // null for void
    bool isStatic = false;
    uint32_t flags = 0;  // NonPublic
    bool IsPublic() const { return (flags & NonPublic) == 0; }
    // Nothing when an argument does not convert; a void method gives a null Value.
    std::function<std::optional<Value>(void* self, std::span<const Value>)> invoke;
    // Calls on an object of the owner type or any type derived from it.
    std::optional<Value> Invoke(const ObjectRef& obj, std::span<const Value> args = {}) const;
};

class TypeInfo {
public:
    std::string name;      // short name
    std::string fullName;  // namespaces joined by '.'
    std::string cppName;
    std::string module;
    const TypeInfo* base = nullptr;
    bool isAbstract = false;
    bool isInterface = false;
    std::type_index cpp = typeid(void);
    std::vector<const TypeRef*> genericArguments;
    std::deque<FieldInfo> fields;  // own fields, declaration order
    std::deque<PropertyInfo> properties;  // own properties, declaration order
    std::vector<ConstructorInfo> constructors;
    std::vector<MethodInfo> methods;
    std::function<ObjectRef()> factory;  // parameterless constructor; empty for abstract types

    struct Interface {
        const TypeInfo* type;
        void* (*cast)(void*);
    };
    std::vector<Interface> interfaces;
    void* (*toBase)(void*) = nullptr;

    // The type itself, a base, or an interface of it or of a base.
    bool IsA(const TypeInfo& other) const;
    bool DerivesFrom(const TypeInfo& other) const { return this != &other && IsA(other); }
    // Own fields, then each base's in turn (the order the binary layouts follow).
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view fieldName) const;
    // The most derived field or method of that name that is static (or not) and public (or not).
    const FieldInfo* FindField(std::string_view fieldName, bool isStatic, bool isPublic) const;
    const MethodInfo* FindMethod(std::string_view methodName, bool isStatic, bool isPublic) const;
    // Own properties, then each base's in turn.
    std::vector<const PropertyInfo*> AllProperties() const;
    const PropertyInfo* FindProperty(std::string_view propertyName) const;
    ObjectRef Create() const { return factory ? factory() : ObjectRef{}; }
    // A constructor whose parameter kinds equal `kinds`.
    const ConstructorInfo* FindConstructor(std::initializer_list<Kind> kinds) const;
    const MethodInfo* FindMethod(std::string_view methodName) const;
    // The nearest type in the base chain (starting at this type) that has generic arguments.
    const TypeInfo* NearestGeneric() const;
};

// Every type described so far, by name and by C++ type.
class Registry {
public:
    static Registry& Instance();
    const TypeInfo* Find(std::string_view fullName) const;
    const TypeInfo* Find(std::type_index type) const;
    std::vector<const TypeInfo*> Types() const;  // in the order they were described
    void Add(const TypeInfo* type);              // the first description of a full name wins

private:
    mutable std::mutex lock_;
    std::vector<const TypeInfo*> types_;
    std::unordered_map<std::string, const TypeInfo*> byName_;
    std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

// Read-only array views and other sequences defined above this layer specialise this:
//   static constexpr bool enabled = true; static constexpr Kind kind = Kind::ReadonlyArray;
//   using Element = E; static std::size_t Size(const T&); static const E& At(const T&, std::size_t);
//   static T Make(std::vector<E>&&); static bool IsNull(const T&); static constexpr const char* name;
template <typename T>
struct SequenceTraits {
    static constexpr bool enabled = false;
};

// Weak handles defined above this layer (the scene's Ref<T>) specialise this, so a field holding
// one reads and writes as an object reference of its element type:
//   static constexpr bool enabled = true; using Element = U;
//   static std::shared_ptr<U> Lock(const T&); static T Make(const std::shared_ptr<U>&);
template <typename T>
struct HandleTraits {
    static constexpr bool enabled = false;
};

template <typename T>
class TypeBuilder;
template <typename E>
class EnumBuilder;

namespace detail {

template <typename T>
constexpr std::string_view RawName() {
    std::string_view p = __PRETTY_FUNCTION__;
    auto start = p.find("T = ");
    if (start == std::string_view::npos) return "?";
    start += 4;
    int depth = 0;
    for (auto i = start; i < p.size(); ++i) {
        char c = p[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && (c == ';' || c == ']')) return p.substr(start, i - start);
    }
    return p.substr(start);
}
std::string FullNameFromCpp(std::string_view cpp);
std::string ShortNameFromFull(std::string_view full);
void Register(const TypeInfo* type);
const TypeInfo* FindRuntime(std::type_index type);

template <typename T>
concept Described = requires(TypeBuilder<T>& b) { OrvaneReflect(b); };
template <typename E>
concept EnumDescribed = requires(EnumBuilder<E>& b) { OrvaneReflectEnum(b); };

template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<Platform::List<T>> : std::true_type {};

}  // namespace detail

// T has an ORVANE_REFLECT description (visible where this is asked).
template <typename T>
concept Described = detail::Described<T>;

template <typename T>
const TypeInfo& TypeOf();
template <typename E>
const EnumInfo& EnumOf();

// Turning C++ values into Values and back; one specialisation per family of declared types.
template <typename T>
struct Codec {
    static constexpr Kind kind = Kind::Unsupported;
    static Value Get(const T&) { return {}; }
    static bool Set(T&, const Value&) { return false; }
};

template <typename T>
const TypeRef& RefOf();

namespace detail {
template <typename T>
constexpr Kind IntegerKind() {
    if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
    else if constexpr (std::is_same_v<T, char16_t>) return Kind::Char16;
    else if constexpr (sizeof(T) == 1) return std::is_signed_v<T> ? Kind::Int8 : Kind::UInt8;
    else if constexpr (sizeof(T) == 2) return std::is_signed_v<T> ? Kind::Int16 : Kind::UInt16;
    else if constexpr (sizeof(T) == 4) return std::is_signed_v<T> ? Kind::Int32 : Kind::UInt32;
    else return std::is_signed_v<T> ? Kind::Int64 : Kind::UInt64;
}
const char* ScalarName(Kind kind);
}  // namespace detail

template <typename T>
    requires std::is_integral_v<T>
struct Codec<T> {
    static constexpr Kind kind = detail::IntegerKind<T>();
    static Value Get(const T& v) {
        if constexpr (std::is_same_v<T, bool>) return Value::Bool(v);
        else if constexpr (std::is_signed_v<T> || sizeof(T) < 8) return Value::Int(static_cast<int64_t>(v));
        else return Value::UInt(v);
    }
    static bool Set(T& out, const Value& v) {
        if constexpr (std::is_same_v<T, bool>) {
            if (v.tag() != Value::Tag::Bool) return false;
            out = v.AsBool();
            return true;
        } else if constexpr (std::is_signed_v<T>) {
            auto n = v.ToInt();
            if (!n || *n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                *n > static_cast<int64_t>(std::numeric_limits<T>::max()))
                return false;
            out = static_cast<T>(*n);
            return true;
        } else {
            auto n = v.ToUInt();
            if (!n || *n > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(*n);
            return true;
        }
    }
};

template <typename T>
    requires std::is_floating_point_v<T>
struct Codec<T> {
    static constexpr Kind kind = sizeof(T) == 4 ? Kind::Float : Kind::Double;
    static Value Get(const T& v) { return Value::Double(static_cast<double>(v)); }
    static bool Set(T& out, const Value& v) {
        auto d = v.ToDouble();
        if (!d) return false;
        out = static_cast<T>(*d);
        return true;
    }
};

template <>
struct Codec<std::string> {
    static constexpr Kind kind = Kind::String;
    static Value Get(const std::string& v) { return Value::String(v); }
    static bool Set(std::string& out, const Value& v) {
        if (v.IsNull()) return out.clear(), true;
        if (v.tag() != Value::Tag::String) return false;
        out = v.AsString();
        return true;
    }
};

template <>
struct Codec<std::optional<std::string>> {
    static constexpr Kind kind = Kind::String;
    static Value Get(const std::optional<std::string>& v) { return v ? Value::String(*v) : Value(); }
    static bool Set(std::optional<std::string>& out, const Value& v) {
        if (v.IsNull()) return out.reset(), true;
        if (v.tag() != Value::Tag::String) return false;
        out = v.AsString();
        return true;
    }
};

// UTF-16 text (the UI's) crosses the registry as UTF-8 text.
template <>
struct Codec<std::u16string> {
    static constexpr Kind kind = Kind::String;
    static Value Get(const std::u16string& v) { return Value::String(Utf16ToUtf8(v)); }
    static bool Set(std::u16string& out, const Value& v) {
        if (v.IsNull()) return out.clear(), true;
        if (v.tag() != Value::Tag::String) return false;
        out = Utf8ToUtf16(v.AsString());
        return true;
    }
};

// Vectors and colours are fixed-length lists of numbers; a list of another length throws
// std::invalid_argument when it is written into one.
template <>
struct SequenceTraits<Platform::Vec2> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Vec2";
    using Element = float;
    static std::size_t Size(const Platform::Vec2&) { return 2; }
    static const float& At(const Platform::Vec2& v, std::size_t i) { return i == 0 ? v.x : v.y; }
    static bool IsNull(const Platform::Vec2&) { return false; }
    static Platform::Vec2 Make(std::vector<float>&& e) {
        if (e.size() != 2) throw std::invalid_argument("a Vec2 is two numbers");
        return {e[0], e[1]};
    }
};
template <>
struct SequenceTraits<Platform::Color> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Color";
    using Element = float;
    static std::size_t Size(const Platform::Color&) { return 4; }
    static const float& At(const Platform::Color& c, std::size_t i) { return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : c.a; }
    static bool IsNull(const Platform::Color&) { return false; }
    // Red, green, blue and an optional alpha (1 when left out).
    static Platform::Color Make(std::vector<float>&& e) {
        if (e.size() != 3 && e.size() != 4) throw std::invalid_argument("a Color is three or four numbers");
        return {e[0], e[1], e[2], e.size() == 4 ? e[3] : 1.f};
    }
};

template <>
struct SequenceTraits<Platform::Vec3> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Vec3";
    using Element = float;
    static std::size_t Size(const Platform::Vec3&) { return 3; }
    static const float& At(const Platform::Vec3& v, std::size_t i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
    static bool IsNull(const Platform::Vec3&) { return false; }
    static Platform::Vec3 Make(std::vector<float>&& e) {
        if (e.size() != 3) throw std::invalid_argument("a Vec3 is three numbers");
        return {e[0], e[1], e[2]};
    }
};
template <>
struct SequenceTraits<Platform::Quat> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Quat";
    using Element = float;
    static std::size_t Size(const Platform::Quat&) { return 4; }
    static const float& At(const Platform::Quat& q, std::size_t i) { return i == 0 ? q.x : i == 1 ? q.y : i == 2 ? q.z : q.w; }
    static bool IsNull(const Platform::Quat&) { return false; }
    static Platform::Quat Make(std::vector<float>&& e) {
        if (e.size() != 4) throw std::invalid_argument("a Quat is four numbers");
        return {e[0], e[1], e[2], e[3]};
    }
};
// A curve key is [time, value, inTangent, outTangent]; a curve is a list of keys.
template <>
struct SequenceTraits<Platform::Keyframe> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Keyframe";
    using Element = float;
    static std::size_t Size(const Platform::Keyframe&) { return 4; }
    static const float& At(const Platform::Keyframe& k, std::size_t i) {
        return i == 0 ? k.time : i == 1 ? k.value : i == 2 ? k.inTangent : k.outTangent;
    }
    static bool IsNull(const Platform::Keyframe&) { return false; }
    static Platform::Keyframe Make(std::vector<float>&& e) {
        if (e.size() != 4) throw std::invalid_argument("a curve key is four numbers");
        return {e[0], e[1], e[2], e[3]};
    }
};
template <>
struct SequenceTraits<Platform::Curve> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Curve";
    using Element = Platform::Keyframe;
    static std::size_t Size(const Platform::Curve& c) { return c.keys().size(); }
    static const Platform::Keyframe& At(const Platform::Curve& c, std::size_t i) { return c.keys()[i]; }
    static bool IsNull(const Platform::Curve&) { return false; }
    static Platform::Curve Make(std::vector<Platform::Keyframe>&& e) { return Platform::Curve(std::move(e)); }
};

template <typename E>
    requires std::is_enum_v<E>
struct Codec<E> {
    static constexpr Kind kind = Kind::Enum;
    using U = std::underlying_type_t<E>;
    static Value Get(const E& v) { return Codec<U>::Get(static_cast<U>(v)); }
    static bool Set(E& out, const Value& v) {
        U u{};
        if (!Codec<U>::Set(u, v)) return false;
        out = static_cast<E>(u);
        return true;
    }
};

template <typename U>
ObjectRef MakeRef(const std::shared_ptr<U>& p) {
    if (!p) return {};
    if constexpr (std::is_polymorphic_v<U>) {
        if (auto rt = detail::FindRuntime(typeid(*p)); rt && rt != &TypeOf<U>()) {
            auto most = const_cast<void*>(dynamic_cast<const void*>(p.get()));
            return ObjectRef{std::shared_ptr<void>(p, most), rt};
        }
    }
    return ObjectRef{std::shared_ptr<void>(p, const_cast<std::remove_cv_t<U>*>(p.get())), &TypeOf<U>()};
}

template <typename U>
    requires detail::Described<U>
struct Codec<std::shared_ptr<U>> {
    static constexpr Kind kind = Kind::Object;
    static Value Get(const std::shared_ptr<U>& v) { return Value::Object(MakeRef(v)); }
    static bool Set(std::shared_ptr<U>& out, const Value& v) {
        if (v.IsNull()) return out.reset(), true;
        if (v.tag() != Value::Tag::Object) return false;
        auto p = v.AsObject().template Cast<U>();
        if (!p) return false;
        out = std::move(p);
        return true;
    }
};

template <typename T>
    requires HandleTraits<T>::enabled && detail::Described<typename HandleTraits<T>::Element>
struct Codec<T> {
    using U = typename HandleTraits<T>::Element;
    static constexpr Kind kind = Kind::Object;
    static Value Get(const T& v) { return Value::Object(MakeRef(HandleTraits<T>::Lock(v))); }
    static bool Set(T& out, const Value& v) {
        if (v.IsNull()) return out = T{}, true;
        if (v.tag() != Value::Tag::Object) return false;
        auto p = v.AsObject().template Cast<U>();
        if (!p) return false;
        out = HandleTraits<T>::Make(p);
        return true;
    }
};

namespace detail {
template <typename Seq, typename E>
Value GetSequence(const Seq& s) {
    Value::Sequence out;
    out.reserve(s.size());
    for (const auto& e : s) out.push_back(Codec<E>::Get(e));
    return Value::Seq(std::move(out));
}
template <typename Seq, typename E>
bool SetSequence(Seq& out, const Value& v) {
    if (v.IsNull()) return out.clear(), true;
    if (v.tag() != Value::Tag::Sequence) return false;
    Seq tmp;
    tmp.reserve(v.AsSequence().size());
    for (const auto& item : v.AsSequence()) {
        E e{};
        if (!item.IsNull() && !Codec<E>::Set(e, item)) return false;
        tmp.push_back(std::move(e));
    }
    out = std::move(tmp);
    return true;
}
}  // namespace detail

template <typename E, typename A>
struct Codec<std::vector<E, A>> {
    static constexpr Kind kind = Kind::Array;
    static Value Get(const std::vector<E, A>& v) { return detail::GetSequence<std::vector<E, A>, E>(v); }
    static bool Set(std::vector<E, A>& out, const Value& v) {
        return detail::SetSequence<std::vector<E, A>, E>(out, v);
    }
};

template <typename E>
struct Codec<Platform::List<E>> {
    static constexpr Kind kind = Kind::List;
    static Value Get(const Platform::List<E>& v) { return detail::GetSequence<Platform::List<E>, E>(v); }
    static bool Set(Platform::List<E>& out, const Value& v) { return detail::SetSequence<Platform::List<E>, E>(out, v); }
};

template <typename T>
    requires SequenceTraits<T>::enabled
struct Codec<T> {
    using Tr = SequenceTraits<T>;
    using E = typename Tr::Element;
    static constexpr Kind kind = Tr::kind;
    static Value Get(const T& v) {
        if (Tr::IsNull(v)) return {};
        Value::Sequence out;
        auto n = Tr::Size(v);
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) out.push_back(Codec<E>::Get(Tr::At(v, i)));
        return Value::Seq(std::move(out));
    }
    static bool Set(T& out, const Value& v) {
        if (v.IsNull()) return out = T{}, true;
        if (v.tag() != Value::Tag::Sequence) return false;
        std::vector<E> tmp;
        tmp.reserve(v.AsSequence().size());
        for (const auto& item : v.AsSequence()) {
            E e{};
            if (!item.IsNull() && !Codec<E>::Set(e, item)) return false;
            tmp.push_back(std::move(e));
        }
        out = Tr::Make(std::move(tmp));
        return true;
    }
};

template <typename T>
const TypeRef& RefOf() {
    static const TypeRef ref = [] {
        TypeRef r;
        r.kind = Codec<T>::kind;
        r.cpp = typeid(T);
        r.cppName = std::string(detail::RawName<T>());
        if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) {
            r.name = detail::ScalarName(r.kind);
        } else if constexpr (std::is_same_v<T, std::string>) {
            r.name = "String";
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            r.name = "String";
            r.nullable = true;
        } else if constexpr (std::is_same_v<T, std::u16string>) {
            r.name = "String";
        } else if constexpr (std::is_enum_v<T>) {
            r.enumInfo = &EnumOf<T>();
            r.name = r.enumInfo->name;
        } else if constexpr (detail::IsSharedPtr<T>::value) {
            if constexpr (Codec<T>::kind == Kind::Object) {
                r.object = &TypeOf<typename T::element_type>;
                r.name = detail::ShortNameFromFull(detail::FullNameFromCpp(detail::RawName<typename T::element_type>()));
            } else {
                r.name = detail::ShortNameFromFull(detail::FullNameFromCpp(r.cppName));
            }
            r.nullable = true;
        } else if constexpr (HandleTraits<T>::enabled) {
            using U = typename HandleTraits<T>::Element;
            if constexpr (Codec<T>::kind == Kind::Object) r.object = &TypeOf<U>;
            r.name = detail::ShortNameFromFull(detail::FullNameFromCpp(detail::RawName<U>()));
            r.nullable = true;
        } else if constexpr (detail::IsVector<T>::value) {
            r.element = &RefOf<typename T::value_type>();
            r.name = r.element->name + "[]";
        } else if constexpr (detail::IsList<T>::value) {
            r.element = &RefOf<typename T::value_type>();
            r.name = "List`1";
        } else if constexpr (SequenceTraits<T>::enabled) {
            r.element = &RefOf<typename SequenceTraits<T>::Element>();
            r.name = SequenceTraits<T>::name;
            r.nullable = true;
        } else {
            r.name = detail::ShortNameFromFull(detail::FullNameFromCpp(r.cppName));
        }
        return r;
    }();
    return ref;
}

// ---- Builders

template <typename E>
class EnumBuilder {
public:
    explicit EnumBuilder(EnumInfo& info) : info_(info) {}
    EnumBuilder& Member(std::string name, E value) {
        info_.members.emplace_back(std::move(name), static_cast<int64_t>(static_cast<std::underlying_type_t<E>>(value)));
        return *this;
    }
    EnumBuilder& Flags() {
        info_.isFlags = true;
        return *this;
    }
    EnumBuilder& Name(std::string shortName, std::string fullName) {
        info_.name = std::move(shortName);
        info_.fullName = std::move(fullName);
        return *this;
    }

private:
    EnumInfo& info_;
};

template <typename E>
const EnumInfo& EnumOf() {
    static const EnumInfo info = [] {
        EnumInfo e;
        e.fullName = detail::FullNameFromCpp(detail::RawName<E>());
        e.name = detail::ShortNameFromFull(e.fullName);
        e.width = sizeof(E);
        e.isSigned = std::is_signed_v<std::underlying_type_t<E>>;
        if constexpr (detail::EnumDescribed<E>) {
            EnumBuilder<E> b(e);
            OrvaneReflectEnum(b);
        }
        return e;
    }();
    return info;
}

class FieldBuilder {
public:
    explicit FieldBuilder(FieldInfo& f) : f_(f) {}
    FieldBuilder& Flags(uint32_t flags) {
        f_.flags |= flags;
        return *this;
    }
    template <typename A, typename... Args>
    FieldBuilder& Attr(Args&&... args) {
        f_.attributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
        return *this;
    }

private:
    FieldInfo& f_;
};

class PropertyBuilder {
public:
    explicit PropertyBuilder(PropertyInfo& p) : p_(p) {}
    template <typename A, typename... Args>
    PropertyBuilder& Attr(Args&&... args) {
        p_.attributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
        return *this;
    }

private:
    PropertyInfo& p_;
};

namespace detail {
template <typename A>
bool ConvertArg(A& out, const Value& v) {
    return Codec<A>::Set(out, v);
}
template <typename... A, std::size_t... I>
bool ConvertArgs(std::tuple<A...>& out, std::span<const Value> args, std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) return false;
    return (ConvertArg(std::get<I>(out), args[I]) && ...);
}
}  // namespace detail

template <typename T>
class TypeBuilder {
public:
    using Self = T;
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    TypeBuilder& Name(std::string shortName, std::string fullName) {
        info_.name = std::move(shortName);
        info_.fullName = std::move(fullName);
        return *this;
    }
    TypeBuilder& Module(std::string module) {
        info_.module = std::move(module);
        return *this;
    }
    template <typename B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        info_.base = &TypeOf<B>();
        info_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }
    template <typename I>
    TypeBuilder& Interface() {
        static_assert(std::is_base_of_v<I, T>);
        info_.interfaces.push_back({&TypeOf<I>(), [](void* p) -> void* { return static_cast<I*>(static_cast<T*>(p)); }});
        return *this;
    }
    TypeBuilder& AsInterface() {
        info_.isInterface = true;
        return *this;
    }
    template <typename... A>
    TypeBuilder& GenericArguments() {
        info_.genericArguments = {&RefOf<A>()...};
        return *this;
    }
    template <typename M>
    FieldBuilder Field(std::string name, M T::*member, uint32_t flags = NoFlags) {
        FieldInfo& f = info_.fields.emplace_back();
        f.name = std::move(name);
        f.type = &RefOf<M>();
        f.flags = flags & ~static_cast<uint32_t>(::Platform::Reflect::Static);
        f.owner = &info_;
        f.get = [member](const void* self) { return Codec<M>::Get(static_cast<const T*>(self)->*member); };
        f.set = [member](void* self, const Value& v) { return Codec<M>::Set(static_cast<T*>(self)->*member, v); };
        f.address = [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); };
        return FieldBuilder(f);
    }
    template <typename M>
    FieldBuilder Static(std::string name, M* target, uint32_t flags = NoFlags) {
        FieldInfo& f = info_.fields.emplace_back();
        f.name = std::move(name);
        f.type = &RefOf<M>();
        f.flags = flags | ::Platform::Reflect::Static;
        f.owner = &info_;
        f.get = [target](const void*) { return Codec<M>::Get(*target); };
        f.set = [target](void*, const Value& v) { return Codec<M>::Set(*target, v); };
        return FieldBuilder(f);
    }
    // A constructor with parameters A...; `make` builds the object from converted arguments.
    template <typename... A, typename F>
    TypeBuilder& Constructor(F make) {
        ConstructorInfo c;
        c.parameters = {&RefOf<A>()...};
        c.invoke = [make](std::span<const Value> args) -> ObjectRef {
            std::tuple<std::remove_cvref_t<A>...> converted;
            if (!detail::ConvertArgs(converted, args, std::index_sequence_for<A...>{})) return {};
            std::shared_ptr<T> obj = std::apply(make, std::move(converted));
            return MakeRef(obj);
        };
        info_.constructors.push_back(std::move(c));
        return *this;
    }
    template <typename... A>
    TypeBuilder& Constructor() {
        return Constructor<A...>([](A... a) { return std::make_shared<T>(std::move(a)...); });
    }
    template <typename R, typename... A>
    TypeBuilder& Method(std::string name, R (T::*m)(A...), uint32_t flags = NoFlags) {
        return AddMethod<R, A...>(std::move(name), flags, false,
                                  [m](T* self, std::remove_cvref_t<A>&... a) -> R { return (self->*m)(a...); });
    }
    template <typename R, typename... A>
    TypeBuilder& Method(std::string name, R (T::*m)(A...) const, uint32_t flags = NoFlags) {
        return AddMethod<R, A...>(std::move(name), flags, false,
                                  [m](T* self, std::remove_cvref_t<A>&... a) -> R { return (self->*m)(a...); });
    }
    // A static method: a plain function, called without an object.
    template <typename R, typename... A>
    TypeBuilder& Method(std::string name, R (*f)(A...), uint32_t flags = NoFlags) {
        return AddMethod<R, A...>(std::move(name), flags, true, [f](T*, std::remove_cvref_t<A>&... a) -> R { return f(a...); });
    }
    // A property read through `getter` and, in the second form, written through `setter`.
    template <typename R>
    PropertyBuilder Property(std::string name, R (T::*getter)() const, uint32_t flags = NoFlags) {
        PropertyInfo& p = AddProperty<R>(std::move(name), getter, flags);
        return PropertyBuilder(p);
    }
    template <typename R, typename S>
    PropertyBuilder Property(std::string name, R (T::*getter)() const, void (T::*setter)(S), uint32_t flags = NoFlags) {
        using M = std::remove_cvref_t<R>;
        static_assert(std::is_same_v<std::remove_cvref_t<S>, M>, "getter and setter of one type");
        PropertyInfo& p = AddProperty<R>(std::move(name), getter, flags);
        p.set = [setter](void* self, const Value& v) {
            M value{};
            if (!Codec<M>::Set(value, v)) return false;
            (static_cast<T*>(self)->*setter)(std::move(value));
            return true;
        };
        return PropertyBuilder(p);
    }
    TypeBuilder& NoFactory() {
        info_.factory = nullptr;
        return *this;
    }

private:
    template <typename R>
    PropertyInfo& AddProperty(std::string name, R (T::*getter)() const, uint32_t flags) {
        using M = std::remove_cvref_t<R>;
        PropertyInfo& p = info_.properties.emplace_back();
        p.name = std::move(name);
        p.type = &RefOf<M>();
        p.flags = flags & (::Platform::Reflect::Saved | ::Platform::Reflect::NonPublic);
        p.owner = &info_;
        p.get = [getter](const void* self) { return Codec<M>::Get((static_cast<const T*>(self)->*getter)()); };
        return p;
    }
    template <typename R, typename... A, typename F>
    TypeBuilder& AddMethod(std::string name, uint32_t flags, bool isStatic, F call) {
        MethodInfo m;
        m.name = std::move(name);
        m.owner = &info_;
        m.flags = flags & ::Platform::Reflect::NonPublic;
        m.isStatic = isStatic;
        m.parameters = {&RefOf<std::remove_cvref_t<A>>()...};
        if constexpr (!std::is_void_v<R>) m.result = &RefOf<std::remove_cvref_t<R>>();
        m.invoke = [call](void* self, std::span<const Value> args) -> std::optional<Value> {
            std::tuple<std::remove_cvref_t<A>...> converted;
            if (!detail::ConvertArgs(converted, args, std::index_sequence_for<A...>{})) return std::nullopt;
            return std::apply(
                [&](auto&... a) -> Value {
                    if constexpr (std::is_void_v<R>) {
                        call(static_cast<T*>(self), a...);
                        return Value();
                    } else {
                        return Codec<std::remove_cvref_t<R>>::Get(call(static_cast<T*>(self), a...));
                    }
                },
                converted);
        };
        info_.methods.push_back(std::move(m));
        return *this;
    }
    TypeInfo& info_;
};

template <typename T>
const TypeInfo& TypeOf() {
    static_assert(detail::Described<T>, "the type has no ORVANE_REFLECT description");
    static const TypeInfo* const info = [] {
        auto* t = new TypeInfo();  // lives as long as the process: other types point at it
        t->fullName = detail::FullNameFromCpp(detail::RawName<T>());
        t->name = detail::ShortNameFromFull(t->fullName);
        t->cppName = std::string(detail::RawName<T>());
        t->cpp = typeid(T);
        t->isAbstract = std::is_abstract_v<T>;
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
            t->factory = [t] { return ObjectRef{std::make_shared<T>(), t}; };
        }
        TypeBuilder<T> b(*t);
        OrvaneReflect(b);
        detail::Register(t);
        return t;
    }();
    return *info;
}

template <typename T>
std::shared_ptr<T> ObjectRef::Cast() const {
    if (!ptr) return nullptr;
    void* p = As(TypeOf<T>());
    return p ? std::shared_ptr<T>(ptr, static_cast<T*>(p)) : nullptr;
}

// Makes a type known by name before anything asks for it (use once, in a .cpp file).
template <typename T>
struct Registrar {
    Registrar() { (void)TypeOf<T>(); }
};

}  // namespace Platform::Reflect

#define ORVANE_REFLECT_CAT2(a, b) a##b
#define ORVANE_REFLECT_CAT(a, b) ORVANE_REFLECT_CAT2(a, b)
// The description of T; the body receives `b`, a TypeBuilder<T>. Place it in T's namespace.
// Declares a description ahead of its body, so types that refer to each other see one another.
#define ORVANE_REFLECT_DECLARE(...) inline void OrvaneReflect(::Platform::Reflect::TypeBuilder<__VA_ARGS__>& b)
#define ORVANE_REFLECT(...) inline void OrvaneReflect([[maybe_unused]] ::Platform::Reflect::TypeBuilder<__VA_ARGS__>& b)
// The members of an enumeration E; the body receives `b`, an EnumBuilder<E>.
#define ORVANE_REFLECT_ENUM(...) inline void OrvaneReflectEnum([[maybe_unused]] ::Platform::Reflect::EnumBuilder<__VA_ARGS__>& b)
// Name and member pointer of a field of the described type.
#define ORVANE_F(name) #name, &std::remove_reference_t<decltype(b)>::Self::name
// Registers T when the library is loaded, so it can be found by name from the start.
#define ORVANE_REGISTER(...) \
    static const ::Platform::Reflect::Registrar<__VA_ARGS__> ORVANE_REFLECT_CAT(orvaneRegistrar_, __COUNTER__)
