#pragma once
// The drop-down selector on the virtualised list: the list holds the choices, a copy of one item
// ("SelectedItem#", its button removed) shows the current choice, and a button opens and closes
// the list over a growing and shrinking background. A pick selects, closes, then reports.
// Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OrvaneClient/ui/KivUIComponent.h"
#include "OrvaneClient/ui/ListItem.h"
#include "OrvaneClient/ui/ScrollList.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {
class Button;
}

class ComboBox;

// (the picked id, its data object)
class ComboBoxSelectChangedEvent : public Platform::UiEvent<int32_t, std::any> {};
// (the button object, the pointer's data) from the button's click gesture
class CombboBoxClickEvent : public Platform::UiEvent<Platform::Ref<Platform::SceneObject>, Platform::PointerEventData&> {};
class CombboBoxEvent : public Platform::UiEvent<> {};

class ComboBox : public KivUIComponent {
public:
    using DrawCallback = std::function<void(ListItem&)>;
    using AnimationCallback = std::function<void(ComboBox&)>;

    int32_t selectedID = 0;
    bool AlwaysOpend = false;
    float _listBackgroundHeight = -1;  // negative: the background's own height is taken at draw
    float _listPosOffset = 5;
    Platform::Ref<Platform::RectTransform> ScrollList;
    Platform::Ref<::ScrollList> _scrollList;
    Platform::Ref<Platform::RectTransform> Background;
    Platform::Ref<Platform::RectTransform> SelectedItemPos;
    Platform::Ref<Platform::RectTransform> ScrollListBackground;
    Platform::Ref<Platform::RectTransform> InteractiveButton;
    Platform::Ref<Platform::Button> _ItBtn;
    DrawCallback m_CustomDrawListItem;
    std::shared_ptr<ComboBoxSelectChangedEvent> m_onSelectChanged = std::make_shared<ComboBoxSelectChangedEvent>();
    std::shared_ptr<CombboBoxClickEvent> m_onComboBoxClicked = std::make_shared<CombboBoxClickEvent>();
    std::shared_ptr<CombboBoxEvent> m_onComboBoxOpen = std::make_shared<CombboBoxEvent>();
    std::shared_ptr<CombboBoxEvent> m_onComboBoxClose = std::make_shared<CombboBoxEvent>();
    AnimationCallback CustomOpenAnimation;
    AnimationCallback CustomCloseAnimation;
    Platform::Ref<ListItem> _selectItem;
    float _baseListBackgroundHeight = 0;
    bool _isOpen = false;

    ComboBox() = default;
    ComboBox(const ComboBox& other);  // settings only: a copy finds its own children and events

    // Only values >= 0 that differ are taken; they mark the box dirty.
    float ListBackgroundHeight() const { return _listBackgroundHeight; }
    void ListBackgroundHeight(float value);
    float ListPosOffset() const { return _listPosOffset; }
    void ListPosOffset(float value);
    const DrawCallback& CustomDrawListItem() const { return m_CustomDrawListItem; }
    void CustomDrawListItem(DrawCallback value);

    const std::shared_ptr<ComboBoxSelectChangedEvent>& onSelectChanged() const { return m_onSelectChanged; }
    void onSelectChanged(std::shared_ptr<ComboBoxSelectChangedEvent> e) { m_onSelectChanged = std::move(e); }
    const std::shared_ptr<CombboBoxClickEvent>& onComboBoxClicked() const { return m_onComboBoxClicked; }
    void onComboBoxClicked(std::shared_ptr<CombboBoxClickEvent> e) { m_onComboBoxClicked = std::move(e); }
    const std::shared_ptr<CombboBoxEvent>& onComboBoxOpen() const { return m_onComboBoxOpen; }
    void onComboBoxOpen(std::shared_ptr<CombboBoxEvent> e) { m_onComboBoxOpen = std::move(e); }
    const std::shared_ptr<CombboBoxEvent>& onComboBoxClose() const { return m_onComboBoxClose; }
    void onComboBoxClose(std::shared_ptr<CombboBoxEvent> e) { m_onComboBoxClose = std::move(e); }
    const Platform::Ref<ListItem>& SelectItem() const { return _selectItem; }
    bool isOpen() const { return _isOpen; }

    // Without a list: none. The changes mark the box dirty.
    std::optional<std::vector<std::any>> GetAllListData() const;
    void AddListDataRange(const std::vector<std::any>& data);
    void RemoveListDataRange(int count);

    void Select(const Platform::Ref<Platform::SceneObject>& item);
    void Toggle();
    void Open();
    void Close();

    void OnDestroy() override;
    void OnAwake() override { FindChildren(); }
    void OnEditorAwake() override { FindChildren(); }
    void DrawUI() override;
    void Initialization() override;
    void OnUpdate() override;

private:
    void FindChildren();
    void Pick(const Platform::Ref<Platform::SceneObject>& go);
    void HideListAndShrink();
    Platform::Ref<ComboBox> Self() const;
    bool _drawPending = false;  // a draw stopped before the list showed selectedID
    bool _toggleHooked = false;
    bool _clickHooked = false;
};

ORVANE_REFLECT(ComboBox) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(selectedID), Platform::Reflect::Saved);
    b.Field(ORVANE_F(AlwaysOpend), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_listBackgroundHeight), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_listPosOffset), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ScrollList), Platform::Reflect::Saved);
    b.Field(ORVANE_F(Background), Platform::Reflect::Saved);
    b.Field(ORVANE_F(SelectedItemPos), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ScrollListBackground), Platform::Reflect::Saved);
    b.Field(ORVANE_F(InteractiveButton), Platform::Reflect::Saved);
}
