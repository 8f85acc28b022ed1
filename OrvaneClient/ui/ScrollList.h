/*
 * Keeps row data and row objects apart: _listData holds the values as std::any, while the item
 * caches hold ListItem references. Data enters through StartCreative and the list-data methods,
 * and callers take part in drawing and clicks through two callbacks. The position is split between
 * _index and _startIndex, and index() reports their sum. Step() turns item size and padding into
 * the distance from one item to the next along the scroll direction. Both awake hooks empty the
 * data, so the list has to be filled after them. Settings are marked Saved at the end; data,
 * items, callbacks and scroll state are not.
 */
#pragma once
// The virtualised one-direction list: any number of data objects, but only the visible count plus
// a buffer on each side as item objects, made from one template and rebound by index while the
// content (the scroll view's panel) scrolls. Optionally snaps to whole items after a drag.
// Main thread only.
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

// _Direct is a saved field, so keep the numbers and the registered names stable when adding a
// direction. A third value would also need its own case in Step(), which treats everything but
// vertical as horizontal.
enum class ListDirection { horizontal = 0, vertical = 1 };
ORVANE_REFLECT_ENUM(ListDirection) {
    b.Member("horizontal", ListDirection::horizontal);
    b.Member("vertical", ListDirection::vertical);
}

class ScrollList : public KivUIComponent {
public:
    using DrawCallback = std::function<void(ListItem&)>;
    using ClickCallback = std::function<void(Platform::Ref<Platform::SceneObject>, Platform::PointerEventData&)>;

    ListDirection _Direct = ListDirection::vertical;
    bool ForceRefresh = false;
    bool _DoScrollDirty = false;
    int32_t _SizeNum = 1;
    int32_t _BufferNum = 2;
    float _padding = 0;
    Platform::Ref<Platform::SceneObject> _TemplateObject;
    Platform::Ref<Platform::RectTransform> TemplateRT;
    std::string TemplateLoadPath;
    Platform::MovementType _initScrollRectMovementType = Platform::MovementType::Elastic;
    bool _initScrollRectInertia = true;
    bool _useItemAlign = false;
    // Rows may be of different types. A reader has to std::any_cast to the exact type that was
    // stored: a long put in does not come out as an int.
    std::vector<std::any> _listData;
    std::vector<Platform::Ref<ListItem>> _listItemCache;
    std::vector<Platform::Ref<ListItem>> _listItemTempCache;
    Platform::Ref<Platform::ScrollRect> _scrollRect;
    Platform::Ref<Platform::RectTransform> _panel;
    bool _isScroll = false;
    Platform::Vec2 _ItemSize;
    bool _UseCustomOutlineSize = false;
    // Starts as true, so ItemSize(value) has no effect until this is turned off.
    bool UseTemplateItemSize = true;
    int32_t _index = 0;
    uint32_t _startIndex = 0;
    int32_t _itemNum = 0;
    bool CheckItemSize_bool = false;
    float item_size2_mark = 0;
    int32_t index_size_mark = 0;
    int32_t _highlight = -1;
    int32_t _indexCache = 0;
    std::vector<int32_t> _newIDList;
    bool _itemAlignMoving = false;
    bool _itemAlignCentering = false;
    // These three tuning values are not in the reflected list below, so a change made at run time
    // is not saved with the component.
    float _itemAlignThreshold = 50;
    float _itemAlignOffestRate = 0.1f;
    float _itemAlignEndThreshold = 0.2f;
    int32_t _itemAlignTarIndex = 0;
    // Item objects are reused for other rows, so a handler must set everything it shows each time;
    // whatever it skips can remain from the previous row. An empty std::function throws when
    // called, so test it first.
    DrawCallback CustomDrawListItem;
    ClickCallback onListItemClicked;

    ScrollList() = default;
    // A hand-written copy constructor copies no member by itself. A new setting has to be added to
    // its definition as well as to the reflected fields, or the copy silently gets the default
    // value.
    ScrollList(const ScrollList& other);  // settings only: a copy starts without data or items

