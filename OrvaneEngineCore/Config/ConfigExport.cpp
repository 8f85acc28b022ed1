// Text export: the rows held parsed, written back in the tab-separated form the import reads.
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Text/ToText.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

using Platform::Reflect::FieldInfo;
using Platform::Reflect::Kind;
using Platform::Reflect::MakeRef;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;
using Platform::Reflect::Value;

namespace {

// A text that would break the line structure of the table.
struct BadText {
    std::string what;
};

// A Float value is narrowed back to float so it goes through the single-precision formatter. The
// plus of an exponent is dropped, 1E+20 becoming 1E20, because '+' also parts the elements of an
// array cell and would cut such a number in two.
std::string FloatText(double d, bool single) {
    std::string s = single ? Platform::FormatFloat(static_cast<float>(d)) : Platform::FormatDouble(d);
    ConfigText::ReplaceAll(s, "E+", "E");
    return s;
}

// TAB parts cells and "\r\n" ends a line, so a text holding either would shift every later cell.
// The throw ends in ExportStrInfo, which gives up the whole export.
std::string TextCell(const std::string& s) {
    if (s.find('\t') != std::string::npos || s.find("\r\n") != std::string::npos)
        throw BadText{"holds a TAB or a line end"};
    return s;
}

std::string NonArrayValueChangeToStr(const TypeRef* t, const Value& v) {
    if (v.IsNull()) return {};
    switch (t->kind) {
        case Kind::Enum: return std::to_string(v.ToInt().value_or(static_cast<int64_t>(v.ToUInt().value_or(0))));
        case Kind::Bool: return v.AsBool() ? "1" : "0";
        case Kind::Float:
        case Kind::Double: return FloatText(v.AsDouble(), t->kind == Kind::Float);
        case Kind::Char16: return TextCell(Platform::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(*v.ToUInt()))));
        case Kind::String: return TextCell(v.AsString());
        // Kept apart from the default case, which reads through a signed integer; values above
        // 9223372036854775807 keep their digits here.
        case Kind::UInt64: return std::to_string(*v.ToUInt());
        case Kind::Object: {
            const ObjectRef& obj = v.AsObject();
            // A reference to a row is written as the row's id alone. An object that is not a
            // Config gives an empty cell.
            auto row = obj.Cast<Config>();
            if (!row) return {};
            if (!obj.type->IsA(TypeOf<IVaryingVar>())) return std::to_string(row->id);
            // A varying value keeps what it is: the constant itself, or the reference with its sign.
            if (ConfigUtils::VaryingFlag(obj, "GetIsConstant")) {
                // The constant is fetched by reflection and formatted by the method's declared
                // result type, so it follows the same rules as a plain column of that type. A
                // missing method or a null result leaves the cell empty.
                auto m = obj.type->FindMethod("GetConstValue");
                auto c = m ? m->Invoke(obj) : std::nullopt;
                if (!c || c->IsNull()) return {};
                const TypeRef* vt = m->result;
                return NonArrayValueChangeToStr(vt, *c);
            }
            // A reference to row 7 reads "@level:7", or "@-level:7" when inverted.
            return (ConfigUtils::VaryingFlag(obj, "GetIsInvert") ? "@-level:" : "@level:") + std::to_string(row->id);
        }
        default:
            if (auto i = v.ToInt()) return std::to_string(*i);
            return {};
    }
}

std::string ConfigFieldValueChangeToStr(const TypeRef* t, const Value& v) {
    if (v.IsNull()) return {};
    if (t->kind == Kind::List) {
        const TypeRef* e = t->element;
        // This exception is not a BadText, so ExportStrInfo does not catch it and it reaches the
        // caller.
        if (e->kind != Kind::Object) throw ArgumentException("a list column of " + e->name + " has no text form");
        std::string out;
        for (std::size_t i = 0; i < v.AsSequence().size(); ++i) {
            // An element that is null or no row keeps its place as an empty text: ids 3, none and
            // 5 give "3++5".
            auto row = v.AsSequence()[i].tag() == Value::Tag::Object ? v.AsSequence()[i].AsObject().Cast<Config>() : nullptr;
            out += (i ? "+" : "") + (row ? std::to_string(row->id) : std::string());
        }
        return out;
    }
    if (!Platform::Reflect::IsSequence(t->kind)) return NonArrayValueChangeToStr(t, v);
    // Levels from the innermost: '+', '|', then the grave accent, as the import splits them.
    int depth = 0;
    // Counts the array levels down to the first type that is not an array: a plain array gives 1,
    // an array of arrays 2. That number picks the outermost separator below.
    for (const TypeRef* r = t; r && (r->kind == Kind::Array || r->kind == Kind::ReadonlyArray); r = r->element) ++depth;
    static const char* const seps[] = {"+", "|", "`"};
    std::function<std::string(const TypeRef*, const Value&, int)> join = [&](const TypeRef* r, const Value& val, int level) {
        if (level == 0) return NonArrayValueChangeToStr(r, val);
        std::string out;
        if (val.tag() != Value::Tag::Sequence) return out;
        const auto& items = val.AsSequence();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // At depth 2 the outer level uses seps[1] and the inner one seps[0], so {{1,2},{3}}
            // becomes "1+2|3". Levels above 3 share the grave accent, which keeps the index inside
            // the table.
            if (i) out += seps[std::min(level, 3) - 1];
            out += join(r->element, items[i], level - 1);
        }
        return out;
    };
    return join(t, v, depth);
}

}  // namespace

