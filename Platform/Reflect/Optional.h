#pragma once
// Fields that tell "absent" (null) apart from empty: UTF-16 text and arrays of any element the
// registry carries. Null reads and writes as JSON null; an empty value as "" or [].
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/Utf.h"

namespace Platform::Reflect {

// Text crosses the registry as UTF-8 and comes back unit for unit (codes below 0xD800 and
// paired surrogates; a lone surrogate does not survive UTF-8).
template <>
struct Codec<std::optional<std::u16string>> {
    static constexpr Kind kind = Kind::String;
    static Value Get(const std::optional<std::u16string>& v) { return v ? Value::String(Utf16ToUtf8(*v)) : Value(); }
    static bool Set(std::optional<std::u16string>& out, const Value& v) {
        if (v.IsNull()) return out.reset(), true;
        if (v.tag() != Value::Tag::String) return false;
        out = Utf8ToUtf16(v.AsString());
        return true;
    }
};

template <>
inline const TypeRef& RefOf<std::optional<std::u16string>>() {
    static const TypeRef ref = [] {
        TypeRef r;
        r.kind = Kind::String;
        r.cpp = typeid(std::optional<std::u16string>);
        r.cppName = std::string(detail::RawName<std::optional<std::u16string>>());
        r.name = "String";
        r.nullable = true;
        return r;
    }();
    return ref;
}

template <typename E>
struct SequenceTraits<std::optional<std::vector<E>>> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Array";
    using Element = E;
    static std::size_t Size(const std::optional<std::vector<E>>& v) { return v ? v->size() : 0; }
    static const E& At(const std::optional<std::vector<E>>& v, std::size_t i) { return (*v)[i]; }
    static bool IsNull(const std::optional<std::vector<E>>& v) { return !v; }
    static std::optional<std::vector<E>> Make(std::vector<E>&& e) { return std::move(e); }
};

}  // namespace Platform::Reflect