    // ---- properties (a changed value marks the list dirty; the editor stores any value)
    ListDirection Direct() const { return _Direct; }
    void Direct(ListDirection value);
    bool useItemAlign() const { return _useItemAlign; }
    void useItemAlign(bool value);
    bool UseCustomOutlineSize() const { return _UseCustomOutlineSize; }
    void UseCustomOutlineSize(bool value);
    int32_t SizeNum() const { return _SizeNum; }
    void SizeNum(int32_t value);  // 0 or less: ignored
    int32_t BufferNum() const { return _BufferNum; }
    void BufferNum(int32_t value);  // 0 or less: ignored
    float padding() const { return _padding; }
    void padding(float value);  // 0 or less: ignored
    const Platform::Vec2& ItemSize() const { return _ItemSize; }
    void ItemSize(const Platform::Vec2& value);  // ignored while UseTemplateItemSize
    // With _index 3 and _startIndex 20 this returns 23. The cast keeps the sum signed, so
    // _startIndex must stay within the int32_t range.
    int32_t index() const { return _index + static_cast<int32_t>(_startIndex); }
    void index(int32_t value);
    const Platform::Ref<Platform::SceneObject>& TemplateObject() const { return _TemplateObject; }
    void TemplateObject(const Platform::Ref<Platform::SceneObject>& value);
    bool isScroll() const { return _isScroll; }

    // ---- data
    void StartCreative(int dataCount, DrawCallback customDrawListItem, const std::string& templateLoadPath,
                       uint32_t startIndex, int jumpIndex);
    void setListDataAsNew(const std::vector<std::any>& data, uint32_t startIndex);
    void ListDataClear();
    void AddListDataRange(const std::vector<std::any>& data);
    // count < 0 or more than the data hold: std::invalid_argument, nothing changes.
    void RemoveListDataRange(int count);
    void InsertListDataRangeInHead(const std::vector<std::any>& data);
    // The same checks; _startIndex stops at 0.
    void RemoveListDataRangeInHead(int count);
    // Copies the whole vector and every std::any in it on each call. Changing the result leaves
    // the list as it was; avoid calling this per row or per frame on long lists.
    std::vector<std::any> GetAllListData() const { return _listData; }

    // ---- items
    Platform::Ref<Platform::SceneObject> getListItemById(int id) const;
    void setItemActivedByID(int id);
    void CheckItemSize(int index01, float item_size2, bool add);

    void setRTBaseData(Platform::RectTransform& rect) const;
    void listItemClickDo(Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData& eventData);
    void updateListItem(int index, ListItem& item, bool bindData);
    void setItemValue(int index, ListItem& item);
    void UpdataItemSize(int index, ListItem& item, int inputIndex, float size, bool add);
    void DoScroll();
    void ListItemTempCopy();
    void onUseItemAlign_onBeginDrag(Platform::PointerEventData& eventData);
    void onUseItemAlign_onEndDrag(Platform::PointerEventData& eventData);
    void _reset();

    void OnDestroy() override;
    // Drops data supplied before awake. Only the vector is emptied here: _index, _startIndex and
    // the item caches keep their values.
    void OnAwake() override { _listData.clear(); }
    void OnEditorAwake() override { _listData.clear(); }
    void DrawUI() override;
    void Initialization() override;
    void OnUpdate() override;

private:
    bool vertical() const { return _Direct == ListDirection::vertical; }
    // With a vertical list, items 80 high and padding 5, the step is 85; the item width plays no
    // part. It is 0 when size and padding are both 0, so check it before dividing by it.
    float Step() const { return (vertical() ? _ItemSize.y : _ItemSize.x) + _padding; }
    void Changed();
    void TemplateReady();
    void FinishStart();
    Platform::Ref<ListItem> MakeItem();
    void DropDeadItems(std::vector<Platform::Ref<ListItem>>& items);
    // Being const, the check cannot alter the list, so running it before any edit keeps the
    // promise that a rejected count changes nothing.
    void CheckCount(int count) const;

    Platform::Ref<ScrollList> Self() const;
    bool _alignHooked = false;  // the drag handlers are on the scroll view (they check _alignActive)
    // Separate from _alignHooked because handlers can stay attached while snapping is off; this
    // flag decides whether they act.
    bool _alignActive = false;
};

ORVANE_REFLECT(ScrollList) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_Direct), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ForceRefresh), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_SizeNum), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_BufferNum), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_padding), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_TemplateObject), Platform::Reflect::Saved);
    b.Field(ORVANE_F(TemplateLoadPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_useItemAlign), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_ItemSize), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_UseCustomOutlineSize), Platform::Reflect::Saved);
    b.Field(ORVANE_F(UseTemplateItemSize), Platform::Reflect::Saved);
}
