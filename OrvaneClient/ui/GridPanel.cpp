/*
 * Shows a large grid of data with a small block of reused items: the visible cells plus a buffer
 * around them. Data arrives through setGridBoxData or StartCreative, Initialization prepares the
 * scroll view and the template, and DrawUI builds the block. After that, scroll events only set a
 * flag; OnUpdate then calls DoScroll, which moves items from cells that left the window to cells
 * that entered it. Both share _listItemCache and the cached indices, and both number cells as
 * column + row * _rowMaxCount. With item alignment on, OnUpdate also eases the panel onto a cell
 * edge after a drag.
 */
#include "OrvaneClient/ui/GridPanel.h"

#include <algorithm>
#include <cmath>

#include "OrvaneBridge/KivScrollRect.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"

using namespace Platform;

ORVANE_REGISTER(GridPanel);

namespace {
// As the list: none for a step of 0 or less or a quotient that is not finite.
bool IndexOf(float offset, float step, int32_t& index) {
    // Written as a negated test so that a NaN step is refused too.
    if (!(step > 0)) return false;
    const double q = static_cast<double>(offset) / step;
    if (!std::isfinite(q)) return false;
    // Rounds to the nearest cell: an offset of 260 with a step of 105 is 2.48, so index 2. The
    // clamp keeps the value inside int32_t before the cast.
    index = static_cast<int32_t>(std::nearbyint(std::clamp(q, -1.0e9, 1.0e9)));
    return true;
}
}  // namespace

// Data, items, the draw callback and the current index are not taken over; the copy needs its own
// data before it can draw.
GridPanel::GridPanel(const GridPanel& other)
    : KivUIComponent(other),
      ForceRefresh(other.ForceRefresh),
      _SizeNumX(other._SizeNumX),
      _SizeNumY(other._SizeNumY),
      _BufferNumX(other._BufferNumX),
      _BufferNumY(other._BufferNumY),
      _padding(other._padding),
      TemplateObject(other.TemplateObject),
      TemplateLoadPath(other.TemplateLoadPath),
      _useItemAlign(other._useItemAlign),
      _ItemSize(other._ItemSize),
      _UseCustomOutlineSize(other._UseCustomOutlineSize),
      UseTemplateItemSize(other.UseTemplateItemSize) {}

// Captured by handlers and the load callback, which test it because the grid may be gone when they
// run.
Ref<GridPanel> GridPanel::Self() const { return Ref<GridPanel>(std::static_pointer_cast<GridPanel>(self_.lock())); }

// ---- properties

#define KIV_SET(field, value)                              \
    do {                                                   \
        if (field != (value) || Application::isEditor()) { \
            field = (value);                               \
            SetDirty();                                    \
        }                                                  \
    } while (0)

// Zero and negative counts are ignored here and in the next three setters. In the editor even an
// equal value marks the grid dirty, so setting it again forces a redraw.
void GridPanel::SizeNumX(int32_t value) {
    if (value > 0) KIV_SET(_SizeNumX, value);
}
void GridPanel::SizeNumY(int32_t value) {
    if (value > 0) KIV_SET(_SizeNumY, value);
}
void GridPanel::BufferNumX(int32_t value) {
    if (value > 0) KIV_SET(_BufferNumX, value);
}
void GridPanel::BufferNumY(int32_t value) {
    if (value > 0) KIV_SET(_BufferNumY, value);
}
void GridPanel::useItemAlign(bool value) { KIV_SET(_useItemAlign, value); }
void GridPanel::UseCustomOutlineSize(bool value) { KIV_SET(_UseCustomOutlineSize, value); }
// The index setters take any value; the next DrawUI brings it into range.
void GridPanel::indexX(int32_t value) { KIV_SET(_indexX, value); }
void GridPanel::indexY(int32_t value) { KIV_SET(_indexY, value); }
#undef KIV_SET

void GridPanel::Padding(const Vec2& value) {
    // One negative component rejects the whole value, so the other axis is not changed either.
    if (value.x < 0 || value.y < 0) return;
    if (!Application::isEditor() && value == _padding) return;
    _padding = value;
    SetDirty();
}

