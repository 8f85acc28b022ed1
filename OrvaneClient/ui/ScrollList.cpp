/*
 * Shows a long data list through a small pool of item objects on a scrolling panel. Initialization
 * finds or loads the template, and FinishStart hooks up the scroll event. DrawUI builds and binds
 * the whole window of items and sizes the panel. Later scroll events just set a flag; OnUpdate
 * then runs DoScroll, which gives items that left the window to the indices that entered it.
 * _index is the first visible position, _listItemCache holds the pool, and an item's id and object
 * name carry its data position. Most property and data changes only mark the list dirty and leave
 * the rebuilding to DrawUI.
 */
#include "OrvaneClient/ui/ScrollList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "OrvaneBridge/KivScrollRect.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"

using namespace Platform;

ORVANE_REGISTER(ScrollList);

namespace {
// The index a panel offset lands on, halves to even; none for a step of 0 or less or an offset
// that gives no finite quotient (a template not laid out yet).
bool IndexOf(float offset, float step, int32_t& index) {
    if (!(step > 0)) return false;
    const double q = static_cast<double>(offset) / step;
    if (!std::isfinite(q)) return false;
    // The clamp keeps the quotient within the range of int32_t before the cast. An offset of 25
    // with a step of 10 gives 2, and 35 gives 4.
    index = static_cast<int32_t>(std::nearbyint(std::clamp(q, -1.0e9, 1.0e9)));
    return true;
}

// Accepts a name only if all of it is a number: "12" gives 12, "12a" is refused. The id may be
// written even on refusal, so test the result first.
bool IdOfName(const std::string& name, int32_t& id) {
    const auto* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data(), end, id);
    return ec == std::errc() && p == end;
}
}  // namespace

// Copies settings only. Data, pooled items, callbacks and scroll state stay at their defaults, so
// the copy builds its own items.
ScrollList::ScrollList(const ScrollList& other)
    : KivUIComponent(other),
      _Direct(other._Direct),
      ForceRefresh(other.ForceRefresh),
      _SizeNum(other._SizeNum),
      _BufferNum(other._BufferNum),
      _padding(other._padding),
      _TemplateObject(other._TemplateObject),
      TemplateLoadPath(other.TemplateLoadPath),
      _useItemAlign(other._useItemAlign),
      _ItemSize(other._ItemSize),
      _UseCustomOutlineSize(other._UseCustomOutlineSize),
      UseTemplateItemSize(other.UseTemplateItemSize) {}

// Handlers capture this reference instead of a raw pointer and test it before use, because they
// can outlive the list.
Ref<ScrollList> ScrollList::Self() const { return Ref<ScrollList>(std::static_pointer_cast<ScrollList>(self_.lock())); }

void ScrollList::Changed() { SetDirty(); }

// ---- properties

#define KIV_SET(field, value)                                       \
    do {                                                            \
        if (field != (value) || Application::isEditor()) {          \
            field = (value);                                        \
            Changed();                                              \
        }                                                           \
    } while (0)

// In the editor the setters below write and mark dirty even when the value is unchanged.
void ScrollList::Direct(ListDirection value) { KIV_SET(_Direct, value); }
void ScrollList::useItemAlign(bool value) { KIV_SET(_useItemAlign, value); }
void ScrollList::UseCustomOutlineSize(bool value) { KIV_SET(_UseCustomOutlineSize, value); }
// Zero and negative values are ignored here and in the next two setters, so the earlier value
// stays.
void ScrollList::SizeNum(int32_t value) {
    if (value > 0) KIV_SET(_SizeNum, value);
}
void ScrollList::BufferNum(int32_t value) {
    if (value > 0) KIV_SET(_BufferNum, value);
}
void ScrollList::padding(float value) {
    if (value > 0) KIV_SET(_padding, value);
}
void ScrollList::ItemSize(const Vec2& value) {
    // DrawUI would overwrite the size from the template anyway.
    if (UseTemplateItemSize) return;
    // Only the size along the list's direction counts.
    const Vec2 along = vertical() ? Vec2{_ItemSize.x, value.y} : Vec2{value.x, _ItemSize.y};
    // With a vertical list and a size of (100, 40), setting (120, 40) changes nothing outside the
    // editor, while (120, 50) stores both numbers.
    if (!(along == _ItemSize) || Application::isEditor()) {
        _ItemSize = value;
        Changed();
    }
}
void ScrollList::index(int32_t value) {
    // The caller's index counts from _startIndex, the stored one from 0: with a start of 20, the
    // value 23 becomes 3. A value below the start goes negative, and DrawUI turns that into 0.
    const int32_t relative = static_cast<int32_t>(static_cast<int64_t>(value) - _startIndex);
    KIV_SET(_index, relative);
}
void ScrollList::TemplateObject(const Ref<SceneObject>& value) {
    if (_TemplateObject == value && !Application::isEditor()) return;
    const bool other = !(_TemplateObject == value);
    _TemplateObject = value;
    Changed();
    // The pooled items are copies of the old template, so they have to go. _reset also clears the
    // data, which the caller must then supply again.
    if (other) _reset();
}
#undef KIV_SET

