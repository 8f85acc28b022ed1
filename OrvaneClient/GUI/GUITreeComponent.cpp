/*
 * Keeps the node tree and turns paths into node lists, which the managers then activate or
 * release. A move clears messageDic, passes the nodes it touches through SetComponentActive and
 * sends the collected list with SendChanges. Calling SetActive directly changes a node without
 * recording it, so listeners would not hear of it.
 */
#include "OrvaneClient/GUI/GUITreeComponent.h"

#include <algorithm>

#include "OrvaneClient/FrameWork/GameEvent.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/Console.h"

namespace OrvaneGame {

void GUITreeComponent::OnNodeRelease() { Platform::Console::WriteLine(_name + " Release!"); }
void GUITreeComponent::OnNodeActive() { Platform::Console::WriteLine(_name + " Active!"); }

GUITreeNode GUITreeComponent::GetChild(const std::string& name) const {
    for (const auto& c : _children)
        if (c && c->_name == name) return c;
    return nullptr;
}

void GUITreeComponent::AttachChild(const std::vector<GUITreeNode>& childs) {
    for (const auto& child : std::vector<GUITreeNode>(childs)) {  // childs may be our own list
        if (!child) continue;
        // Removing first keeps a child from standing twice: attaching A to [A, B, C] gives [B, C,
        // A].
        std::erase(_children, child);
        _children.push_back(child);
    }
}

void GUITreeComponent::DetachChild(const GUITreeNode& child) { std::erase(_children, child); }

void GUITreeComponent::SetActive(bool active) {
    if (isActive_ == active) return;
    // The hook runs before isActive_ changes, so IsActive() still gives the old state inside it.
    if (active) {
        OnNodeActive();
    } else {
        currentParent_.reset();
        OnNodeRelease();
    }
    isActive_ = active;
}

void GUIPathManager::Reset(const GUITreeNode& root) {
    _nodeCache.clear();
    _navBackStack.clear();
    rootComponent_ = currentComponent_ = root;
    // A null root is cached too, so code that pops the cache must check for null.
    _nodeCache.push_back(root);
    _currentPath = root ? root->_name : std::string();
}

std::vector<GUITreeNode> GUIPathManager::_getTreeNodes(const std::string& path) const {
    std::vector<GUITreeNode> nodes;
    size_t start = 0;
    for (;;) {
        // An empty segment counts as a name: "Main/" finds Main, then looks for a child with an
        // empty name.
        size_t end = path.find('/', start);
        std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        GUITreeNode node = nodes.empty() ? (rootComponent_ && rootComponent_->_name == segment ? rootComponent_ : nullptr)
                                         : nodes.back()->GetChild(segment);
        if (!node) return {};
        nodes.push_back(std::move(node));
        if (end == std::string::npos) return nodes;
        start = end + 1;
    }
}

void GUIPathManager::SetComponentActive(const GUITreeNode& node, bool active) {
    node->SetActive(active);
    // The entry is written even when SetActive changed nothing, so a listener may be told of a
    // node that was already in that state.
    std::erase_if(messageDic, [&](const auto& entry) { return entry.first == node; });
    messageDic.emplace_back(node, active);
}

void GUIPathManager::SendChanges() {
    OrvaneEngineCore::MessageArgs args{messageDic};
    SendMessage_Enum(GameEvent::GameTreeNodeChange, args);
}

void GUIPathManager::ReportMissing(const std::string& path) { OrvaneEngineCore::Log::Error("没有找到节点路径:" + path); }

}  // namespace OrvaneGame