void GridPanel::ItemSize(const Vec2& value) {
    if (value.x < 0 || value.y < 0) return;
    if (!Application::isEditor() && value == _ItemSize) return;
    _ItemSize = value;
    // With UseTemplateItemSize, DrawUI overwrites the size from the template, so a redraw would
    // not show this value.
    if (!UseTemplateItemSize) SetDirty();
}

// ---- data

void GridPanel::AdoptGridData() {
    _gridDataCount = 0;
    for (const auto& row : _gridData) _gridDataCount += static_cast<int32_t>(row.size());
    // The first row sets the column count, so it must be the longest. Ids are built from this
    // width and expect full rows, with only the last one shorter, as StartCreative makes them.
    _rowMaxCount = _gridData.empty() ? 0 : static_cast<int32_t>(_gridData.front().size());
    SetDirty();
}

void GridPanel::setGridBoxData(GridData&& data) {
    _gridData = std::move(data);
    AdoptGridData();
}

void GridPanel::setGridBoxData(const GridData& data) {
    _gridData = data;
    AdoptGridData();
}

void GridPanel::StartCreative(int dataCount, int maxRowNum, DrawCallback customDrawListItem,
                              const std::string& templateLoadPath, int jumpIndexX, int jumpIndexY) {
    if (dataCount <= 0 || maxRowNum <= 0) {
        UiLog::Error("GridPanel.StartCreative Error :  dataCount or maxRowNum is empty !");
        return;
    }
    // Rounds up: 10 cells in rows of 4 give (10 + 3) / 4 = 3 rows.
    const int rowCount = (dataCount + maxRowNum - 1) / maxRowNum;
    _gridData.assign(static_cast<size_t>(rowCount), {});
    for (int r = 0; r < rowCount; ++r) {
        // The last row takes the rest: for 10 cells in rows of 4 the rows hold 4, 4 and 2.
        const int cells = std::min(maxRowNum, dataCount - r * maxRowNum);
        auto& row = _gridData[static_cast<size_t>(r)];
        row.reserve(static_cast<size_t>(cells));
        // Each cell's data is its own running number as int32_t, so the draw callback can use it
        // as an index into the caller's data.
        for (int c = 0; c < cells; ++c) row.emplace_back(static_cast<int32_t>(r * maxRowNum + c));
    }
    CustomDrawListItem = std::move(customDrawListItem);
    // Can be below maxRowNum: 3 cells with a maximum of 4 make a single row of 3, and the ids then
    // use a width of 3.
    _rowMaxCount = static_cast<int32_t>(_gridData.front().size());
    _gridDataCount = dataCount;
    if (!templateLoadPath.empty()) TemplateLoadPath = templateLoadPath;
    _indexX = std::clamp(jumpIndexX, 0, maxRowNum - 1);
    _indexY = std::clamp(jumpIndexY, 0, rowCount - 1);
    // Before the start only the data is stored; Initialization requests or makes the draw once the
    // template is there.
    if (_isStarted) SetDirty();
}

// ---- items

Ref<SceneObject> GridPanel::getListItemById(int id) const {
    // Only active items count, so a cell that has no item at the moment gives an empty Ref.
    if (!_isDrawUIDone) return {};
    for (const auto& item : _listItemCache)
        if (auto* it = item.get(); it && it->id == id && it->gameObject()->activeSelf()) return it->gameObject();
    return {};
}

void GridPanel::setItemActivedByID(int id) {
    // -1 stands for no highlight. The id is remembered even when no item in the block carries it.
    if (id == _highlight) return;
    auto panel = _panel ? _panel->gameObject() : Ref<SceneObject>{};
    auto itemNamed = [&panel](int n) -> Ref<ListItem> {
        // Finding by name works because updateListItem names each object after its cell id.
        auto child = panel ? panel->FindChild(std::to_string(n)) : Ref<SceneObject>{};
        return child ? child->GetComponent<ListItem>() : Ref<ListItem>{};
    };
    if (_highlight != -1) {
        if (auto old = itemNamed(_highlight)) old->isActived(false);
    }
    _highlight = id;
    if (auto now = itemNamed(id)) now->isActived(true);
}

