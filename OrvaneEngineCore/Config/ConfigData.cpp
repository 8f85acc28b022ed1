/*
 * Builds the field plans that steer how table cells are read, keeps imported lines as views over
 * one shared text, and guards the stores of rows, text lines, packed bytes and header rows. A plan
 * comes from reflection, and a text header then maps its columns to field positions. One recursive
 * lock covers the stores, and a store may be absent: adds then do nothing, lookups give null and
 * the store checks report true. Rows can refer to one another in loops, which are opened before
 * the rows are let go.
 */
#include "OrvaneEngineCore/Config/ConfigData.h"

#include "OrvaneEngineCore/Config/ConfigUtils.h"

namespace OrvaneEngineCore {

using Platform::Reflect::FieldInfo;
using Platform::Reflect::Kind;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;

// Null gives false, so a caller such as Resolve can pass a lookup result without testing it first.
bool IsRowType(ReflectType type) { return type && type->DerivesFrom(TypeOf<Config>()); }

// ---- Plans

EConfigFieldType FieldAnalyzeInfo::_parseFieldType(const TypeRef* t) {
    switch (t->kind) {
        case Kind::String: return EConfigFieldType::String;
        case Kind::Int32: return EConfigFieldType::Int32;
        case Kind::UInt32: return EConfigFieldType::UInt32;
        case Kind::Int64: return EConfigFieldType::Int64;
        case Kind::UInt64: return EConfigFieldType::UInt64;
        case Kind::UInt8: return EConfigFieldType::Byte;
        case Kind::Int8: return EConfigFieldType::SByte;
        case Kind::Int16: return EConfigFieldType::Int16;
        case Kind::UInt16: return EConfigFieldType::UInt16;
        case Kind::Double: return EConfigFieldType::Double;
        case Kind::Float: return EConfigFieldType::Single;
        case Kind::Char16: return EConfigFieldType::Char;
        case Kind::Bool: return EConfigFieldType::Boolean;
        case Kind::Object: {
            ReflectType o = t->ObjectType();
            if (!IsRowType(o)) return EConfigFieldType::Unsupported;
            // The narrower case is tested first: the object is already known to be a row type
            // here, so Config is the fallback.
            return o->IsA(TypeOf<IVaryingVar>()) ? EConfigFieldType::IVaringVar : EConfigFieldType::Config;
        }
        case Kind::Enum: return EConfigFieldType::Enum;
        default: return EConfigFieldType::Unsupported;
    }
}

// Looks at the declared type, not the element type, so an array of strings is no asset even with
// the attribute.
bool FieldAnalyzeInfo::_cheakAsset(const FieldInfo* f) {
    return f->type->kind == Kind::String && f->GetAttribute<ConfigAssetAttribute>() != nullptr;
}

FieldAnalyzeInfo::FieldAnalyzeInfo(const FieldInfo* fieldInfo)
    : OriginalFieldInfo(fieldInfo), OriginalType(fieldInfo->type), ElementType(fieldInfo->type) {
    // A writable field gets no further plan; its element type stays the declared type and no array
    // layers are counted.
    if (!fieldInfo->IsReadOnly()) {
        Type = EConfigFieldType::NoReadonly;
        return;
    }
    IsAsset = _cheakAsset(fieldInfo);
    // Plain array layers are peeled first and read-only ones second. Two read-only layers over
    // Int32 give two dimensions and type Int32, while a plain array inside a read-only one remains
    // as the element and ends as Unsupported.
    while (ElementType->kind == Kind::Array) {
        ElementType = ElementType->element;
        ++ArrayDimension;
    }
    while (ElementType->kind == Kind::ReadonlyArray) {
        ElementType = ElementType->element;
        IsReadonlyArray = true;
        ++ArrayDimension;
    }
    Type = _parseFieldType(ElementType);
}

ConfigAnalyzeInfo::ConfigAnalyzeInfo(ReflectType cfgType) : RowType(cfgType) {
    for (const Platform::Reflect::FieldInfo* f : cfgType->AllFields()) FieldInfo.emplace_back(f);
    // Built only after the loop, so the writers cover the complete list of plans.
    Writers = CellWritersOf(FieldInfo);
}

// Column i of the text maps to a position in FieldInfo, which keeps the order of AllFields, so
// columns may come in another order than the fields.
void ConfigAnalyzeInfo::InitTextAnalyzer(const std::vector<std::string>& fieldTypes,
                                         const std::vector<std::string>& fieldNames) {
    AnalyzeOlder = std::vector<int>(fieldNames.size(), 0);
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        for (std::size_t k = 0; k < FieldInfo.size(); ++k) {
            FieldAnalyzeInfo& p = FieldInfo[k];
            if (p.OriginalFieldInfo->name != fieldNames[i]) continue;
            (*AnalyzeOlder)[i] = static_cast<int>(k);
            if (p.ArrayDimension > 0 && i < fieldTypes.size()) {
                const std::string& cell = fieldTypes[i];
                // A type cell such as "int[]@|" sets the separator of that array field: '@' is at
                // 5, so "|" is taken. With nothing after the '@' the override is left alone.
                if (cell.find("[]@") != std::string::npos) {
                    auto at = cell.find('@');
                    if (at + 1 < cell.size()) {
                        // One character, which in UTF-8 may take several bytes.
                        std::size_t len = 1;
                        // The lead byte tells the length of the UTF-8 character: 0xE3 falls in the
                        // 0xE0 range and takes three bytes, so the separator is not cut in half.
                        auto lead = static_cast<unsigned char>(cell[at + 1]);
                        if (lead >= 0xF0) len = 4;
                        else if (lead >= 0xE0) len = 3;
                        else if (lead >= 0xC0) len = 2;
                        p.SplitCharOverride = cell.substr(at + 1, len);
                    }
                }
            }
        }
    }
}

