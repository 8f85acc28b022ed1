#pragma once
// Moves the current node along paths and only accumulates: every node on a new path is
// activated, none is ever released; back history only. A move may send
// GameEvent::GameTreeNodeChange on this manager with one argument, the move's GUINodeChanges.
#include <string>
#include <vector>

#include "OrvaneClient/GUI/GUITreeComponent.h"

namespace OrvaneGame {

class GUIStackManager : public GUIPathManager {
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

    using GUIPathManager::CurrentPath;
    // The old path goes on the back stack.
    void CurrentPath(const std::string& path);
};

}  // namespace OrvaneGame
