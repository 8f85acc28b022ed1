/*
 * Ties one row's controls to the object it shows. Start attaches the listeners, which hold the row
 * weakly and do nothing once it is gone; BindData fills the row in when the panel makes it.
 * Folding only flips expand here: the panel reads it on its next draw and adds or drops the child
 * rows.
 */
#include "Root/launcher/NodeDebugItem.h"

#include <memory>

#include "Root/launcher/NodeDebuger.h"

ORVANE_REGISTER(NodeDebugItem);

namespace {
// The transform as a weak handle: it is its object's first component.
Platform::Ref<Platform::Transform> RefOf(Platform::Transform* t) {
    if (!t || !t->owner()) return {};
    for (const auto& c : t->owner()->components())
        if (c.get() == t) return Platform::Ref<Platform::Transform>(std::static_pointer_cast<Platform::Transform>(c));
    return {};
}
}  // namespace

void NodeDebugItem::Start() {
    Platform::Ref<NodeDebugItem> self(std::static_pointer_cast<NodeDebugItem>(self_.lock()));
    if (enableToggle)
        enableToggle->onValueChanged.AddListener([self](bool on) {
            auto* item = self.get();
            if (!item || item->ignoreActiveChanged) return;
            if (auto* t = item->target.get()) t->owner()->SetActive(on);
        });
    if (foldButton)
        foldButton->onClick.AddListener([self] {
            auto* item = self.get();
            if (!item) return;
            item->expand = !item->expand;
            // Child rows appear or vanish, so the rows below must be placed again; without this
            // the panel leaves kept rows where they are.
            if (auto* panel = item->debuger.get()) panel->forceRefreshPos = true;
            item->CheckFoldText();
        });
    if (nameButton)
        nameButton->onClick.AddListener([self] {
            auto* item = self.get();
            if (!item) return;
            if (auto* panel = item->debuger.get()) panel->SelectNode(item->target);
        });
}

void NodeDebugItem::BindData(Platform::Transform* transform, int indent) {
    if (!transform || !transform->owner()) return;
    const std::string& name = transform->owner()->name;
    if (auto* row = owner()) row->name = name;
    target = RefOf(transform);
    if (text) text->SetText(name);
    Index = indent;
    if (enableToggle) {
        // Setting isOn can fire the listener from Start, which would write the flag straight back
        // to the object.
        ignoreActiveChanged = true;
        enableToggle->isOn(transform->owner()->activeSelf());
        ignoreActiveChanged = false;
    }
    // Only x moves: indent 2 gives 40.
    if (indentTrans) indentTrans->anchoredPosition.x = 20.f * static_cast<float>(indent);
    CheckFoldText();
}

void NodeDebugItem::CheckFoldText() {
    if (!foldText) return;
    auto* t = target.get();
    if (!t || t->childCount() == 0)
        foldText->SetText("");
    else
        foldText->SetText(expand ? "|" : "-");
}