// ---- Lines

FileLineInfo::FileLineInfo(const std::vector<std::string>& cells, ReflectType derivedType) : DerivedType(derivedType) {
    // The text lives in a shared heap object, so copying or moving a FileLineInfo leaves the views
    // in its cells valid.
    auto line = std::make_shared<LineCells>();
    std::size_t size = 0;
    for (const auto& c : cells) size += c.size();
    line->text.reserve(size);
    for (const auto& c : cells) line->text += c;
    line->cells.reserve(cells.size());
    std::size_t at = 0;
    for (const auto& c : cells) {
        // Views are taken only once the text is complete, as appending could move its buffer.
        // Cells "7" and "ab" become "7ab" with views at 0 and 1; no separator is kept.
        line->cells.emplace_back(line->text.data() + at, c.size());
        at += c.size();
    }
    Line = std::move(line);
}

FileLineInfo FileLineInfo::FromLine(std::string_view text, ReflectType derivedType) {
    auto line = std::make_shared<LineCells>();
    line->text.assign(text);
    // Splitting runs over the owned copy, not the argument, whose buffer may be gone once the
    // caller returns.
    const std::string_view own(line->text);
    line->cells.reserve(ConfigText::CountParts(own, "\t"));
    ConfigText::ForEachPart(own, "\t", [&](std::string_view part) { line->cells.push_back(part); });
    FileLineInfo out;
    out.Line = std::move(line);
    out.DerivedType = derivedType;
    return out;
}

const std::vector<std::string_view>& FileLineInfo::LineData() const {
    // A default-built line has no cells object, so a shared empty list stands in and the returned
    // reference stays valid.
    static const std::vector<std::string_view> none;
    return Line ? Line->cells : none;
}

// ---- Stores

std::recursive_mutex& ConfigData::StoreLock() {
    // One lock serves all ConfigData objects. It must be recursive because CheckTextSourceData
    // calls TextSourceData while already holding it.
    static std::recursive_mutex lock;
    return lock;
}

void ConfigData::AddToConfigs(ReflectType type) {
    std::lock_guard g(StoreLock());
    // An existing map is kept, so a repeated call does not drop rows already stored.
    if (configs && !configs->Contains(type)) configs->Set(type, std::make_shared<ConfigRowMap>());
}

void ConfigData::AddToTextSourceData(ReflectType type, int64_t n, FileLineInfo fi) {
    std::lock_guard g(StoreLock());
    if (!textSourceData) return;
    // The line is dropped when its type has no store yet; the overload below has to add one first.
    if (auto store = textSourceData->Find(type)) (*store)->Set(n, std::move(fi));
}

