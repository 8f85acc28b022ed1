#include "OrvaneEngineCore/Config/ConfigParser.h"

#include <iostream>

#include "OrvaneEngineCore/Config/ConfigUtils.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Text/Utf.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;
using Platform::Reflect::Value;

EConfigFieldType KindOfType(const TypeRef* t) { return FieldAnalyzeInfo::_parseFieldType(t); }

std::recursive_mutex& ConfigParser::iLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

// Rows being parsed on this thread: a row that references itself, directly or around a loop,
// gets no value for that reference instead of recursing without end.
struct InProgress {
    std::vector<std::pair<ReflectType, int64_t>> rows;
    bool Contains(ReflectType t, int64_t id) const {
        for (auto& r : rows)
            if (r.first == t && r.second == id) return true;
        return false;
    }
};
thread_local InProgress tInProgress;
constexpr std::size_t kMaxLookupDepth = 200;

std::shared_ptr<Config> AsConfig(const ObjectRef& o) { return o.Cast<Config>(); }

}  // namespace

// ---- Lookup

std::shared_ptr<Config> ConfigParser::Parse(ReflectType type, int64_t id, bool) {
    auto cached = [&]() -> std::shared_ptr<Config> {
        std::lock_guard g(ConfigData::StoreLock());
        if (!configData->configs) return nullptr;
        auto rows = configData->configs->Find(type);
        auto row = rows ? (*rows)->Find(id) : nullptr;
        return row ? *row : nullptr;
    };
    // A cached row needs only the store lock; a miss parses under the parser lock and looks again,
    // since another thread may have parsed the row meanwhile.
    if (auto row = cached()) return row;
    std::lock_guard parserLock(iLock());
    if (auto row = cached()) return row;
    if (tInProgress.Contains(type, id)) {
        Log::Error("Config Type ", type->fullName, " ID: ", id, " refers back to itself; the reference is left empty.");
        return nullptr;
    }
    if (tInProgress.rows.size() >= kMaxLookupDepth) {
        Log::Error("Config Type ", type->fullName, " ID: ", id, " lies too deep in a chain of references.");
        return nullptr;
    }
    tInProgress.rows.emplace_back(type, id);
    std::shared_ptr<Config> row;
    try {
        row = Parse(type, id);
    } catch (...) {
        tInProgress.rows.pop_back();
        throw;
    }
    tInProgress.rows.pop_back();
    if (row) {
        std::lock_guard g(ConfigData::StoreLock());
        if (auto rows = configData->Configs(type)) rows->Set(id, row);
    }
    return row;
}

std::shared_ptr<ConfigAnalyzeInfo> ConfigParser::GetConfigAnalyzeInfo(ReflectType t) {
    std::lock_guard g(ConfigData::StoreLock());
    auto importType = [&] {
        if (!configData->CheckBinarySourceData(t)) return EConfigImportType::Binary;
        if (!configData->CheckTextSourceData(t)) return EConfigImportType::Text;
        return EConfigImportType::None;
    };
    if (auto p = configData->analyzerDic.Find(t)) {
        // A plan made before its table arrived learns the table's form once it is there.
        if ((*p)->ImportType == EConfigImportType::None) (*p)->ImportType = importType();
        return *p;
    }
    auto plan = std::make_shared<ConfigAnalyzeInfo>(t);
    plan->ImportType = importType();
    configData->analyzerDic.Set(t, plan);
    return plan;
}

std::shared_ptr<ConfigAnalyzeInfo> ConfigParser::RowPlan(ReflectType type, ReflectType derivedType, ReflectType& rowType) {
    auto plan = GetConfigAnalyzeInfo(type);
    rowType = derivedType ? derivedType : type;
    if (!derivedType) return plan;
    auto derived = GetConfigAnalyzeInfo(derivedType);
    derived->ImportType = plan->ImportType;
    return derived;
}

