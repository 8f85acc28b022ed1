#pragma once
// Conversion of a folder of tables between the text and the packed binary form. The folder's
// "tables.txt" lists one table a line: the row type's full name, the file's base name, and for
// a derived table the full name of the table type it joins (cells separated by TAB).
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigData.h"

namespace OrvaneEngineCore {

struct ConfigTableEntry {
    ReflectType type = nullptr;       // the row type of the table's lines
    ReflectType tableType = nullptr;  // the table it is imported under (the type itself unless derived)
    std::string file;                 // base name: <file>.txt, <file>.bytes
};

class ConfigConvert {
public:
    // The entries of a manifest text; types are resolved among registered row types only.
    // Throws ArgumentException naming the line on an unknown type or a malformed line.
    static std::vector<ConfigTableEntry> ReadManifest(const std::string& text);
    // Text tables of `inDir` to "<file>.bytes" in `outDir`; binary tables back to "<file>.txt".
    // Throws on the first table that cannot be read or written; nothing half-written is left.
    static void TextToBinary(const std::string& inDir, const std::string& outDir);
    static void BinaryToText(const std::string& inDir, const std::string& outDir);
};

}  // namespace OrvaneEngineCore
