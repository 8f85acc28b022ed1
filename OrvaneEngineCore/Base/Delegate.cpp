/*
 * Gives delegates readable type names, falling back to the raw name when demangling fails, and
 * distinct ids for anonymous ones.
 */
#include "OrvaneEngineCore/Base/Delegate.h"

#include <cxxabi.h>

#include <cstdlib>

namespace OrvaneEngineCore::detail {

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    char* out = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && out ? out : type.name();
    // The demangler allocates with malloc; name already holds a copy.
    std::free(out);
    return name;
}

uint64_t NextAnonymousDelegateId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace OrvaneEngineCore::detail
