#pragma once
// The hierarchy inspector: a debug panel over the live scene-object tree. It shows one tab per
// loaded scene (no tab bar for a single scene), the tree of the chosen scene plus "UI Root" as
// rows redrawn every frame while open, and the components of a selected object, whose
// behaviours can be switched on and off. The panel and its templates are the resource
// "NodeDebuger" (content/Resources/NodeDebuger.json).
//
// Rows are keyed by their transform's instance id and reused across redraws: a redraw creates
// rows only for newly visited objects and destroys only those of objects no longer visited;
// rows move between the two maps as nodes, so a steady tree redraws without allocating. A new
// row is placed at the current counter; existing rows keep their place until a fold change
// forces one repositioning pass.
#include <unordered_map>
#include <vector>

#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Scene.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"
#include "Root/launcher/NodeDebugItem.h"

class NodeDebuger : public Platform::Behaviour {
public:
    using ItemMap = std::unordered_map<int, Platform::Ref<NodeDebugItem>>;

    // Authored in the resource.
    Platform::Ref<Platform::SceneObject> root;          // the panel shown and hidden
    Platform::Ref<Platform::SceneObject> itemTemplate;  // a tree row, with a NodeDebugItem
    Platform::Ref<Platform::RectTransform> contentSizeTransfrom;
    Platform::Ref<Platform::SceneObject> tabItemTemplate;  // a toggle with a child "Label"; its parent is the tab bar
    Platform::Ref<Platform::Button> openBtn;
    Platform::Ref<Platform::Button> closeBtn;
    Platform::Ref<Platform::SceneObject> componentTemplate;  // a toggle with a child "Label"

    Platform::Ref<Platform::SceneObject> contentRoot;  // the row template's parent
    float itemHeight = 0;
    ItemMap currentNodeDebugItemMap;
    ItemMap lastNodeDebugItemMap;
    bool forceRefreshPos = false;
    std::vector<Platform::Ref<Platform::SceneObject>> sceneTabs;
    Platform::SceneHandle currentScene;
    bool isShowing = false;
    std::vector<Platform::Ref<Platform::SceneObject>> coponentList;

    void Start() override;
    void Update() override;
    void OnDisable() override;

    void Open();
    void Close();
    void DrawSceneTabs();
    void DrawTransforms();
    void DrawTransform(Platform::Transform* transform, int indent, int& index);
    // Shows the components of target's object; none (or a destroyed target) clears the list.
    void SelectNode(const Platform::Ref<Platform::Transform>& target);

private:
    Platform::Ref<NodeDebuger> Self() const;
    std::vector<Platform::Ref<Platform::SceneObject>> roots_;  // scratch of DrawTransforms
};

ORVANE_REFLECT(NodeDebuger) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(root), Platform::Reflect::Saved);
    b.Field(ORVANE_F(itemTemplate), Platform::Reflect::Saved);
    b.Field(ORVANE_F(contentSizeTransfrom), Platform::Reflect::Saved);
    b.Field(ORVANE_F(tabItemTemplate), Platform::Reflect::Saved);
    b.Field(ORVANE_F(openBtn), Platform::Reflect::Saved);
    b.Field(ORVANE_F(closeBtn), Platform::Reflect::Saved);
    b.Field(ORVANE_F(componentTemplate), Platform::Reflect::Saved);
}
