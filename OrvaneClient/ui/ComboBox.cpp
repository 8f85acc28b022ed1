/*
 * Runs a drop-down selector: it finds its child objects by name, shows a copy of the chosen list
 * item, and opens or closes the list with a height slide. DrawUI can finish only when the list has
 * an item for selectedID, so OnUpdate asks for the draw again until it does. The finished draw
 * wires the clicks: an item click goes through Pick to Select, Toggle and the change event, while
 * the button goes straight to Toggle. Handlers hold the Ref from Self and test it, because the box
 * may be destroyed before they run.
 */
#include "OrvaneClient/ui/ComboBox.h"

#include "OrvaneClient/ui/KivUIAnimator.h"
#include "OrvaneClient/ui/KivUIEventListener.h"
#include "Platform/App/Application.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(ComboBox);

namespace {
constexpr double kSlideSeconds = 0.2;

template <typename T>
Ref<T> ChildComponent(SceneObject& parent, const char* name) {
    // A missing child or component gives an empty Ref, which the callers test before use.
    auto child = parent.FindChild(name);
    return child ? child->GetComponent<T>() : Ref<T>{};
}
}  // namespace

// The hook flags stay false, so the copy attaches its own click handlers when it draws.
ComboBox::ComboBox(const ComboBox& other)
    : KivUIComponent(other),
      selectedID(other.selectedID),
      AlwaysOpend(other.AlwaysOpend),
      _listBackgroundHeight(other._listBackgroundHeight),
      _listPosOffset(other._listPosOffset) {}

Ref<ComboBox> ComboBox::Self() const { return Ref<ComboBox>(std::static_pointer_cast<ComboBox>(self_.lock())); }

void ComboBox::ListBackgroundHeight(float value) {
    // Negative values are refused, so the -1 that means "take the background's own height" cannot
    // be set again through here.
    if (value < 0 || value == _listBackgroundHeight) return;
    _listBackgroundHeight = value;
    SetDirty();
}

void ComboBox::ListPosOffset(float value) {
    if (value < 0 || value == _listPosOffset) return;
    _listPosOffset = value;
    SetDirty();
}

void ComboBox::CustomDrawListItem(DrawCallback value) {
    m_CustomDrawListItem = std::move(value);
    // Handed on at once when the list is known; otherwise DrawUI passes it later. No redraw is
    // requested here.
    if (_scrollList) _scrollList->CustomDrawListItem = m_CustomDrawListItem;
}

std::optional<std::vector<std::any>> ComboBox::GetAllListData() const {
    if (!_scrollList) return std::nullopt;
    return _scrollList->GetAllListData();
}

void ComboBox::AddListDataRange(const std::vector<std::any>& data) {
    if (_scrollList) _scrollList->AddListDataRange(data);
    SetDirty();
}

void ComboBox::RemoveListDataRange(int count) {
    if (_scrollList) _scrollList->RemoveListDataRange(count);
    SetDirty();
}

void ComboBox::FindChildren() {
    auto& self = *gameObject();
    // Only empty references are looked up, so a child assigned in the saved data wins over one
    // found by name.
    if (!Background) Background = ChildComponent<RectTransform>(self, "Background#");
    if (!InteractiveButton) InteractiveButton = ChildComponent<RectTransform>(self, "InteractiveBtn#");
    if (!ScrollListBackground) ScrollListBackground = ChildComponent<RectTransform>(self, "ScrollListBackground#");
    if (!SelectedItemPos) SelectedItemPos = ChildComponent<RectTransform>(self, "SelectItemPos#");
    if (!ScrollList) ScrollList = ChildComponent<RectTransform>(self, "ScrollList#");
    if (InteractiveButton) _ItBtn = InteractiveButton->gameObject()->GetComponent<Button>();
    // The leading :: is needed because the member ScrollList hides the class of the same name.
    if (ScrollList) _scrollList = ScrollList->gameObject()->GetComponent<::ScrollList>();
}

void ComboBox::Initialization() {
    // A list saved as inactive is switched on here; DrawUI hides it again once the selection is
    // found, unless AlwaysOpend is set.
    if (ScrollList && !ScrollList->gameObject()->activeSelf()) ScrollList->gameObject()->SetActive(true);
    // The height Open slides to. It is read at the start because closing later shrinks sizeDelta.y
    // to 0.
    if (ScrollListBackground) _baseListBackgroundHeight = ScrollListBackground->sizeDelta.y;
    KivUIComponent::Initialization();
    if (_scrollList) DrawUI();
}

