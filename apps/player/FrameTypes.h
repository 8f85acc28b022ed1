#pragma once
// The application frame's types for scene files, and the UI framework's hooks.
namespace Player {
void RegisterFrameTypes();
// The sample application's asset mode: bundles from the packaged folder, else built-in resources.
void UseBundleAssets(bool bundles);
}
