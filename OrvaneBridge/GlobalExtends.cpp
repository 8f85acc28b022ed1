/*
 * Turns transforms into scene objects to destroy, relayer or name them, and measures and cuts text
 * by display width. The layer functions share one recursive walk, parent before children, and hand
 * it a lambda with the work for each node. Saving and restoring layers form a pair tied by a map
 * the caller owns. The descendant walk and component gathering serve the header's templates.
 */
#include "OrvaneBridge/GlobalExtends.h"

#include <algorithm>
#include <cmath>

#include "Platform/App/Application.h"

std::vector<Platform::Ref<Platform::Component>> GlobalExtends::cp;
std::vector<Platform::Ref<Platform::Component>> GlobalExtends::ts;

namespace {

using Platform::SceneObject;
using Platform::Transform;

// A surrogate is above 0xFF too, so a pair counts 4.
int UnitWidth(char16_t c) { return c > 0xFF ? 2 : 1; }

template <typename F>
void ForTree(Transform* tran, const F& visit) {
    if (!tran || tran->IsDestroyed()) return;
    visit(tran);
    // Children by index: `visit` may act on the transform but never reorders the tree here.
    for (int i = 0; i < tran->childCount(); ++i) ForTree(tran->GetChild(i), visit);
}

}  // namespace

GlobalExtends::SceneObject* GlobalExtends::Of(Transform* tran) {
    if (!tran || tran->IsDestroyed()) return nullptr;
    return tran->owner();
}

// An inactive or destroyed child hides its whole subtree. A false from `visit` passes up through
// every level and ends the walk, which is how FindComponentOn stops at its first match.
bool GlobalExtends::ForActiveDescendants(const SceneObject& o, const std::function<bool(SceneObject&)>& visit) {
    for (const auto& child : o.children()) {
        if (!Live(*child) || !child->activeSelf()) continue;
        if (!visit(*child) || !ForActiveDescendants(*child, visit)) return false;
    }
    return true;
}

// Appends without clearing: InterfacesInChildrenOn calls it once per object to gather a subtree in
// one list, so callers clear first.
void GlobalExtends::ComponentsOf(const SceneObject& o, std::vector<Ref<Component>>& out) {
    for (const auto& c : o.components())
        if (!c->IsDestroyed()) out.emplace_back(c);
}

void GlobalExtends::Dispose(const Ref<SceneObject>& obj) {
    if (!obj) return;
    if (Platform::Application::isEditor())
        Platform::DestroyNow(obj);
    else
        Platform::Destroy(obj);
}

void GlobalExtends::Dispose(Transform* tran) {
    if (SceneObject* o = Of(tran)) Dispose(o->shared_from_this());
}

void GlobalExtends::SetLayer(Transform* tran, int layer, int ignoreLayer) {
    ForTree(tran, [&](Transform* t) {
        if (t->owner()->layer != ignoreLayer) t->owner()->layer = layer;
    });
}

void GlobalExtends::SetLayer(Transform* tran, int layer, const std::function<bool(Transform*)>& filter,
                             const std::function<void(Transform*)>& doSomething) {
    ForTree(tran, [&](Transform* t) {
        if (filter && !filter(t)) return;
        t->owner()->layer = layer;
        if (doSomething) doSomething(t);
    });
}

void GlobalExtends::SetLayerAndSaveDic(Transform* tran, int layer, LayerDic* layerDic) {
    ForTree(tran, [&](Transform* t) {
        // With one map, going from layer 0 to 5 and then to 8 still leaves 0 recorded.
        if (layerDic) layerDic->try_emplace(t->GetHashCode(), t->owner()->layer);
        t->owner()->layer = layer;
    });
}

// Entries stay in the map after the restore, so it must be emptied before another save can record
// newer layers.
void GlobalExtends::SetLayerByDic(Transform* tran, const LayerDic* layerDic) {
    if (!layerDic) return;
    ForTree(tran, [&](Transform* t) {
        if (auto it = layerDic->find(t->GetHashCode()); it != layerDic->end()) t->owner()->layer = it->second;
    });
}

std::string GlobalExtends::getHierarchyPath(const Ref<SceneObject>& obj) {
    SceneObject* o = Of(obj);
    return o ? o->Path() : std::string();
}

std::string GlobalExtends::getHierarchyPath(Transform* tran) {
    SceneObject* o = Of(tran);
    return o ? o->Path() : std::string();
}

int GlobalExtends::GetUWidthLength(std::u16string_view str) {
    int width = 0;
    for (char16_t c : str) width += UnitWidth(c);
    return width;
}

std::u16string GlobalExtends::CutByteString(std::u16string_view str, int startIndex, int bytesLen) {
    if (str.empty() || bytesLen < 0) return {};
    const int64_t start = std::max(startIndex, 0);
    const int64_t len = bytesLen;
    // Zero needs its own branch: the scan below would take the first character as cut, since its
    // sum already exceeds 0.
    if (start == 0) {
        int64_t sum = 0;
        size_t end = 0;
        while (end < str.size() && sum + UnitWidth(str[end]) <= len) sum += UnitWidth(str[end++]);
        return std::u16string(str.substr(0, end));
    }
    const int64_t total = GetUWidthLength(str);
    if (start >= total) return {};
    size_t begin = 0;
    int64_t endLimit = 0;
    int64_t sum = 0;
    for (size_t i = 0; i < str.size(); ++i) {
        sum += UnitWidth(str[i]);
        if (sum > start) {  // a wide character cut by the start belongs to the result
            begin = i;
            endLimit = start + len - 1;
            break;
        }
        // For widths 1, 2, 1 with start 1 and length 2, the first character ends at 1, so begin is
        // 1 and endLimit 3; the end scan then stops at 2 and the wide character alone is returned.
        if (sum == start) {
            begin = i + 1;
            endLimit = start + len;
            break;
        }
    }
    if (start + len > total) return std::u16string(str.substr(begin));
    sum = 0;
    size_t stop = 0;
    while (stop < str.size() && sum + UnitWidth(str[stop]) <= endLimit) sum += UnitWidth(str[stop++]);
    if (stop <= begin) return {};
    return std::u16string(str.substr(begin, stop - begin));
}

// The comparison is strict, so an epsilon of 0 gives false even for equal values.
bool GlobalExtends::FloatEquel(float f1, float f2, float epsilon) { return std::fabs(f1 - f2) < epsilon; }