std::shared_ptr<Config> ConfigParser::Parse(ReflectType type, int64_t id) {
    std::lock_guard parserLock(iLock());
    auto plan = GetConfigAnalyzeInfo(type);
    if (plan->ImportType == EConfigImportType::Binary && !ignoreByteData) return ParseByte(type, id);
    if (plan->ImportType != EConfigImportType::Text) return nullptr;

    FileLineInfo line;
    {
        std::lock_guard g(ConfigData::StoreLock());
        auto store = configData->TextSourceData(type);
        const FileLineInfo* found = store ? store->Find(id) : nullptr;
        if (!found) {
            Log::Error("Config not imported! Type: ", type->fullName, " ID: ", id, ".");
            return nullptr;
        }
        line = *found;
    }
    ReflectType rowType = type;
    plan = RowPlan(type, line.DerivedType, rowType);
    if (!plan->AnalyzeOlder) {
        HeaderRows head;
        {
            std::lock_guard g(ConfigData::StoreLock());
            if (auto h = configData->DicFileFieldInfo(rowType)) head = *h;
        }
        if (head.empty()) {
            Log::Error("type.name:", type->name, " cs filed not equl txt header");
            return nullptr;
        }
        plan->InitTextAnalyzer(head[0], head[2]);
    }
    auto row = ParseConfigSource(*plan, line.LineData, rowType);
    if (!row) Log::Error("解析配置类型: ", type->name, " ID: ", id, " 发生错误.");
    return row;
}

std::vector<std::shared_ptr<Config>> ConfigParser::Parse(ReflectType type) {
    std::vector<std::shared_ptr<Config>> out;
    for (int64_t id : ParseAllId(type)) out.push_back(Parse(type, id, false));
    return out;
}

std::vector<int64_t> ConfigParser::ParseAllId(ReflectType type) {
    std::lock_guard g(ConfigData::StoreLock());
    std::vector<int64_t> ids;
    if (auto b = configData->BinarySourceData(type)) {
        for (auto& [id, _] : *b) ids.push_back(id);
    } else if (auto t = configData->TextSourceData(type)) {
        for (auto& [id, _] : *t) ids.push_back(id);
    }
    return ids;
}

std::vector<ReflectType> ConfigParser::ParseAllConfigType() {
    std::lock_guard g(ConfigData::StoreLock());
    std::vector<ReflectType> out;
    if (configData->binarySourceData && !configData->binarySourceData->empty()) {
        for (auto& [t, _] : *configData->binarySourceData) out.push_back(t);
    } else if (configData->textSourceData) {
        for (auto& [t, _] : *configData->textSourceData) out.push_back(t);
    }
    return out;
}

// ---- Rows from cells

std::shared_ptr<Config> ConfigParser::ParseConfigSource(ConfigAnalyzeInfo& info, const std::vector<std::string>& data,
                                                        ReflectType type) {
    ObjectRef obj = type->Create();
    auto row = AsConfig(obj);
    if (!row) return nullptr;
    const auto& order = *info.AnalyzeOlder;
    std::size_t cells = std::min(data.size(), order.size());  // cells beyond the header have no column
    for (std::size_t i = 0; i < cells; ++i) {
        const FieldAnalyzeInfo& p = info.FieldInfo[static_cast<std::size_t>(order[i])];
        const std::string& cell = data[i];
        std::string s(ConfigText::TrimEnd(cell));
        Value value;
        if (s.empty()) {
            Value current = p.OriginalFieldInfo->Get(obj);
            bool holds = !current.IsNull() &&
                         !(current.tag() == Value::Tag::Sequence && current.AsSequence().empty());
            if (p.ArrayDimension == 0 || holds) {
                // Row 0 of the language table has an empty describe cell of its own: no loop there.
                if (p.OriginalType->kind == Kind::Object && p.OriginalType->ObjectType() == &TypeOf<ConfigLanVar>() &&
                    !tInProgress.Contains(&TypeOf<ConfigLanVar>(), 0)) {
                    auto zero = Parse(&TypeOf<ConfigLanVar>(), 0, false);
                    if (zero) value = Value::Object(Platform::Reflect::MakeRef(zero));
                }
                if (value.IsNull()) continue;
            } else {
                value = Value::Seq({});
            }
        } else {
            std::set<std::string>* assets =
                p.IsAsset || p.Type == EConfigFieldType::Config ? &row->Assets() : nullptr;
            if (p.ArrayDimension == 0) {
                value = ParseBaseValueType(cell, p.ElementType, p.Type, assets);
            } else {
                std::vector<std::string> seps = DefaultSplitChar;
                if (p.SplitCharOverride) seps[0] = *p.SplitCharOverride;
                value = ParseArrayTypeText(p.OriginalType, p.Type, p.ArrayDimension, s, seps, assets);
            }
            if (p.Type != EConfigFieldType::Config && value.IsNull()) {
                Log::Error("Config Type ", type->fullName, " ParseError: field: '", p.OriginalFieldInfo->name,
                           "' value: ", cell);
                return nullptr;
            }
        }
        if (!p.OriginalFieldInfo->Set(obj, value)) {
            Log::Error("Config Type ", type->fullName, " ParseError: field: '", p.OriginalFieldInfo->name,
                       "' value: ", cell);
            return nullptr;
        }
    }
    return row;
}