// ---- data

void ScrollList::StartCreative(int dataCount, DrawCallback customDrawListItem, const std::string& templateLoadPath,
                               uint32_t startIndex, int jumpIndex) {
    _listData.clear();
    // The data objects are simply the numbers 0 to dataCount - 1, so an item without a custom
    // drawer shows its own position.
    for (int i = 0; i < dataCount; ++i) _listData.emplace_back(static_cast<int32_t>(i));
    CustomDrawListItem = std::move(customDrawListItem);
    // An empty path keeps the one already set.
    if (!templateLoadPath.empty()) TemplateLoadPath = templateLoadPath;
    if (dataCount <= 0) return;
    // 64-bit: a start above the jump must go negative, not wrap.
    const int64_t relative = static_cast<int64_t>(jumpIndex) - static_cast<int64_t>(startIndex);
    // A start of 10 with a jump to 15 gives _index 5. A jump to 5 lies before the start, so both
    // values fall back to 0.
    if (relative < 0) {
        _index = 0;
        _startIndex = 0;
    } else {
        _startIndex = startIndex;
        // A jump past the end lands on the last data object; DrawUI lowers it further so that the
        // last page stays filled.
        _index = relative >= dataCount ? dataCount - 1 : static_cast<int32_t>(relative);
    }
    // Before the start nothing is marked, as FinishStart draws data that is already present.
    if (_isStarted) SetDirty();
}

// _index is kept, so the list stays at its position as far as the new length allows.
void ScrollList::setListDataAsNew(const std::vector<std::any>& data, uint32_t startIndex) {
    _listData = data;
    _startIndex = startIndex;
    SetDirty();
}

void ScrollList::ListDataClear() {
    _listData.clear();
    SetDirty();
}

void ScrollList::AddListDataRange(const std::vector<std::any>& data) {
    _listData.insert(_listData.end(), data.begin(), data.end());
    SetDirty();
}

void ScrollList::CheckCount(int count) const {
    // The negative test comes first, because a negative count cast to size_t would become huge.
    // Callers check before erasing, so a refused count leaves the data unchanged.
    if (count < 0 || static_cast<size_t>(count) > _listData.size())
        throw std::invalid_argument("ScrollList: cannot remove " + std::to_string(count) + " of " +
                                    std::to_string(_listData.size()) + " data objects");
}

void ScrollList::RemoveListDataRange(int count) {
    CheckCount(count);
    _listData.erase(_listData.end() - count, _listData.end());
    SetDirty();
}

void ScrollList::InsertListDataRangeInHead(const std::vector<std::any>& data) {
    _listData.insert(_listData.begin(), data.begin(), data.end());
    SetDirty();
}

void ScrollList::RemoveListDataRangeInHead(int count) {
    CheckCount(count);
    _listData.erase(_listData.begin(), _listData.begin() + count);
    const auto lowered = static_cast<uint32_t>(count);
    // The start index is unsigned, so it stops at 0 instead of wrapping: 10 less 3 gives 7, and 2
    // less 3 gives 0.
    _startIndex = lowered > _startIndex ? 0 : _startIndex - lowered;
    SetDirty();
}

// ---- items

