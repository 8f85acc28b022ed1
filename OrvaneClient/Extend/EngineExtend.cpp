/*
 * Implements the image, gray, comparison and glide helpers. The sprite and texture setters all
 * pass through WithMaterial, which deals with the optional material first and then runs the
 * setter's own lambda, where ResourceManage takes over. The gray overloads end in Gray, directly
 * for one widget or through GrayTree for a button. Both fade routines share Glide, which repeats
 * GlideStep once a frame until it reports the end. Objects are held through Refs and looked up
 * again at each use, because a widget or transform can be destroyed while a load or glide is under
 * way.
 */
#include "OrvaneClient/Extend/EngineExtend.h"

#include <algorithm>
#include <cmath>

#include "OrvaneBridge/KivButton.h"
#include "OrvaneBridge/KivImage.h"
#include "OrvaneBridge/KivRawImage.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/Assets/ResourceRef.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

namespace {
// Euler angles read in [0, 360): 359.999 and 0 are the same angle.
bool AnglesMatch(const Platform::Vec3& a, const Platform::Vec3& b, float epsilon) {
    // Takes the shorter way round the circle: 350 and 10 differ by 340 directly, but min(340, 20)
    // gives 20. The fmod first removes whole turns, so 725 and 5 compare as equal.
    auto near = [epsilon](float x, float y) {
        float d = std::fmod(std::fabs(x - y), 360.0f);
        return std::min(d, 360.0f - d) < epsilon;
    };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}

// One frame of a glide; true when it has ended (arrived, or a transform is gone).
bool GlideStep(const Platform::Ref<Platform::Transform>& srcRef, const Platform::Ref<Platform::Transform>& dstRef,
               float speed, const std::function<void()>& callBack, bool local) {
    Platform::Transform* src = srcRef.get();
    Platform::Transform* dst = dstRef.get();
    // The glide ends here without callBack, so a caller must not count on the call for clean-up.
    if (!src || !dst) return true;
    // Arrival is tested before moving, so a src already in place finishes on the first step, and
    // otherwise callBack comes at least one frame after the last move. The world form tests
    // position alone: a rotation still on its way is snapped once the position is close enough.
    // The local form waits for both.
    if (local ? EngineExtend::EquelEpsilon(dst->localPosition, src->localPosition, 0.01f) &&
                    AnglesMatch(dst->localEulerAngles(), src->localEulerAngles(), 0.01f)
              : EngineExtend::EquelEpsilon(dst->position(), src->position(), 0.01f)) {
        // The pose is made exact before callBack runs, so the callback sees src at dst and not up
        // to 0.01 away.
        if (local) {
            src->localPosition = dst->localPosition;
            src->localEulerAngles(dst->localEulerAngles());
        } else {
            src->position(dst->position());
            src->rotation(dst->rotation());
        }
        if (callBack) callBack();
        return true;
    }
    const float step = static_cast<float>(Platform::Time::deltaTime()) * speed;
    // The fraction applies to the gap that is left, so the motion slows towards the end. At speed
    // 5 and 0.02 s a frame t is 0.1: a gap of 1 becomes 0.9, then 0.81, and falls below 0.01 after
    // 44 steps. The clamp keeps a long frame from overshooting. At speed 0 src does not move, and
    // the routine lasts until dst comes to it or a transform is gone.
    const float t = std::clamp(step, 0.0f, 1.0f);
    if (local) {
        src->localPosition = Platform::Vec3::Lerp(src->localPosition, dst->localPosition, t);
        src->localRotation = Platform::Quat::Slerp(src->localRotation, dst->localRotation, step);
    } else {
        src->position(Platform::Vec3::Lerp(src->position(), dst->position(), t));
        src->rotation(Platform::Quat::Slerp(src->rotation(), dst->rotation(), step));
    }
    // Scale is the local one in both forms and plays no part in the arrival test.
    src->localScale = Platform::Vec3::Lerp(src->localScale, dst->localScale, t);
    return false;
}

// clang 14 cannot emit the function-type check's prologue on a split coroutine.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine Glide(Platform::Ref<Platform::Transform> src, Platform::Ref<Platform::Transform> dst, float speed,
                        std::function<void()> callBack, bool local) {
    while (!GlideStep(src, dst, speed, callBack, local)) co_await Platform::NextFrame();
}

