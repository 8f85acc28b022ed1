/*
 * Registers the launcher's component types and its configuration package in one call. The TypeOf
 * results are dropped because the calls are made for their effect on the reflection registry.
 */
#include "Root/launcher/LauncherTypes.h"

#include "Platform/IO/Resources.h"
#include "Platform/Scene/SceneFile.h"
#include "Root/launcher/GameLoading.h"
#include "Root/launcher/LaunchConfigration.h"
#include "Root/launcher/Launcher.h"
#include "Root/launcher/NodeDebuger.h"
#include "Root/launcher/VornLauncher.h"

void RegisterLauncherTypes() {
    (void)Platform::Reflect::TypeOf<Launcher>();
    (void)Platform::Reflect::TypeOf<VornLauncher>();
    (void)Platform::Reflect::TypeOf<GameLoading>();
    (void)Platform::Reflect::TypeOf<ShowDownloadSpeed>();
    (void)Platform::Reflect::TypeOf<NodeDebuger>();
    (void)Platform::Reflect::TypeOf<NodeDebugItem>();
    // FromJson builds the package from the resource stored under RECORD.
    Platform::Resources::RegisterRecord<LaunchConfigrationPakcage>(LaunchConfigrationPakcage::RECORD,
                                                                    &LaunchConfigrationPakcage::FromJson);
    // Launcher::configPackage is a saved field of this kind.
    Platform::SceneFile::RegisterRecordResource<LaunchConfigrationPakcage>();
}
