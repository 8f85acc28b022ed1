#pragma once
// The base of every framework unit: kept hidden through a canvas group (its own, else one added
// that copies leave out) until the unit is opened. CustomUprefab only records a referenced layout.
#include <string>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"

namespace Platform {
class CanvasGroup;
}

class UprefabUnitBase : public OrvaneClient::ComponentSwitch {
public:
    UprefabUnitBase() = default;
    // Copies are made from the saved settings only (Instantiate), never from run-time state.
    UprefabUnitBase(const UprefabUnitBase&) = delete;

    std::string id;  // used by page turning

    bool hasOriginCanvasGroup() const { return _hasOriginCanvasGroup; }
    float orginCGAlpha() const { return _orginCGAlpha; }
    const Platform::Ref<Platform::CanvasGroup>& canvasGroup() const { return _canvasGroup; }

    void OnAwake() override;
    void Initialization() override;
    // The unit's own destroy hook, run by the behaviour's destruction.
    virtual void OnUnitDestroy();
    // Destroys the unit's object: at once while editing, else at the end of the frame.
    virtual void Destroy();
    // Editor hooks, empty.
    virtual void Reset() {}
    virtual void OnValidate() {}

    void OnDestroy() final { OnUnitDestroy(); }

protected:
    bool _hasOriginCanvasGroup = false;
    float _orginCGAlpha = 0;
    Platform::Ref<Platform::CanvasGroup> _canvasGroup;
};

ORVANE_REFLECT(UprefabUnitBase) {
    b.template Base<OrvaneClient::ComponentSwitch>();
    b.Field(ORVANE_F(id), Platform::Reflect::Saved);
}

class CustomUprefab : public UprefabUnitBase {
public:
    std::string _regCT;
    std::string RefPath;
    std::string RefId;
    bool loadedEnvetUpdateDone = false;

    void Initialization() override { UprefabUnitBase::Initialization(); }
    void CustomUprefabInit() {}
};

ORVANE_REFLECT(CustomUprefab) {
    b.template Base<UprefabUnitBase>();
    b.Field(ORVANE_F(_regCT), Platform::Reflect::Saved);
    b.Field(ORVANE_F(RefPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(RefId), Platform::Reflect::Saved);
}

// Not called by the framework; for the game code's units.
class IUprefabOnLoadCompleted {
public:
    virtual ~IUprefabOnLoadCompleted() = default;
    virtual void onUILoadCompleted() = 0;
};
