#pragma once
// Header checks, column type names and the small text helpers of the table formats.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigData.h"
#include "Platform/Text/Strings.h"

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

    // Opens every loop of row references among the rows reachable from `rows` (only among `rows`
    // themselves when `withinRows`): the reference that closes a loop is set empty, so rows the
    // stores let go of are freed. Other values are left as they are.
    static void OpenLoops(const std::vector<std::shared_ptr<Config>>& rows, bool withinRows);
    // Every instance field of `type` from one row object into another.
    static void CopyFields(ReflectType type, const Platform::Reflect::ObjectRef& from, const Platform::Reflect::ObjectRef& to);
    // A bool answer of a varying value's registered method ("GetIsConstant", "GetIsInvert").
    static bool VaryingFlag(const Platform::Reflect::ObjectRef& obj, const char* method);
    // Varying values: the type of a varying type's constant (the first argument of its nearest
    // generic base), a constant value of the type, and an inverted value made from a row of it;
    // null when the type has no such constructor or the constant is null.
    static const Platform::Reflect::TypeRef* VaryingValueType(ReflectType t);
    static Platform::Reflect::Value MakeVaryingConstant(ReflectType t, const Platform::Reflect::Value& constant);
    static Platform::Reflect::Value MakeInvertedVarying(ReflectType t, const std::shared_ptr<Config>& row);
    // Appends one value of declared type `t` in the packed encoding, without a flag byte.
    static void WriteSimpleBuffer(const Platform::Reflect::TypeRef* t, const Platform::Reflect::Value& value,
                                  ByteBuffer& buffer);
};

namespace ConfigText {
// Lines split at CR LF, empty lines dropped (a lone LF is no line end).
std::vector<std::string> SplitLines(std::string_view text);
// Parts split at `sep`, empty parts kept.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);
}  // namespace ConfigText

}  // namespace OrvaneEngineCore
