/*
 * Turns a type_info into readable text by demangling its name, with the raw name as the fallback.
 */
#include "OrvaneEngineCore/Sequence/SequenceDetail.h"

#include <cxxabi.h>

#include <cstdlib>

namespace OrvaneEngineCore::SequenceDetail {

std::string TypeFullName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && text) ? text : type.name();
    // The demangler allocates text with malloc; free accepts null.
    std::free(text);
    return name;
}

}  // namespace OrvaneEngineCore::SequenceDetail
