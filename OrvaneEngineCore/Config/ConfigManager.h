/*
 * Gives typed access on top of an interface keyed by reflected type. Most templates turn T into
 * `&TypeOf<T>()`, call the overload that takes a ReflectType, and where rows come back, cast them
 * to T. The typed imports take a shorter path, straight to the importer inside the ThreadOperation
 * that `ops_` holds. That object owns the stores, the importer that fills them and the parser that
 * builds rows from them. Rows travel as shared pointers, so one row object can be in the hands of
 * several callers.
 */
#pragma once
// The one facade of configuration tables: imports, cached lookups by id, queries, in-place
// refresh, clearing, status, and the text and binary exports.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Config/ConfigData.h"
#include "OrvaneEngineCore/Config/ConfigImporter.h"
#include "OrvaneEngineCore/Config/ConfigParser.h"
#include "OrvaneEngineCore/Config/ConfigUtils.h"

namespace OrvaneEngineCore {

// A declaration is enough because the buffer is only passed on by reference here; code that
// creates or reads one needs the full type.
class ByteBuffer;

// One set of configuration state: stores, importer and parser. The three locks are shared.
class ThreadOperation {
public:
    // Explicit, so that a bare bool cannot turn into a whole set of stores by accident.
    explicit ThreadOperation(bool isConvertMode);
    // The accessors lend raw pointers. This object keeps ownership, so they are valid only while
    // it lives and must not be deleted.
    ConfigData* MConfigData() const { return data_.get(); }
    // This and the next two accessors return the same importer object, seen as the text interface,
    // the byte interface and the full class. State changed through one is visible through the
    // others.
    IConfigTXTImport* ConfigTXTImport() const { return importer_.get(); }
    IConfigByteImport* ConfigByteImport() const { return importer_.get(); }
    ConfigImporter* MConfigImporter() const { return importer_.get(); }
    // Do not look rows up through the parser with the store lock held. A miss takes the parser
    // lock first and the store lock inside it, so the opposite order can deadlock with another
    // thread.
    ConfigParser* MConfigParser() const { return parser_.get(); }
    // The packed table of every row of `type` held in these stores.
    std::vector<uint8_t> getDataForExportByte(ReflectType type);
    // Only the rows of `tableType` whose own type is `rowType` (one derived table).
    std::vector<uint8_t> getDataForExportByte(ReflectType tableType, ReflectType rowType);
    // The text form of the rows held parsed (of `rowType` only, when given).
    std::optional<std::string> ExportStrInfo(ReflectType type, ReflectType rowType);

private:
    // Declared first so that it is destroyed last: members go in reverse order, and the parser
    // works on these stores through a pointer.
    std::unique_ptr<ConfigData> data_;
    std::unique_ptr<ConfigImporter> importer_;
    std::unique_ptr<ConfigParser> parser_;
};

// Rows by id. A value may be null, so finding an id in the map does not prove there is a row
// behind it.
template <typename T>
using ConfigDict = OrderedMap<int64_t, std::shared_ptr<T>>;

class ConfigManager {
public:
    // ---- Life
    static std::shared_ptr<ConfigManager> Instance();
    static void Reset();
    void Destroy();
    std::shared_ptr<ThreadOperation> CreateThreadOperation();
    static void setCallbackForProcessStringValue(ConfigDataCallBack tmpCallback);
    static bool IsConfigClass(ReflectType type) { return IsRowType(type); }
    // The manager lock: creation of the manager, adding and removing cached rows and types.
    static std::recursive_mutex& ManagerLock();

    // One flag for the whole process, not one per manager. It is a plain bool without a lock, so
    // set it before other threads read it.
    static inline bool IsConvertMode = false;
    bool UsedAssetBundle = false;
    bool DebugMode = false;

