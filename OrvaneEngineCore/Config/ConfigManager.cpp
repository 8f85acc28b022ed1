/*
 * Fronts one set of configuration state: imports and lookups are forwarded to the importer and
 * parser of a ThreadOperation, while refresh, add, remove and clear edit the shared stores here.
 * Imports leave raw lines or records, and lookups turn them into row objects. A refresh imports
 * the text again and copies new values into the cached rows, so holders of a row see the change.
 * Where locks nest, the manager or parser lock is taken before the store lock. Code that removes
 * cached rows must call RowsChanged under the store lock.
 */
#include "OrvaneEngineCore/Config/ConfigManager.h"

#include <deque>
#include <set>

#include "OrvaneEngineCore/Config/RepeatedLines.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

using Platform::Reflect::Kind;
using Platform::Reflect::MakeRef;
using Platform::Reflect::ObjectRef;
using Platform::Reflect::TypeOf;
using Platform::Reflect::TypeRef;

// The importer and parser receive the raw pointer of data_. Members are initialised in declaration
// order and destroyed in reverse, so data_ must stay declared before both.
ThreadOperation::ThreadOperation(bool isConvertMode)
    : data_(std::make_unique<ConfigData>()),
      importer_(std::make_unique<ConfigImporter>(data_.get())),
      parser_(std::make_unique<ConfigParser>(data_.get(), isConvertMode)) {}

namespace {
std::shared_ptr<ConfigManager>& InstanceSlot() {
    static std::shared_ptr<ConfigManager> instance;
    return instance;
}
}  // namespace

std::recursive_mutex& ConfigManager::ManagerLock() {
    static std::recursive_mutex lock;
    return lock;
}

ConfigManager::ConfigManager() : ops_(std::make_shared<ThreadOperation>(false)) {}

// The check and the creation share one lock, so two threads asking first get the same manager.
std::shared_ptr<ConfigManager> ConfigManager::Instance() {
    std::lock_guard g(ManagerLock());
    auto& slot = InstanceSlot();
    if (!slot) slot.reset(new ConfigManager());
    return slot;
}

// Drops the slot's reference and clears no data. A caller still holding the old manager keeps it
// working, while the next Instance() builds a new one with its own stores.
void ConfigManager::Reset() {
    std::lock_guard g(ManagerLock());
    InstanceSlot().reset();
}

void ConfigManager::Destroy() {
    ops_->MConfigData()->ClearData();
    std::lock_guard g(ManagerLock());
    // The slot is emptied just when it still holds this manager, so destroying an old one after
    // Reset leaves its successor in place. The slot may hold the last reference, so no member may
    // be touched after this line.
    if (InstanceSlot().get() == this) InstanceSlot().reset();
}

// Each call builds a separate ConfigData, so tables imported through the result do not appear in
// this manager.
std::shared_ptr<ThreadOperation> ConfigManager::CreateThreadOperation() { return std::make_shared<ThreadOperation>(true); }

void ConfigManager::setCallbackForProcessStringValue(ConfigDataCallBack tmpCallback) {
    // The callback is a static of ConfigParser, so it applies to the parsers of every manager and
    // thread operation, not just to this one.
    ConfigParser::processStringCallback = std::move(tmpCallback);
}

// ---- Import

void ConfigManager::Import(ReflectType type, const std::string& strInfo, ReflectType derivedType,
                           const ConfigDataCallBack& callBack) {
    ops_->ConfigTXTImport()->Import(type, strInfo, derivedType, callBack);
}

std::shared_ptr<BinaryStore> ConfigManager::ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes,
                                                       const ConfigDataCallBack& callBack) {
    ops_->ConfigByteImport()->ImportByte(type, readBytes, nullptr, callBack);
    // The result is null whether or not the import succeeded; the overload with a derivedType
    // passes the record map on.
    return nullptr;
}

std::shared_ptr<BinaryStore> ConfigManager::ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes,
                                                       ReflectType derivedType, const ConfigDataCallBack& callBack) {
    return ops_->ConfigByteImport()->ImportByte(type, readBytes, derivedType, callBack);
}

