/*
 * Checks a table's header cells against the fields of its row type, and supplies the reflection
 * and text helpers that go with such tables. CheckConfig spells each field's declared type as a
 * column type through RuntimeTypeChangeToTypeName, which peels off the sequence levels and leaves
 * the innermost name to BaseTypeNameChange. OpenLoops follows references between row objects field
 * by field and empties those that close a loop. The varying helpers look constructors up by
 * argument kind, so their results depend on what a type has registered. No changing state is kept
 * between calls.
 */
#include "OrvaneEngineCore/Config/ConfigUtils.h"

#include <unordered_map>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::TypeRef;

namespace ConfigText {

std::vector<std::string_view> LineViews(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // start equals the size after text that ends in CR LF; substr then gives an empty view instead
    // of throwing. "a\r\nb\r\n" yields "a" and "b", and the empty rest is dropped.
    while (start <= text.size()) {
        auto end = text.find("\r\n", start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty()) out.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
    auto views = LineViews(text);
    return std::vector<std::string>(views.begin(), views.end());
}

std::size_t CountParts(std::string_view text, std::string_view sep) {
    std::size_t parts = 0;
    ForEachPart(text, sep, [&](std::string_view) { ++parts; });
    return parts;
}

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
    std::vector<std::string> out;
    // The extra counting pass lets the vector allocate its storage once.
    out.reserve(CountParts(text, sep));
    ForEachPart(text, sep, [&](std::string_view part) { out.emplace_back(part); });
    return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    // find matches an empty string at every position, so the loop below would not end.
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Steps over the inserted text, so a replacement that contains `from` is not replaced
        // again: "a" to "aa" turns "aba" into "aabaa".
        pos += to.size();
    }
}

}  // namespace ConfigText

// ---- Column type names

int ConfigUtils::GetGenericDimension(const TypeRef* t) {
    int n = 0;
    // A plain array ends the count, even if it holds further lists; a null type gives 0.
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

// Keywords, enums and row types keep the suffix: Int32 with "[]" gives "int[]". Any other type
// gives its bare name and the suffix is dropped. t1 is dereferenced at once, so it must not be
// null.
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
        // The longest form is tested first, because a name with "[][][]" also contains the two
        // shorter ones. The matched form sets both the suffix and the number of steps down to the
        // base type.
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
        // Only one list level is peeled here, so a list of Int32 gives "intList".
        base = t->element;
        suffix = "List";
    } else if (t->kind == Kind::ReadonlyArray) {
        // Read-only arrays and lists nested under a read-only array count alike: a ReadonlyArray
        // of List of Single has n = 2 and gives "float[][]".
        int n = GetGenericDimension(t);
        for (int i = 0; i < n; ++i) suffix += "[]";
        base = GetGenericElementType(t);
    }
    return BaseTypeNameChange(base, nullptr, suffix);
}

bool ConfigUtils::VaryingFlag(const Platform::Reflect::ObjectRef& obj, const char* method) {
    auto m = obj.type->FindMethod(method);
    // A type without the method, a call without a result and a result that is no bool all count as
    // false.
    auto v = m ? m->Invoke(obj) : std::nullopt;
    return v && v->tag() == Platform::Reflect::Value::Tag::Bool && v->AsBool();
}

namespace {

bool HoldsRows(const TypeRef* t) {
    while (t && Platform::Reflect::IsSequence(t->kind)) t = t->element;
    return t && t->kind == Kind::Object && IsRowType(t->ObjectType());
}

// A copy of `v` with the element at `path` (indices into nested sequences) made null.
Platform::Reflect::Value WithoutElement(const Platform::Reflect::Value& v, const std::vector<std::size_t>& path,
                                        std::size_t depth) {
    // At the end of the path the empty Value returned here takes the element's place.
    if (depth == path.size() || v.tag() != Platform::Reflect::Value::Tag::Sequence) return {};
    auto items = v.AsSequence();
    // The element is nulled and not erased, so its neighbours keep their indices and other paths
    // recorded for the same field stay valid. Path {1, 0} on [[a], [b, c]] gives [[a], [null, c]].
    if (path[depth] < items.size()) items[path[depth]] = WithoutElement(items[path[depth]], path, depth + 1);
    return Platform::Reflect::Value::Seq(std::move(items));
}

}  // namespace

