#pragma once
// Header checks, column type names and the small text helpers of the table formats.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// The same lines as views of `text`.
std::vector<std::string_view> LineViews(std::string_view text);
// Parts split at `sep` (not empty), empty parts kept.
std::vector<std::string> Split(std::string_view text, std::string_view sep);
// The same parts as views of `text`, handed to f in order, without copies.
template <typename F>
void ForEachPart(std::string_view text, std::string_view sep, F&& f) {
    std::size_t start = 0;
    if (sep.size() == 1) {
        // One byte: sixteen bytes compared at a time, far cheaper than a search call per part.
        const char c = sep[0];
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i want = _mm_set1_epi8(c);
        for (; i + 16 <= text.size(); i += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            for (unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want))); hits;
                 hits &= hits - 1) {
                std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
                f(text.substr(start, at - start));
                start = at + 1;
            }
        }
#endif
        for (; i < text.size(); ++i)
            if (text[i] == c) {
                f(text.substr(start, i - start));
                start = i + 1;
            }
        f(text.substr(start));
        return;
    }
    for (auto end = text.find(sep); end != std::string_view::npos; end = text.find(sep, start)) {
        f(text.substr(start, end - start));
        start = end + sep.size();
    }
    f(text.substr(start));
}
std::size_t CountParts(std::string_view text, std::string_view sep);
void ReplaceAll(std::string& s, std::string_view from, std::string_view to);
}  // namespace ConfigText

}  // namespace OrvaneEngineCore