Ref<SceneObject> ScrollList::getListItemById(int id) const {
    // Only pooled items can be found, so a data position scrolled out of the window gives an empty
    // reference, as does a list not drawn yet.
    if (!_isDrawUIDone) return {};
    for (const auto& item : _listItemCache)
        if (auto* it = item.get(); it && it->id == id) return it->gameObject();
    return {};
}

// Moves the highlight from the old item to the new one. Items are found by object name, which
// relies on updateListItem naming them after their index. The value -1 stands for no highlight, so
// passing it just clears the old one.
void ScrollList::setItemActivedByID(int id) {
    if (id == _highlight) return;
    auto panel = _panel ? _panel->gameObject() : Ref<SceneObject>{};
    auto itemNamed = [&panel](int n) -> Ref<ListItem> {
        auto child = panel ? panel->FindChild(std::to_string(n)) : Ref<SceneObject>{};
        return child ? child->GetComponent<ListItem>() : Ref<ListItem>{};
    };
    if (_highlight != -1) {
        if (auto old = itemNamed(_highlight)) old->isActived(false);
    }
    _highlight = id;
    if (auto now = itemNamed(id)) now->isActived(true);
}

void ScrollList::setRTBaseData(RectTransform& rect) const {
    // Read before the anchors and pivot change, because the rect depends on them and the old
    // height or width is needed below.
    const Rect r = rect.rect();
    // The pivot at the top left makes offsets count from the list's first edge. Across the scroll
    // direction the anchors stretch and the size delta is 0, so the rect fills its parent's width
    // or height.
    rect.pivot = {0, 1};
    rect.transform()->localRotation = Quat::identity;
    rect.transform()->localScale = {1, 1, 1};
    rect.transform()->localPosition = {0, 0, 0};
    if (vertical()) {
        rect.anchorMin = {0, 1};
        rect.anchorMax = {1, 1};
        rect.sizeDelta = {0, r.height};
    } else {
        rect.anchorMin = {0, 0};
        rect.anchorMax = {0, 1};
        rect.sizeDelta = {r.width, 0};
    }
    rect.anchoredPosition3D({0, 0, 0});  // places at once, over the local write above
}

void ScrollList::listItemClickDo(Ref<SceneObject> go, PointerEventData& eventData) {
    if (onListItemClicked) onListItemClicked(std::move(go), eventData);
}

void ScrollList::DropDeadItems(std::vector<Ref<ListItem>>& items) {
    items.erase(std::remove_if(items.begin(), items.end(), [](const Ref<ListItem>& i) { return !i; }), items.end());
}

// Copies the template onto the panel and makes sure the copy has a ListItem. The caller still has
// to give it an index and data through updateListItem.
Ref<ListItem> ScrollList::MakeItem() {
    auto object = Instantiate(_TemplateObject, _panel->gameObject());
    auto item = object->GetComponent<ListItem>();
    if (!item) item = object->AddComponent<ListItem>();
    if (auto listener = object->GetComponent<KivUIEventListener>()) {
        // Copies of one template share its event objects: one handler per list serves them all.
        const auto self = Self();
        KivUIEventListenerEvent::Handler handler(this, "ScrollList::listItemClickDo",
                                                 [self](Ref<SceneObject> go, PointerEventData& e) {
                                                     if (auto* list = self.get()) list->listItemClickDo(std::move(go), e);
                                                 });
        // Removed before it is added, so making more copies does not report one click several
        // times.
        listener->onEventClick()->RemoveListener(handler);
        listener->onEventClick()->AddListener(std::move(handler));
    }
    // The template is kept inactive, so its copy has to be switched on.
    object->SetActive(true);
    return item;
}

// Gives an item its index, name and place. With bindData false the item already holds the right
// data, so it is moved without being redrawn.
void ScrollList::updateListItem(int index, ListItem& item, bool bindData) {
    item.id = index;
    auto object = item.gameObject();
    object->name = std::to_string(index);
    if (auto rect = object->GetComponent<RectTransform>()) {
        // Only the coordinate along the scroll direction changes. With a height of 40 and padding
        // of 5, index 3 lies at y = -135.
        Vec2 p = rect->anchoredPosition;
        if (vertical())
            p.y = -(_ItemSize.y + _padding) * static_cast<float>(index);
        else
            p.x = (_ItemSize.x + _padding) * static_cast<float>(index);
        rect->anchoredPosition = p;
    }
    if (!object->activeSelf()) object->SetActive(true);
    if (bindData) setItemValue(index, item);
}