// A row is OnPath while its frame is on the stack and Done once all its edges have been followed.
// With A to B, B to C and C to A, the walk reaches C with A still OnPath, so C's reference to A is
// emptied. A row reached twice without a loop is Done the second time and its reference stays.
// Which reference is cut depends on the order of `rows` and of the fields.
void ConfigUtils::OpenLoops(const std::vector<std::shared_ptr<Config>>& rows, bool withinRows) {
    using Platform::Reflect::ObjectRef;
    using Platform::Reflect::Value;
    struct Edge {
        const Platform::Reflect::FieldInfo* field;
        // Empty when the field refers to a row directly; otherwise one index per nesting level.
        std::vector<std::size_t> path;
        ObjectRef target;
    };
    struct Frame {
        ObjectRef obj;
        std::vector<Edge> edges;
        // The edge to follow when the walk comes back to this row.
        std::size_t next = 0;
    };
    // Unseen must be 0, since state[...] creates missing entries with that value.
    enum : char { Unseen = 0, OnPath = 1, Done = 2 };
    std::unordered_map<const Config*, char> state;
    // With withinRows the map is filled up front, so a target absent from it is known to lie
    // outside `rows`.
    if (withinRows)
        for (auto& r : rows) state.emplace(r.get(), Unseen);
    // Rows are identified by their Config address, the same pointer that root.get() gives, so a
    // root and a reference to it share one entry.
    auto key = [](const ObjectRef& o) { return o.Cast<Config>().get(); };
    // The fields that can hold rows, once per type.
    std::unordered_map<ReflectType, std::vector<const Platform::Reflect::FieldInfo*>> rowFields;
    auto fieldsOf = [&](ReflectType t) -> const std::vector<const Platform::Reflect::FieldInfo*>& {
        auto [it, added] = rowFields.try_emplace(t);
        if (added)
            for (const auto* f : t->AllFields())
                if (!f->IsStatic() && HoldsRows(f->type)) it->second.push_back(f);
        // References to unordered_map elements survive a rehash, so the returned list stays usable
        // after other types are added.
        return it->second;
    };
    auto edgesOf = [&](const ObjectRef& obj) {
        std::vector<Edge> out;
        for (const auto* f : fieldsOf(obj.type)) {
            std::vector<std::size_t> path;
            // Recurses only into nested sequences of one field; `path` holds the indices down to
            // the current item and is restored after each.
            auto collect = [&](auto& self, const Value& v) -> void {
                if (v.tag() == Value::Tag::Object) {
                    out.push_back({f, path, v.AsObject()});
                } else if (v.tag() == Value::Tag::Sequence) {
                    const auto& items = v.AsSequence();
                    for (std::size_t i = 0; i < items.size(); ++i) {
                        path.push_back(i);
                        self(self, items[i]);
                        path.pop_back();
                    }
                }
            };
            collect(collect, f->Get(obj));
        }
        return out;
    };
    // Depth first without native recursion; an edge back to a row on the current path closes a loop.
    std::vector<Frame> stack;
    for (const auto& root : rows) {
        // Skips null rows and rows already reached from an earlier root.
        if (!root || state[root.get()] != Unseen) continue;
        ObjectRef start = Platform::Reflect::MakeRef(root);
        state[root.get()] = OnPath;
        stack.push_back({start, edgesOf(start)});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.edges.size()) {
                state[key(top.obj)] = Done;
                stack.pop_back();
                continue;
            }
            Edge edge = top.edges[top.next++];
            const Config* target = key(edge.target);
            // The target is empty or not a Config, so there is nothing to follow.
            if (!target) continue;
            auto it = state.find(target);
            if (it == state.end()) {
                if (withinRows) continue;
                it = state.emplace(target, Unseen).first;
            }
            if (it->second == OnPath) {
                // The field is read again here because an earlier cut may have changed it since
                // the edges were listed; using an old copy would bring that loop back.
                edge.field->Set(top.obj, edge.path.empty() ? Value() : WithoutElement(edge.field->Get(top.obj), edge.path, 0));
            } else if (it->second == Unseen) {
                it->second = OnPath;
                // The push may move the frames, so `top` must not be used after it.
                stack.push_back({edge.target, edgesOf(edge.target)});
            }
        }
    }
}

