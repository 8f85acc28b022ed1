#pragma once
// Fills the scene's hooks for the entity layer, the instanced renderer and the impostor runners.
namespace OrvaneEngine::Entities {
void Install();
void Uninstall();
}  // namespace OrvaneEngine::Entities
