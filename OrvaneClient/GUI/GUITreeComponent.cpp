#include "OrvaneClient/GUI/GUITreeComponent.h"

#include <algorithm>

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
        std::erase(_children, child);
        _children.push_back(child);
    }
}

void GUITreeComponent::DetachChild(const GUITreeNode& child) { std::erase(_children, child); }

void GUITreeComponent::SetActive(bool active) {
    if (isActive_ == active) return;
    if (active) {
        OnNodeActive();
    } else {
        currentParent_.reset();
        OnNodeRelease();
    }
    isActive_ = active;
}

std::vector<GUITreeNode> GUIPaths::Resolve(const GUITreeNode& root, const std::string& path) {
    std::vector<GUITreeNode> nodes;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        GUITreeNode node = nodes.empty() ? (root && root->_name == segment ? root : nullptr) : nodes.back()->GetChild(segment);
        if (!node) return {};
        nodes.push_back(std::move(node));
        if (end == std::string::npos) return nodes;
        start = end + 1;
    }
}

size_t GUIPaths::CommonPrefix(const std::string& a, const std::string& b) {
    size_t count = 0, i = 0, j = 0;
    for (;;) {
        size_t ea = a.find('/', i), eb = b.find('/', j);
        if (a.compare(i, ea == std::string::npos ? std::string::npos : ea - i, b, j,
                      eb == std::string::npos ? std::string::npos : eb - j) != 0)
            return count;
        ++count;
        if (ea == std::string::npos || eb == std::string::npos) return count;
        i = ea + 1;
        j = eb + 1;
    }
}

void GUIPaths::SetComponentActive(GUINodeChanges& changes, const GUITreeNode& node, bool active) {
    node->SetActive(active);
    std::erase_if(changes, [&](const auto& entry) { return entry.first == node; });
    changes.emplace_back(node, active);
}

void GUIPaths::ReportMissing(const std::string& path) { OrvaneEngineCore::Log::Error("没有找到节点路径:" + path); }

}  // namespace OrvaneGame
