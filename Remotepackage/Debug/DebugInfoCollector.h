#pragma once
// An indented multi-line text for debug reports: each level indents two spaces; Write continues
// the line begun at the current level, WriteLine begins a new one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Remotepackage {

class DebugInfoCollector {
public:
    void IncIndentLevel();
    void DecIndentLevel();
    void WriteLine(std::string_view text);
    void Write(std::string_view text);
    // Any text written starts with a line feed.
    std::string ToString() const { return stringBuilder; }

private:
    void BeginLine();

    std::string stringBuilder;
    uint32_t indentLevel = 0;
    std::vector<bool> indentWriteFlag{false};
};

}  // namespace Remotepackage