void ConfigData::AddToTextSourceData(ReflectType type, std::shared_ptr<TextStore> fi) {
    std::lock_guard g(StoreLock());
    // The first store for a type wins; a later one is ignored, unlike the binary stores, which are
    // set without this test.
    if (textSourceData && !textSourceData->Contains(type)) textSourceData->Set(type, std::move(fi));
}

void ConfigData::AddToBinarySourceData(ReflectType type, std::shared_ptr<BinaryStore> bytesDic) {
    std::lock_guard g(StoreLock());
    if (binarySourceData) binarySourceData->Set(type, std::move(bytesDic));
}

void ConfigData::AddToDicFileFieldInfo(ReflectType type, HeaderRows str) {
    std::lock_guard g(StoreLock());
    // Keyed by full name rather than by type, so CheckDicFileFieldInfo expects that same full
    // name.
    if (dicFileFieldInfo) dicFileFieldInfo->Set(type->fullName, std::move(str));
}

bool ConfigData::CheckClass(ReflectType type) const { return type && type->IsA(TypeOf<Config>()); }

bool ConfigData::CheckTextSourceData(ReflectType type) const {
    std::lock_guard g(StoreLock());
    // True means missing, here and in the other store checks: a type that is already loaded gives
    // false.
    return !textSourceData || !textSourceData->Contains(type);
}

bool ConfigData::CheckTextSourceData(ReflectType type, int64_t n) const {
    std::lock_guard g(StoreLock());
    auto store = TextSourceData(type);
    return !store || !store->Contains(n);
}

bool ConfigData::CheckBinarySourceData(ReflectType type) const {
    std::lock_guard g(StoreLock());
    return !binarySourceData || !binarySourceData->Contains(type);
}

bool ConfigData::CheckDicFileFieldInfo(const std::string& str) const {
    std::lock_guard g(StoreLock());
    return !dicFileFieldInfo || !dicFileFieldInfo->Contains(str);
}

void ConfigData::ReleaseRows(ReflectType onlyType) {
    // Rows are gathered as shared pointers under the lock and handled after it is released; the
    // copies keep them alive if the maps change meanwhile. A null onlyType takes the rows of all
    // tables.
    std::vector<std::shared_ptr<Config>> rows;
    {
        std::lock_guard g(StoreLock());
        if (!configs) return;
        for (auto& [type, map] : *configs)
            if (!onlyType || type == onlyType)
                for (auto& [id, row] : *map) rows.push_back(row);
    }
    // Rows of one table may stay referenced by other tables' rows: only loops among them open.
    ConfigUtils::OpenLoops(rows, onlyType != nullptr);
}

// Rows that hold each other through shared pointers would outlive the maps, since reference counts
// alone never free a loop.
ConfigData::~ConfigData() { ReleaseRows(nullptr); }

void ConfigData::ClearData() {
    // Has to run before configs is reset, because it finds the rows through that store.
    ReleaseRows(nullptr);
    std::lock_guard g(StoreLock());
    configs.reset();
    RowsChanged();
    textSourceData.reset();
    binarySourceData.reset();
    dicFileFieldInfo.reset();
}

std::shared_ptr<ConfigRowMap> ConfigData::Configs(ReflectType type) const {
    std::lock_guard g(StoreLock());
    if (!configs) return nullptr;
    auto p = configs->Find(type);
    // The caller gets its own shared pointer, so the map outlives a later ClearData for as long as
    // it is held.
    return p ? *p : nullptr;
}

std::shared_ptr<TextStore> ConfigData::TextSourceData(ReflectType type) const {
    std::lock_guard g(StoreLock());
    if (!textSourceData) return nullptr;
    auto p = textSourceData->Find(type);
    return p ? *p : nullptr;
}

std::shared_ptr<BinaryStore> ConfigData::BinarySourceData(ReflectType type) const {
    std::lock_guard g(StoreLock());
    if (!binarySourceData) return nullptr;
    auto p = binarySourceData->Find(type);
    return p ? *p : nullptr;
}

const HeaderRows* ConfigData::DicFileFieldInfo(ReflectType type) const {
    std::lock_guard g(StoreLock());
    // This pointer leads into the store itself and shares no ownership, so it must not be kept
    // past ClearData.
    return dicFileFieldInfo ? dicFileFieldInfo->Find(type->fullName) : nullptr;
}

}  // namespace OrvaneEngineCore
