/*
 * Resolves a path against the tree first, then records the old path and activates the found nodes
 * from the root down, so a failed move leaves path, cache and history as they were. Each move
 * appends its whole path to the cache, nodes already there included. The constructor goes through
 * ResetRoot, so the current path starts as the root's name.
 */
#include "OrvaneClient/GUI/GUIStackManager.h"

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneGame {

GUIStackManager::GUIStackManager(const GUITreeNode& root) : GUIPathManager(root) { ResetRoot(root); }

void GUIStackManager::ResetRoot(const GUITreeNode& root) {
    Reset(root);
    if (root) root->CurrentParent(nullptr);
}

void GUIStackManager::CurrentPath(const std::string& path) {
    _navBackStack.push_back(_currentPath);
    _currentPath = path;
}

GUITreeNode GUIStackManager::Goto(const std::string& treePath, const std::vector<GUITreeNode>& nodes, bool sendMsg) {
    messageDic.clear();
    // A listed node that also lies on the path ends with a single true entry, as
    // SetComponentActive replaces the one made here.
    for (const auto& n : nodes) messageDic.emplace_back(n, false);
    std::vector<GUITreeNode> targets = _getTreeNodes(treePath);
    if (targets.empty()) {
        ReportMissing(treePath);
        return nullptr;
    }
    currentComponent_ = targets.back();
    CurrentPath(treePath);
    for (size_t i = 0; i < targets.size(); ++i) {
        _nodeCache.push_back(targets[i]);
        targets[i]->CurrentParent(i > 0 ? targets[i - 1] : nullptr);
        SetComponentActive(targets[i], true);
    }
    if (sendMsg) SendChanges();
    return currentComponent_;
}

GUITreeNode GUIStackManager::GetNode(const std::string& paths) const {
    if (!rootComponent_) return nullptr;
    if (Name(*rootComponent_) == paths) return rootComponent_;
    for (GUITreeNode node = rootComponent_;;) {
        const auto& children = Children(*node);
        if (children.empty() || !children.front()) return nullptr;
        node = children.front();
        if (Name(*node) == paths) return node;
    }
}

const std::string& GUIStackManager::GetLastComponent() const {
    if (_navBackStack.empty()) throw OrvaneEngineCore::InvalidOperationException("Stack empty.");
    // The reference points into the back stack, so copy it before the next move.
    return _navBackStack.back();
}

}  // namespace OrvaneGame
