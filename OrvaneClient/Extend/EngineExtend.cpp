#include "OrvaneClient/Extend/EngineExtend.h"

#include <algorithm>
#include <cmath>

#include "Platform/Time/Time.h"

namespace OrvaneClient {

namespace {
// Euler angles read in [0, 360): 359.999 and 0 are the same angle.
bool AnglesMatch(const Platform::Vec3& a, const Platform::Vec3& b, float epsilon) {
    auto near = [epsilon](float x, float y) {
        float d = std::fmod(std::fabs(x - y), 360.0f);
        return std::min(d, 360.0f - d) < epsilon;
    };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}
}  // namespace

bool EngineExtend::EquelEpsilon(const Platform::Vec3& a, const Platform::Vec3& b, float epsilon) {
    return FloatEquel(a.x, b.x, epsilon) && FloatEquel(a.y, b.y, epsilon) && FloatEquel(a.z, b.z, epsilon);
}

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
    for (;;) {
        if (!src || !dst) co_return;
        if (EquelEpsilon(dst->position(), src->position(), 0.01f)) {
            src->position(dst->position());
            src->rotation(dst->rotation());
            if (callBack) callBack();
            co_return;
        }
        const float step = static_cast<float>(Platform::Time::deltaTime()) * speed;
        const float t = std::clamp(step, 0.0f, 1.0f);
        src->position(Platform::Vec3::Lerp(src->position(), dst->position(), t));
        src->rotation(Platform::Quat::Slerp(src->rotation(), dst->rotation(), step));
        src->localScale = Platform::Vec3::Lerp(src->localScale, dst->localScale, t);
        co_await Platform::NextFrame();
    }
}

Platform::Routine EngineExtend::TransformFadeTo(Platform::Ref<Platform::Transform> src,
                                                Platform::Ref<Platform::Transform> dst, float speed,
                                                std::function<void()> callBack) {
    for (;;) {
        if (!src || !dst) co_return;
        if (EquelEpsilon(dst->localPosition, src->localPosition, 0.01f) &&
            AnglesMatch(dst->localEulerAngles(), src->localEulerAngles(), 0.01f)) {
            src->localPosition = dst->localPosition;
            src->localEulerAngles(dst->localEulerAngles());
            if (callBack) callBack();
            co_return;
        }
        const float step = static_cast<float>(Platform::Time::deltaTime()) * speed;
        const float t = std::clamp(step, 0.0f, 1.0f);
        src->localPosition = Platform::Vec3::Lerp(src->localPosition, dst->localPosition, t);
        src->localRotation = Platform::Quat::Slerp(src->localRotation, dst->localRotation, step);
        src->localScale = Platform::Vec3::Lerp(src->localScale, dst->localScale, t);
        co_await Platform::NextFrame();
    }
}

}  // namespace OrvaneClient