void ScrollList::setItemValue(int index, ListItem& item) {
    // Without a drawer on the list, the item keeps the one it has.
    if (CustomDrawListItem) item.CustomDrawListItem = CustomDrawListItem;
    // The index must lie within _listData; DrawUI and DoScroll both limit their windows to its
    // size.
    item._data = _listData[static_cast<size_t>(index)];
    item.SetDirty();
}

void ScrollList::UpdataItemSize(int index, ListItem& item, int inputIndex, float size, bool add) {
    auto object = item.gameObject();
    int32_t id = 0;
    const bool named = IdOfName(object->name, id);
    if (auto rect = object->GetComponent<RectTransform>()) {
        Vec2 p = rect->anchoredPosition;
        if (vertical()) {
            p.y = -(_ItemSize.y + _padding) * static_cast<float>(index);
            // In a vertical list, items after inputIndex are shifted by size. With height 40,
            // padding 5 and size -20, index 3 moves from y = -135 to -155 when inputIndex is 1.
            if (add && named && id > inputIndex) p.y += size;
        } else {
            p.x = (_ItemSize.x + _padding) * static_cast<float>(index);
        }
        rect->anchoredPosition = p;
    }
    object->SetActive(true);
}

void ScrollList::CheckItemSize(int index01, float item_size2, bool add) {
    // The arguments are remembered because DoScroll repeats the shift for items that stay in the
    // window. Passing add as false returns it to plain placement.
    index_size_mark = index01;
    item_size2_mark = item_size2;
    CheckItemSize_bool = add;
    const int n = static_cast<int>(_listData.size());
    const int from = std::max(_index - _BufferNum, 0);
    const int to = std::min(_index + _SizeNum + _BufferNum, n);
    for (int i = from; i < to; ++i)
        for (const auto& cached : _listItemCache)
            if (auto* item = cached.get(); item && item->id == i) UpdataItemSize(i, *item, index01, item_size2, add);
}

// Destroys the pooled items and drops the data, but keeps the template and the settings.
void ScrollList::_reset() {
    for (auto& item : _listItemCache)
        if (auto object = item ? item->gameObject() : Ref<SceneObject>{}) DestroyNow(object);
    for (auto& item : _listItemTempCache)
        if (auto object = item ? item->gameObject() : Ref<SceneObject>{}) DestroyNow(object);
    _listItemCache.clear();
    _listItemTempCache.clear();
    _listData.clear();
    if (_isStarted) SetDirty();
}

// ---- start

