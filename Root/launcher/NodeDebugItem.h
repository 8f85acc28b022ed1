#pragma once
// One row of the hierarchy inspector: the fold marker, the active toggle and the name of one
// scene object's transform, shifted right by its indent. Rows hold their target weakly: a row
// whose object is gone does nothing and goes at the panel's next redraw.
#include "Platform/Scene/Behaviour.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

class NodeDebuger;

class NodeDebugItem : public Platform::Behaviour {
public:
    Platform::Ref<Platform::RectTransform> indentTrans;  // moved by the indent
    Platform::Ref<Platform::Text> foldText;
    Platform::Ref<Platform::Toggle> enableToggle;
    Platform::Ref<Platform::Text> text;  // the name label
    Platform::Ref<Platform::Button> foldButton;
    Platform::Ref<Platform::Button> nameButton;

    Platform::Ref<Platform::Transform> target;
    bool expand = false;
    // The indent when the row is bound; the row position after later redraws.
    int Index = 0;
    Platform::Ref<NodeDebuger> debuger;
    bool ignoreActiveChanged = false;

    bool Expand() const { return expand; }
    void Expand(bool value) { expand = value; }

    void Start() override;
    // Names the row after the transform, shows its name and own active flag (without acting on
    // it), indents it by 20 per level and sets the fold marker.
    void BindData(Platform::Transform* transform, int indent);
    // "" without children (or target), "|" expanded, "-" folded.
    void CheckFoldText();
};

ORVANE_REFLECT(NodeDebugItem) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(indentTrans), Platform::Reflect::Saved);
    b.Field(ORVANE_F(foldText), Platform::Reflect::Saved);
    b.Field(ORVANE_F(enableToggle), Platform::Reflect::Saved);
    b.Field(ORVANE_F(text), Platform::Reflect::Saved);
    b.Field(ORVANE_F(foldButton), Platform::Reflect::Saved);
    b.Field(ORVANE_F(nameButton), Platform::Reflect::Saved);
}
