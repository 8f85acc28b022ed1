#include "OrvaneEngineCore/Config/ConfigManager.h"

namespace OrvaneEngineCore {

std::shared_ptr<Config> ConfigParser::ParseByte(ReflectType, int64_t) { return nullptr; }
void ConfigImporter::ImportByte(ReflectType type, const std::vector<uint8_t>& readBytes, const ConfigDataCallBack& callBack) {
    ImportByte(type, readBytes, nullptr, callBack);
}
std::shared_ptr<BinaryStore> ConfigImporter::ImportByte(ReflectType, const std::vector<uint8_t>&, ReflectType,
                                                        const ConfigDataCallBack&) {
    return nullptr;
}
std::vector<uint8_t> ThreadOperation::getDataForExportByte(ReflectType) { return {}; }
std::vector<uint8_t> ConfigManager::getDataForExportByte(ReflectType) { return {}; }
void ConfigUtils::WriteSimpleBuffer(const Platform::Reflect::TypeRef*, const Platform::Reflect::Value&, ByteBuffer&) {}
Platform::Reflect::Value ConfigManager::ReadSimpleBuffer(Config*, const Platform::Reflect::TypeRef*, ByteBuffer&, bool) { return {}; }
Platform::Reflect::Value ConfigManager::createArrayInst(Config*, const Platform::Reflect::TypeRef*, ByteBuffer&, bool) { return {}; }
std::optional<std::string> ConfigManager::ExportStrInfo(ReflectType) { return std::nullopt; }

}  // namespace OrvaneEngineCore
