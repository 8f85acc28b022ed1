#pragma once
// Moves the current node along paths, releasing the nodes a move leaves and activating those on
// the new path, with back and forward history. Each move sends GameEvent::GameTreeNodeChange on
// this manager with one argument, the move's GUINodeChanges.
#include <string>
#include <vector>

#include "OrvaneClient/GUI/GUITreeComponent.h"

namespace OrvaneGame {

class GUITreeManager : public GUIPathManager {
public:
    explicit GUITreeManager(const GUITreeNode& root);

    // History and cache emptied; root and current node = root; the root's activation unchanged.
    void ResetRoot(const GUITreeNode& root);
    // The current node after the move; null (with an error line, nothing sent) when the path
    // does not resolve.
    GUITreeNode Goto(const std::string& treePath) { return _goto(treePath, false); }
    GUITreeNode GotoParent();
    GUITreeNode GotoChild(const std::string& name) { return _goto(_currentPath + "/" + name, false); }
    GUITreeNode GotoForward();
    GUITreeNode GotoBack();
    std::vector<GUITreeNode> GetTreeNodes(const std::string& paths) const { return _getTreeNodes(paths); }

    using GUIPathManager::CurrentPath;
    // The old path goes on the back stack; the forward stack is emptied.
    void CurrentPath(const std::string& path);

private:
    GUITreeNode _goto(const std::string& treePath, bool internalCall);

    std::vector<std::string> _navForwardStack;
};

}  // namespace OrvaneGame
