#pragma once
// Moves the current node along paths and only accumulates: every node on a new path is
// activated, none is ever released; back history only. A move may send
// GameEvent::GameTreeNodeChange on this manager with one argument, the move's GUINodeChanges.
#include <string>
#include <vector>

#include "OrvaneClient/GUI/GUITreeComponent.h"

namespace OrvaneGame {

class GUIStackManager : public GUIManager {
public:
    explicit GUIStackManager(const GUITreeNode& root);

    // Cache and history emptied; root and current node = root, the root's CurrentParent cleared.
    void ResetRoot(const GUITreeNode& root);
    // nodes are listed as released (they are not touched) before the path's nodes are activated.
    // The current node; null (with an error line, nothing sent) when the path does not resolve.
    GUITreeNode Goto(const std::string& treePath, const std::vector<GUITreeNode>& nodes = {}, bool sendMsg = true);
    GUITreeNode GotoChild(const std::string& name, bool sentMsg = true) {
        return Goto(_currentPath + "/" + name, {}, sentMsg);
    }
    // The root when its name is paths, else the first of that name along the chain of first
    // children below it; null when none.
    GUITreeNode GetNode(const std::string& paths) const;
    // The path on top of the back stack, left there; InvalidOperationException when it is empty.
    const std::string& GetLastComponent() const;

    const std::string& CurrentPath() const { return _currentPath; }
    // The old path goes on the back stack.
    void CurrentPath(const std::string& path);
    const GUITreeNode& CurrentComponent() const { return currentComponent_; }
    const GUITreeNode& RootComponent() const { return rootComponent_; }

    GUINodeChanges messageDic;

private:
    std::vector<GUITreeNode> _nodeCache;
    std::vector<std::string> _navBackStack;
    std::string _currentPath;
    GUITreeNode currentComponent_;
    GUITreeNode rootComponent_;
};

}  // namespace OrvaneGame
