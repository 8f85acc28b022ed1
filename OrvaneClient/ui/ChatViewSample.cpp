/*
 * Turns queued chat messages into text items stacked downwards in the content panel of a scroll
 * view. addChatData only queues and marks the component dirty; DrawUI builds the items, sizes the
 * panel, then scrolls to the bottom or trims old items. _createPos ties these steps together: it
 * is the stacked height so far, and so both the offset of the next item and the height of the
 * panel. Create has to supply the panel first, since DrawUI does nothing without one.
 */
#include "OrvaneClient/ui/ChatViewSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "OrvaneBridge/GlobalExtends.h"
#include "OrvaneClient/ui/KivUiRuntimeUtility.h"
#include "OrvaneClient/ui/UiLog.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Text/Utf.h"
#include "Platform/UI/CanvasGroup.h"

using namespace Platform;

ORVANE_REGISTER(ChatViewSample);

// Copies the settings only. Queued messages, built items, scroll view references, the running
// slide and the link handler are left out, so a copy does not share the items or panel of its
// source.
ChatViewSample::ChatViewSample(const ChatViewSample& other)
    : KivUIComponent(other),
      ChatItemLimitMax(other.ChatItemLimitMax),
      ChatItemLimitMin(other.ChatItemLimitMin),
      chat_font(other.chat_font),
      chat_fontSize(other.chat_fontSize),
      chat_fontColor(other.chat_fontColor),
      chat_spriteMaterial(other.chat_spriteMaterial),
      chat_spriteAsset(other.chat_spriteAsset),
      chatItem_interval(other.chatItem_interval),
      chatItem_offset(other.chatItem_offset),
      useFadeAnimation(other.useFadeAnimation),
      FadeAnimation_start_offset(other.FadeAnimation_start_offset),
      FadeAnimation_duration(other.FadeAnimation_duration),
      usePanelMoveAnimation(other.usePanelMoveAnimation),
      PanelMoveAnimation_duration(other.PanelMoveAnimation_duration),
      AutoPanelMove(other.AutoPanelMove) {}

// Gives callbacks that may outlive this component a handle they can test for null, instead of a
// bare this.
Ref<ChatViewSample> ChatViewSample::Self() const {
    return Ref<ChatViewSample>(std::static_pointer_cast<ChatViewSample>(self_.lock()));
}

// Fills in only what is missing: references already set are kept, then a scroll view found on the
// object is used, and one is built as the last resort. The panel follows the same order, with the
// content of the scroll view preferred over a new one.
void ChatViewSample::Create() {
    _chatItemList.clear();
    bool found = true;
    if (!_scrollRectRT) {
        _scrollRect = GlobalExtends::FindComponent<ScrollRect>(gameObject());
        if (!_scrollRect) {
            found = false;
            _scrollRect = KivUiRuntimeUtility::CreatePrefab_ScrollRect(gameObject(), 0, 0, 0, 0, 0, 0, 1, 1, 0.5f, 0.5f);
            _scrollRect->gameObject()->name = "ScrollRect#";
            _scrollRect->horizontal = false;
            _scrollRect->vertical = true;
        }
        _scrollRectRT = _scrollRect->gameObject()->GetComponent<RectTransform>();
    } else if (!_scrollRect) {
        _scrollRect = _scrollRectRT->gameObject()->GetComponent<ScrollRect>();
    }
    if (!_panel && _scrollRect) _panel = _scrollRect->content;
    if (!_panel && _scrollRectRT) {
        auto panel = KivUiRuntimeUtility::CreatePrefab_UIBase(_scrollRectRT->gameObject(), 0, 0, 0, 100, 0, 1, 1, 1,
                                                              found ? 0.0f : 0.5f, 1);
        panel->name = "Panel#";
        _panel = panel->GetComponent<RectTransform>();
        if (_scrollRect) _scrollRect->content = _panel;
    }
}

