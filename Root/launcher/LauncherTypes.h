#pragma once
// What a program that builds the launcher's scene needs first: the launcher's component and
// record types known by name, the package's record loader ("Launcher/LaunchConfig" through
// Resources::Load<LaunchConfigrationPakcage>) and the package as a resource kind of scene
// fields ({"resource": "Launcher/LaunchConfig"}). Idempotent.
void RegisterLauncherTypes();