void ScrollList::Initialization() {
    // Room for the visible items plus a buffer on both sides: 5 visible with a buffer of 2 needs
    // 9.
    const int reserve = _SizeNum + 2 * _BufferNum;
    _listItemCache.clear();
    _listItemTempCache.clear();
    _newIDList.clear();
    _listItemCache.reserve(reserve);
    _listItemTempCache.reserve(reserve);
    _newIDList.reserve(reserve);

    auto object = gameObject();
    // An existing scroll rect of another kind is kept, but item alignment then stays off, since
    // DrawUI needs a KivScrollRect for it.
    _scrollRect = object->GetComponent<ScrollRect>();
    if (!_scrollRect) _scrollRect = object->AddComponent<KivScrollRect>();
    // Alignment overrides both values while it works; they are kept here so they can be restored.
    _initScrollRectMovementType = _scrollRect->movementType;
    _initScrollRectInertia = _scrollRect->inertia;
    _panel = _scrollRect->content;
    _scrollRect->vertical = vertical();
    _scrollRect->horizontal = !vertical();
    if (_panel) setRTBaseData(*_panel);

    if (TemplateLoadPath.empty()) {
        auto panelObject = _panel ? _panel->gameObject() : Ref<SceneObject>{};
        const bool hasChild = panelObject && panelObject->childCount() > 0;
        if (!_TemplateObject) {
            if (!hasChild) {
                UiLog::Error("ScrollList.setupUI Faild :: can not find _TemplateObject");
                if (Application::isEditor() && !Application::isPlaying())
                    DestroyNow(Ref<Component>(self_.lock()));
                else
                    Destroy(Ref<Component>(self_.lock()));
                // With nothing to copy, the start ends here, without a scroll listener or the base
                // class's start.
                return;
            }
            _TemplateObject = panelObject->GetChild(0);
            // Moved off the panel, so the template is not among the item objects there.
            _TemplateObject->SetParent(object, false);
        } else if (hasChild) {
            // A placeholder left on the panel.
            auto first = panelObject->GetChild(0);
            first->SetParent(object, false);
            // The child may be the template itself, which must survive; any other object is
            // removed before items are made.
            if (!(first == _TemplateObject)) DestroyNow(first);
        }
        TemplateReady();
        FinishStart();
        return;
    }

    const auto [folder, asset] = AssetBundleManager::AssetManager::GetAssetLoadPath(TemplateLoadPath);
    const auto self = Self();
    const std::string path = TemplateLoadPath;
    // The list may be gone by the time the callback runs, so it is reached through the reference.
    // If loading fails, FinishStart is not called.
    OrvaneClient::ResourceManage::Instance()->LoadProfab(object, folder, asset, [self, path](const Ref<SceneObject>& instance) {
        auto* list = self.get();
        if (!list) return;
        if (!instance) {
            UiLog::Error("ScrollList.setupUI Faild :: can not load template " + path);
            return;
        }
        instance->name = "ListItemTemplate";
        instance->SetParent(list->gameObject(), false);
        instance->SetActive(false);
        list->_TemplateObject = instance;
        list->TemplateReady();
        list->FinishStart();
    });
}

// Prepares the template before any copy is made. Copies inherit its anchors and pivot, so
// updateListItem has only one coordinate to set.
void ScrollList::TemplateReady() {
    _TemplateObject->SetActive(false);
    TemplateRT = _TemplateObject->GetComponent<RectTransform>();
    if (TemplateRT) setRTBaseData(*TemplateRT);
}

void ScrollList::FinishStart() {
    // Draws data that was supplied before the start.
    if (!_listData.empty() && _panel) DrawUI();
    const auto self = Self();
    _scrollRect->onValueChanged.AddListener([self](Vec2) {
        auto* list = self.get();
        // Only a flag is set, so several scroll events in one frame cost a single DoScroll. With
        // ForceRefresh it runs each frame without the flag.
        if (list && !list->ForceRefresh) list->_DoScrollDirty = true;
    });
    KivUIComponent::Initialization();
}

// ---- draw

