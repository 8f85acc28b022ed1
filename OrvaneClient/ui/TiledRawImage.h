#pragma once
// A raw image whose texture repeats in units of a given size (UI units, times the canvas scale
// factor), offset and scaled. Takes part in the frame's component life cycle; its per-frame
// redraw waits until the application object has started.
#include <string>

#include "OrvaneBridge/IComponentSwitch.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/Widgets.h"

class TiledRawImage : public Platform::RawImage, public OrvaneBridge::IComponentSwitch {
public:
    Platform::Vec2 _TexUnitScale{1, 1};
    Platform::Vec2 _Offset{0, 0};
    Platform::Vec2 _TexUnitSize{0, 0};  // UI units of one repeat; 0 counts as 1
    bool isDirty = true;  // the first frame step draws

    // A value equal within the vector tolerance is ignored; another marks the image dirty.
    const Platform::Vec2& TexUnitScale() const { return _TexUnitScale; }
    void TexUnitScale(const Platform::Vec2& value);
    const Platform::Vec2& Offset() const { return _Offset; }
    void Offset(const Platform::Vec2& value);
    const Platform::Vec2& TexUnitSize() const { return _TexUnitSize; }
    void TexUnitSize(const Platform::Vec2& value);
    // One repeat per texture pixel.
    void useNativeTexSize();
    // The UV rectangle from the rectangle's size; clears the dirty flag.
    void Draw();

    Platform::Ref<Platform::SceneObject> sceneObject() const override { return gameObject(); }
    std::string ExportData() override { return ""; }
    void ImportData(const std::string&) override {}
    void SetOtherParma(const std::string& target, const std::string& stringData) override;
    void RemoveCall(const std::string& className) override;
    virtual void OnRemoved() {}
    void OnEditorAwake() override {}
    void OnAwake() override {}

    void Awake() override;
    void Update() override;
    void OnRectTransformDimensionsChange() override;
};

ORVANE_REFLECT(TiledRawImage) {
    b.template Base<Platform::RawImage>();
    b.template Interface<OrvaneBridge::IComponentSwitch>();
    b.Field(ORVANE_F(_TexUnitScale), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_Offset), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_TexUnitSize), Platform::Reflect::Saved);
}
