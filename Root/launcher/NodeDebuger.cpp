/*
 * Draws a live tree of a scene's objects and, for a clicked row, the list of its object's
 * components. While the panel is open, Update redraws it every frame: DrawTransforms walks the
 * roots and DrawTransform goes down through expanded rows. Rows are cached by transform instance
 * ID in two maps. A visited row moves from the last map to the current one, leftovers in the last
 * map are destroyed, and the maps are then swapped for the next frame.
 */
#include "Root/launcher/NodeDebuger.h"

#include <typeindex>
#include <utility>

ORVANE_REGISTER(NodeDebuger);

namespace {
using Platform::Ref;
using Platform::SceneObject;

void Show(const Ref<SceneObject>& o, bool on) {
    if (auto* p = o.get()) p->SetActive(on);
}
template <typename T>
void Show(const Ref<T>& c, bool on) {
    if (auto* p = c.get())
        if (auto* o = p->owner()) o->SetActive(on);
}

void SetLabel(SceneObject& o, const std::string& text) {
    if (auto label = o.FindChild("Label"))
        if (auto t = label->GetComponent<Platform::Text>()) t->SetText(text);
}

// A copy of a template beside it, shown.
Ref<SceneObject> CloneBeside(const Ref<SceneObject>& tpl) {
    auto* t = tpl.get();
    if (!t) return {};
    auto copy = Platform::Instantiate(tpl, t->parent());
    // Start hides the templates, so the copy has to be switched on itself.
    if (copy) copy->SetActive(true);
    return copy;
}

// typeid on the reference gives the component's dynamic type; an unregistered type reads
// "Component".
std::string TypeName(const Platform::Component& c) {
    const auto* type = Platform::Reflect::Registry::Instance().Find(std::type_index(typeid(c)));
    return type ? type->name : std::string("Component");
}
}  // namespace

Ref<NodeDebuger> NodeDebuger::Self() const { return Ref<NodeDebuger>(std::static_pointer_cast<NodeDebuger>(self_.lock())); }

void NodeDebuger::Start() {
    if (auto* tpl = itemTemplate.get()) {
        contentRoot = tpl->parent();
        // Measured once from the template; row positions and the content height both build on it.
        if (auto rt = tpl->GetComponent<Platform::RectTransform>()) itemHeight = rt->rect().height;
    }
    Show(itemTemplate, false);
    Show(root, false);
    Show(tabItemTemplate, false);
    Show(componentTemplate, false);
    Show(openBtn, true);
    auto self = Self();
    if (openBtn)
        openBtn->onClick.AddListener([self] {
            if (auto* p = self.get()) p->Open();
        });
    if (closeBtn)
        closeBtn->onClick.AddListener([self] {
            if (auto* p = self.get()) p->Close();
        });
}

void NodeDebuger::Update() {
    if (isShowing) DrawTransforms();
}

void NodeDebuger::OnDisable() { Close(); }

void NodeDebuger::Open() {
    Show(openBtn, false);
    Show(root, true);
    isShowing = true;
    DrawSceneTabs();
}

void NodeDebuger::Close() {
    Show(root, false);
    Show(openBtn, true);
    isShowing = false;
    for (auto& tab : sceneTabs) Platform::Destroy(tab);
    sceneTabs.clear();
    // Fold state lives in the rows and is lost with them, so a reopened panel builds its tree
    // anew.
    for (auto* map : {&lastNodeDebugItemMap, &currentNodeDebugItemMap}) {
        for (auto& [key, row] : *map)
            if (auto* item = row.get()) Platform::Destroy(item->gameObject());
        map->clear();
    }
    SelectNode({});
}

void NodeDebuger::DrawSceneTabs() {
    auto* tpl = tabItemTemplate.get();
    auto bar = tpl ? tpl->parent() : Ref<SceneObject>();
    if (Platform::SceneManager::sceneCount() == 1) {
        currentScene = Platform::SceneManager::GetActiveScene().handle();
        Show(bar, false);
        return;
    }
    Show(bar, true);
    Show(tabItemTemplate, false);
    auto self = Self();
    for (int i = 0; i < Platform::SceneManager::sceneCount(); ++i) {
        auto scene = Platform::SceneManager::GetSceneAt(i);
        auto tab = CloneBeside(tabItemTemplate);
        if (!tab) continue;
        sceneTabs.push_back(tab);
        SetLabel(*tab, scene.name());
        if (auto toggle = tab->GetComponent<Platform::Toggle>())
            toggle->onValueChanged.AddListener([self, scene](bool on) {
                if (!on) return;
                if (auto* p = self.get()) p->currentScene = scene;
            });
    }
    // Switching the first tab on is what sets currentScene here, through the listener added above.
    if (!sceneTabs.empty())
        if (auto toggle = sceneTabs.front()->GetComponent<Platform::Toggle>()) {
            toggle->SetIsOnWithoutNotify(false);  // so switching it on always notifies
            toggle->isOn(true);
        }
}

