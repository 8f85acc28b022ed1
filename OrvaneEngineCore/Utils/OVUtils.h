#pragma once
// Static helpers of the core for the game code and the configuration readers: amount and
// percentage texts, hexadecimal dumps, the object serialiser pass-through, enumeration masks
// and names, adjacent-exchange sorts and in-place shuffles.
#include <concepts>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Utils/OVRandom.h"
#include "OrvaneEngineCore/Utils/ObjectSerializer.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

namespace detail {
template <typename P, typename Ex>
concept VaryingNumberPtr = requires(const P& p, const Ex& ex) {
    { p->GetValue(ex) } -> std::convertible_to<double>;
};
}  // namespace detail

class OVUtils {
public:
    // Each varying number's value for `ex`, in order; for arrays of arrays, per inner array.
    // Works over arrays and read-only arrays of (shared pointers to) varying numbers.
    template <typename Range, typename Ex>
    static auto GetValue(const Range& array, const Ex& ex) {
        using Element = std::remove_cvref_t<decltype(*std::begin(array))>;
        if constexpr (detail::VaryingNumberPtr<Element, Ex>) {
            std::vector<double> out;
            for (const auto& n : array) {
                if (!n) throw ArgumentException("A varying number of the array is absent.");
                out.push_back(static_cast<double>(n->GetValue(ex)));
            }
            return out;
        } else {
            std::vector<decltype(GetValue(std::declval<const Element&>(), ex))> out;
            for (const auto& inner : array) out.push_back(GetValue(inner, ex));
            return out;
        }
    }

    // Sets the public field `propName` of a described configuration row; ArgumentException when
    // the row has no such field or the value does not fit it.
    static void SetCfgValue(const Platform::Reflect::ObjectRef& cfg, std::string_view propName,
                            const Platform::Reflect::Value& value);
    template <typename C>
    static void SetCfgValue(const std::shared_ptr<C>& cfg, std::string_view propName,
                            const Platform::Reflect::Value& value) {
        SetCfgValue(Platform::Reflect::MakeRef(cfg), propName, value);
    }

    // Amount texts: an optional sign, a number and optionally "%" (of the base value) or "%%"
    // (of the current value).
    static float PropFormat(std::string v, float nowV, float baseV, float percentage);
    static float PropFormat(std::string prop);
    static std::string PropAdd(std::string a1, std::string a2);

    // "{0:X2} " for each byte from `index` up to, not including, the end position `size`.
    static std::string ToHexString(std::span<const uint8_t> bytes, int index, int size);
    static std::string ToHexString(std::span<const uint8_t> bytes);
    static std::vector<uint8_t> FromHexString(std::string_view str);

    // The caller's reusable stream is rewritten from position 0; none for no object.
    static std::optional<std::vector<uint8_t>> DoSerializeObject(std::vector<uint8_t>& stream,
                                                                 const ObjectSerializer& serializer,
                                                                 const Platform::Reflect::ObjectRef& obj);
    // `binder`, when given, is installed on the serialiser as the type to build.
    static Platform::Reflect::ObjectRef DoDeserializeObject(std::vector<uint8_t>& stream, ObjectSerializer& serializer,
                                                            const std::optional<std::vector<uint8_t>>& bytes,
                                                            const Platform::Reflect::TypeInfo* binder = nullptr);

    static bool IsNullOrEmpty(const char* s) { return !s || !*s; }
    static bool IsNullOrEmpty(std::string_view s) { return s.empty(); }
    static bool IsNullOrEmpty(const std::optional<std::string>& s) { return !s || s->empty(); }