// ---- Lookup

std::shared_ptr<Config> ConfigManager::Get(ReflectType type, int64_t id, bool tryGet) {
    return ops_->MConfigParser()->Parse(type, id, tryGet);
}

std::vector<std::shared_ptr<Config>> ConfigManager::Get(ReflectType type) { return ops_->MConfigParser()->Parse(type); }

std::shared_ptr<Config> ConfigManager::loadConfigSource(ReflectType t, int64_t id) {
    // The parser's flag is switched for this one lookup and put back on both the normal and the
    // throwing path. The parser lock spans the switch, the parse and the restore, so another
    // caller of this method cannot save the temporary value as the original.
    std::lock_guard parserLock(ConfigParser::iLock());
    auto* parser = ops_->MConfigParser();
    bool saved = parser->ignoreByteData;
    parser->ignoreByteData = ignoreByteData;
    std::shared_ptr<Config> row;
    try {
        row = parser->Parse(t, id);
    } catch (...) {
        parser->ignoreByteData = saved;
        throw;
    }
    parser->ignoreByteData = saved;
    return row;
}

// ---- Queries

bool ConfigManager::Contains(ReflectType type) {
    auto* d = ops_->MConfigData();
    // Both checks answer true when the type has no such data, hence the negations: one kind of
    // source is enough.
    return !d->CheckBinarySourceData(type) || !d->CheckTextSourceData(type);
}

bool ConfigManager::Contains(ReflectType type, int64_t id) {
    auto* d = ops_->MConfigData();
    std::lock_guard g(ConfigData::StoreLock());
    // A binary table decides alone when there is one: an id found just in the text table then
    // answers false. GetCount follows the same order, so 10 records and 12 lines count as 10.
    if (auto b = d->BinarySourceData(type)) return b->Contains(id);
    if (auto t = d->TextSourceData(type)) return t->Contains(id);
    return false;
}

// Asks for the type's row cache, not for imported data; an empty cache still counts as existing.
bool ConfigManager::IsExistDic(ReflectType type) { return ops_->MConfigData()->Configs(type) != nullptr; }

std::vector<int64_t> ConfigManager::GetAllId(ReflectType type) { return ops_->MConfigParser()->ParseAllId(type); }

int ConfigManager::GetCount(ReflectType type) {
    auto* d = ops_->MConfigData();
    std::lock_guard g(ConfigData::StoreLock());
    if (auto b = d->BinarySourceData(type)) return static_cast<int>(b->size());
    if (auto t = d->TextSourceData(type)) return static_cast<int>(t->size());
    return 0;
}

std::optional<std::vector<ReflectType>> ConfigManager::GetAllConfigType() {
    auto types = ops_->MConfigParser()->ParseAllConfigType();
    if (types.empty()) return std::nullopt;
    return types;
}

void ConfigManager::loadAllConfig() {
    auto types = GetAllConfigType();
    if (!types) return;
    // The returned rows are dropped; the call is made for the parsing it causes.
    for (ReflectType t : *types) Get(t);
}

std::shared_ptr<ConfigDict<Config>> ConfigManager::GetConfigDict(ReflectType t) {
    if (!IsExistDic(t)) return nullptr;
    RepeatedLines scope(t);
    auto out = std::make_shared<ConfigDict<Config>>();
    // An exception from a row lookup leaves this method, unlike GetConfigs, which logs it and
    // answers null.
    for (int64_t id : GetAllId(t)) out->Set(id, Get(t, id, false));
    return out;
}

std::shared_ptr<ConfigDict<Config>> ConfigManager::GetConfigDict(const std::string& typeName) {
    ReflectType t = Platform::Reflect::Registry::Instance().Find(typeName);
    if (!IsRowType(t)) return nullptr;
    return GetConfigDict(t);
}