Value ConfigParser::ParseBaseValueTypeWithNull(const TypeRef* t, EConfigFieldType type) {
    switch (type) {
        case EConfigFieldType::Config: return {};
        case EConfigFieldType::String: return Value::String({});
        case EConfigFieldType::Boolean: return Value::Bool(false);
        case EConfigFieldType::Double:
        case EConfigFieldType::Single: return Value::Double(0);
        case EConfigFieldType::UInt64: return Value::UInt(0);
        case EConfigFieldType::IVaringVar: {
            ReflectType o = t->ObjectType();
            return o ? Value::Object(o->Create()) : Value();
        }
        case EConfigFieldType::Unsupported:
        case EConfigFieldType::NoReadonly: return {};
        default: return Value::Int(0);
    }
}

namespace {
Value IntegerOf(std::string text, EConfigFieldType type) {
    bool replace = type != EConfigFieldType::Byte && type != EConfigFieldType::SByte;
    if (replace) ConfigText::ReplaceAll(text, "_", "-");
    struct Range {
        int64_t lo;
        uint64_t hi;
    };
    Range r{};
    switch (type) {
        case EConfigFieldType::Int32: r = {INT32_MIN, INT32_MAX}; break;
        case EConfigFieldType::UInt32: r = {0, UINT32_MAX}; break;
        case EConfigFieldType::Int64: r = {INT64_MIN, INT64_MAX}; break;
        case EConfigFieldType::UInt64: r = {0, UINT64_MAX}; break;
        case EConfigFieldType::Byte: r = {0, UINT8_MAX}; break;
        case EConfigFieldType::SByte: r = {INT8_MIN, INT8_MAX}; break;
        case EConfigFieldType::Int16: r = {INT16_MIN, INT16_MAX}; break;
        case EConfigFieldType::UInt16: r = {0, UINT16_MAX}; break;
        default: return {};
    }
    if (type == EConfigFieldType::UInt64) {
        auto t = ConfigText::Trim(text);
        if (t == "-0") return Value::UInt(0);
        auto v = ConfigText::ParseUInt64(text);
        return v ? Value::UInt(*v) : Value();
    }
    auto v = ConfigText::ParseInt64(text);
    if (!v || *v < r.lo || (*v > 0 && static_cast<uint64_t>(*v) > r.hi)) return {};
    return Value::Int(*v);
}
}  // namespace

Value ConfigParser::ParseBaseValueType(const std::string& data, const TypeRef* t, EConfigFieldType type,
                                       std::set<std::string>* assets) {
    if (data.empty()) return ParseBaseValueTypeWithNull(t, type);
    switch (type) {
        case EConfigFieldType::String:
            if (assets) assets->insert(data);
            return Value::String(data);
        case EConfigFieldType::Int32:
        case EConfigFieldType::UInt32:
        case EConfigFieldType::Int64:
        case EConfigFieldType::UInt64:
        case EConfigFieldType::Byte:
        case EConfigFieldType::SByte:
        case EConfigFieldType::Int16:
        case EConfigFieldType::UInt16: return IntegerOf(data, type);
        case EConfigFieldType::Double:
        case EConfigFieldType::Single: {
            std::string text = data;
            ConfigText::ReplaceAll(text, "_", "-");
            // "E" takes a "+" only before a digit, so "1E-05" (the text form of small numbers) reads.
            for (std::size_t i = 0; i + 1 < text.size(); ++i)
                if (text[i] == 'E' && text[i + 1] >= '0' && text[i + 1] <= '9') text.insert(i + 1, 1, '+');
            auto v = ConfigText::ParseDouble(text);
            if (!v) return {};
            return Value::Double(type == EConfigFieldType::Single ? static_cast<double>(static_cast<float>(*v)) : *v);
        }
        case EConfigFieldType::Char: {
            auto units = Platform::Utf8ToUtf16(data);
            if (units.size() != 1) return {};
            return Value::Int(units[0]);
        }
        case EConfigFieldType::Boolean: {
            std::string lower = data;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return Value::Bool(lower == "true" || data == "1");
        }
        case EConfigFieldType::Enum: {
            if (!t->enumInfo) return {};
            auto v = t->enumInfo->Parse(data);
            return v ? Value::Int(*v) : Value();
        }
        case EConfigFieldType::Config:
        case EConfigFieldType::IVaringVar: return ParseConfigType(data, t, type, assets);
        default: return {};
    }
}