// Clears the entries but keeps the length, since DoScroll writes into it by index.
void GridPanel::clearTempCache() { std::fill(_listItemTempCache.begin(), _listItemTempCache.end(), nullptr); }

void GridPanel::listItemClickDo(Ref<SceneObject> go, PointerEventData& eventData) {
    if (eventData.IsPointerMoving()) return;  // the end of a drag, not a tap
    if (onListItemClicked) onListItemClicked(std::move(go), eventData);
}

Ref<ListItem> GridPanel::MakeItem() {
    // The template is inactive after TemplateReady; updateListItem activates the item when it gets
    // a cell.
    auto object = Instantiate(TemplateObject, _panel->gameObject());
    auto item = object->GetComponent<ListItem>();
    if (!item) item = object->AddComponent<ListItem>();
    item->id = -1;  // bound by the caller
    if (auto listener = object->GetComponent<KivUIEventListener>()) {
        // Copies of one template share its event objects: one handler per grid serves them all.
        const auto self = Self();
        KivUIEventListenerEvent::Handler handler(this, "GridPanel::listItemClickDo",
                                                 [self](Ref<SceneObject> go, PointerEventData& e) {
                                                     if (auto* grid = self.get()) grid->listItemClickDo(std::move(go), e);
                                                 });
        // Removing first keeps one registration: with 20 copies, adding alone would handle one tap
        // 20 times.
        listener->onEventClick()->RemoveListener(handler);
        listener->onEventClick()->AddListener(std::move(handler));
    }
    return item;
}

