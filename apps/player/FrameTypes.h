#pragma once
// The application frame's types for scene files, and the UI framework's hooks.
namespace Player {
void RegisterFrameTypes();
}