Value ConfigParser::ParseConfigType(const std::string& data, const TypeRef* t, EConfigFieldType type,
                                    std::set<std::string>* assets) {
    ReflectType rowType = t->ObjectType();
    if (!rowType) return {};
    if (type == EConfigFieldType::IVaringVar && (data.empty() || data[0] != '@')) {
        const Platform::Reflect::TypeInfo* generic = rowType->base ? rowType->base->NearestGeneric() : nullptr;
        if (!generic || generic->genericArguments.empty()) return {};
        const TypeRef* v = generic->genericArguments[0];
        Value constant = ParseBaseValueType(data, v, KindOfType(v), nullptr);
        if (constant.IsNull()) return {};
        auto ctor = rowType->FindConstructor({v->kind});
        if (!ctor) return {};
        Value args[] = {constant};
        return Value::Object(ctor->invoke(args));
    }
    std::string text = data;
    ConfigText::ReplaceAll(text, "_", "-");
    std::string idText = text;
    bool invert = false;
    if (text.rfind("@level:", 0) == 0) {
        idText = text.substr(7);
    } else if (text.rfind("@-level:", 0) == 0) {
        idText = text.substr(8);
        invert = true;
    }
    auto id = ConfigText::ParseInt64(idText);
    if (!id) {
        Log::Error("引用的自定义类型", rowType->name, "的数据（", text, "）格式有误，返回空值");
        return {};
    }
    auto found = Parse(rowType, *id, false);
    Value value = found ? Value::Object(Platform::Reflect::MakeRef(found)) : Value();
    if (invert && found) {
        auto ctor = rowType->FindConstructor({Kind::Object, Kind::Bool});
        Value args[] = {value, Value::Bool(true)};
        ObjectRef made = ctor ? ctor->invoke(args) : ObjectRef{};
        value = made ? Value::Object(made) : Value();
    }
    if (assets && found) assets->insert(found->Assets().begin(), found->Assets().end());
    if (!value.IsNull() || found || !IsConvertMode) return value;

    // Convert mode: a placeholder row that carries only the id.
    ReflectType make = rowType;
    if (rowType->isAbstract) {
        make = nullptr;
        for (ReflectType c : ParseAllConfigType())
            if (c->DerivesFrom(*rowType)) {
                make = c;
                break;
            }
        if (!make) return {};
    }
    ObjectRef placeholder = make->Create();
    auto cfg = AsConfig(placeholder);
    if (!cfg) {
        std::string why = "no parameterless constructor";
        Log::Error("This Config cannot:", make->name, "_____", why);
        throw InvalidOperationException(why);
    }
    cfg->id = *id;
    return Value::Object(placeholder);
}

Value ConfigParser::ParseArrayTypeText(const TypeRef* t, EConfigFieldType elementType, int dimension,
                                       const std::string& data, const std::vector<std::string>& splitChar,
                                       std::set<std::string>* assets) {
    if (dimension < 1 || static_cast<std::size_t>(dimension) > splitChar.size() || !t->element) return {};
    auto parts = ConfigText::Split(data, splitChar[static_cast<std::size_t>(dimension - 1)]);
    const TypeRef* e = t->element;
    Value::Sequence out;
    out.reserve(parts.size());
    for (const auto& part : parts) {
        if (dimension >= 2) out.push_back(ParseArrayTypeText(e, elementType, dimension - 1, part, splitChar, assets));
        else out.push_back(ParseBaseValueType(part, e, elementType, assets));
    }
    return Value::Seq(std::move(out));
}

}  // namespace OrvaneEngineCore