void ChatViewSample::addChatData(int id, const std::string& value) {
    _chatDatas.emplace_back(id, value);
    SetDirty();
}

void ChatViewSample::clearChatData() {
    _chatItemList.clear();
    if (_panel) {
        // The loop relies on DestroyNow lowering the child count at once; with a deferred destroy
        // it would not end. It removes every child of the panel, listed or not.
        auto panel = _panel->gameObject();
        while (panel->childCount() > 0) DestroyNow(panel->GetChild(0));
    }
    _createPos = 0;
}

void ChatViewSample::Initialization() {
    if (!_chatDatas.empty()) {
        _createPos = 0;
        SetDirty();
    }
    KivUIComponent::Initialization();
}

float ChatViewSample::ViewHeight() const { return _scrollRectRT ? _scrollRectRT->rect().height : 0.0f; }

// Builds one item at y, which is 0 or negative because the stack grows downwards, and returns an
// empty reference if the message is refused.
Ref<KivTextIncSprites> ChatViewSample::MakeItem(const ChatDataSample& data, float y) {
    auto object = KivUiRuntimeUtility::CreatePrefab_UIBase(_panel->gameObject(), static_cast<float>(chatItem_offset), y, 0, 0,
                                                           0, 1, 1, 1, 0, 1);
    object->name = "chatListItem#";
    auto text = object->AddComponent<KivTextIncSprites>();
    try {
        if (chat_font) text->font(chat_font);
        text->fontSize(chat_fontSize);
        text->spriteGraphic_Color(chat_fontColor);
        if (chat_spriteMaterial) text->spriteGraphic_Material(chat_spriteMaterial);
        if (chat_spriteAsset) {
            text->spriteGraphic_SpriteAsset(chat_spriteAsset);
            text->supportSpriteGraphic(true);
        }
        text->id = data.id;
        text->text(Utf8ToUtf16(data.value));
    } catch (const std::exception& e) {
        // The half-built object is removed at once, so a refused message leaves no gap and DrawUI
        // goes on with the next one.
        DestroyNow(object);
        UiLog::Error("ChatView > message " + std::to_string(data.id) + " refused: " + e.what());
        return {};
    }
    const auto self = Self();
    text->onHrefClick().AddListener([self](std::string target) {
        auto* view = self.get();
        if (!view) return;
        if (view->onLinksClicked)
            view->onLinksClicked(target);
        else
            UiLog::Info("ChatView > LinkClicked => " + target + " |");
    });
    auto rect = object->GetComponent<RectTransform>();
    const float x = rect->anchoredPosition.x;
    // The item stretches across the panel, so an offset of 10 needs a width delta of -10 to keep
    // its right edge on that of the panel. The width must be set before preferredHeight is read,
    // because wrapping decides the number of lines.
    rect->sizeDelta = {-x, 0};  // the width the text wraps in
    const float height = text->preferredHeight();
    rect->sizeDelta = {-x, height};
    if (useFadeAnimation) {
        auto group = object->AddComponent<CanvasGroup>();
        group->alpha = 0;
        // Only the look is animated. Stacking uses the height in sizeDelta, so the next item can
        // be placed while this one is still sliding.
        rect->anchoredPosition = {x, y + FadeAnimation_start_offset};
        Tween::AnchorPosY(rect, y, FadeAnimation_duration).SetSnapping(true);
        Tween::Fade(group, 1, FadeAnimation_duration);
    }
    _chatItemList.push_back(text);
    return text;
}