void ConfigUtils::CopyFields(ReflectType type, const Platform::Reflect::ObjectRef& from, const Platform::Reflect::ObjectRef& to) {
    // Statics belong to the type and not to the row, so they are left out.
    for (const auto* f : type->AllFields())
        if (!f->IsStatic()) f->Set(to, f->Get(from));
}

const TypeRef* ConfigUtils::VaryingValueType(ReflectType t) {
    // The search starts at the base, so t's own arguments are not considered. For IVaryingNumber
    // it finds VaryingVar<double, VaryingExtension> and returns the double type.
    const Platform::Reflect::TypeInfo* g = t && t->base ? t->base->NearestGeneric() : nullptr;
    return g && !g->genericArguments.empty() ? g->genericArguments[0] : nullptr;
}

Platform::Reflect::Value ConfigUtils::MakeVaryingConstant(ReflectType t, const Platform::Reflect::Value& constant) {
    const TypeRef* v = VaryingValueType(t);
    // Looking up by the value's kind selects the constructor that takes a constant, not the one
    // that takes an id: IVaryingNumber registers both double and int64_t. A non-null v also proves
    // that t is not null.
    auto ctor = v ? t->FindConstructor({v->kind}) : nullptr;
    if (constant.IsNull() || !ctor) return {};
    Platform::Reflect::Value args[] = {constant};
    return Platform::Reflect::Value::Object(ctor->invoke(args));
}

Platform::Reflect::Value ConfigUtils::MakeInvertedVarying(ReflectType t, const std::shared_ptr<Config>& row) {
    auto ctor = t->FindConstructor({Kind::Object, Kind::Bool});
    if (!ctor || !row) return {};
    Platform::Reflect::Value args[] = {Platform::Reflect::Value::Object(Platform::Reflect::MakeRef(row)),
                                       Platform::Reflect::Value::Bool(true)};
    Platform::Reflect::ObjectRef made = ctor->invoke(args);
    // The registered constructor may itself return null, which is passed on as an empty value.
    return made ? Platform::Reflect::Value::Object(made) : Platform::Reflect::Value();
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
        // All unknown names are logged before giving up, so one run reports every bad column.
        // Logged columns count from 1.
        if (!find(arrFieldName[i])) {
            Log::Error("配置表", t->name, "导入字段名(FieldName)错误（第3行，第", i + 1, "列） ： 字段名", "\"",
                       arrFieldName[i], "\"", "在类", "\"", t->name, "\"", "中不存在，导入失败！");
            ok = false;
        }
    }
    // The type pass dereferences what find returns, so it may run only when every name was found.
    if (!ok) return false;
    for (std::size_t i = 0; i < arrFieldType.size(); ++i) {
        // More type cells than names throws; fewer leaves the remaining columns without a type
        // check.
        if (i >= arrFieldName.size())
            throw IndexOutOfRangeException("Index was outside the bounds of the array.");
        const auto* field = find(arrFieldName[i]);
        // debugMode waives only this read-only rule; names and types are checked in either mode.
        if (!debugMode && !field->IsReadOnly()) {
            Log::Error("配置表", t->name, "写入权限错误（第1行，第", i + 1, "列） ： 字段名", "\"", arrFieldName[i], "\"",
                       "该字段不是readonly，导入失败！");
            ok = false;
        }
        const std::string& cell = arrFieldType[i];
        // For an array cell the part from '@' on is ignored: "int[]@x" is compared as "int[]".
        std::string typeName = cell.find("[]@") != std::string::npos ? cell.substr(0, cell.find('@')) : cell;
        // A type without a column name becomes an empty string, which only an empty cell equals.
        std::string expected = RuntimeTypeChangeToTypeName(field->type).value_or(std::string());
        bool fits = typeName == expected;
        // A varying number column may be declared by a plain number type instead. rfind at
        // position 0 is a starts-with test, so "int[]" passes for "IVaryingNumber[]".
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