void ComboBox::DrawUI() {
    if (!_scrollList) return;
    if (m_CustomDrawListItem) _scrollList->CustomDrawListItem = m_CustomDrawListItem;
    auto item = _scrollList->getListItemById(selectedID);
    if (!item) {
        _drawPending = true;  // the list has not drawn yet, or the id is not bound
        return;
    }
    _drawPending = false;
    Vec2 at = ScrollList->anchoredPosition;
    // The sign flips: an offset of 5 gives y = -5, so a larger offset moves the list further down.
    at.y = -_listPosOffset;
    ScrollList->anchoredPosition = at;
    if (ScrollListBackground) {
        if (_listBackgroundHeight >= 0) {
            Vec2 size = ScrollListBackground->sizeDelta;
            size.y = _listBackgroundHeight;
            ScrollListBackground->sizeDelta = size;
        } else {
            // A background 180 high turns the -1 into 180, and later draws then apply that value
            // through the branch above.
            _listBackgroundHeight = ScrollListBackground->sizeDelta.y;
        }
    }
    const auto self = Self();
    // Assigned rather than added, so repeated draws still leave one handler.
    _scrollList->onListItemClicked = [self](Ref<SceneObject> go, PointerEventData&) {
        if (auto* box = self.get()) box->Pick(go);
    };
    Select(item);
    if (AlwaysOpend) {
        _isOpen = true;
    } else {
        ScrollList->gameObject()->SetActive(false);
        if (ScrollListBackground) ScrollListBackground->gameObject()->SetActive(false);
    }
    // Without a listener component the flag stays false and the next draw tries again. The handler
    // reads m_onComboBoxClicked at click time, so an event object set later is the one raised.
    if (!_clickHooked && InteractiveButton && m_onComboBoxClicked) {
        if (auto listener = InteractiveButton->gameObject()->GetComponent<KivUIEventListener>()) {
            _clickHooked = true;
            listener->onEventClick()->AddListener(KivUIEventListenerEvent::Handler(
                this, "ComboBox::onComboBoxClicked", [self](Ref<SceneObject> go, PointerEventData& e) {
                    if (auto* box = self.get()) {
                        if (box->m_onComboBoxClicked) box->m_onComboBoxClicked->Invoke(std::move(go), e);
                    }
                }));
        }
    }
    // Redraws must not add a second listener: two toggles for one press would cancel each other.
    if (!_toggleHooked && _ItBtn) {
        _toggleHooked = true;
        _ItBtn->onClick.AddListener([self] {
            if (auto* box = self.get()) box->Toggle();
        });
    }
}

// Changes the display copy, selectedID and the list's highlight together. It raises no change
// event; that is left to Pick, so the call from DrawUI reports nothing.
void ComboBox::Select(const Ref<SceneObject>& item) {
    if (!item || !_scrollList || !SelectedItemPos) return;
    auto picked = item->GetComponent<ListItem>();
    if (!picked) return;
    // The copy is made once from the list's template, and later choices only rebind it.
    if (!_selectItem) {
        auto tpl = _scrollList->TemplateObject();
        if (!tpl) return;
        auto copy = Instantiate(tpl, SelectedItemPos->gameObject());
        copy->name = "SelectedItem#";
        _selectItem = copy->GetComponent<ListItem>();
        if (!_selectItem) _selectItem = copy->AddComponent<ListItem>();
        // The copy shows the choice; it must not be pressable.
        if (auto button = copy->GetComponent<Button>()) {
            if (Application::isPlaying())
                Platform::Destroy(button);
            else
                DestroyNow(button);
        }
        copy->SetActive(true);
    }
    _selectItem->id = picked->id;
    selectedID = picked->id;
    // Set before the data, so the callback is in place when setData runs.
    if (m_CustomDrawListItem) _selectItem->CustomDrawListItem = m_CustomDrawListItem;
    _selectItem->setData(picked->getRawData());
    _scrollList->setItemActivedByID(selectedID);
}

void ComboBox::Pick(const Ref<SceneObject>& go) {
    if (!go) return;
    auto picked = go->GetComponent<ListItem>();
    if (!picked) return;
    // Id and data are copied first, since the callbacks run by Select and Toggle may rebind or
    // destroy the clicked item.
    const int32_t id = picked->id;
    const std::any data = picked->getRawData();
    const auto self = Self();
    Select(go);
    if (!self) return;
    Toggle();
    // Tested again because open and close listeners run inside Toggle and may destroy the box.
    if (self && m_onSelectChanged) m_onSelectChanged->Invoke(id, data);
}