void ChatViewSample::DrawUI() {
    // Returning here leaves the messages in the queue for a later draw.
    if (!_panel) return;
    // The slide in flight ends where it was going (and trims) before the log grows again.
    if (_panelMove && !_chatDatas.empty()) _panelMove.Kill(true);
    for (const auto& data : _chatDatas) {
        auto item = MakeItem(data, -_createPos);
        if (!item) continue;
        // With a height of 40 and an interval of 10, the first item moves _createPos from 0 to 50,
        // and the next is placed at -50. The panel height therefore includes one interval after
        // the last item.
        _createPos += item->gameObject()->GetComponent<RectTransform>()->sizeDelta.y + static_cast<float>(chatItem_interval);
    }
    _panel->sizeDelta = {0, _createPos};
    if (AutoPanelMove) {
        // Without automatic scrolling, old items are trimmed only when the panel already stands at
        // the bottom of the new height, since ItemLimit moves it there.
        ScrollToBottom();
    } else if (std::fabs(_panel->anchoredPosition.y - (_createPos - ViewHeight())) <= std::numeric_limits<float>::epsilon()) {
        ItemLimit();
    }
    // Refused messages are dropped here too, so they are not tried again on the next draw.
    _chatDatas.clear();
}

// Reads the panel height, so DrawUI must set it first. Content 500 high in a view of 300 gives a
// target of 200; content that fits goes to 0 and is not trimmed.
void ChatViewSample::ScrollToBottom() {
    const float height = _panel->sizeDelta.y;
    const float view = ViewHeight();
    if (height <= view) {
        PanelAt(0);
        return;
    }
    const float target = height - view;
    if (usePanelMoveAnimation) {
        const auto self = Self();
        // Trimming waits for the end of the slide, because ItemLimit restacks the items and
        // repositions the panel.
        _panelMove = Tween::AnchorPosY(_panel, target, PanelMoveAnimation_duration).SetSnapping(true).OnComplete([self] {
            if (auto* view = self.get()) view->ItemLimit();
        });
    } else {
        PanelAt(target);
        ItemLimit();
    }
}

// Trims in batches: with a maximum of 50 and a minimum of 20, the 51st item removes the 31 oldest,
// and nothing more is removed until the count passes 50 again.
void ChatViewSample::ItemLimit() {
    // Items destroyed elsewhere leave empty references, which must go before the count is taken
    // and the rest are dereferenced.
    std::erase_if(_chatItemList, [](const Ref<KivTextIncSprites>& item) { return !item; });
    if (static_cast<int32_t>(_chatItemList.size()) <= ChatItemLimitMax) return;
    const size_t keep = static_cast<size_t>(std::max(ChatItemLimitMin, 0));
    // The inner min prevents an unsigned wrap when the minimum exceeds the count: 5 items with a
    // minimum of 10 drop none.
    const size_t drop = _chatItemList.size() - std::min(keep, _chatItemList.size());
    for (size_t i = 0; i < drop; ++i) DestroyNow(_chatItemList[i]->gameObject());
    _chatItemList.erase(_chatItemList.begin(), _chatItemList.begin() + static_cast<std::ptrdiff_t>(drop));
    // The survivors move up to fill the gap, and _createPos has to take the new total, or the next
    // message would land below an empty stretch.
    float stacked = 0;
    for (const auto& item : _chatItemList) {
        auto rect = item->gameObject()->GetComponent<RectTransform>();
        rect->anchoredPosition = {static_cast<float>(chatItem_offset), -stacked};
        stacked += rect->sizeDelta.y + static_cast<float>(chatItem_interval);
    }
    _createPos = stacked;
    _panel->sizeDelta = {0, stacked};
    const float view = ViewHeight();
    PanelAt(stacked > view ? stacked - view : 0);
}

void ChatViewSample::PanelAt(float y) {
    Vec2 p = _panel->anchoredPosition;
    p.y = y;
    _panel->anchoredPosition = p;
    // Placed at once: the scroll view's late step measures the content by its world corners.
    _panel->ApplyLayout();
}

void ChatViewSample::OnDestroy() {
    // The slide is stopped before the reference to the panel it moves is released.
    if (_panelMove) _panelMove.Kill();
    _chatDatas.clear();
    _chatItemList.clear();
    _scrollRectRT = {};
    _scrollRect = {};
    _panel = {};
}
