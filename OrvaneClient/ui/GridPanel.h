#pragma once
// The virtualised two-direction grid: rows of data cells, one block of item objects (the visible
// columns and rows plus a buffer on each side) made from one template and rebound while the
// content scrolls either way. Cell id = column + row x the first row's length. The cache, the
// working array and the cell list keep their length between scroll steps, so a step allocates
// nothing. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OrvaneClient/ui/KivUIComponent.h"
#include "OrvaneClient/ui/ListItem.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"

struct GridPanelItemUV {
    int32_t U = 0;  // column
    int32_t V = 0;  // row
};

class GridPanel : public KivUIComponent {
public:
    using DrawCallback = std::function<void(ListItem&)>;
    using ClickCallback = std::function<void(Platform::Ref<Platform::SceneObject>, Platform::PointerEventData&)>;
    using GridData = std::vector<std::vector<std::any>>;

    bool ForceRefresh = false;
    bool _DoScrollDirty = false;
    int32_t _SizeNumX = 1, _SizeNumY = 1;
    int32_t _BufferNumX = 2, _BufferNumY = 2;
    Platform::Vec2 _padding;
    Platform::Ref<Platform::SceneObject> TemplateObject;
    Platform::Ref<Platform::RectTransform> TemplateRT;
    std::string TemplateLoadPath;
    Platform::MovementType _initScrollRectMovementType = Platform::MovementType::Elastic;
    bool _initScrollRectInertia = true;
    bool _useItemAlign = false;
    int32_t _rowMaxCount = 0;
    int32_t _gridDataCount = 0;
    GridData _gridData;  // [row][column]; no rows: no grid data
    std::vector<Platform::Ref<ListItem>> _listItemCache;      // one slot per block position; empty slots are null
    std::vector<Platform::Ref<ListItem>> _listItemTempCache;  // the same length
    std::vector<GridPanelItemUV> _newIDList;                  // the same length
    Platform::Ref<Platform::ScrollRect> _scrollRect;
    Platform::Ref<Platform::RectTransform> _panel;
    bool _isScrollX = false, _isScrollY = false;
    Platform::Vec2 _ItemSize;
    bool _UseCustomOutlineSize = false;
    bool UseTemplateItemSize = true;
    int32_t _indexX = 0, _indexY = 0;
    int32_t _itemNumX = 0, _itemNumY = 0;
    int32_t _highlight = -1;
    int32_t _indexCacheX = 0, _indexCacheY = 0;
    bool _itemAlignMoving = false, _itemAlignCentering = false;
    float _itemAlignThreshold = 50;
    float _itemAlignOffestRate = 0.1f;
    float _itemAlignEndThreshold = 0.2f;
    int32_t _itemAlignTarIndexX = 0, _itemAlignTarIndexY = 0;
    DrawCallback CustomDrawListItem;
    ClickCallback onListItemClicked;

    GridPanel() = default;
    GridPanel(const GridPanel& other);  // settings only

    int32_t SizeNumX() const { return _SizeNumX; }
    void SizeNumX(int32_t value);
    int32_t SizeNumY() const { return _SizeNumY; }
    void SizeNumY(int32_t value);
    int32_t BufferNumX() const { return _BufferNumX; }
    void BufferNumX(int32_t value);
    int32_t BufferNumY() const { return _BufferNumY; }
    void BufferNumY(int32_t value);
    const Platform::Vec2& Padding() const { return _padding; }
    void Padding(const Platform::Vec2& value);
    const Platform::Vec2& ItemSize() const { return _ItemSize; }
    void ItemSize(const Platform::Vec2& value);
    bool useItemAlign() const { return _useItemAlign; }
    void useItemAlign(bool value);
    bool UseCustomOutlineSize() const { return _UseCustomOutlineSize; }
    void UseCustomOutlineSize(bool value);
    int32_t indexX() const { return _indexX; }
    void indexX(int32_t value);
    int32_t indexY() const { return _indexY; }
    void indexY(int32_t value);
    bool isScrollX() const { return _isScrollX; }
    bool isScrollY() const { return _isScrollY; }

    // Adopts the rows / copies them. No rows or an empty first row: no grid data, nothing drawn.
    void setGridBoxData(GridData&& data);
    void setGridBoxData(const GridData& data);
    void StartCreative(int dataCount, int maxRowNum, DrawCallback customDrawListItem, const std::string& templateLoadPath,
                       int jumpIndexX, int jumpIndexY);

    Platform::Ref<Platform::SceneObject> getListItemById(int column, int row) const {
        return getListItemById(column + row * _rowMaxCount);
    }
    Platform::Ref<Platform::SceneObject> getListItemById(int id) const;
    void setItemActivedByID(int id);
    void clearTempCache();

    void listItemClickDo(Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData& eventData);
    void updateListItem(int column, int row, ListItem& item, bool bindData);
    void DoScroll();
    void onUseItemAlign_onBeginDrag(Platform::PointerEventData& eventData);
    void onUseItemAlign_onEndDrag(Platform::PointerEventData& eventData);

    void OnDestroy() override;
    void DrawUI() override;
    void Initialization() override;
    void OnUpdate() override;

private:
    int rows() const { return static_cast<int>(_gridData.size()); }
    bool hasGridData() const { return !_gridData.empty() && _rowMaxCount > 0; }
    void AdoptGridData();
    void LayOut(Platform::RectTransform& rect) const;
    void TemplateReady();
    void FinishStart();
    Platform::Ref<ListItem> MakeItem();
    Platform::Ref<GridPanel> Self() const;
    bool _alignHooked = false;
    bool _alignActive = false;
    int32_t _itemCount = 0;  // items the last draw left in the block
};

ORVANE_REFLECT(GridPanel) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(ForceRefresh), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_SizeNumX), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_SizeNumY), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_BufferNumX), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_BufferNumY), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_padding), Platform::Reflect::Saved);
    b.Field(ORVANE_F(TemplateObject), Platform::Reflect::Saved);
    b.Field(ORVANE_F(TemplateLoadPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_useItemAlign), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_ItemSize), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_UseCustomOutlineSize), Platform::Reflect::Saved);
    b.Field(ORVANE_F(UseTemplateItemSize), Platform::Reflect::Saved);
}
