/*
 * Spins a busy indicator and takes it down on request or on timeout. Both ways end in HideSelf,
 * which also discards the timer entry.
 */
#include "Root/sdk/Kit/VornLoading.h"

#include "Platform/Time/Time.h"

namespace VornSpace {

void VornLoading::Update() {
    auto* t = transform();
    // Scaled by frame time to keep the speed steady: a 0.02 s frame turns it by -4 degrees.
    float degrees = -200.f * static_cast<float>(Platform::Time::deltaTime());
    t->rotation(Platform::Quat::AngleAxis(degrees, Platform::Vec3::forward) * t->rotation());
}

void VornLoading::show() {
    auto spinner = Instance();
    if (!spinner) return;
    spinner->gameObject()->SetActive(true);
    auto timmer = VornTimmer::GetInstance();
    if (!timmer) return;
    // Otherwise, after shows at 0 and 20, the first entry would hide the spinner at 28 instead of
    // 48.
    if (spinner->timer) timmer->RemoveTimmer(spinner->timer);
    Platform::Ref<VornLoading> weak = spinner;
    spinner->timer = std::make_shared<VornTimmer::TimmerEntity>(
        [weak] {
            if (weak) weak->HideSelf();
        },
        false, 1, AUTO_HIDE_SECONDS, 0, false);
    timmer->AddTimmer(spinner->timer);
}

void VornLoading::hide() {
    // Reads m_instance directly, because Instance would create a spinner just to hide it.
    if (auto spinner = m_instance) spinner->HideSelf();
}

void VornLoading::HideSelf() {
    gameObject()->SetActive(false);
    if (timer)
        if (auto timmer = VornTimmer::GetInstance()) timmer->RemoveTimmer(timer);
    timer = nullptr;
}

}  // namespace VornSpace
