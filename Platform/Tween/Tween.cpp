#include "Platform/Tween/Tween.h"

namespace Platform {

namespace {
std::unique_ptr<TweenSettings>& Slot() {
    static std::unique_ptr<TweenSettings> settings;
    return settings;
}
}  // namespace

TweenSettings& Tween::Init() {
    auto& s = Slot();
    if (!s) s = std::make_unique<TweenSettings>();
    return *s;
}

TweenSettings* Tween::Settings() { return Slot().get(); }

}  // namespace Platform
