/*
 * Logs each call by name; Play and Stop also set the play flag, which Clear leaves alone.
 */
#include "Platform/Graphics/ParticleSystem.h"

namespace Platform {

ORVANE_REGISTER(ParticleSystem);

void ParticleSystem::Play() {
    calls_.emplace_back("Play");
    playing_ = true;
}
void ParticleSystem::Stop() {
    calls_.emplace_back("Stop");
    playing_ = false;
}
void ParticleSystem::Clear() { calls_.emplace_back("Clear"); }

}  // namespace Platform
