/*
 * Decides once, on Awake, whether an effect is visible at the current quality tier, and keeps a
 * single live lens flare in step with a static switch.
 */
#include "OrvaneEngine/render/Effects/EffectQuality.h"

#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/Graphics/ParticleSystem.h"
#include "Platform/Graphics/Renderer.h"

namespace OrvaneEngine {

EGraphicsQuality EffectQuality::GetGraphicsQuality() {
    auto* manager = OrvaneGraphicsManager::Instance();
    if (!manager || static_cast<int>(manager->GraphicsQuality()) <= 0) return EGraphicsQuality::High;
    return manager->GraphicsQuality();
}

void EffectQuality::Awake() {
    // Tiers compare by number: an effect set to 2 shows at 2 and 3 but not at 1.
    const bool shown = static_cast<int>(GetGraphicsQuality()) >= static_cast<int>(m_quality);
    if (auto particles = GetComponent<Platform::ParticleSystem>()) {
        if (shown) {
            if (!particles->isPlaying()) particles->Play();
            return;
        }
        if (particles->isPlaying()) {
            particles->Stop();
            particles->Clear();
        }
        if (auto renderer = GetComponent<Platform::Renderer>()) renderer->enabled(false);
    } else if (auto mesh = GetComponent<Platform::MeshRenderer>()) {
        mesh->enabled(shown);
    }
}

void LensFlare::SetEnable(bool bEnable) {
    m_bEnable = bEnable;
    if (auto* current = m_Current.get())
        if (auto object = current->gameObject()) object->SetActive(bEnable);
}

void LensFlare::Start() {
    m_Current = Platform::Ref<LensFlare>(std::static_pointer_cast<LensFlare>(self_.lock()));
    if (auto object = gameObject()) object->SetActive(m_bEnable);
}

void LensFlare::OnDestroy() {
    // A flare destroyed after a newer one has started leaves the newer one registered.
    if (m_Current.get() == this || !m_Current) m_Current = nullptr;
}

}  // namespace OrvaneEngine
