/*
 * Builds the report in one string, with a stack of flags, one per open level, recording whether
 * that level has begun a line.
 */
#include "Remotepackage/Debug/DebugInfoCollector.h"

namespace Remotepackage {

void DebugInfoCollector::IncIndentLevel() {
    ++indentLevel;
    // The stack holds indentLevel + 1 flags, so back() is valid even at level 0.
    indentWriteFlag.push_back(false);
}

void DebugInfoCollector::DecIndentLevel() {
    // Below level 0 there is no line to continue; the level stays at 0.
    if (indentLevel == 0) return;
    --indentLevel;
    indentWriteFlag.pop_back();
}

void DebugInfoCollector::BeginLine() {
    stringBuilder += '\n';
    indentWriteFlag.back() = true;
    stringBuilder.append(2 * static_cast<size_t>(indentLevel), ' ');
}

void DebugInfoCollector::WriteLine(std::string_view text) {
    BeginLine();
    stringBuilder += text;
}

void DebugInfoCollector::Write(std::string_view text) {
    if (!indentWriteFlag.back()) BeginLine();
    stringBuilder += text;
}

}  // namespace Remotepackage
