#pragma once
// The layer's message texts are composite formats: "{0}", "{1}", ... stand for the arguments in
// order (at most ten); any other brace is kept as written.
#include <initializer_list>
#include <string>
#include <string_view>

namespace Remotepackage {

inline std::string FormatText(std::string_view format, std::initializer_list<std::string> args) {
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        size_t index = i + 2 < format.size() && format[i] == '{' && format[i + 2] == '}'
                           ? static_cast<size_t>(static_cast<unsigned char>(format[i + 1]) - '0')
                           : args.size();
        if (index < args.size()) {
            out += *(args.begin() + index);
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace Remotepackage