    // For i from 0, for j from i down to 1: exchange when comparison(x[j], x[j-1]) < 0.
    template <typename T, typename Compare>
        requires std::is_convertible_v<std::invoke_result_t<Compare&, const T&, const T&>, int> &&
                 (!std::is_same_v<std::invoke_result_t<Compare&, const T&, const T&>, bool>)
    static void BubbleSort(std::span<T> x, Compare comparison) {
        const int n = static_cast<int>(x.size());
        for (int i = 0; i < n; ++i)
            for (int j = i; j >= 1; --j)
                if (comparison(x[j], x[j - 1]) < 0) std::swap(x[j], x[j - 1]);
    }
    // Passes over [0, m) for m = n down to 2, exchanging neighbours the predicate asks for.
    template <typename T, typename ShouldExchange>
        requires std::is_same_v<std::invoke_result_t<ShouldExchange&, const T&, const T&>, bool>
    static void BubbleSort(std::span<T> x, ShouldExchange predicate) {
        for (int m = static_cast<int>(x.size()); m >= 2; --m)
            for (int index = 1; index < m; ++index)
                if (predicate(x[index - 1], x[index])) std::swap(x[index - 1], x[index]);
    }
    template <typename T, typename F>
    static void BubbleSort(std::vector<T>& x, F f) {
        BubbleSort(std::span<T>(x), std::move(f));
    }

    template <typename E>
        requires std::is_enum_v<E>
    static uint32_t CombineMask(std::span<const E> enums) {
        uint32_t mask = 0;
        for (E e : enums) mask |= static_cast<uint32_t>(e);
        return mask;
    }
    template <typename E>
        requires std::is_enum_v<E>
    static uint64_t CombineMaskLong(std::span<const E> enums) {
        uint64_t mask = 0;
        for (E e : enums) mask |= static_cast<uint64_t>(e);
        return mask;
    }

    // Every described member of E whose bits all lie in `mask`, ascending by unsigned value;
    // a member with the value 0 is always included.
    template <typename E>
        requires std::is_enum_v<E>
    static std::vector<E> MaskToEnums(uint32_t mask) {
        std::vector<std::pair<uint64_t, E>> values;
        for (const auto& [name, v] : Platform::Reflect::EnumOf<E>().members)
            values.emplace_back(static_cast<uint64_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<E>>>(v)),
                                static_cast<E>(v));
        std::stable_sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<E> out;
        for (const auto& [u, e] : values)
            if ((u & ~static_cast<uint64_t>(mask)) == 0) out.push_back(e);
        return out;
    }

    template <typename E>
        requires std::is_enum_v<E>
    static E EnumParse(int value) {
        return static_cast<E>(value);
    }
    // The member with exactly this name; ArgumentException for a name no member has.
    template <typename E>
        requires std::is_enum_v<E>
    static E EnumParse(std::string_view name) {
        for (const auto& [n, v] : Platform::Reflect::EnumOf<E>().members)
            if (n == name) return static_cast<E>(v);
        throw ArgumentException("Requested value '" + std::string(name) + "' was not found.");
    }
    template <typename E>
        requires std::is_enum_v<E>
    static std::optional<std::string> StringEnumParse(E value) {
        if (const std::string* n = Platform::Reflect::EnumOf<E>().NameOf(static_cast<int64_t>(value))) return *n;
        return std::nullopt;
    }

    // An unbiased shuffle with a new platform generator.
    template <typename T>
    static void RamdomSort(std::span<T> x) {
        auto& draw = PlatformDraw();
        for (size_t i = x.size(); i > 1; --i) {
            const size_t j = draw(i);  // 0 .. i - 1
            if (j != i - 1) std::swap(x[i - 1], x[j]);
        }
    }
    // With the caller's generator: each position exchanged with randomValue(0, n - 1).
    template <typename T>
    static void RamdomSort(std::span<T> x, OVRandom& random) {
        const int n = static_cast<int>(x.size());
        for (int i = 0; i < n; ++i) {
            const int j = random.randomValue(0, n - 1);
            if (i != j) std::swap(x[i], x[j]);
        }
    }
    template <typename T>
    static void RamdomSort(std::vector<T>& x) {
        RamdomSort(std::span<T>(x));
    }
    template <typename T>
    static void RamdomSort(std::vector<T>& x, OVRandom& random) {
        RamdomSort(std::span<T>(x), random);
    }

private:
    // A uniform draw below the bound from a generator made for this call.
    struct Draw {
        virtual ~Draw() = default;
        virtual size_t operator()(size_t bound) = 0;
    };
    static Draw& PlatformDraw();
};

}  // namespace OrvaneEngineCore
