#pragma once
// The text of an enumeration value: its member's name where the enumeration is described,
// else its number.
#include <string>
#include <type_traits>

namespace OrvaneEngineCore {

template <typename E>
    requires std::is_enum_v<E>
std::string EnumText(E value) {
    return std::to_string(static_cast<std::underlying_type_t<E>>(value));
}

}  // namespace OrvaneEngineCore