void ScrollList::DrawUI() {
    // Rebuilds the window from scratch: it settles alignment and item size, limits the indices,
    // binds data to the needed items, removes surplus ones and sizes the panel. While the template
    // is still loading it does nothing.
    if (!_panel || !_TemplateObject) return;
    auto kiv = _scrollRect.As<KivScrollRect>();
    if (kiv && _useItemAlign) {
        _scrollRect->movementType = MovementType::Clamped;
        _alignActive = true;
        if (!_alignHooked) {
            // One subscription for the list's life; the handlers check _alignActive.
            const auto self = Self();
            kiv->onBeginDragEngineEvent.AddListener([self](PointerEventData& e) {
                if (auto* list = self.get(); list && list->_alignActive) list->onUseItemAlign_onBeginDrag(e);
            });
            kiv->onEndDragEngineEvent.AddListener([self](PointerEventData& e) {
                if (auto* list = self.get(); list && list->_alignActive) list->onUseItemAlign_onEndDrag(e);
            });
            _alignHooked = true;
        }
    } else if (_scrollRect) {
        // Alignment is off or not possible, so the original movement type returns. Handlers
        // already subscribed stay in place and are silenced by the flag.
        _scrollRect->movementType = _initScrollRectMovementType;
        _alignActive = false;
    }

    // Has to precede the item loop, which uses the size for its offsets.
    if (UseTemplateItemSize && TemplateRT) _ItemSize = TemplateRT->rect().size();

    // Items destroyed elsewhere leave empty references, which the loops below would otherwise
    // dereference.
    DropDeadItems(_listItemCache);
    DropDeadItems(_listItemTempCache);
    const int n = static_cast<int>(_listData.size());
    int count = _SizeNum + 2 * _BufferNum;
    _isScroll = true;
    if (n < count) {
        count = n;
        // Data that fits into the visible part needs no recycling, so DoScroll returns early. With
        // 5 visible and a buffer of 2, 7 objects still scroll and 4 do not.
        _isScroll = _SizeNum < n;
    }
    int a = 0;
    if (_index < 0) {
        _index = 0;
    } else {
        // The first pooled item and the first visible one have separate limits. With 100 objects,
        // 5 visible, a buffer of 2 and _index 98, the items cover 91 to 99 and _index becomes 95.
        a = std::min(_index, std::max(n - count, 0));
        _index = std::min(_index, std::max(n - _SizeNum, 0));
    }
    // Marks this position as drawn, so DoScroll does nothing until the index changes.
    _indexCache = _index;

    for (int i = 0; i < count; ++i) {
        Ref<ListItem> item;
        // Existing items are reused in pool order and bound anew; copies are made only for the
        // shortfall.
        if (static_cast<size_t>(i) < _listItemCache.size()) {
            item = _listItemCache[static_cast<size_t>(i)];
        } else {
            item = MakeItem();
            _listItemCache.push_back(item);
        }
        updateListItem(a + i, *item, true);
    }
    // After the data shrinks, surplus items are destroyed from the back of the pool.
    while (_listItemCache.size() > static_cast<size_t>(count)) {
        if (auto object = _listItemCache.back() ? _listItemCache.back()->gameObject() : Ref<SceneObject>{})
            DestroyNow(object);
        _listItemCache.pop_back();
    }
    _itemNum = a + count;

    const float h = _ItemSize.y, w = _ItemSize.x;
    auto own = gameObject()->GetComponent<RectTransform>();
    const float outline = static_cast<float>(std::min(_itemNum, _SizeNum));
    if (vertical()) {
        // Scrolling down moves the panel up, hence the positive offset: index 3 with height 40 and
        // padding 5 gives 135.
        _panel->anchoredPosition = {_panel->anchoredPosition.x, (h + _padding) * static_cast<float>(_index)};
        // There is one gap fewer than there are items: 10 items of 40 with padding 5 need 445.
        _panel->sizeDelta = {0, n == 0 ? 0 : static_cast<float>(n) * h + static_cast<float>(n - 1) * _padding};
        // The list's own height fits the visible items: 5 of 40 with padding 5 give 220.
        if (!_UseCustomOutlineSize && own) own->sizeDelta = {own->sizeDelta.x, outline * (h + _padding) - _padding};
    } else {
        _panel->anchoredPosition = {-(w + _padding) * static_cast<float>(_index), _panel->anchoredPosition.y};
        _panel->sizeDelta = {n == 0 ? 0 : static_cast<float>(n) * w + static_cast<float>(n - 1) * _padding, 0};
        if (!_UseCustomOutlineSize && own) own->sizeDelta = {outline * (w + _padding) - _padding, own->sizeDelta.y};
    }
}

// ---- per frame

void ScrollList::OnUpdate() {
    // Runs in a fixed order: first it checks whether a released drag has slowed down, then it
    // updates the items, then it eases the panel towards the aligned item.
    if (!_scrollRect || !_panel) return;
    if (_itemAlignMoving && _scrollRect->velocity.Magnitude() <= _itemAlignThreshold) {
        _itemAlignMoving = false;
        _itemAlignTarIndex = _index;
        // Inertia is switched off so the scroll rect does not keep moving the panel during the
        // easing.
        _scrollRect->inertia = false;
        _itemAlignCentering = true;
    }
    if (ForceRefresh || _DoScrollDirty) {
        _DoScrollDirty = false;
        DoScroll();
    }
    if (_itemAlignCentering) {
        const float target = vertical() ? (_ItemSize.y + _padding) * static_cast<float>(_itemAlignTarIndex)
                                        : -(_ItemSize.x + _padding) * static_cast<float>(_itemAlignTarIndex);
        Vec2 p = _panel->anchoredPosition;
        float& current = vertical() ? p.y : p.x;
        // A fixed share of the remaining distance is covered per frame. At a rate of 0.2, a
        // distance of 50 gives steps of 10, then 8, then 6.4.
        const float step = _itemAlignOffestRate * (target - current);
        // The step is compared, not the distance. Once it is small enough the panel jumps exactly
        // to the target and the original inertia returns.
        if (std::fabs(step) >= _itemAlignEndThreshold) {
            current += step;
        } else {
            current = target;
            _scrollRect->inertia = _initScrollRectInertia;
            _itemAlignCentering = false;
        }
        _panel->anchoredPosition = p;
    }
}

