/*
 * Chooses a value's text form at compile time through one chain of type tests in ToText, where the
 * first match wins. The order therefore carries meaning: exact types such as bool and char stand
 * before the general number tests, and a type's own ToString stands before operator<<. Smart
 * pointers, optionals and some raw pointers lead back into ToText with the value they hold.
 */
#pragma once
// The text form of any value, as the loggers and the value texts print it: the system's own
// conventions (True/False, shortest round-trip numbers with "E-05" style exponents, null as
// nothing), a member ToString()/toString() where a type has one, else operator<<.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "Platform/Text/Utf.h"

namespace Platform {

// Shortest text that reads back to the same value; scientific form ("1E-05", "1E+15") outside
// 1e-4 <= |v| < 1e15; "NaN", "Infinity", "-Infinity".
std::string FormatDouble(double v);
std::string FormatFloat(float v);

// The test uses a const reference, so a ToString that is not const does not count.
template <typename T>
concept HasToString = requires(const T& t) {
    { t.ToString() } -> std::convertible_to<std::string>;
};
template <typename T>
concept HasLowerToString = requires(const T& t) {
    { t.toString() } -> std::convertible_to<std::string>;
};
template <typename T>
concept Streamable = requires(std::ostream& os, const T& t) { os << t; };

template <typename T>
std::string ToText(const T& value);

namespace detail {
// These traits recognise the wrappers that ToText opens; custom deleters of unique_ptr are covered
// too.
template <typename T>
struct IsSmartPtr : std::false_type {};
template <typename T>
struct IsSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <typename T, typename D>
struct IsSmartPtr<std::unique_ptr<T, D>> : std::true_type {};
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <typename T>
std::string ToText(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_same_v<U, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<U, std::string_view>) {
        return std::string(value);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        // Building a std::string from a null pointer is undefined, so null is turned into empty
        // text here.
        return value ? std::string(value) : std::string();
    } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>) {
        // String literals land here, as T is deduced as a char array; the text ends at the first
        // NUL.
        return std::string(value);
    } else if constexpr (std::is_same_v<U, std::u16string>) {
        return Utf16ToUtf8(value);
    } else if constexpr (std::is_same_v<U, std::u16string_view>) {
        return Utf16ToUtf8(value);
    } else if constexpr (std::is_same_v<U, bool>) {
        return value ? "True" : "False";
    } else if constexpr (std::is_same_v<U, char>) {
        // This must come before the integral branch, which would print 'A' as 65. A uint8_t does
        // go there and prints as a number.
        return std::string(1, value);
    } else if constexpr (std::is_same_v<U, char16_t>) {
        return Utf16ToUtf8(std::u16string_view(&value, 1));
    } else if constexpr (std::is_same_v<U, float>) {
        return FormatFloat(value);
    } else if constexpr (std::is_floating_point_v<U>) {
        // A long double is narrowed to double here.
        return FormatDouble(static_cast<double>(value));
    } else if constexpr (std::is_integral_v<U>) {
        return std::to_string(value);
    } else if constexpr (detail::IsSmartPtr<U>::value) {
        // The recursion lets wrappers nest, such as a shared_ptr to an optional.
        return value ? ToText(*value) : std::string();
    } else if constexpr (detail::IsOptional<U>::value) {
        return value ? ToText(*value) : std::string();
    } else if constexpr (std::is_pointer_v<U>) {
        if (!value) return {};
        // Pointers are followed just for types with a string method; an int* prints its address.
        if constexpr (HasToString<std::remove_pointer_t<U>> || HasLowerToString<std::remove_pointer_t<U>>)
            return ToText(*value);
        std::ostringstream os;
        // Without the cast, an unsigned char* would be streamed as a C string.
        os << static_cast<const void*>(value);
        return os.str();
    } else if constexpr (HasToString<U>) {
        return value.ToString();
    } else if constexpr (HasLowerToString<U>) {
        return value.toString();
    } else if constexpr (std::is_enum_v<U>) {
        // Enums are tested before Streamable, so one with its own operator<< still prints its
        // number.
        return std::to_string(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (Streamable<U>) {
        std::ostringstream os;
        os << value;
        return os.str();
    } else {
        // The name is the implementation's own, which GCC and Clang give in mangled form.
        return typeid(U).name();
    }
}

}  // namespace Platform
