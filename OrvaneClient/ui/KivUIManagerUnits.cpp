// The UI manager's side of the units: the cache, loading by path, closing, the current page and
// page turning.
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/ui/KivPage.h"
#include "OrvaneClient/ui/KivUIAnimator.h"
#include "OrvaneClient/ui/KivUIManager.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;

// ---- the cache

Ref<KivSwitchableUI> KivUICacheList::Get(const std::string& key) const {
    // A linear scan over the entries. A key whose unit has since been destroyed gives the same
    // empty Ref as a missing key, so callers need one check for both.
    for (const auto& [k, unit] : entries_)
        if (k == key) return unit ? unit : Ref<KivSwitchableUI>{};
    return {};
}

// Goes through Get, so a key left behind by a destroyed unit counts as absent, which is what lets
// addPageINPool replace it.
bool KivUICacheList::ContainsKey(const std::string& key) const { return static_cast<bool>(Get(key)); }

// Overwrites in place when the key is there, so a key never occurs twice and keeps its position.
// Get and Remove can therefore stop at the first match.
void KivUICacheList::Set(const std::string& key, const Ref<KivSwitchableUI>& unit) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = unit;
            return;
        }
    }
    entries_.emplace_back(key, unit);
}

// Returns straight after the erase, so the invalidated iterator is never advanced. For the same
// reason callers must not remove while looping over the cache.
bool KivUICacheList::Remove(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// ---- the manager

Ref<KivUIManager> KivUIManager::SelfManager() const {
    return Ref<KivUIManager>(std::static_pointer_cast<KivUIManager>(self_.lock()));
}

void KivUIManager::GetUI(const std::string& path, bool async, LoadDone loadDone) {
    // The cache key is the part after the last slash: "ui/pages/Home" gives "Home", and a path
    // without a slash is used whole.
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (_UICacheList) {
        if (auto unit = _UICacheList->Get(name); unit && unit->isStatic) {
            auto object = unit->gameObject();
            // Only a static unit that is cached but inactive is reused. It is switched on and
            // handed over synchronously, even when async was asked for; all other cases go on to
            // the loader.
            if (object && !object->activeSelf()) {
                object->SetActive(true);
                if (loadDone) loadDone(Ref<Object>(unit));
                return;
            }
        }
    }
    const auto [folder, asset] = AssetBundleManager::AssetManager::GetAssetLoadPath(path);
    // Captures path and loadDone by value, as an asynchronous load can finish after GetUI has
    // returned. The receiver gets the unit if the instance carries one, otherwise the bare scene
    // object, and an empty Ref when the load failed.
    auto delivered = [path, loadDone](const Ref<SceneObject>& instance) {
        if (!instance) {
            UiLog::Error("KivUIManager.GetUI: can not load " + path);
            if (loadDone) loadDone(Ref<Object>{});
            return;
        }
        auto unit = instance->GetComponent<KivSwitchableUI>();
        if (loadDone) loadDone(unit ? Ref<Object>(unit) : Ref<Object>(instance));
    };
    auto loader = OrvaneClient::ResourceManage::Instance();
    if (async)
        loader->LoadProfabAsync(gameObject(), folder, asset, delivered);
    else
        loader->LoadProfab(gameObject(), folder, asset, delivered);
}

// The key is looked up as given, without cutting off folders as GetUI does, so pass the scene
// object's name under which addPageINPool stored the unit. A cached but inactive unit is reported
// as empty.
Ref<KivSwitchableUI> KivUIManager::isUiExist(const std::string& path) const {
    if (!_UICacheList) return {};
    auto unit = _UICacheList->Get(path);
    auto object = unit ? unit->gameObject() : Ref<SceneObject>{};
    return object && object->activeSelf() ? unit : Ref<KivSwitchableUI>{};
}

void KivUIManager::addPageINPool(const Ref<KivSwitchableUI>& ui) {
    auto* unit = ui.get();
    if (!unit || !_UICacheList) return;
    const std::string name = unit->gameObject()->name;
    // The first live unit of a name stays; a dead entry is replaced.
    if (!_UICacheList->ContainsKey(name)) _UICacheList->Set(name, ui);
    // The current page is opened, and once open it becomes current again through SetCurrentPage,
    // which clears away the other pages. Any other page is hidden until it is turned to; units
    // that are not pages keep their state.
    if (_currentPage && Ref<KivSwitchableUI>(_currentPage) == ui) {
        auto self = SelfManager();
        unit->Open([self] {
            // The manager and _currentPage are both looked at when the callback runs, since either
            // may be gone or changed by then.
            auto* manager = self.get();
            if (manager && manager->_currentPage) manager->SetCurrentPage(manager->_currentPage->gameObject()->name);
        });
    } else if (ui.As<KivPage>()) {
        unit->gameObject()->SetActive(false);
    }
}

// Only drops the cache entry; the object is neither hidden nor destroyed here. Static units stay
// cached so that GetUI can reactivate them.
void KivUIManager::CloseUI(const Ref<KivSwitchableUI>& ui) {
    auto* unit = ui.get();
    if (!_UICacheList || !unit || unit->isStatic) return;
    _UICacheList->Remove(unit->gameObject()->name);
}

// Takes a cache key, not a page id. An unknown key logs a warning, while a unit that is not a page
// is ignored silently; in both cases the current page stays.
void KivUIManager::SetCurrentPage(const std::string& path) {
    auto entry = _UICacheList ? _UICacheList->Get(path) : Ref<KivSwitchableUI>{};
    if (!entry) {
        UiLog::Warning("KivUIManager.SetCurrentPage fail : can not find [xId = " + path + "] in _pageList");
        return;
    }
    auto page = entry.As<KivPage>();
    if (!page) return;
    _currentPage = page;
    // Removal waits for a second pass because erasing inside this loop would invalidate its
    // iterators. With A current, B static and C not, B is hidden and stays cached, while C is
    // taken out of the cache and destroyed.
    std::vector<std::pair<std::string, Ref<KivPage>>> collected;
    for (const auto& [key, unit] : *_UICacheList) {
        auto other = unit.As<KivPage>();
        if (!other || other == page) continue;
        if (other->isStatic)
            other->gameObject()->SetActive(false);
        else
            collected.emplace_back(key, other);
    }
    for (const auto& [key, other] : collected) {
        _UICacheList->Remove(key);
        if (other) Platform::Destroy(other->gameObject());
    }
}

// Matches the unit's own id, not its cache key, and skips dead entries. The first match in cache
// order wins, and it may be a unit that is not a page, so PageTurning narrows the result itself.
Ref<KivSwitchableUI> KivUIManager::getPageFromID(const std::string& id) const {
    if (!_UICacheList) return {};
    for (const auto& [key, unit] : *_UICacheList)
        if (unit && unit->id == id) return unit;
    return {};
}

// Keeps the name beside the Ref: once the page is destroyed the Ref turns empty, and the remaining
// name tells CheckAwaitedTurn that a page was awaited and supplies its text for the log.
void KivUIManager::AwaitTurn(const Ref<KivPage>& page) {
    _turnAwaited = page;
    _turnAwaitedName = page ? page->gameObject()->name : std::string();
}

// Each turn has to end here, at once or from a fade's callback. While _isPageTurning stays set,
// PageTurning returns without doing anything.
void KivUIManager::EndPageTurning() {
    _isPageTurning = false;
    _turnAwaited = {};
    _turnAwaitedName.clear();
}

// A destroyed page's tweens die without their completions: the turn that waited for one ends.
void KivUIManager::CheckAwaitedTurn() {
    if (!_isPageTurning || _turnAwaitedName.empty() || _turnAwaited) return;
    UiLog::Warning("KivUIManager.PageTurning: " + _turnAwaitedName + " was destroyed before the turn ended");
    EndPageTurning();
}

// Requests made during a turn are dropped, not queued. The turn ends with the new page's fade-in
// if it has one, else with the old page's fade-out, else immediately.
void KivUIManager::PageTurning(const std::string& newPageId) {
    if (_isPageTurning) return;
    _isPageTurning = true;
    auto page = getPageFromID(newPageId).As<KivPage>();
    if (!page) {
        UiLog::Warning("KivUIManager.PageTurning fail : getPageFromID fail : newPageID = " + newPageId);
        EndPageTurning();
        return;
    }
    auto object = page->gameObject();
    // Copied now so the callbacks need not touch the page to learn its name. It also serves as the
    // key for SetCurrentPage, so the page must be cached under its object name.
    const std::string name = object->name;
    auto self = SelfManager();
    // Moved last, made current, turn over.
    auto finish = [self, page, name] {
        auto* manager = self.get();
        if (!manager) return;
        if (auto* p = page.get()) p->transform()->SetAsLastSibling();
        manager->SetCurrentPage(name);
        manager->EndPageTurning();
    };
    auto animator = page->GetComponent<KivUIAnimator>();
    if (!animator) {
        object->SetActive(true);
        finish();
        return;
    }
    auto current = _currentPage;
    auto currentAnimator = current ? current->GetComponent<KivUIAnimator>() : Ref<KivUIAnimator>{};
    // The outgoing page sets the pace: a positive interval overwrites the incoming page's own
    // delay, so an interval of 0.3 makes fadeInDelayTime 0.3. Zero leaves the delay as it was.
    if (currentAnimator && currentAnimator->PageTurningInterval > 0) animator->fadeInDelayTime = currentAnimator->PageTurningInterval;
    if (animator->FadeIN != KivUIAnimationType::none) {
        object->SetActive(true);
        page->transform()->SetAsLastSibling();
        // Set before fadeIN, so that a completion arriving at once would clear it through
        // EndPageTurning instead of leaving a finished turn marked as awaited.
        AwaitTurn(page);
        animator->fadeIN([self, name] {
            auto* manager = self.get();
            if (!manager) return;
            manager->SetCurrentPage(name);
            manager->EndPageTurning();
        });
        // No callback here, as the fade-in already ends the turn. SetCurrentPage then hides or
        // destroys the old page, even if its fade-out is still running.
        if (currentAnimator && currentAnimator->FadeOUT != KivUIAnimationType::none) currentAnimator->fadeOUT(nullptr);
        return;
    }
    object->SetActive(true);
    if (current && currentAnimator) {
        animator->fadeIN(nullptr);
        if (currentAnimator->FadeOUT != KivUIAnimationType::none) {
            // Now the old page is the one waited for. It must outlive its fade-out, so finish,
            // which hides or destroys it, runs only as the completion.
            AwaitTurn(current);
            currentAnimator->fadeOUT(finish);
            return;
        }
    } else if (!current) {
        animator->fadeIN(nullptr);
    }
    finish();
}

// Prepares an already instantiated page and postpones the turn until its onEventInit runs. By then
// the page must be in the cache, because the turn finds it there by id.
void KivUIManager::PageTurning(const Ref<SceneObject>& instancedNewPageGo, int layerId, const std::string& newPageId) {
    auto page = instancedNewPageGo ? instancedNewPageGo->GetComponent<KivPage>() : Ref<KivPage>{};
    if (!page) {
        UiLog::Error("KivUIManager.PageTurning fail : no KivPage on " +
                     (instancedNewPageGo ? instancedNewPageGo->name : std::string("null")));
        return;
    }
    if (auto layer = GetLayerById(layerId)) instancedNewPageGo->SetParent(layer->gameObject(), false);
    // NOSET stands for "no id given" and makes the object's name the id.
    page->id = newPageId == NOSET ? instancedNewPageGo->name : newPageId;
    auto self = SelfManager();
    page->onEventInit = [self, page] {
        auto* manager = self.get();
        auto* p = page.get();
        if (manager && p) manager->PageTurning(p->id);
    };
}