// Keys are the ids as decimal text, 12 becoming "12". One row that throws discards the whole map,
// so a caller gets either every listed id or null.
std::shared_ptr<OrderedMap<std::string, std::shared_ptr<Config>>> ConfigManager::GetConfigs(ReflectType type) {
    auto ids = GetAllId(type);
    if (ids.empty()) {
        Log::Error(type->name, " parse Error! Because ");
        return nullptr;
    }
    RepeatedLines scope(type);
    auto out = std::make_shared<OrderedMap<std::string, std::shared_ptr<Config>>>();
    try {
        for (int64_t id : ids) out->Set(std::to_string(id), Get(type, id, false));
    } catch (const std::exception& e) {
        Log::Error(type->name, " parse Error! Because ", e.what());
        return nullptr;
    }
    return out;
}

OrderedMap<std::string, HeaderRows> ConfigManager::getDicFileFieldInfo() {
    std::lock_guard g(ConfigData::StoreLock());
    auto* d = ops_->MConfigData();
    // Returned by value and copied under the lock, so the caller can walk it freely. After
    // ClearData the store is absent and the answer is an empty map.
    return d->dicFileFieldInfo ? *d->dicFileFieldInfo : OrderedMap<std::string, HeaderRows>();
}

// Counts cached row objects, not imported lines: a table of 100 lines with 3 rows parsed so far
// shows 3.
std::string ConfigManager::GetStatusReport() {
    std::lock_guard g(ConfigData::StoreLock());
    std::string out = "ConfigManager Status Report:\n\n";
    const std::string rule(70, '=');
    std::size_t total = 0;
    if (auto& configs = ops_->MConfigData()->configs) {
        for (auto& [type, rows] : *configs) {
            out += rule + "\n";
            out += "Type: " + type->fullName + "\n";
            out += "Count: " + std::to_string(rows->size()) + "\n";
            out += rule + "\n";
            total += rows->size();
        }
    }
    out += "Total Configs: " + std::to_string(total) + "\n\n\n";
    return out;
}

// ---- Changes

void ConfigManager::RefreshRows(ReflectType cacheType, ReflectType rowType, const std::vector<int64_t>* onlyIds) {
    auto* d = ops_->MConfigData();
    // Held for the whole refresh. RefreshStrInfo rebuilds column plans under the same lock, so the
    // plan used below does not change between rows.
    std::lock_guard parserLock(ConfigParser::iLock());
    // The refresh reads cells by the manager's own convert-mode flag.
    ConfigParser cells(d, IsConvertMode);
    auto plan = ops_->MConfigParser()->GetConfigAnalyzeInfo(rowType);
    // Rows are picked under the store lock and parsed after it is released. The shared pointers
    // keep both the rows and the text store alive if another thread clears the table in between.
    std::vector<std::pair<int64_t, std::shared_ptr<Config>>> cached;
    std::shared_ptr<TextStore> store;
    {
        std::lock_guard g(ConfigData::StoreLock());
        auto rows = d->Configs(cacheType);
        store = d->TextSourceData(cacheType);
        if (!rows || !store) return;
        for (auto& [id, row] : *rows) {
            if (onlyIds && std::find(onlyIds->begin(), onlyIds->end(), id) == onlyIds->end()) continue;
            cached.emplace_back(id, row);
        }
    }
    for (auto& [id, row] : cached) {
        FileLineInfo line;
        {
            std::lock_guard g(ConfigData::StoreLock());
            auto found = store->Find(id);
            // Base lines carry a null DerivedType, so refreshing the base type skips lines that
            // came from a derived table, and the reverse. A row whose id is gone from the new text
            // is skipped as well and keeps its old values.
            if (!found || found->DerivedType != (rowType == cacheType ? nullptr : rowType)) continue;
            line = *found;
        }
        auto fresh = cells.ParseConfigSource(*plan, line.LineData(), rowType);
        if (!fresh) continue;  // the cached row keeps its values
        // Values are copied into the cached object instead of replacing it, so pointers already
        // handed out stay current and no new rows generation is needed.
        ConfigUtils::CopyFields(rowType, MakeRef(fresh), MakeRef(row));
    }
}

