#include "OrvaneClient/GUI/GUIStackManager.h"

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneGame {

GUIStackManager::GUIStackManager(const GUITreeNode& root) : GUIManager(root) { ResetRoot(root); }

void GUIStackManager::ResetRoot(const GUITreeNode& root) {
    _nodeCache.clear();
    _navBackStack.clear();
    rootComponent_ = currentComponent_ = root;
    if (root) root->CurrentParent(nullptr);
    _nodeCache.push_back(root);
    _currentPath = root ? GUIPaths::Name(*root) : std::string();
}

void GUIStackManager::CurrentPath(const std::string& path) {
    _navBackStack.push_back(_currentPath);
    _currentPath = path;
}

GUITreeNode GUIStackManager::Goto(const std::string& treePath, const std::vector<GUITreeNode>& nodes, bool sendMsg) {
    messageDic.clear();
    for (const auto& n : nodes) messageDic.emplace_back(n, false);
    std::vector<GUITreeNode> targets = GUIPaths::Resolve(rootComponent_, treePath);
    if (targets.empty()) {
        GUIPaths::ReportMissing(treePath);
        return nullptr;
    }
    currentComponent_ = targets.back();
    CurrentPath(treePath);
    for (size_t i = 0; i < targets.size(); ++i) {
        _nodeCache.push_back(targets[i]);
        targets[i]->CurrentParent(i > 0 ? targets[i - 1] : nullptr);
        GUIPaths::SetComponentActive(messageDic, targets[i], true);
    }
    if (sendMsg) {
        OrvaneEngineCore::MessageArgs args{messageDic};
        SendMessage_Enum(GameEvent::GameTreeNodeChange, args);
    }
    return currentComponent_;
}

GUITreeNode GUIStackManager::GetNode(const std::string& paths) const {
    if (!rootComponent_) return nullptr;
    if (GUIPaths::Name(*rootComponent_) == paths) return rootComponent_;
    for (GUITreeNode node = rootComponent_;;) {
        const auto& children = GUIPaths::Children(*node);
        if (children.empty() || !children.front()) return nullptr;
        node = children.front();
        if (GUIPaths::Name(*node) == paths) return node;
    }
}

const std::string& GUIStackManager::GetLastComponent() const {
    if (_navBackStack.empty()) throw OrvaneEngineCore::InvalidOperationException("Stack empty.");
    return _navBackStack.back();
}

}  // namespace OrvaneGame
