/*
 * Both functions ask the reflection registry first, so a described type goes by its registered
 * name. Otherwise the full name comes from the demangled C++ name, and the short name is cut from
 * that full name.
 */
#include "OrvaneClient/FrameWork/TypeNames.h"

#include <typeindex>

#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneClient {

namespace Reflect = Platform::Reflect;

std::string FullTypeName(const std::type_info& type) {
    if (const auto* t = Reflect::Registry::Instance().Find(std::type_index(type))) return t->fullName;
    return Reflect::detail::FullNameFromCpp(OrvaneEngineCore::detail::DemangledTypeName(type));
}

std::string ShortTypeName(const std::type_info& type) {
    if (const auto* t = Reflect::Registry::Instance().Find(std::type_index(type))) return t->name;
    return Reflect::detail::ShortNameFromFull(FullTypeName(type));
}

}  // namespace OrvaneClient
