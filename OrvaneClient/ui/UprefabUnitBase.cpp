/*
 * Hides a unit on waking by zeroing its canvas group's alpha, and gives the alpha back in
 * Initialization. With a KivUIAnimator on the object that step is left out and the unit stays at
 * zero here.
 */
#include "OrvaneClient/ui/UprefabUnitBase.h"

#include "OrvaneClient/ui/KivUIAnimator.h"
#include "Platform/App/Application.h"
#include "Platform/UI/CanvasGroup.h"

using namespace Platform;

ORVANE_REGISTER(UprefabUnitBase);
ORVANE_REGISTER(CustomUprefab);

void UprefabUnitBase::OnAwake() {
    _canvasGroup = GetComponent<CanvasGroup>();
    _hasOriginCanvasGroup = static_cast<bool>(_canvasGroup);
    if (!_canvasGroup) {
        _canvasGroup = gameObject()->AddComponent<CanvasGroup>();
        _canvasGroup->hideFlags = HideFlags::DontSave;
    }
    // Must be read before the zeroing below, or Initialization would restore 0.
    _orginCGAlpha = _canvasGroup->alpha;
    _canvasGroup->alpha = 0;
}

void UprefabUnitBase::Initialization() {
    if (!GetComponent<KivUIAnimator>() && _canvasGroup) _canvasGroup->alpha = _orginCGAlpha;
}

void UprefabUnitBase::OnUnitDestroy() { _canvasGroup = {}; }

void UprefabUnitBase::Destroy() {
    auto object = gameObject();
    if (!object) return;
    if (!Application::isPlaying())
        DestroyNow(object);
    else
        Platform::Destroy(object);
}