    // ---- Import
    void Import(ReflectType type, const std::string& strInfo, ReflectType derivedType, const ConfigDataCallBack& callBack);
    // The call needs the importer's template body, which is why the importer header is included
    // above.
    template <typename T>
    void Import(const std::string& strInfo, const ConfigDataCallBack& callBack = nullptr) {
        ops_->ConfigTXTImport()->Import<T>(strInfo, callBack);
    }
    template <typename T1, typename T2>
    void Import(const std::string& strInfo, const ConfigDataCallBack& callBack = nullptr) {
        ops_->ConfigTXTImport()->Import<T1, T2>(strInfo, callBack);
    }
    // Chosen over the text overload by the argument type alone. It returns nothing; use
    // `ImportByte` when the resulting store is needed.
    template <typename T>
    void Import(const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack = nullptr) {
        ops_->ConfigTXTImport()->Import<T>(readBytes, callBack);
    }
    std::shared_ptr<BinaryStore> ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes,
                                            const ConfigDataCallBack& callBack);
    std::shared_ptr<BinaryStore> ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, ReflectType derivedType,
                                            const ConfigDataCallBack& callBack);
    template <typename T1, typename T2>
    std::shared_ptr<BinaryStore> ImportByte(const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack = nullptr) {
        return ops_->ConfigByteImport()->ImportByte<T1, T2>(readBytes, callBack);
    }

    // ---- Lookup
    std::shared_ptr<Config> Get(ReflectType type, int64_t id, bool tryGet = false);
    // A null row stays null, but a row that is not a T makes `Cast` throw, whatever `tryGet` says.
    template <typename T>
    std::shared_ptr<T> Get(int64_t id, bool tryGet = false) {
        return Cast<T>(Get(&Platform::Reflect::TypeOf<T>(), id, tryGet));
    }
    std::vector<std::shared_ptr<Config>> Get(ReflectType type);
    // Nulls keep their place, so length and order match the untyped result: a row, a null and a
    // row give three entries with the second null. A single row of the wrong type throws and the
    // whole call yields nothing.
    template <typename T>
    std::vector<std::shared_ptr<T>> Get() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& c : Get(&Platform::Reflect::TypeOf<T>())) out.push_back(c ? Cast<T>(c) : nullptr);
        return out;
    }
    std::shared_ptr<Config> loadConfigSource(ReflectType t, int64_t id);

    // ---- Queries
    bool Contains(ReflectType type);
    template <typename T>
    bool Contains() {
        return Contains(&Platform::Reflect::TypeOf<T>());
    }
    bool Contains(ReflectType type, int64_t id);
    template <typename T>
    bool Contains(int64_t id) {
        return Contains(&Platform::Reflect::TypeOf<T>(), id);
    }
    // Another name for `Contains<T>(id)`, so the two cannot disagree.
    template <typename T>
    bool IsExistConfigFromDic(int64_t id) {
        return Contains<T>(id);
    }
    bool IsExistDic(ReflectType type);
    template <typename T>
    bool IsExistDic() {
        return IsExistDic(&Platform::Reflect::TypeOf<T>());
    }
    std::vector<int64_t> GetAllId(ReflectType type);
    template <typename T>
    std::vector<int64_t> GetAllId() {
        return GetAllId(&Platform::Reflect::TypeOf<T>());
    }
    int GetCount(ReflectType type);
    template <typename T>
    int GetCount() {
        return GetCount(&Platform::Reflect::TypeOf<T>());
    }
    // Null when no table at all is imported.
    std::optional<std::vector<ReflectType>> GetAllConfigType();
    void loadAllConfig();
    std::shared_ptr<ConfigDict<Config>> GetConfigDict(ReflectType t);
    // Builds a new map on each call, at the cost of one cast per row. Adding or removing entries
    // leaves the source map alone, but the rows are shared, so a change to a row's fields is seen
    // by its other holders.
    template <typename T>
    std::shared_ptr<ConfigDict<T>> GetConfigDict() {
        auto all = GetConfigDict(&Platform::Reflect::TypeOf<T>());
        // No table gives null rather than an empty map, so callers must test the pointer before
        // iterating.
        if (!all) return nullptr;
        auto out = std::make_shared<ConfigDict<T>>();
        for (auto& [id, row] : *all) out->Set(id, row ? Cast<T>(row) : nullptr);
        return out;
    }
    // By full type name, resolved only among registered row types.
    std::shared_ptr<ConfigDict<Config>> GetConfigDict(const std::string& typeName);
    // Keys are plain decimal text: id 42 becomes "42" and -7 becomes "-7", without padding. Two
    // maps are built on the way, the typed one and this one.
    template <typename T>
    std::shared_ptr<OrderedMap<std::string, std::shared_ptr<T>>> GetConfigDictForStr() {
        auto typed = GetConfigDict<T>();
        if (!typed) return nullptr;
        auto out = std::make_shared<OrderedMap<std::string, std::shared_ptr<T>>>();
        for (auto& [id, row] : *typed) out->Set(std::to_string(id), row);
        return out;
    }
    std::shared_ptr<OrderedMap<std::string, std::shared_ptr<Config>>> GetConfigs(ReflectType type);
    // Header rows by full type name.
    OrderedMap<std::string, HeaderRows> getDicFileFieldInfo();
    std::string GetStatusReport();

    // ---- Changes
    void RefreshStrInfo(ReflectType type, const std::string& strInfo);
    template <typename T>
    void RefreshStrInfo(const std::string& strInfo) {
        RefreshStrInfo(&Platform::Reflect::TypeOf<T>(), strInfo);
    }
    void RefreshStrInfo(ReflectType baseType, ReflectType derivedType, const std::string& strInfo);
    // T1 is the base type and T2 the derived one; swapping them still compiles.
    template <typename T1, typename T2>
    void RefreshStrInfo(const std::string& strInfo) {
        RefreshStrInfo(&Platform::Reflect::TypeOf<T1>(), &Platform::Reflect::TypeOf<T2>(), strInfo);
    }
    void addConfigToDic(const std::shared_ptr<Config>& c);
    bool removeConfigFromDic(ReflectType type, int64_t id);
    template <typename T>
    bool removeConfigFromDic(int64_t id) {
        return removeConfigFromDic(&Platform::Reflect::TypeOf<T>(), id);
    }
    bool ClearConfigDic(ReflectType t);
    template <typename T>
    bool ClearConfigDic() {
        return ClearConfigDic(&Platform::Reflect::TypeOf<T>());
    }
    void ClearAllConfig();

    // ---- Types and export
    // Null when `t` is no row type; else the row types its fields reach, deepest first.
    std::optional<std::vector<ReflectType>> GetConfigTypePriorityArray(ReflectType t);
    template <typename T>
    std::optional<std::vector<ReflectType>> GetConfigTypePriorityArray() {
        return GetConfigTypePriorityArray(&Platform::Reflect::TypeOf<T>());
    }
    static int GetGenericDimension(const Platform::Reflect::TypeRef* t) { return ConfigUtils::GetGenericDimension(t); }
    static const Platform::Reflect::TypeRef* GetGenericElementType(const Platform::Reflect::TypeRef* t) {
        return ConfigUtils::GetGenericElementType(t);
    }
    std::optional<std::string> RuntimeTypeChangeToTypeName(const Platform::Reflect::TypeRef* t) {
        return ConfigUtils::RuntimeTypeChangeToTypeName(t);
    }
    // The text form of the rows held parsed; null (after a log line) when there is none.
    std::optional<std::string> ExportStrInfo(ReflectType type);
    // Only the rows whose own type is `rowType`, with that type's columns (one derived table).
    std::optional<std::string> ExportStrInfo(ReflectType type, ReflectType rowType);
    // Covers the rows of T's table whatever their own type. The form limited to one row type has
    // no template, so it takes both types as arguments.
    template <typename T>
    std::optional<std::string> ExportStrInfo() {
        return ExportStrInfo(&Platform::Reflect::TypeOf<T>());
    }
    std::vector<uint8_t> getDataForExportByte(ReflectType type);
    static void WriteSimpleBuffer(const Platform::Reflect::TypeRef* t, const Platform::Reflect::Value& value,
                                  ByteBuffer& buffer) {
        ConfigUtils::WriteSimpleBuffer(t, value, buffer);
    }
    Platform::Reflect::Value ReadSimpleBuffer(Config* instance, const Platform::Reflect::TypeRef* t, ByteBuffer& buffer,
                                              bool isAsset);
    Platform::Reflect::Value createArrayInst(Config* instance, const Platform::Reflect::TypeRef* itemType,
                                             ByteBuffer& buffer, bool isAsset);

    // Lent, not handed over: the pointer is good only while `ops_` holds that object.
    ThreadOperation* threadOpreation() const { return ops_.get(); }

private:
    ConfigManager();
    // The result shares ownership with the argument. Null passes through, so a missing row is no
    // error here, while a row of another type is.
    template <typename T>
    static std::shared_ptr<T> Cast(const std::shared_ptr<Config>& c) {
        if (!c) return nullptr;
        // Checked at run time because a table may hold rows of derived types: a derived row casts
        // to its base, but a base row asked for as the derived type gives null.
        auto t = std::dynamic_pointer_cast<T>(c);
        if (!t) throw InvalidOperationException("Unable to cast object of type '" + Platform::Reflect::MakeRef(c).type->fullName +
                                                "' to type '" + Platform::Reflect::TypeOf<T>().fullName + "'.");
        return t;
    }
    // The types are separate because a derived row is cached under its table's type while its
    // columns come from its own type.
    void RefreshRows(ReflectType cacheType, ReflectType rowType, const std::vector<int64_t>* onlyIds);

    // The typed imports use this without a null test, so it must be set whenever they can be
    // called.
    std::shared_ptr<ThreadOperation> ops_;
    bool ignoreByteData = false;
    std::vector<uint8_t> byteSource;
};

}  // namespace OrvaneEngineCore
