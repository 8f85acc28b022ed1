#pragma once
// Header checks, column type names and the small text helpers of the table formats.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigData.h"

namespace OrvaneEngineCore {

class ByteBuffer;

class ConfigUtils {
public:
    // True when the header rows (line 3 names, line 1 types) fit the row type; logs each misfit.
    static bool CheckConfig(ReflectType t, const std::vector<std::string>& arrFieldName,
                            const std::vector<std::string>& arrFieldType, bool debugMode);
    // The column type name of a declared type ("int[]", "float[][]", "enum", a row type's name).
    static std::optional<std::string> RuntimeTypeChangeToTypeName(const Platform::Reflect::TypeRef* t);
    static std::string BaseTypeNameChange(const Platform::Reflect::TypeRef* t1, const Platform::Reflect::TypeRef* t2,
                                          const std::string& strsuff);
    static bool IsConfigClass(ReflectType type) { return IsRowType(type); }
    // How many generic sequence levels (read-only arrays, lists) wrap the type, and what is inside.
    static int GetGenericDimension(const Platform::Reflect::TypeRef* t);
    static const Platform::Reflect::TypeRef* GetGenericElementType(const Platform::Reflect::TypeRef* t);

    // A bool answer of a varying value's registered method ("GetIsConstant", "GetIsInvert").
    static bool VaryingFlag(const Platform::Reflect::ObjectRef& obj, const char* method);
    // Appends one value of declared type `t` in the packed encoding, without a flag byte.
    static void WriteSimpleBuffer(const Platform::Reflect::TypeRef* t, const Platform::Reflect::Value& value,
                                  ByteBuffer& buffer);
};

namespace ConfigText {
// Lines split at CR LF, empty lines dropped (a lone LF is no line end).
std::vector<std::string> SplitLines(std::string_view text);
// Parts split at `sep`, empty parts kept.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
std::string_view TrimEnd(std::string_view s);
std::string_view Trim(std::string_view s);
// Decimal integers with optional white space around and an optional sign.
std::optional<int64_t> ParseInt64(std::string_view s);
std::optional<uint64_t> ParseUInt64(std::string_view s);
std::optional<double> ParseDouble(std::string_view s);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);
}  // namespace ConfigText

}  // namespace OrvaneEngineCore
