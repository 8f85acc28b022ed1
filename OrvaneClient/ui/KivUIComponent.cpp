/*
 * Forwards the UI behaviour's creation, start and per-frame calls to the component's hooks, and
 * answers calls addressed by class name.
 */
#include "OrvaneClient/ui/KivUIComponent.h"

#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "Platform/App/Application.h"

ORVANE_REGISTER(KivUIComponent);

void KivUIComponent::SetOtherParma(const std::string& target, const std::string& stringData) {
    // The typeid of *this gives the run-time type, so a derived component answers to its own name,
    // not its base's.
    if (target == OrvaneClient::FullTypeName(typeid(*this))) ImportData(stringData);
}

void KivUIComponent::RemoveCall(const std::string& className) {
    if (className == OrvaneClient::FullTypeName(typeid(*this))) OnRemoved();
}

void KivUIComponent::Finish() { OrvaneClient::ComponentSwitch::Finish(*this); }

void KivUIComponent::Awake() {
    UIBehaviour::Awake();
    OrvaneClient::ComponentSwitch::PublicStaticProcess(*this);
}

void KivUIComponent::Start() {
    UIBehaviour::Start();
    Initialization();
}

void KivUIComponent::Update() {
    if (_isDirty) {
        // isDrawUIDone reads false while DrawUI runs.
        _isDrawUIDone = false;
        DrawUI();
        _isDrawUIDone = true;
        _isDirty = false;
    }
    if (!Platform::Application::isPlaying()) OnEditorUpdate();
    OnUpdate();
}
