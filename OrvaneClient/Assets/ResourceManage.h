#pragma once
// The loading services' least form: image and texture requests and shader lookups are refused
// with a warning and answer nothing.
#include <functional>
#include <memory>
#include <string>

#include "OrvaneClient/FrameWork/DataSingleton.h"
#include "Platform/Scene/Object.h"

class KivImage;
class KivRawImage;

namespace OrvaneClient {

class ResourceManage : public DataSingleton<ResourceManage> {
public:
    void Init() override {}
    void DoResetData() override {}

    virtual void SetImage(const Platform::Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                          std::function<void()> callBack);
    virtual void SetRawImage(const Platform::Ref<KivRawImage>& image, const std::string& path,
                             const std::string& assetName, std::function<void()> callBack);
    virtual std::shared_ptr<Platform::Object> ShaderFind(const std::string& shaderTittleName, const std::string& shaderName);
};

}  // namespace OrvaneClient
