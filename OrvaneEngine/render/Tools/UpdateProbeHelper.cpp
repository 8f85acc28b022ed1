/*
 * Start puts the probe under script control and queues a render. While the player's UpdateProbes
 * is set, Update queues more, and it clears the flag once the render named by RenderId has
 * finished.
 */
#include "OrvaneEngine/render/Tools/UpdateProbeHelper.h"

#include "OrvaneEngine/render/Sky/PlayTOD.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

using Platform::ReflectionProbe;

void UpdateProbeHelper::Start() {
    TheProbe = gameObject()->GetComponent<ReflectionProbe>();
    if (TheProbe) {
        TheProbe->mode = Platform::ReflectionProbeMode::Realtime;
        TheProbe->refreshMode = Platform::ReflectionProbeRefreshMode::ViaScripting;
        TheProbe->timeSlicingMode = Platform::ReflectionProbeTimeSlicingMode::AllFacesAtOnce;
    }
    StartRoutine(ProcessProbesRoutine());
    playTOD = PlayTOD::instance;
}

void UpdateProbeHelper::Update() {
    // The player may have gone since Start: read the live one.
    if (playTOD != PlayTOD::instance) playTOD = PlayTOD::instance;
    if (!playTOD) {
        if (TheProbe) TheProbe->refreshMode = Platform::ReflectionProbeRefreshMode::EveryFrame;
        // Update stops running from here on, so a player that appears later is not picked up by
        // it.
        enabled(false);
        return;
    }
    if (playTOD->UpdateProbes) StartRoutine(ProcessProbesRoutine());
    if (TheProbe && TheProbe->IsFinishedRendering(RenderId)) playTOD->UpdateProbes = false;
}

// RenderId changes only a frame after the request; until then Update asks about the previous
// render, or about -1 at the start.
Platform::Routine UpdateProbeHelper::ProcessProbesRoutine() {
    co_await Platform::NextFrame();
    if (TheProbe) RenderId = TheProbe->RenderProbe();
}

}  // namespace OrvaneEngine