void ConfigManager::RefreshStrInfo(ReflectType type, const std::string& strInfo) {
    auto* d = ops_->MConfigData();
    // Lines of derived tables joined this store; they are not part of the refreshed text and stay.
    std::vector<std::pair<int64_t, FileLineInfo>> derivedLines;
    {
        std::lock_guard g(ConfigData::StoreLock());
        if (auto old = d->TextSourceData(type))
            for (auto& [id, line] : *old)
                if (line.DerivedType) derivedLines.emplace_back(id, line);
        // Import ignores a plain table whose text is present and keeps an existing header, so both
        // must go before the new text can take effect.
        if (d->textSourceData) d->textSourceData->Erase(type);
        if (d->dicFileFieldInfo) d->dicFileFieldInfo->Erase(type->fullName);
    }
    Import(type, strInfo, nullptr, nullptr);
    HeaderRows head;
    {
        std::lock_guard g(ConfigData::StoreLock());
        // The derived lines go back after the import. Where the new text has taken one of their
        // ids, the new base line stays and the derived one is dropped.
        if (auto store = d->TextSourceData(type))
            for (auto& [id, line] : derivedLines)
                if (!store->Contains(id)) store->Set(id, std::move(line));
        if (!d->Configs(type)) return;
        auto h = d->DicFileFieldInfo(type);
        // Without a kept header there is no column order to read by, so the cached rows are left
        // as they are.
        if (!h) return;
        // Copied because the pointer leads into the store and is good just while the lock is held.
        head = *h;
    }
    {
        std::lock_guard parserLock(ConfigParser::iLock());
        // The plan must follow the new header before any row is read again; with the old order,
        // cells of moved columns would land in the wrong fields.
        ops_->MConfigParser()->GetConfigAnalyzeInfo(type)->InitTextAnalyzer(head[0], head[2]);
    }
    RefreshRows(type, type, nullptr);
}

void ConfigManager::RefreshStrInfo(ReflectType baseType, ReflectType derivedType, const std::string& strInfo) {
    auto* d = ops_->MConfigData();
    // Ids of the old derived lines, gathered before they are erased. RefreshRows then touches only
    // cached rows whose id is in both texts: with old ids 1 and 2 and new ids 2 and 3, row 2 is
    // rewritten and row 1 keeps its values.
    std::vector<int64_t> noted;
    {
        std::lock_guard g(ConfigData::StoreLock());
        if (auto store = d->TextSourceData(baseType)) {
            for (auto& [id, line] : *store)
                if (line.DerivedType == derivedType && !line.LineData().empty())
                    if (auto key = Platform::Strings::ParseInt64(line.LineData()[0])) noted.push_back(*key);
            // Lines of the base table and of other derived types stay, and the import below adds
            // the new lines to this same store.
            store->EraseIf([&](int64_t, const FileLineInfo& line) { return line.DerivedType == derivedType; });
        }
        if (d->dicFileFieldInfo) d->dicFileFieldInfo->Erase(derivedType->fullName);
    }
    Import(baseType, strInfo, derivedType, nullptr);
    HeaderRows head;
    {
        std::lock_guard g(ConfigData::StoreLock());
        if (!d->Configs(baseType)) return;
        auto h = d->DicFileFieldInfo(derivedType);
        if (!h) return;
        head = *h;
    }
    {
        std::lock_guard parserLock(ConfigParser::iLock());
        ops_->MConfigParser()->GetConfigAnalyzeInfo(derivedType)->InitTextAnalyzer(head[0], head[2]);
    }
    RefreshRows(baseType, derivedType, &noted);
}

void ConfigManager::addConfigToDic(const std::shared_ptr<Config>& c) {
    if (!c) return;
    std::lock_guard g(ManagerLock());
    // The row is filed under its own runtime type, even when that type's table lines live in a
    // base type's store.
    ReflectType type = MakeRef(c).type;
    auto* d = ops_->MConfigData();
    d->AddToConfigs(type);
    std::lock_guard s(ConfigData::StoreLock());
    auto rows = d->Configs(type);
    if (!rows) return;
    // A cached row with the same id wins; the new one is logged and not stored.
    if (rows->Contains(c->id)) {
        Log::Error("类名为", type->name, "的配置表中已存在对应的实例！");
        return;
    }
    rows->Set(c->id, c);
}

