#pragma once
// The text of an enumeration value: its member's name where the enumeration is described to
// the type registry, else its number.
#include <string>
#include <type_traits>

#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

template <typename E>
    requires std::is_enum_v<E>
std::string EnumText(E value) {
    const auto number = static_cast<int64_t>(value);
    if (const std::string* name = Platform::Reflect::EnumOf<E>().NameOf(number)) return *name;
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

}  // namespace OrvaneEngineCore