std::optional<std::string> ConfigManager::ExportStrInfo(ReflectType type) { return ops_->ExportStrInfo(type, nullptr); }

std::optional<std::string> ConfigManager::ExportStrInfo(ReflectType type, ReflectType rowType) {
    return ops_->ExportStrInfo(type, rowType);
}

// Works from the cached row objects, not from the imported lines, so a row that has not been
// parsed yet is absent from the result. An error gives nullopt, while a table with no cached rows
// still gives its three header lines.
std::optional<std::string> ThreadOperation::ExportStrInfo(ReflectType type, ReflectType rowType) {
    if (!IsRowType(type)) {
        Log::Error("导出类型{0}错误！该类型未继承Config或不是Config", type ? type->name : std::string());
        return std::nullopt;
    }
    auto* d = MConfigData();
    std::vector<std::shared_ptr<Config>> rows;
    {
        // The row pointers are copied under the lock and formatted after it is released, since
        // formatting calls into reflection. The copies keep the rows alive if the table is cleared
        // meanwhile.
        std::lock_guard g(ConfigData::StoreLock());
        auto store = d->Configs(type);
        if (!store) {
            Log::Error("导出类型{0}不存在！该类型未在数据字典中", type->name);
            return std::nullopt;
        }
        // The match is on the exact type; rows of a type derived from rowType are left out.
        for (auto& [id, row] : *store)
            if (!rowType || MakeRef(row).type == rowType) rows.push_back(row);
    }
    // Without a rowType, rows of derived types are exported too, but with the columns of the table
    // type alone.
    ReflectType columnsOf = rowType ? rowType : type;
    // Columns level by level from the row base down, each level in declaration order.
    std::vector<const Platform::Reflect::TypeInfo*> levels;
    for (auto t = columnsOf; t; t = t->base) levels.insert(levels.begin(), t);
    std::vector<const FieldInfo*> columns;
    for (auto t : levels)
        for (const auto& f : t->fields)
            if (!f.IsStatic() && f.IsReadOnly()) columns.push_back(&f);

    std::string out;
    // The three header lines and all rows go through this one helper over the same column list,
    // which keeps the cells aligned. The last line ends with "\r\n" too.
    auto line = [&](auto cell) {
        for (std::size_t i = 0; i < columns.size(); ++i) out += (i ? "\t" : "") + cell(i);
        out += "\r\n";
    };
    line([&](std::size_t i) { return ConfigUtils::RuntimeTypeChangeToTypeName(columns[i]->type).value_or(std::string()); });
    line([&](std::size_t i) {
        auto c = columns[i]->GetAttribute<ConfigCommentAttribute>();
        return c ? c->comment : "注释" + std::to_string(i + 1);
    });
    line([&](std::size_t i) { return columns[i]->name; });
    for (auto& row : rows) {
        ObjectRef obj = MakeRef(row);
        std::size_t at = 0;
        // `at` follows the column being formatted so the handler can name it. The text built so
        // far is thrown away.
        try {
            line([&](std::size_t i) {
                at = i;
                return ConfigFieldValueChangeToStr(columns[i]->type, columns[i]->Get(obj));
            });
        } catch (const BadText& bad) {
            Log::Error("导出类型", type->name, " ID: ", row->id, " field: '", columns[at]->name, "' ", bad.what,
                       ", the table would break; nothing is exported");
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace OrvaneEngineCore
