#pragma once
// Screen navigation for the delivered code, apart from the UI framework: a tree of named nodes
// addressed by "/"-separated paths from the root ("Main/Bag/Item"), and managers that move the
// current node along such paths (GUITreeManager, GUIStackManager). Main thread only.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Events/MessageCenter.h"

namespace OrvaneGame {

class GUITreeComponent;
using GUITreeNode = std::shared_ptr<GUITreeComponent>;
// The activation changes of one move, in the order of each node's last change.
using GUINodeChanges = std::vector<std::pair<GUITreeNode, bool>>;

// The base of the navigation managers, a message centre; it keeps no root of its own.
class GUIManager : public OrvaneEngineCore::MessageCenter {
public:
    explicit GUIManager(const GUITreeNode& root) {}
};

class GUITreeComponent : public std::enable_shared_from_this<GUITreeComponent> {
public:
    GUITreeComponent(const std::shared_ptr<GUIManager>& manager, std::string name)
        : _name(std::move(name)), manager_(manager) {}
    virtual ~GUITreeComponent() = default;

    virtual std::string ToString() const { return _name; }
    // Write name + " Release!" / name + " Active!" to the console.
    virtual void OnNodeRelease();
    virtual void OnNodeActive();

    // The first child of that name, or null.
    GUITreeNode GetChild(const std::string& name) const;
    std::vector<GUITreeNode> GetChildren() const { return _children; }
    // Each child in turn is taken out wherever it stands and appended.
    void AttachChild(const std::vector<GUITreeNode>& childs);
    void AttachChild(const GUITreeNode& child) { AttachChild(std::vector<GUITreeNode>{child}); }
    void DetachChild(const GUITreeNode& child);
    void DetachChildren() { _children.clear(); }
    // Nothing when already so; releasing clears CurrentParent before OnNodeRelease.
    void SetActive(bool active);

    std::shared_ptr<GUIManager> Manager() const { return manager_.lock(); }
    bool IsActive() const { return isActive_; }
    // The node above it on the path by which it was last activated.
    GUITreeNode CurrentParent() const { return currentParent_.lock(); }
    void CurrentParent(const GUITreeNode& parent) { currentParent_ = parent; }

    bool CloseParentWhenActive = false;

protected:
    friend class GUIPathManager;
    std::string _name;
    std::vector<GUITreeNode> _children;

private:
    // Not owned: managers own their trees, and parents their children.
    std::weak_ptr<GUIManager> manager_;
    std::weak_ptr<GUITreeComponent> currentParent_;
    bool isActive_ = false;
};

// What both navigation managers keep: the activation chain, the current path and node, the back
// history and the changes of the last move.
class GUIPathManager : public GUIManager {
public:
    const std::string& CurrentPath() const { return _currentPath; }
    const GUITreeNode& CurrentComponent() const { return currentComponent_; }
    const GUITreeNode& RootComponent() const { return rootComponent_; }

    GUINodeChanges messageDic;

protected:
    explicit GUIPathManager(const GUITreeNode& root) : GUIManager(root) {}
    // Cache and back history emptied; root and current node = root; the cache holds the root.
    void Reset(const GUITreeNode& root);
    // The nodes along a path from the root (root first); empty when the first segment is not the
    // root's name or a segment has no child of that name.
    std::vector<GUITreeNode> _getTreeNodes(const std::string& path) const;
    // node.SetActive(active), and the node's entry moved to the end of messageDic.
    void SetComponentActive(const GUITreeNode& node, bool active);
    // GameTreeNodeChange on this manager, with messageDic.
    void SendChanges();
    // "没有找到节点路径:" + path on the core logger.
    static void ReportMissing(const std::string& path);
    static const std::string& Name(const GUITreeComponent& node) { return node._name; }
    static const std::vector<GUITreeNode>& Children(const GUITreeComponent& node) { return node._children; }

    std::vector<GUITreeNode> _nodeCache;  // top last
    std::vector<std::string> _navBackStack;
    std::string _currentPath;
    GUITreeNode currentComponent_;
    GUITreeNode rootComponent_;
};

}  // namespace OrvaneGame
