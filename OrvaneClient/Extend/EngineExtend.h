#pragma once
// Static helpers over the engine layer's objects: components on demand, image widgets with a
// material from a bundle, gray UI, conversions between the core's vectors and the renderer's,
// comparisons with a tolerance, the playing animation state, and routines gliding one transform
// onto another.
#include <functional>
#include <string>

#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "Platform/Graphics/Animation.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Time/Routine.h"

class KivButton;
class KivImage;
class KivRawImage;
namespace Platform {
class Image;
class RawImage;
}  // namespace Platform

namespace OrvaneClient {

class EngineExtend {
public:
    // The object's component of type T, added when it has none; empty for a missing object.
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Ref<Platform::SceneObject>& gameObject) {
        auto o = gameObject.lock();
        return o ? o->template GetOrAddComponent<T>() : Platform::Ref<T>{};
    }
    template <typename T>
    static Platform::Ref<T> GetOrAddComponent(const Platform::Transform* transform) {
        return transform ? GetOrAddComponent<T>(transform->gameObject()) : Platform::Ref<T>{};
    }

    // Without a material path: ResourceManage's SetImage (SetImageAsync, SetRawImage,
    // SetRawImageAsync). With one ("Materials/Gray"): the material is loaded through the asset
    // facade, held by a MaterialRef on the widget's object for the bundle the load reports, set
    // on the widget, and then the sprite or texture is set as without one. A material that does
    // not arrive is an error naming the path; the sprite or texture is still set.
    using Done = std::function<void()>;
    static void SetSprite(const Platform::Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                          Done callBack, const std::string& materialPath = "");
    static void SetSprite(const Platform::Ref<Platform::Image>& image, const std::string& path,
                          const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetSpriteAsync(const Platform::Ref<KivImage>& image, const std::string& path,
                               const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetSpriteAsync(const Platform::Ref<Platform::Image>& image, const std::string& path,
                               const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetTexture(const Platform::Ref<KivRawImage>& rawImage, const std::string& path,
                           const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetTexture(const Platform::Ref<Platform::RawImage>& rawImage, const std::string& path,
                           const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetTextureAsync(const Platform::Ref<KivRawImage>& rawImage, const std::string& path,
                                const std::string& assetName, Done callBack, const std::string& materialPath = "");
    static void SetTextureAsync(const Platform::Ref<Platform::RawImage>& rawImage, const std::string& path,
                                const std::string& assetName, Done callBack, const std::string& materialPath = "");

    // Gray (true) or the default UI shader (false), on a new material of the widget's own,
    // which is then marked entirely dirty. A button: every image in it and its active descendants.
    static void SetGray(const Platform::Ref<Platform::Image>& image, bool setGray);
    static void SetGray(const Platform::Ref<Platform::RawImage>& rawImage, bool setGray);
    static void SetGray(const Platform::Ref<KivButton>& button, bool setGray);

    static Platform::Vec3 ToVector3U(const OrvaneEngineCore::OVVector3f& v) { return {v.x, v.y, v.z}; }
    static Platform::Vec3 ToVector3U(const OrvaneEngineCore::OVVector3d& v) {
        return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    }
    // (v.x, y, v.y): a ground position at a height.
    static Platform::Vec3 ToVector3U(const OrvaneEngineCore::OVVector2f& v, float y) { return {v.x, y, v.y}; }
    static Platform::Vec3 ToVector3U(const OrvaneEngineCore::OVVector2d& v, double y) {
        return {static_cast<float>(v.x), static_cast<float>(y), static_cast<float>(v.y)};
    }
    // (v.x, v.z): the ground position.
    static OrvaneEngineCore::OVVector2f ToVector2f(const Platform::Vec3& v) { return {v.x, v.z}; }
    static OrvaneEngineCore::OVVector2d ToVector2d(const Platform::Vec3& v) { return {v.x, v.z}; }
    static OrvaneEngineCore::OVVector3f ToVector3f(const Platform::Vec3& v) { return {v.x, v.y, v.z}; }
    static OrvaneEngineCore::OVVector3d ToVector3d(const Platform::Vec3& v) { return {v.x, v.y, v.z}; }
    static Platform::Vec2 ToVector2U(const OrvaneEngineCore::OVVector2f& v) { return {v.x, v.y}; }
    static Platform::Vec2 ToVector2U(const OrvaneEngineCore::OVVector2d& v) {
        return {static_cast<float>(v.x), static_cast<float>(v.y)};
    }

    // Each component's difference strictly below epsilon.
    static bool EquelEpsilon(const Platform::Vec3& a, const Platform::Vec3& b, float epsilon);
    static bool FloatEquel(float a, float b, float epsilon);

    // The first state whose animation plays; null when none plays or there is no player.
    static const Platform::AnimationState* GetCurrentState(const Platform::Ref<Platform::Animation>& animation);

    // Routines for StartRoutine: every frame, from the one they start in, src moves towards dst
    // by frame time x speed; on arrival (within 0.01) the pose is snapped (the scale never is)
    // and callBack runs. World: position and rotation; local: local position, rotation and
    // Euler angles. Either transform destroyed meanwhile ends the routine without the call.
    static Platform::Routine WorldTransformFadeTo(Platform::Ref<Platform::Transform> src,
                                                  Platform::Ref<Platform::Transform> dst, float speed,
                                                  std::function<void()> callBack);
    static Platform::Routine TransformFadeTo(Platform::Ref<Platform::Transform> src, Platform::Ref<Platform::Transform> dst,
                                             float speed, std::function<void()> callBack);
};

}  // namespace OrvaneClient