void GridPanel::updateListItem(int column, int row, ListItem& item, bool bindData) {
    // Column 2 of row 3 in a grid 5 wide gets id 17. With cells of 100 by 40 and a padding of 5 it
    // stands at (210, -135).
    item.id = column + row * _rowMaxCount;
    auto object = item.gameObject();
    object->name = std::to_string(item.id);
    if (auto rect = object->GetComponent<RectTransform>())
        rect->anchoredPosition = {(_ItemSize.x + _padding.x) * static_cast<float>(column),
                                  -(_ItemSize.y + _padding.y) * static_cast<float>(row)};
    if (!object->activeSelf()) object->SetActive(true);
    // False for an item that stays on its cell: it is placed again but keeps its data. When true,
    // the caller must have checked that the row really has this column.
    if (bindData) {
        if (CustomDrawListItem) item.CustomDrawListItem = CustomDrawListItem;
        item.setData(_gridData[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    }
}

// ---- start

void GridPanel::LayOut(RectTransform& rect) const {
    // Pivot and anchors at the top left make columns run along +x and rows along -y, which the
    // cell positions and the index calculation in DoScroll rely on.
    rect.pivot = {0, 1};
    rect.anchorMin = {0, 1};
    rect.anchorMax = {0, 1};
    rect.transform()->localRotation = Quat::identity;
    rect.transform()->localScale = {1, 1, 1};
    rect.transform()->localPosition = {0, 0, 0};
    rect.anchoredPosition3D({0, 0, 0});
}

void GridPanel::Initialization() {
    auto object = gameObject();
    _scrollRect = object->GetComponent<ScrollRect>();
    if (!_scrollRect) _scrollRect = object->AddComponent<KivScrollRect>();
    // Alignment changes the movement type and inertia later, so the scroll view's own settings are
    // kept for restoring.
    _initScrollRectMovementType = _scrollRect->movementType;
    _initScrollRectInertia = _scrollRect->inertia;
    // A scroll view added here has no content yet: the layout builder's panel child becomes it.
    if (!_scrollRect->content) {
        if (auto panel = object->FindChild("Panel#")) _scrollRect->content = panel->GetComponent<RectTransform>();
    }
    _panel = _scrollRect->content;
    // Scrolling stays off until DrawUI knows which axes have more cells than fit.
    _scrollRect->horizontal = false;
    _scrollRect->vertical = false;
    if (_panel) {
        LayOut(*_panel);
        // A first size for the block including both buffers: 4 columns, a buffer of 1 and a step
        // of 105 with padding 5 give 105 * 6 - 5 = 625. DrawUI later sizes the panel for all the
        // data.
        _panel->sizeDelta = {(_ItemSize.x + _padding.x) * static_cast<float>(_SizeNumX + 2 * _BufferNumX) - _padding.x,
                             (_ItemSize.y + _padding.y) * static_cast<float>(_SizeNumY + 2 * _BufferNumY) - _padding.y};
    }

    if (TemplateLoadPath.empty()) {
        auto panelObject = _panel ? _panel->gameObject() : Ref<SceneObject>{};
        const bool hasChild = panelObject && panelObject->childCount() > 0;
        if (!TemplateObject) {
            if (!hasChild) {
                // Without a template nothing can be drawn, so the component removes itself and
                // FinishStart is not reached.
                UiLog::Error("GridPanel.setupUI Faild :: can not find TemplateObject");
                if (Application::isEditor() && !Application::isPlaying())
                    DestroyNow(Ref<Component>(self_.lock()));
                else
                    Destroy(Ref<Component>(self_.lock()));
                return;
            }
            // The panel's first child serves as the template and is moved out, so that it does not
            // stand among the cells.
            TemplateObject = panelObject->GetChild(0);
            TemplateObject->SetParent(object, false);
        } else if (hasChild) {
            auto first = panelObject->GetChild(0);  // a placeholder
            first->SetParent(object, false);
            // The first child may be the template itself, which must be kept.
            if (!(first == TemplateObject)) DestroyNow(first);
        }
        TemplateReady();
        if (hasGridData()) SetDirty();
        FinishStart();
        return;
    }

    const auto [folder, asset] = AssetBundleManager::AssetManager::GetAssetLoadPath(TemplateLoadPath);
    const auto self = Self();
    const std::string path = TemplateLoadPath;
    // The start is completed in the callback. If the load fails, FinishStart is not called and the
    // grid stays undrawn.
    OrvaneClient::ResourceManage::Instance()->LoadProfabAsync(object, folder, asset, [self, path](const Ref<SceneObject>& instance) {
        auto* grid = self.get();
        if (!grid) return;
        if (!instance) {
            UiLog::Error("GridPanel.setupUI Faild :: can not load template " + path);
            return;
        }
        instance->name = "ListItemTemplate";
        instance->SetParent(grid->gameObject(), false);
        grid->TemplateObject = instance;
        grid->TemplateReady();
        // Data may have been set while the template was loading, so it is drawn here without
        // waiting for another request.
        if (grid->hasGridData()) {
            grid->_rowMaxCount = static_cast<int32_t>(grid->_gridData.front().size());
            grid->DrawUI();
        }
        grid->FinishStart();
    });
}

void GridPanel::TemplateReady() {
    // The template stays hidden; only its copies are shown.
    TemplateObject->SetActive(false);
    TemplateRT = TemplateObject->GetComponent<RectTransform>();
    if (TemplateRT) LayOut(*TemplateRT);
}

void GridPanel::FinishStart() {
    const auto self = Self();
    // Only sets a flag, so several scroll events within a frame cost one DoScroll. With
    // ForceRefresh, OnUpdate calls DoScroll every frame and needs no flag.
    _scrollRect->onValueChanged.AddListener([self](Vec2) {
        auto* grid = self.get();
        if (grid && !grid->ForceRefresh) grid->_DoScrollDirty = true;
    });
    KivUIComponent::Initialization();
}

// ---- draw

void GridPanel::DrawUI() {
    // Does nothing until panel, template and data are all present, so it may be called early.
    if (!_panel || !TemplateObject || !hasGridData()) return;
    auto kiv = _scrollRect.As<KivScrollRect>();
    // Alignment needs the drag events of KivScrollRect; with another scroll view the setting has
    // no effect.
    if (kiv && _useItemAlign) {
        _scrollRect->movementType = MovementType::Clamped;
        _alignActive = true;
        if (!_alignHooked) {
            // One subscription for the grid's life; the handlers check _alignActive.
            const auto self = Self();
            kiv->onBeginDragEngineEvent.AddListener([self](PointerEventData& e) {
                if (auto* grid = self.get(); grid && grid->_alignActive) grid->onUseItemAlign_onBeginDrag(e);
            });
            kiv->onEndDragEngineEvent.AddListener([self](PointerEventData& e) {
                if (auto* grid = self.get(); grid && grid->_alignActive) grid->onUseItemAlign_onEndDrag(e);
            });
            _alignHooked = true;
        }
    } else {
        _scrollRect->movementType = _initScrollRectMovementType;
        _alignActive = false;
    }
    // Must come before the positions and panel sizes below, which are worked out from _ItemSize.
    if (UseTemplateItemSize && TemplateRT) _ItemSize = TemplateRT->rect().size();

    const int rowCount = rows();
    // The block needs the visible columns plus a buffer on both sides, but no more than exist.
    // With 4 visible and a buffer of 1 that is 6: for 5 columns it makes 5 and still scrolls, for
    // 3 it makes 3 and does not scroll.
    _itemNumX = _SizeNumX + 2 * _BufferNumX;
    if (_rowMaxCount < _itemNumX) {
        _itemNumX = _rowMaxCount;
        _isScrollX = _SizeNumX < _rowMaxCount;
    } else {
        _isScrollX = true;
    }
    _scrollRect->horizontal = _isScrollX;
    _itemNumY = _SizeNumY + 2 * _BufferNumY;
    if (rowCount < _itemNumY) {
        _itemNumY = rowCount;
        _isScrollY = _SizeNumY < rowCount;
    } else {
        _isScrollY = true;
    }
    _scrollRect->vertical = _isScrollY;

    // Keeps the block inside the data: with 10 columns and 6 items, an index of 8 becomes 4. The
    // loops below index _gridData by row without a further check.
    _indexX = _indexX < 0 ? 0 : std::min(_indexX, _rowMaxCount - _itemNumX);
    _indexY = _indexY < 0 ? 0 : std::min(_indexY, rowCount - _itemNumY);
    // Records where the block was built, so DoScroll can tell when the index has changed.
    _indexCacheX = _indexX;
    _indexCacheY = _indexY;

    // The existing items, live ones only (game code may have destroyed some).
    std::vector<Ref<ListItem>> existing;
    existing.reserve(_listItemCache.size());
    for (auto& item : _listItemCache)
        if (item) existing.push_back(item);
    for (auto& item : _listItemTempCache)
        if (item) existing.push_back(item);

    const size_t slots = static_cast<size_t>(_itemNumX) * static_cast<size_t>(_itemNumY);
    std::vector<Ref<ListItem>> cache(slots);
    size_t k = 0;
    // The block starts at the index itself, with the buffers after it; once scrolled, DoScroll
    // places a buffer on each side.
    for (int r = _indexY; r < _indexY + _itemNumY; ++r) {
        const int length = static_cast<int>(_gridData[static_cast<size_t>(r)].size());
        for (int c = _indexX; c < _indexX + _itemNumX; ++c, ++k) {
            if (c >= length) {
                // An empty slot: an item standing there is kept for later steps, hidden and unbound.
                if (k < existing.size()) {
                    existing[k]->id = -1;
                    existing[k]->gameObject()->SetActive(false);
                    cache[k] = existing[k];
                }
                continue;
            }
            // Existing items are reused in order and new ones are made only when those run out, so
            // a redraw mostly rebinds.
            Ref<ListItem> item = k < existing.size() ? existing[k] : MakeItem();
            updateListItem(c, r, *item, true);
            cache[k] = item;
        }
    }
    // A smaller block leaves items over, which are destroyed.
    for (size_t i = slots; i < existing.size(); ++i) DestroyNow(existing[i]->gameObject());
    _listItemCache = std::move(cache);
    // Counts real items only, as slots past the end of a short row can be empty. DoScroll uses
    // this number to replace lost items.
    _itemCount = 0;
    for (const auto& item : _listItemCache) _itemCount += item ? 1 : 0;
    // Both lists get one entry per slot here, so DoScroll can fill them without resizing.
    _listItemTempCache.assign(slots, nullptr);
    _newIDList.assign(slots, GridPanelItemUV{});

    const float cw = _ItemSize.x + _padding.x, ch = _ItemSize.y + _padding.y;
    // Brings the start cell to the top left corner: index 2 with a step of 105 puts the panel at x
    // = -210. For rows y is positive, which moves the panel up.
    _panel->anchoredPosition = {-cw * static_cast<float>(_indexX), ch * static_cast<float>(_indexY)};
    _panel->sizeDelta = {cw * static_cast<float>(_rowMaxCount) - _padding.x, ch * static_cast<float>(rowCount) - _padding.y};
    // The grid's own rectangle is fitted to the visible cells without buffers: 4 columns with a
    // step of 105 and padding 5 give 415. A custom outline keeps its size.
    if (!_UseCustomOutlineSize) {
        if (auto own = gameObject()->GetComponent<RectTransform>())
            own->sizeDelta = {cw * static_cast<float>(_SizeNumX) - _padding.x, ch * static_cast<float>(_SizeNumY) - _padding.y};
    }
}

// ---- per frame

void GridPanel::OnUpdate() {
    if (!_scrollRect || !_panel) return;
    // After a drag the panel first coasts; once it is slow enough, the current index becomes the
    // target. Inertia goes off so the scroll view does not pull against the easing.
    if (_itemAlignMoving && _scrollRect->velocity.Magnitude() <= _itemAlignThreshold) {
        _itemAlignMoving = false;
        _itemAlignTarIndexX = _indexX;
        _itemAlignTarIndexY = _indexY;
        _scrollRect->inertia = false;
        _itemAlignCentering = true;
    }
    if (ForceRefresh || _DoScrollDirty) {
        _DoScrollDirty = false;
        DoScroll();
    }
    if (_itemAlignCentering) {
        const Vec2 target{-(_ItemSize.x + _padding.x) * static_cast<float>(_itemAlignTarIndexX),
                          (_ItemSize.y + _padding.y) * static_cast<float>(_itemAlignTarIndexY)};
        const Vec2 at = _panel->anchoredPosition;
        // Each frame covers a fixed share of the remaining way: at a rate of 0.2, a distance of
        // 100 shrinks by 20, then by 16. This alone would not end exactly on the cell, so a small
        // enough step jumps to the target.
        const Vec2 step{_itemAlignOffestRate * (target.x - at.x), _itemAlignOffestRate * (target.y - at.y)};
        if (std::fabs(step.x) < _itemAlignEndThreshold && std::fabs(step.y) < _itemAlignEndThreshold) {
            _panel->anchoredPosition = target;
            _scrollRect->inertia = _initScrollRectInertia;
            _itemAlignCentering = false;
        } else {
            _panel->anchoredPosition = {at.x + step.x, at.y + step.y};
        }
    }
}

void GridPanel::DoScroll() {
    if (!_scrollRect || !_scrollRect->isActiveAndEnabled() || !_panel || !hasGridData()) return;
    const Vec2 at = _panel->anchoredPosition;
    int32_t ix = 0, iy = 0;
    // The panel moves left and up as the user scrolls on, hence -at.x but +at.y: x = -210 with a
    // step of 105 is column 2. An axis that does not scroll stays at 0.
    if ((_isScrollX && !IndexOf(-at.x, _ItemSize.x + _padding.x, ix)) ||
        (_isScrollY && !IndexOf(at.y, _ItemSize.y + _padding.y, iy))) {
        _indexX = _indexY = 0;
        return;
    }
    _indexX = ix;
    _indexY = iy;
    // Small movements within the same cell end here, with ForceRefresh too.
    if ((_indexX == _indexCacheX && _indexY == _indexCacheY) || (!_isScrollX && !_isScrollY)) return;

    // Items destroyed by game code read as empty slots: make them anew, unbound, so the block
    // keeps its number of items.
    int32_t live = 0;
    for (const auto& item : _listItemCache) live += item ? 1 : 0;
    for (auto& item : _listItemCache) {
        // Stops at _itemCount, because some slots may be empty on purpose where rows are short.
        if (live >= _itemCount) break;
        if (!item) {
            item = MakeItem();
            ++live;
        }
    }

    const int rowCount = rows();
    // The ends are exclusive and cut to the data: index 5 with 4 visible and a buffer of 1 covers
    // 4 to 9, while index 0 covers only 0 to 4.
    const int r0 = std::max(_indexY - _BufferNumY, 0), r1 = std::min(_indexY + _SizeNumY + _BufferNumY, rowCount);
    const int c0 = std::max(_indexX - _BufferNumX, 0), c1 = std::min(_indexX + _SizeNumX + _BufferNumX, _rowMaxCount);
    const size_t slots = _listItemCache.size();
    size_t temp = 0, fresh = 0;
    // The first pass keeps every item whose cell is still in the window and only notes the cells
    // without one. Reusing items during this pass could take one that a later cell still needs.
    for (int r = r0; r < r1; ++r) {
        const int length = static_cast<int>(_gridData[static_cast<size_t>(r)].size());
        for (int c = c0; c < c1 && c < length; ++c) {
            const int id = c + r * _rowMaxCount;
            if (id >= _gridDataCount) continue;
            auto it = std::find_if(_listItemCache.begin(), _listItemCache.end(),
                                   [id](const Ref<ListItem>& i) { return i && i.get()->id == id; });
            // Taking the item out of the cache protects it from the second pass. It is not bound
            // again, since its cell and data are the same.
            if (it != _listItemCache.end()) {
                Ref<ListItem> item = *it;
                *it = nullptr;
                updateListItem(c, r, *item, false);
                if (temp < slots) _listItemTempCache[temp++] = item;
            } else if (fresh < _newIDList.size()) {
                _newIDList[fresh++] = GridPanelItemUV{c, r};
            }
        }
    }
    // The second pass gives the new cells the items left over, which belong to cells outside the
    // window. Going from index 5 to 6 with 4 visible and a buffer of 1, the item of column 4 moves
    // to column 10.
    for (size_t i = 0; i < fresh; ++i) {
        auto it = std::find_if(_listItemCache.begin(), _listItemCache.end(), [](const Ref<ListItem>& item) { return !!item; });
        // With no item left the cell stays blank until a later pass.
        if (it == _listItemCache.end()) {
            UiLog::Error("************** 计算逻辑有问题 ....");
            continue;
        }
        Ref<ListItem> item = *it;
        *it = nullptr;
        updateListItem(_newIDList[i].U, _newIDList[i].V, *item, true);
        if (temp < slots) _listItemTempCache[temp++] = item;
    }
    for (auto& item : _listItemCache) {  // no item is lost
        if (item && temp < slots) _listItemTempCache[temp++] = item;
        item = nullptr;
    }
    std::copy(_listItemTempCache.begin(), _listItemTempCache.end(), _listItemCache.begin());
    // DrawUI collects items from both lists, so entries left here would make it use the same item
    // twice.
    clearTempCache();
    _indexCacheX = _indexX;
    _indexCacheY = _indexY;
}

// A new drag cancels any coasting or easing still under way and gives the scroll view its own
// inertia back.
void GridPanel::onUseItemAlign_onBeginDrag(PointerEventData&) {
    if (_scrollRect) _scrollRect->inertia = _initScrollRectInertia;
    _itemAlignMoving = false;
    _itemAlignCentering = false;
}

void GridPanel::onUseItemAlign_onEndDrag(PointerEventData&) {
    // Only arms the alignment; OnUpdate waits for the panel to slow down before it picks a target.
    _itemAlignMoving = true;
    _itemAlignCentering = false;
}

void GridPanel::OnDestroy() {
    // Removes every listener of the scroll view's value event, including those added by other
    // code. The pointer is tested because the scroll view may have been destroyed first.
    if (auto* scroll = _scrollRect.get()) scroll->onValueChanged.RemoveAllListeners();
    _scrollRect = nullptr;
    _panel = nullptr;
}
