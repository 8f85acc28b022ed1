#include "OrvaneEngineCore/Config/ConfigUtils.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::TypeRef;

namespace ConfigText {

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find("\r\n", start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) out.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return out;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
    std::vector<std::string> out;
    std::size_t parts = 1;
    for (std::size_t at = text.find(sep); at != std::string_view::npos; at = text.find(sep, at + sep.size())) ++parts;
    out.reserve(parts);
    std::size_t start = 0;
    while (true) {
        auto end = text.find(sep, start);
        if (end == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, end - start));
        start = end + sep.size();
    }
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    return TrimEnd(s);
}

std::optional<int64_t> ParseInt64(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty() || (s[0] == '-' && s.size() == 1)) return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<uint64_t> ParseUInt64(std::string_view s) {
    s = Trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseDouble(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    // Digits, an optional point and fraction, an optional exponent; nothing else (no hex, no "inf").
    std::size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    std::string text(body);
    if (auto e = text.find_first_of("eE"); e != std::string::npos && e + 1 < text.size() && text[e + 1] == '+')
        text.erase(e + 1, 1);
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, as the platform's parse does.
        bool big = text.find_first_of("eE") != std::string::npos && text.find('-', text.find_first_of("eE")) == std::string::npos;
        v = big ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace ConfigText

// ---- Column type names

int ConfigUtils::GetGenericDimension(const TypeRef* t) {
    int n = 0;
    while (t && (t->kind == Kind::ReadonlyArray || t->kind == Kind::List)) {
        ++n;
        t = t->element;
    }
    return n;
}

const TypeRef* ConfigUtils::GetGenericElementType(const TypeRef* t) {
    while (t && (t->kind == Kind::ReadonlyArray || t->kind == Kind::List)) t = t->element;
    return t;
}

std::string ConfigUtils::BaseTypeNameChange(const TypeRef* t1, const TypeRef*, const std::string& strsuff) {
    static const std::pair<const char*, const char*> keywords[] = {
        {"Boolean", "bool"}, {"Byte", "byte"},   {"SByte", "sbyte"}, {"Char", "char"},   {"Int16", "short"},
        {"UInt16", "ushort"}, {"Int32", "int"},  {"UInt32", "uint"}, {"Int64", "long"},  {"UInt64", "ulong"},
        {"Single", "float"}, {"Double", "double"}, {"String", "string"}};
    bool scalar = t1->kind != Kind::Object && t1->kind != Kind::Enum && !Platform::Reflect::IsSequence(t1->kind) &&
                  t1->kind != Kind::Unsupported;
    if (scalar) {
        for (const auto& [name, keyword] : keywords)
            if (t1->name == name) return keyword + strsuff;
    }
    if (t1->kind == Kind::Enum) return "enum" + strsuff;
    if (t1->kind == Kind::Object && IsRowType(t1->ObjectType())) return t1->ObjectType()->name + strsuff;
    if (t1->kind == Kind::Object && t1->ObjectType()) return t1->ObjectType()->name;
    return t1->name;
}

std::optional<std::string> ConfigUtils::RuntimeTypeChangeToTypeName(const TypeRef* t) {
    const TypeRef* base = t;
    std::string suffix;
    if (t->kind == Kind::Array) {
        int levels = 1;
        if (t->name.find("[][][]") != std::string::npos) {
            levels = 3;
            suffix = "[][][]";
        } else if (t->name.find("[][]") != std::string::npos) {
            levels = 2;
            suffix = "[][]";
        } else if (t->name.find("[]") != std::string::npos) {
            suffix = "[]";
        } else {
            return std::nullopt;
        }
        for (int i = 0; i < levels && base->element; ++i) base = base->element;
    } else if (t->kind == Kind::List) {
        base = t->element;
        suffix = "List";
    } else if (t->kind == Kind::ReadonlyArray) {
        int n = GetGenericDimension(t);
        for (int i = 0; i < n; ++i) suffix += "[]";
        base = GetGenericElementType(t);
    }
    return BaseTypeNameChange(base, nullptr, suffix);
}

bool ConfigUtils::VaryingFlag(const Platform::Reflect::ObjectRef& obj, const char* method) {
    auto m = obj.type->FindMethod(method);
    auto v = m ? m->Invoke(obj) : std::nullopt;
    return v && v->tag() == Platform::Reflect::Value::Tag::Bool && v->AsBool();
}

// ---- Header check

bool ConfigUtils::CheckConfig(ReflectType t, const std::vector<std::string>& arrFieldName,
                              const std::vector<std::string>& arrFieldType, bool debugMode) {
    auto fields = t->AllFields();
    auto find = [&](const std::string& name) -> const Platform::Reflect::FieldInfo* {
        for (auto f : fields)
            if (f->name == name) return f;
        return nullptr;
    };
    bool ok = true;
    for (std::size_t i = 0; i < arrFieldName.size(); ++i) {
        if (!find(arrFieldName[i])) {
            Log::Error("配置表", t->name, "导入字段名(FieldName)错误（第3行，第", i + 1, "列） ： 字段名", "\"",
                       arrFieldName[i], "\"", "在类", "\"", t->name, "\"", "中不存在，导入失败！");
            ok = false;
        }
    }
    if (!ok) return false;
    for (std::size_t i = 0; i < arrFieldType.size(); ++i) {
        if (i >= arrFieldName.size())
            throw IndexOutOfRangeException("Index was outside the bounds of the array.");
        const auto* field = find(arrFieldName[i]);
        if (!debugMode && !field->IsReadOnly()) {
            Log::Error("配置表", t->name, "写入权限错误（第1行，第", i + 1, "列） ： 字段名", "\"", arrFieldName[i], "\"",
                       "该字段不是readonly，导入失败！");
            ok = false;
        }
        const std::string& cell = arrFieldType[i];
        std::string typeName = cell.find("[]@") != std::string::npos ? cell.substr(0, cell.find('@')) : cell;
        std::string expected = RuntimeTypeChangeToTypeName(field->type).value_or(std::string());
        bool fits = typeName == expected;
        if (!fits && expected.rfind("IVaryingNumber", 0) == 0)
            fits = typeName.rfind("double", 0) == 0 || typeName.rfind("float", 0) == 0 || typeName.rfind("int", 0) == 0;
        if (!fits) {
            Log::Error("配置表", t->name, "导入字段类型(FieldType)错误（第1行，第", i + 1, "列） ： 类型", "\"", cell, "\"",
                       "与类型", "\"", expected, "\"", "不匹配，导入失败！");
            ok = false;
        }
    }
    return ok;
}

}  // namespace OrvaneEngineCore
