#pragma once
// The catalogue's text form: lines of tabs and text, members as "name":, quoted values.
#include <string>
#include <string_view>

namespace Remotepackage::TextForm {

inline void Line(std::string& b, const std::string& tabs, std::string_view text) {
    b += tabs;
    b += text;
    b += '\n';
}

inline std::string Member(std::string_view name) { return "\"" + std::string(name) + "\":"; }
inline std::string Quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

}  // namespace Remotepackage::TextForm