// The widget's material from materialPath (none: straight on), then `set`.
void WithMaterial(const char* operation, const Platform::Ref<Platform::Graphic>& widget, const std::string& materialPath,
                  std::function<void()> set) {
    // The branches below all end in set(), so a failed material costs the widget its material but
    // not its image or the caller's callback.
    if (materialPath.empty()) {
        set();
        return;
    }
    using AssetBundleManager::AssetManager;
    auto facade = AssetManager::Instance();
    if (!facade) {
        Platform::Log::Error(std::string("EngineExtend.") + operation + ": no asset facade for the material '" +
                             materialPath + "'");
        set();
        return;
    }
    auto [folder, file] = AssetManager::GetAssetLoadPath(materialPath);
    // The lambda may outlive this call, so it owns copies of what it uses. The exception is
    // operation, a bare pointer, which has to be a string literal as the callers here pass. The
    // file = file form is there because not every compiler accepts a plain capture of a structured
    // binding.
    facade->LoadAsset(folder, file,
                      AssetBundleManager::LoadCb([operation, widget, materialPath, file = file, set = std::move(set)](
                                                     const std::shared_ptr<Platform::Object>& asset, const std::string& bundle) {
                          // The cast gives null both for an asset that did not arrive and for one
                          // of another type, so one check covers the two.
                          auto material = std::dynamic_pointer_cast<Platform::Material>(asset);
                          if (!material)
                              Platform::Log::Error(std::string("EngineExtend.") + operation + ": no material '" +
                                                   materialPath + "'");
                          else if (auto w = widget.get()) {
                              // The reference is added before the material is assigned, so the
                              // bundle is already held when the widget starts to use it. A widget
                              // destroyed during the load gets neither.
                              if (auto f = AssetManager::Instance())
                                  f->AddRefFile<AssetBundleManager::MaterialRef>(w->gameObject(), bundle, file);
                              w->material = material;
                          }
                          set();
                      }));
}

template <typename G>
void Gray(const Platform::Ref<G>& widget, bool setGray) {
    auto w = widget.get();
    if (!w) return;
    // Looked up before the widget is touched, so a missing shader leaves the present material in
    // place. On success the new material replaces whatever was there, including one set through a
    // material path.
    auto shader = ResourceManage::Instance()->ShaderFind("UI/Tovrin", setGray ? "Default_Grey" : "Default");
    if (!shader) return;  // the lookup has said why
    w->material = std::make_shared<Platform::Material>(shader);
    w->SetAllDirty();
}

// The object passed in is handled whether active or not; only children are tested. An inactive
// child cuts off its whole branch, so an active icon under an inactive panel keeps its material.
// Raw images are not visited.
void GrayTree(Platform::SceneObject& o, bool setGray) {
    for (const auto& image : o.GetComponents<Platform::Image>()) Gray(image, setGray);
    for (const auto& c : o.children())
        if (c->activeSelf() && !c->IsDestroyed()) GrayTree(*c, setGray);
}
}  // namespace

