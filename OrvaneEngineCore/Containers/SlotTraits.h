#pragma once
// What "an empty slot" and "no item" mean for the containers' element types: a null pointer,
// handle or optional. Plain values are never empty.
#include <memory>
#include <optional>
#include <type_traits>

namespace OrvaneEngineCore::detail {

template <typename T>
struct Nullable : std::false_type {};
template <typename T>
struct Nullable<T*> : std::true_type {};
template <typename T>
struct Nullable<std::shared_ptr<T>> : std::true_type {};
template <typename T>
struct Nullable<std::unique_ptr<T>> : std::true_type {};
template <typename T>
struct Nullable<std::optional<T>> : std::true_type {};

template <typename T>
bool IsNone(const T& value) {
    if constexpr (Nullable<T>::value)
        return !value;
    else
        return false;
}

}  // namespace OrvaneEngineCore::detail