bool ConfigManager::removeConfigFromDic(ReflectType type, int64_t id) {
    std::lock_guard g(ManagerLock());
    std::lock_guard s(ConfigData::StoreLock());
    auto* d = ops_->MConfigData();
    auto rows = d->Configs(type);
    if (!rows || !rows->Erase(id)) return false;
    // Threads keep their own copies of rows they found, and without a new generation they would go
    // on returning the removed one. The imported line or record is not touched here.
    d->RowsChanged();
    return true;
}

bool ConfigManager::ClearConfigDic(ReflectType t) {
    auto* d = ops_->MConfigData();
    if (!d->Configs(t)) return false;
    // Must come before the erase: it opens the reference loops among the cached rows, and once the
    // map is gone they could no longer be reached and would not be freed.
    d->ReleaseRows(t);
    std::lock_guard g(ManagerLock());
    std::lock_guard s(ConfigData::StoreLock());
    if (d->configs) d->configs->Erase(t);
    d->RowsChanged();
    if (d->textSourceData) d->textSourceData->Erase(t);
    if (d->binarySourceData) d->binarySourceData->Erase(t);
    d->analyzerDic.Erase(t);
    if (d->dicFileFieldInfo) d->dicFileFieldInfo->Erase(t->fullName);
    return true;
}

void ConfigManager::ClearAllConfig() {
    auto* d = ops_->MConfigData();
    // Null stands for every table. As in ClearConfigDic, the loops are opened while the rows are
    // still in the cache. The stores are then emptied but stay allocated, unlike after ClearData.
    d->ReleaseRows(nullptr);
    std::lock_guard s(ConfigData::StoreLock());
    if (d->textSourceData) d->textSourceData->Clear();
    if (d->binarySourceData) d->binarySourceData->Clear();
    d->analyzerDic.Clear();
    if (d->configs) d->configs->Clear();
    d->RowsChanged();
}

// ---- Types

namespace {
// Row types named by the fields of `t`, in field order, duplicates included.
std::vector<ReflectType> GetConfigTypeField(ReflectType t) {
    std::vector<ReflectType> out;
    for (const auto* f : t->AllFields()) {
        const TypeRef* r = f->type;
        if (r->kind == Kind::Array) {
            // A jagged array is unwrapped twice and a plain one once, so both Foo[] and Foo[][]
            // lead to Foo.
            r = r->name.find("[][]") != std::string::npos && r->element->element ? r->element->element : r->element;
        } else if (r->kind == Kind::ReadonlyArray || r->kind == Kind::List) {
            r = r->element;
        }
        if (r->kind == Kind::Object && IsRowType(r->ObjectType())) out.push_back(r->ObjectType());
    }
    return out;
}
}  // namespace

// Lists the row types reachable through the fields of t, without t itself. The walk goes breadth
// first and its result is reversed: if t names B and C, and B names D, the walk meets B, C, D and
// the answer is D, C, B.
std::optional<std::vector<ReflectType>> ConfigManager::GetConfigTypePriorityArray(ReflectType t) {
    if (!IsRowType(t)) return std::nullopt;
    // Each type is expanded once, at the first place the walk meets it: the types reach one
    // another (every row has a two-language text column, and that type has one too).
    std::vector<ReflectType> list;
    // Starting with t in the set keeps a type that refers back to t from listing it or expanding
    // it again.
    std::set<ReflectType> seen{t};
    std::deque<ReflectType> queue;
    for (ReflectType n : GetConfigTypeField(t)) queue.push_back(n);
    while (!queue.empty()) {
        ReflectType next = queue.front();
        queue.pop_front();
        // The queue may hold a type several times, as fields are queued with duplicates; later
        // copies are dropped here, which also ends the walk on cyclic types.
        if (!seen.insert(next).second) continue;
        list.push_back(next);
        for (ReflectType n : GetConfigTypeField(next)) queue.push_back(n);
    }
    return std::vector<ReflectType>(list.rbegin(), list.rend());
}

}  // namespace OrvaneEngineCore
