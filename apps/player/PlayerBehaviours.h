#pragma once
// Behaviours the player registers for scene files.
namespace Player {
void RegisterBehaviours();
}