void ComboBox::Toggle() {
    // With AlwaysOpend, neither the button nor a pick changes the state.
    if (AlwaysOpend) return;
    if (_isOpen)
        Close();
    else
        Open();
}

void ComboBox::Open() {
    const auto self = Self();
    // Set before the event, so a listener that asks isOpen() gets the new state.
    _isOpen = true;
    if (m_onComboBoxOpen) m_onComboBoxOpen->Invoke();
    if (!self) return;
    // A custom animation replaces the whole slide, so it also has to activate the background and
    // the list itself.
    if (CustomOpenAnimation) {
        CustomOpenAnimation(*this);
        return;
    }
    if (!ScrollListBackground) return;
    Vec2 size = ScrollListBackground->sizeDelta;
    size.y = 0;
    ScrollListBackground->sizeDelta = size;
    ScrollListBackground->gameObject()->SetActive(true);
    // The background grows linearly from 0: with a base height of 200 it is 100 high after 0.1 s.
    // The list appears only on completion, when there is full room behind it.
    Tween::SizeDelta(ScrollListBackground, {size.x, _baseListBackgroundHeight}, kSlideSeconds)
        .SetEase(Ease::Linear)
        .OnComplete([self] {
            auto* box = self.get();
            if (!box || !box->ScrollList) return;
            box->ScrollList->gameObject()->SetActive(true);
            if (auto animator = box->ScrollList->gameObject()->GetComponent<KivUIAnimator>()) animator->fadeIN(nullptr);
        });
}

void ComboBox::Close() {
    const auto self = Self();
    _isOpen = false;
    if (m_onComboBoxClose) m_onComboBoxClose->Invoke();
    if (!self) return;
    // As in Open, the custom animation takes over everything, including hiding the list and the
    // background.
    if (CustomCloseAnimation) {
        CustomCloseAnimation(*this);
        return;
    }
    auto animator = ScrollList ? ScrollList->gameObject()->GetComponent<KivUIAnimator>() : Ref<KivUIAnimator>{};
    // With an animator the list fades first and the background shrinks afterwards; without one the
    // shrinking starts at once.
    if (animator) {
        animator->fadeOUT([self] {
            if (auto* box = self.get()) box->HideListAndShrink();
        });
    } else {
        HideListAndShrink();
    }
}

void ComboBox::HideListAndShrink() {
    if (ScrollList && ScrollList->gameObject()->activeSelf()) ScrollList->gameObject()->SetActive(false);
    if (!ScrollListBackground) return;
    const auto self = Self();
    // The background stays active while it shrinks and is switched off only at height 0.
    Tween::SizeDelta(ScrollListBackground, {ScrollListBackground->sizeDelta.x, 0}, kSlideSeconds)
        .SetEase(Ease::Linear)
        .OnComplete([self] {
            auto* box = self.get();
            if (box && box->ScrollListBackground) box->ScrollListBackground->gameObject()->SetActive(false);
        });
}

void ComboBox::OnUpdate() {
    // Turns an unfinished draw into a new request; DrawUI sets the flag again if the item is still
    // missing.
    if (_drawPending) {
        _drawPending = false;
        _isDirty = true;
    }
    if (_scrollList && _scrollList->isStarted() && _isDirty) {
        _isDirty = false;
        DrawUI();
    }
}

void ComboBox::OnDestroy() {
    m_CustomDrawListItem = nullptr;
    CustomOpenAnimation = nullptr;
    CustomCloseAnimation = nullptr;
    // Others may still hold these shared event objects, so the listeners are removed before the
    // pointers are released.
    for (auto* e : {m_onComboBoxOpen.get(), m_onComboBoxClose.get()}) {
        if (e) e->RemoveAllListeners();
    }
    if (m_onSelectChanged) m_onSelectChanged->RemoveAllListeners();
    if (m_onComboBoxClicked) m_onComboBoxClicked->RemoveAllListeners();
    m_onSelectChanged.reset();
    m_onComboBoxClicked.reset();
    m_onComboBoxOpen.reset();
    m_onComboBoxClose.reset();
    Background = {};
    ScrollListBackground = {};
    ScrollList = {};
    _scrollList = {};
    InteractiveButton = {};
    _ItBtn = {};
}