void EngineExtend::SetSprite(const Platform::Ref<KivImage>& image, const std::string& path, const std::string& assetName,
                             Done callBack, const std::string& materialPath) {
    // The captures are copies, since with a material path the lambda can run after this call has
    // returned.
    WithMaterial("SetSprite", image, materialPath, [=] { ResourceManage::Instance()->SetImage(image, path, assetName, callBack); });
}
void EngineExtend::SetSprite(const Platform::Ref<Platform::Image>& image, const std::string& path,
                             const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetSprite", image, materialPath, [=] { ResourceManage::Instance()->SetImage(image, path, assetName, callBack); });
}
void EngineExtend::SetSpriteAsync(const Platform::Ref<KivImage>& image, const std::string& path,
                                  const std::string& assetName, Done callBack, const std::string& materialPath) {
    // Async concerns the sprite only; the material takes the same LoadAsset path as in SetSprite.
    WithMaterial("SetSpriteAsync", image, materialPath,
                 [=] { ResourceManage::Instance()->SetImageAsync(image, path, assetName, callBack); });
}
void EngineExtend::SetSpriteAsync(const Platform::Ref<Platform::Image>& image, const std::string& path,
                                  const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetSpriteAsync", image, materialPath,
                 [=] { ResourceManage::Instance()->SetImageAsync(image, path, assetName, callBack); });
}
void EngineExtend::SetTexture(const Platform::Ref<KivRawImage>& rawImage, const std::string& path,
                              const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetTexture", rawImage, materialPath,
                 [=] { ResourceManage::Instance()->SetRawImage(rawImage, path, assetName, callBack); });
}
void EngineExtend::SetTexture(const Platform::Ref<Platform::RawImage>& rawImage, const std::string& path,
                              const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetTexture", rawImage, materialPath,
                 [=] { ResourceManage::Instance()->SetRawImage(rawImage, path, assetName, callBack); });
}
void EngineExtend::SetTextureAsync(const Platform::Ref<KivRawImage>& rawImage, const std::string& path,
                                   const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetTextureAsync", rawImage, materialPath,
                 [=] { ResourceManage::Instance()->SetRawImageAsync(rawImage, path, assetName, callBack); });
}
void EngineExtend::SetTextureAsync(const Platform::Ref<Platform::RawImage>& rawImage, const std::string& path,
                                   const std::string& assetName, Done callBack, const std::string& materialPath) {
    WithMaterial("SetTextureAsync", rawImage, materialPath,
                 [=] { ResourceManage::Instance()->SetRawImageAsync(rawImage, path, assetName, callBack); });
}

void EngineExtend::SetGray(const Platform::Ref<Platform::Image>& image, bool setGray) { Gray(image, setGray); }
void EngineExtend::SetGray(const Platform::Ref<Platform::RawImage>& rawImage, bool setGray) { Gray(rawImage, setGray); }
void EngineExtend::SetGray(const Platform::Ref<KivButton>& button, bool setGray) {
    if (auto b = button.get(); b && b->owner()) GrayTree(*b->owner(), setGray);
}

bool EngineExtend::EquelEpsilon(const Platform::Vec3& a, const Platform::Vec3& b, float epsilon) {
    // Tested axis by axis, not by distance: with epsilon 0.01 an offset of 0.009 on all three axes
    // matches, although the points are about 0.0156 apart.
    return FloatEquel(a.x, b.x, epsilon) && FloatEquel(a.y, b.y, epsilon) && FloatEquel(a.z, b.z, epsilon);
}

// Strict, so an epsilon of 0 matches nothing, not even equal values, and a NaN on either side
// gives false.
bool EngineExtend::FloatEquel(float a, float b, float epsilon) { return std::fabs(a - b) < epsilon; }

const Platform::AnimationState* EngineExtend::GetCurrentState(const Platform::Ref<Platform::Animation>& animation) {
    auto a = animation.get();
    if (!a) return nullptr;
    for (const auto& s : a->states)
        if (s.playing) return &s;
    return nullptr;
}

Platform::Routine EngineExtend::WorldTransformFadeTo(Platform::Ref<Platform::Transform> src,
                                                     Platform::Ref<Platform::Transform> dst, float speed,
                                                     std::function<void()> callBack) {
    // Glide takes its arguments by value, so the Refs and callBack live in the routine and not in
    // the caller's frame.
    return Glide(std::move(src), std::move(dst), speed, std::move(callBack), false);
}

Platform::Routine EngineExtend::TransformFadeTo(Platform::Ref<Platform::Transform> src,
                                                Platform::Ref<Platform::Transform> dst, float speed,
                                                std::function<void()> callBack) {
    return Glide(std::move(src), std::move(dst), speed, std::move(callBack), true);
}

}  // namespace OrvaneClient