void ScrollList::DoScroll() {
    // Recycles items when the first visible index has changed. Items still inside the new window
    // are set aside first, so that only the rest can be given new data.
    if (!_isScroll || !_scrollRect || !_scrollRect->isActiveAndEnabled() || !_panel) return;
    const Vec2 at = _panel->anchoredPosition;
    int32_t index = 0;
    // A horizontal panel moves towards negative x as the list advances, so the sign is turned.
    const bool ok = vertical() ? IndexOf(at.y, Step(), index) : IndexOf(-at.x, Step(), index);
    if (!ok) {
        _index = 0;
        return;
    }
    _index = index;
    if (_index == _indexCache) return;

    DropDeadItems(_listItemCache);
    DropDeadItems(_listItemTempCache);
    const int n = static_cast<int>(_listData.size());
    // With _index 10, 5 visible and a buffer of 2, the window runs from 8 to 16. The limits also
    // hold when the panel is pulled past an end.
    const int from = std::max(_index - _BufferNum, 0);
    const int to = std::min(_index + _SizeNum + _BufferNum, n);
    _newIDList.clear();
    for (int i = from; i < to; ++i) {
        auto it = std::find_if(_listItemCache.begin(), _listItemCache.end(),
                               [i](const Ref<ListItem>& c) { return c.get()->id == i; });
        if (it == _listItemCache.end()) {
            _newIDList.push_back(i);
            continue;
        }
        // Copied out before the erase, which invalidates the iterator.
        Ref<ListItem> item = *it;
        _listItemCache.erase(it);
        if (CheckItemSize_bool)
            UpdataItemSize(i, *item, index_size_mark, item_size2_mark, CheckItemSize_bool);
        else
            updateListItem(i, *item, false);
        _listItemTempCache.push_back(item);
    }
    // Moving from index 10 to 11 in the example above frees item 8, which is bound to 17. A new
    // copy is made only when no old item is left over.
    for (int i : _newIDList) {
        Ref<ListItem> item;
        if (!_listItemCache.empty()) {
            item = _listItemCache.front();
            _listItemCache.erase(_listItemCache.begin());
        } else {
            item = MakeItem();
        }
        updateListItem(i, *item, true);
        _listItemTempCache.push_back(item);
    }
    _itemNum = to;
    ListItemTempCopy();
    // Set last, after the items match the new window.
    _indexCache = _index;
}

void ScrollList::ListItemTempCopy() {
    // Leftover items stay at the front, so the next pass reuses them first.
    _listItemCache.insert(_listItemCache.end(), _listItemTempCache.begin(), _listItemTempCache.end());
    _listItemTempCache.clear();
}

// A new grab cancels any alignment under way and restores the inertia that the easing may have
// switched off.
void ScrollList::onUseItemAlign_onBeginDrag(PointerEventData&) {
    if (_scrollRect) _scrollRect->inertia = _initScrollRectInertia;
    _itemAlignMoving = false;
    _itemAlignCentering = false;
}

void ScrollList::onUseItemAlign_onEndDrag(PointerEventData&) {
    // Only arms the alignment; OnUpdate picks the target once the panel has slowed to the
    // threshold.
    _itemAlignMoving = true;
    _itemAlignCentering = false;
}

// Ends the shift mode, drops the data and detaches from the scroll rect. Clearing the references
// makes OnUpdate and DrawUI return at once if they are still called.
void ScrollList::OnDestroy() {
    CheckItemSize_bool = false;
    _listData.clear();
    if (auto* scroll = _scrollRect.get()) scroll->onValueChanged.RemoveAllListeners();
    _scrollRect = nullptr;
    _panel = nullptr;
}
