#pragma once
// Names of run-time types as the system prints and compares them: the full name joins namespaces
// and class with "." ("Sample.Panel"), the short name is the class alone.
#include <string>
#include <typeinfo>

namespace OrvaneClient {

// The registry's name of a described type, else the C++ name in the same form.
std::string FullTypeName(const std::type_info& type);
std::string ShortTypeName(const std::type_info& type);
template <typename T>
std::string ShortTypeName() {
    return ShortTypeName(typeid(T));
}

}  // namespace OrvaneClient
