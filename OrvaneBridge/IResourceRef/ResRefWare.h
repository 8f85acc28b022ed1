#pragma once
// The six static hooks through which the image widgets count bundle references and load their
// pictures. The application frame fills them once at start-up; until then every hook is empty.
#include <functional>
#include <memory>
#include <string>

#include "Platform/Scene/Object.h"

class KivImage;
class KivRawImage;

namespace OrvaneBridge::IResourceRef {

class ResRefWare {
public:
    // (bundle path, asset name)
    using RefCountHook = std::function<void(const std::string& abPath, const std::string& assetName)>;
    using ImageDone = std::function<void(const Platform::Ref<KivImage>& image)>;
    using RawImageDone = std::function<void(const Platform::Ref<KivRawImage>& image)>;
    // The loaded material, or null when the asset is none.
    using MaterialDone = std::function<void(const std::shared_ptr<Platform::Object>& material)>;
    using LoadImageHook = std::function<void(const std::string& path, const std::string& spriteName,
                                             const Platform::Ref<KivImage>& image, ImageDone done)>;
    using LoadImageMatHook =
        std::function<void(const std::string& path, const Platform::Ref<KivImage>& image, MaterialDone done)>;
    using LoadRawImageHook =
        std::function<void(const std::string& path, const Platform::Ref<KivRawImage>& image, RawImageDone done)>;
    using LoadRawImageMatHook =
        std::function<void(const std::string& path, const Platform::Ref<KivRawImage>& image, MaterialDone done)>;

    static inline RefCountHook ReduceRefCount;
    static inline RefCountHook AddRefCount;
    static inline LoadImageHook LoadKivImage;
    static inline LoadImageMatHook LoadKivImageMat;
    static inline LoadRawImageHook LoadKivRawImage;
    static inline LoadRawImageMatHook LoadKivRawImageMat;

    // Stores all six, in this argument order; a later call replaces all six.
    static void Bind(RefCountHook addRefCount, RefCountHook reduceRefCount, LoadImageHook loadKivImage,
                     LoadImageMatHook loadKivImageMat, LoadRawImageHook loadKivRawImage,
                     LoadRawImageMatHook loadKivRawImageMat);
};

}  // namespace OrvaneBridge::IResourceRef
