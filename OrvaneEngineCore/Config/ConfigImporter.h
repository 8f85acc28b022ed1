#pragma once
// Import of tables into the stores: tab-separated text kept raw by id, packed binary records kept
// raw by id. Nothing is parsed here; rows are made on first lookup (ConfigParser).
#include <exception>
#include <mutex>

#include "OrvaneEngineCore/Config/ConfigData.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

class ConfigImporter : public IConfigTXTImport, public IConfigByteImport {
public:
    explicit ConfigImporter(ConfigData* configData) : configData_(configData) {}

    // One process-wide lock for every import, text and binary.
    static std::recursive_mutex& ImporterLock();

    using IConfigTXTImport::Import;
    void Import(ReflectType type, const std::string& strInfo, ReflectType derivedType,
                const ConfigDataCallBack& callBack) override;

    using IConfigByteImport::ImportByte;
    void ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack) override;
    // The type's record map, or null when the bytes are refused (the installed table then stays).
    std::shared_ptr<BinaryStore> ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, ReflectType derivedType,
                                            const ConfigDataCallBack& callBack) override;

private:
    std::shared_ptr<TextStore> ImportTextSourceData(ReflectType type, const std::vector<std::string_view>& lineArr,
                                                    ReflectType derivedType, const ConfigDataCallBack& callBack,
                                                    TextStore* existing);
    ConfigData* configData_;
};

namespace detail {
// Runs an import of the generic entry points: a raised error is logged with the table's type
// and passed on.
template <typename F>
auto GuardedImport(ReflectType named, F f) {
    try {
        return f();
    } catch (const std::exception& e) {
        Log::Error("导入配置表出错:类型:", named->fullName);
        throw;
    }
}
}  // namespace detail

template <typename T>
void IConfigTXTImport::Import(const std::string& strInfo, const ConfigDataCallBack& callBack) {
    auto t = &Platform::Reflect::TypeOf<T>();
    detail::GuardedImport(t, [&] { Import(t, strInfo, nullptr, callBack); });
}

template <typename T1, typename T2>
void IConfigTXTImport::Import(const std::string& strInfo, const ConfigDataCallBack& callBack) {
    auto t1 = &Platform::Reflect::TypeOf<T1>();
    auto t2 = &Platform::Reflect::TypeOf<T2>();
    detail::GuardedImport(t2, [&] { Import(t1, strInfo, t2, callBack); });
}

template <typename T>
void IConfigTXTImport::Import(const std::vector<uint8_t>& strInfo, const ConfigDataCallBack& callBack) {
    auto t = &Platform::Reflect::TypeOf<T>();
    auto* bytes = dynamic_cast<IConfigByteImport*>(this);
    if (!bytes) return;
    detail::GuardedImport(t, [&] { bytes->ImportByte(t, strInfo, nullptr, callBack); });
}

template <typename T1, typename T2>
std::shared_ptr<BinaryStore> IConfigByteImport::ImportByte(const std::vector<uint8_t>& readBytes,
                                                           const ConfigDataCallBack& callBack) {
    auto t1 = &Platform::Reflect::TypeOf<T1>();
    auto t2 = &Platform::Reflect::TypeOf<T2>();
    return detail::GuardedImport(t2, [&] { return ImportByte(t1, readBytes, t2, callBack); });
}

}  // namespace OrvaneEngineCore
