/*
 * Compares the new path with the old one, releases cached nodes beyond the shared part, then
 * activates nodes of the new path from the top down and sends the changes. Every move ends in
 * _goto. The back and forward moves shift the history themselves and pass internalCall as true, so
 * that _goto leaves both stacks alone.
 */
#include "OrvaneClient/GUI/GUITreeManager.h"

namespace OrvaneGame {

namespace {
// The number of leading segments two paths share.
size_t CommonPrefix(const std::string& a, const std::string& b) {
    // Whole segments are compared: "Main/Bag" and "Main/Bags" share 1, while "Main/Bag" and
    // "Main/Bag/Item" share 2.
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
}  // namespace

GUITreeManager::GUITreeManager(const GUITreeNode& root) : GUIPathManager(root) { ResetRoot(root); }

void GUITreeManager::ResetRoot(const GUITreeNode& root) {
    _navForwardStack.clear();
    Reset(root);
}

void GUITreeManager::CurrentPath(const std::string& path) {
    _navBackStack.push_back(_currentPath);
    _currentPath = path;
    _navForwardStack.clear();
}

GUITreeNode GUITreeManager::_goto(const std::string& treePath, bool internalCall) {
    messageDic.clear();
    // A move to the current path adds no history and releases nothing, but a message is still
    // sent, possibly with an empty list.
    if (treePath != _currentPath) {
        std::vector<GUITreeNode> targets = _getTreeNodes(treePath);
        if (targets.empty()) {
            ReportMissing(treePath);
            return nullptr;
        }
        // Copied before _currentPath is overwritten, since the prefix comparison needs the old
        // path.
        const std::string previous = _currentPath;
        currentComponent_ = targets.back();
        if (internalCall) _currentPath = treePath;
        else CurrentPath(treePath);

        const size_t common = CommonPrefix(treePath, previous);
        while (_nodeCache.size() > common) {
            GUITreeNode top = _nodeCache.back();
            _nodeCache.pop_back();
            if (top) SetComponentActive(top, false);
        }

        // A node that closes its parents: those above it are released, activation starts there.
        size_t start = 0;
        // The deepest such node wins: for Main/Bag/Item with the flag on Bag, j is 1, Main is
        // released and activation starts at Bag. On the root the flag changes nothing.
        for (size_t j = targets.size(); j-- > 0;) {
            if (!targets[j]->CloseParentWhenActive) continue;
            if (j > 0) {
                for (size_t k = 0; k < j; ++k) SetComponentActive(targets[k], false);
                start = j;
            }
            break;
        }
        for (size_t i = start; i < targets.size(); ++i) {
            _nodeCache.push_back(targets[i]);
            targets[i]->CurrentParent(i > 0 ? targets[i - 1] : nullptr);
            SetComponentActive(targets[i], true);
        }
    }
    // ResetRoot does not activate the root, so a move to the root's own path does it here.
    if (currentComponent_ && !currentComponent_->IsActive()) SetComponentActive(currentComponent_, true);
    SendChanges();
    return currentComponent_;
}

GUITreeNode GUITreeManager::GotoParent() {
    size_t slash = _currentPath.rfind('/');
    if (slash == std::string::npos) return nullptr;
    return _goto(_currentPath.substr(0, slash), false);
}

GUITreeNode GUITreeManager::GotoBack() {
    if (_navBackStack.empty()) return nullptr;
    // With A on the back stack and B current, going back leaves B on the forward stack and A
    // current.
    _navForwardStack.push_back(_currentPath);
    std::string path = std::move(_navBackStack.back());
    _navBackStack.pop_back();
    return _goto(path, true);
}

GUITreeNode GUITreeManager::GotoForward() {
    if (_navForwardStack.empty()) return nullptr;
    _navBackStack.push_back(_currentPath);
    std::string path = std::move(_navForwardStack.back());
    _navForwardStack.pop_back();
    return _goto(path, true);
}

}  // namespace OrvaneGame
