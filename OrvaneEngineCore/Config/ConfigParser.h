#pragma once
// Rows from raw lines and records: the lookup (cache test, parse, cache store) and the grammar
// of every kind of cell.
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigData.h"

namespace OrvaneEngineCore {

class ByteBuffer;

class ConfigParser : public IConfigParse {
public:
    ConfigParser(ConfigData* configData, bool isConvertMode) : configData(configData), IsConvertMode(isConvertMode) {}

    // The parser lock: one re-entrant lock for the process, held while rows are built.
    static std::recursive_mutex& iLock();
    static inline const std::vector<std::string> DefaultSplitChar{"+", "|", "`"};
    // Rewrites texts read from binary tables (line 0, empty field name); set on the main thread.
    static inline ConfigDataCallBack processStringCallback;

    // While set, a table imported in binary form yields no rows. The binary export sets it, and
    // holds the parser lock meanwhile, so lookups on other threads never see it set.
    std::atomic<bool> ignoreByteData{false};

    using IConfigParse::Parse;
    using IConfigParse::ParseAllId;
    std::vector<std::shared_ptr<Config>> Parse(ReflectType type) override;
    std::shared_ptr<Config> Parse(ReflectType type, int64_t id) override;
    std::shared_ptr<Config> Parse(ReflectType type, int64_t id, bool tryGet) override;
    std::vector<int64_t> ParseAllId(ReflectType type) override;
    std::vector<ReflectType> ParseAllConfigType() override;

    // The type's plan, made on first need.
    std::shared_ptr<ConfigAnalyzeInfo> GetConfigAnalyzeInfo(ReflectType t);
    // A row of `type` from its cells by the plan (header applied), or null after logging.
    std::shared_ptr<Config> ParseConfigSource(ConfigAnalyzeInfo& configAnalyzeInfo, const std::vector<std::string_view>& data,
                                              ReflectType type);
    // The same into a row object made already; false after logging.
    bool FillConfigSource(ConfigAnalyzeInfo& configAnalyzeInfo, const std::vector<std::string_view>& data, ReflectType type,
                          const Platform::Reflect::ObjectRef& obj);

    // Cell grammar; a null Value is "no value".
    Platform::Reflect::Value ParseBaseValueType(std::string_view data, const Platform::Reflect::TypeRef* t,
                                                EConfigFieldType type, std::set<std::string>* assets);
    Platform::Reflect::Value ParseBaseValueTypeWithNull(const Platform::Reflect::TypeRef* t, EConfigFieldType type);
    Platform::Reflect::Value ParseArrayTypeText(const Platform::Reflect::TypeRef* t, EConfigFieldType elementType,
                                                int dimension, std::string_view data,
                                                const std::vector<std::string>& splitChar, std::set<std::string>* assets);
    Platform::Reflect::Value ParseConfigType(std::string_view data, const Platform::Reflect::TypeRef* t,
                                             EConfigFieldType type, std::set<std::string>* assets);

    // Binary side: a row decoded from its packed record into a row object made already (false
    // after logging), and the reading of one field value.
    bool ParseByte(ReflectType type, int64_t id, ConfigByteInfo& record, ConfigAnalyzeInfo& plan,
                   const Platform::Reflect::ObjectRef& obj);
    Platform::Reflect::Value ReadFieldValue(const FieldAnalyzeInfo& field, const Platform::Reflect::TypeRef* t, int level,
                                            ByteBuffer& buffer, std::set<std::string>* assets);

    ConfigData* configData;

private:
    struct Resolution;
    friend struct Resolution;

    // The plan to read a row of `type` with: the derived type's, carrying the table's import type.
    std::shared_ptr<ConfigAnalyzeInfo> RowPlan(ReflectType type, ReflectType derivedType, ReflectType& rowType);
    // A cached row, found without a lock when this thread found it before; null when not cached.
    std::shared_ptr<Config> Cached(ReflectType type, int64_t id);
    // A lookup this thread's copy of the cache could not answer.
    [[gnu::noinline]] std::shared_ptr<Config> Missed(ReflectType type, int64_t id);
    // The row `id` of `type` as a value of the row being built: cached, or made and built later in
    // the same resolution, so that chains and loops of any length need no nested calls. With
    // `complete` the row must hold its values already; `assets` takes its asset names.
    std::shared_ptr<Config> Reference(ReflectType type, int64_t id, std::set<std::string>* assets, bool complete);
    // Row 0 of the language table, which an empty describe cell names (none for that row itself).
    std::shared_ptr<Config> LanguageRowZero(const Platform::Reflect::ObjectRef& building);
    const bool IsConvertMode;
};

// Column kind of a declared element type (as the plans decide it).
EConfigFieldType KindOfType(const Platform::Reflect::TypeRef* t);

}  // namespace OrvaneEngineCore
