#pragma once
// Rows from raw lines and records: the lookup (cache test, parse, cache store) and the grammar
// of every kind of cell.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigData.h"

namespace OrvaneEngineCore {

class ByteBuffer;

class ConfigParser : public IConfigParse {
public:
    ConfigParser(ConfigData* configData, bool isConvertMode) : configData(configData), IsConvertMode(isConvertMode) {}

    // The parser lock: one re-entrant lock for the process; nested lookups of referenced rows
    // take it again on the same thread.
    static std::recursive_mutex& iLock();
    static inline const std::vector<std::string> DefaultSplitChar{"+", "|", "`"};
    // Rewrites texts read from binary tables (line 0, empty field name); set on the main thread.
    static inline ConfigDataCallBack processStringCallback;

    // While set, a table imported in binary form yields no rows (the binary export sets it).
    bool ignoreByteData = false;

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
    std::shared_ptr<Config> ParseConfigSource(ConfigAnalyzeInfo& configAnalyzeInfo, const std::vector<std::string>& data,
                                              ReflectType type);

    // Cell grammar; a null Value is "no value".
    Platform::Reflect::Value ParseBaseValueType(const std::string& data, const Platform::Reflect::TypeRef* t,
                                                EConfigFieldType type, std::set<std::string>* assets);
    Platform::Reflect::Value ParseBaseValueTypeWithNull(const Platform::Reflect::TypeRef* t, EConfigFieldType type);
    Platform::Reflect::Value ParseArrayTypeText(const Platform::Reflect::TypeRef* t, EConfigFieldType elementType,
                                                int dimension, const std::string& data,
                                                const std::vector<std::string>& splitChar, std::set<std::string>* assets);
    Platform::Reflect::Value ParseConfigType(const std::string& data, const Platform::Reflect::TypeRef* t,
                                             EConfigFieldType type, std::set<std::string>* assets);

    // Binary side: a row decoded from its packed record, and the reading of one field value.
    std::shared_ptr<Config> ParseByte(ReflectType type, int64_t id);
    Platform::Reflect::Value ReadFieldValue(const FieldAnalyzeInfo& field, const Platform::Reflect::TypeRef* t, int level,
                                            ByteBuffer& buffer, std::set<std::string>* assets);

    ConfigData* configData;

private:
    // The plan to read a row of `type` with: the derived type's, carrying the table's import type.
    std::shared_ptr<ConfigAnalyzeInfo> RowPlan(ReflectType type, ReflectType derivedType, ReflectType& rowType);
    const bool IsConvertMode;
};

// Column kind of a declared element type (as the plans decide it).
EConfigFieldType KindOfType(const Platform::Reflect::TypeRef* t);

}  // namespace OrvaneEngineCore