void NodeDebuger::DrawTransforms() {
    if (!currentScene.IsValid()) return;
    currentScene.GetRootGameObjects(roots_);
    // Not within this panel: its rows are named after the objects they show.
    if (auto uiRoot = SceneObject::Find("UI Root", owner() ? owner()->root() : nullptr)) {
        // The root is added only if the scene did not list it already. A second walk of it would
        // find no cached row left, make another and overwrite the entry in the current map, losing
        // track of the first row.
        bool held = false;
        for (const auto& r : roots_)
            if (r.get() == uiRoot.get()) held = true;
        if (!held) roots_.push_back(uiRoot);
    }
    int counter = 0;
    for (const auto& r : roots_)
        if (auto* o = r.get()) DrawTransform(o->transform(), 0, counter);
    roots_.clear();
    forceRefreshPos = false;
    // Rows still in the last map were not visited: their object is gone, under a folded row or in
    // a scene no longer chosen. Clearing the map before the swap leaves the current one empty for
    // the next frame.
    for (auto& [key, row] : lastNodeDebugItemMap)
        if (auto* item = row.get()) Platform::Destroy(item->gameObject());
    lastNodeDebugItemMap.clear();
    std::swap(currentNodeDebugItemMap, lastNodeDebugItemMap);
    // With itemHeight 20 and 3 rows the content is 23 * 3 = 69 high.
    if (auto* size = contentSizeTransfrom.get()) size->sizeDelta.y = (itemHeight + 3.f) * static_cast<float>(counter);
}

// index is the running row position shared by the whole walk. An expanded first root with two
// folded children takes 0, 1 and 2, so the next root gets 3; with the first root folded it gets 1.
void NodeDebuger::DrawTransform(Platform::Transform* transform, int indent, int& index) {
    if (!transform) return;
    const int key = transform->GetInstanceID();
    NodeDebugItem* item = nullptr;
    if (auto node = lastNodeDebugItemMap.extract(key)) {
        item = node.mapped().get();  // null: the row was destroyed elsewhere, so it is made again
        if (item) {
            item->Index = index;
            currentNodeDebugItemMap.insert(std::move(node));
            // Unless a refresh is forced, a kept row stays where it is and only counts; its
            // children are still walked so that their rows are kept too.
            if (!forceRefreshPos) {
                ++index;
                if (item->expand)
                    for (int i = 0; i < transform->childCount(); ++i) DrawTransform(transform->GetChild(i), indent + 1, index);
                return;
            }
        }
    }
    if (!item) {
        auto row = Platform::Instantiate(itemTemplate, contentRoot);
        auto made = row ? row->GetComponent<NodeDebugItem>() : Ref<NodeDebugItem>();
        if (!made) {
            // Without a NodeDebugItem the copy cannot be bound, so it is dropped and the object is
            // skipped with its children, using up no position.
            if (row) Platform::Destroy(row);
            return;
        }
        row->SetActive(true);
        made->debuger = Self();
        made->BindData(transform, indent);
        currentNodeDebugItemMap[key] = made;
        item = made.get();
    }
    // Rows run downwards with a gap of 3: with itemHeight 20, index 2 gives y = -(40 + 6) = -46.
    if (auto rt = item->GetComponent<Platform::RectTransform>())
        rt->anchoredPosition = {0.f, -(static_cast<float>(index) * itemHeight + 3.f * static_cast<float>(index))};
    ++index;
    if (item->expand)
        for (int i = 0; i < transform->childCount(); ++i) DrawTransform(transform->GetChild(i), indent + 1, index);
}

void NodeDebuger::SelectNode(const Ref<Platform::Transform>& target) {
    for (auto& row : coponentList) Platform::Destroy(row);
    coponentList.clear();
    auto* t = target.get();
    if (!t || !t->owner()) return;
    for (const auto& c : t->owner()->components()) {
        if (c->IsDestroyed()) continue;
        auto row = CloneBeside(componentTemplate);
        if (!row) return;
        SetLabel(*row, TypeName(*c));
        if (auto toggle = row->GetComponent<Platform::Toggle>()) {
            if (auto behaviour = std::dynamic_pointer_cast<Platform::Behaviour>(c)) {
                // The current state is shown before the listener is attached, so filling the list
                // changes no component.
                toggle->SetIsOnWithoutNotify(behaviour->enabled());
                Ref<Platform::Behaviour> weak(behaviour);
                toggle->onValueChanged.AddListener([weak](bool on) {
                    if (auto* b = weak.get()) b->enabled(on);
                });
            } else {
                // Only behaviours are switched through enabled here, so other components get a
                // locked toggle.
                toggle->interactable = false;
            }
        }
        coponentList.push_back(row);
    }
}
