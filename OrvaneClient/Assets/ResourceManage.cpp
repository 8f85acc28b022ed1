#include "OrvaneClient/Assets/ResourceManage.h"

#include "Platform/Threads/Log.h"

namespace OrvaneClient {

void ResourceManage::SetImage(const Platform::Ref<KivImage>&, const std::string& path, const std::string& assetName,
                              std::function<void()>) {
    Platform::Log::Warning("ResourceManage.SetImage: no loading service; " + path + "/" + assetName + " not loaded");
}

void ResourceManage::SetRawImage(const Platform::Ref<KivRawImage>&, const std::string& path, const std::string& assetName,
                                 std::function<void()>) {
    Platform::Log::Warning("ResourceManage.SetRawImage: no loading service; " + path + "/" + assetName + " not loaded");
}

std::shared_ptr<Platform::Object> ResourceManage::ShaderFind(const std::string& shaderTittleName, const std::string& shaderName) {
    Platform::Log::Warning("ResourceManage.ShaderFind: no loading service; " + shaderTittleName + "/" + shaderName +
                           " not found");
    return nullptr;
}

}  // namespace OrvaneClient
