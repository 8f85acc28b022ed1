#pragma once
// A chat log: a vertical scroll view that appends rich-text messages (inline sprites, links),
// optionally fades new ones in, scrolls to the newest and trims the oldest past a limit. Message
// texts are outside data: a link's target only reaches onLinksClicked (or the info log).
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/KivTextIncSprites.h"
#include "OrvaneClient/ui/KivUIComponent.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/ScrollRect.h"

namespace Platform {
class Font;
class Material;
}

class ChatDataSample {
public:
    ChatDataSample(int32_t id, std::string value) : id(id), value(std::move(value)) {}
    int32_t id = 0;
    std::string value;  // the rich-text form
};

class ChatViewSample : public KivUIComponent {
public:
    std::vector<ChatDataSample> _chatDatas;
    std::vector<Platform::Ref<KivTextIncSprites>> _chatItemList;
    Platform::Ref<Platform::RectTransform> _scrollRectRT;
    Platform::Ref<Platform::ScrollRect> _scrollRect;
    Platform::Ref<Platform::RectTransform> _panel;
    int32_t ChatItemLimitMax = 256;
    int32_t ChatItemLimitMin = 128;
    std::shared_ptr<Platform::Font> chat_font;  // none: the rich text's default font
    int32_t chat_fontSize = 14;
    Platform::Color chat_fontColor{1, 1, 1, 1};
    std::shared_ptr<Platform::Material> chat_spriteMaterial;
    std::shared_ptr<SpriteAsset> chat_spriteAsset;
    int32_t chatItem_interval = 15;
    int32_t chatItem_offset = 10;
    bool useFadeAnimation = false;
    float FadeAnimation_start_offset = -100;
    float FadeAnimation_duration = 1;
    bool usePanelMoveAnimation = true;
    float PanelMoveAnimation_duration = 0.8f;
    bool AutoPanelMove = true;
    std::function<void(const std::string&)> onLinksClicked;
    float _createPos = 0;

    ChatViewSample() = default;
    ChatViewSample(const ChatViewSample& other);  // settings only

    void addChatData(int id, const std::string& value);
    // Shown items go at once; queued messages stay queued.
    void clearChatData();

    void OnDestroy() override;
    void OnAwake() override { Create(); }
    void OnEditorAwake() override { Create(); }
    void DrawUI() override;
    void Initialization() override;

private:
    void Create();
    // Null when the rich text refused the message (its item is gone already).
    Platform::Ref<KivTextIncSprites> MakeItem(const ChatDataSample& data, float y);
    void ScrollToBottom();
    void ItemLimit();
    void PanelAt(float y);
    float ViewHeight() const;
    Platform::Ref<ChatViewSample> Self() const;
    Platform::Tween _panelMove;  // the slide in flight: the next draw finishes it first
};

ORVANE_REFLECT(ChatViewSample) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_scrollRectRT), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_scrollRect), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_panel), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ChatItemLimitMax), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ChatItemLimitMin), Platform::Reflect::Saved);
    b.Field(ORVANE_F(chat_fontSize), Platform::Reflect::Saved);
    b.Field(ORVANE_F(chat_fontColor), Platform::Reflect::Saved);
    b.Field(ORVANE_F(chatItem_interval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(chatItem_offset), Platform::Reflect::Saved);
    b.Field(ORVANE_F(useFadeAnimation), Platform::Reflect::Saved);
    b.Field(ORVANE_F(FadeAnimation_start_offset), Platform::Reflect::Saved);
    b.Field(ORVANE_F(FadeAnimation_duration), Platform::Reflect::Saved);
    b.Field(ORVANE_F(usePanelMoveAnimation), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PanelMoveAnimation_duration), Platform::Reflect::Saved);
    b.Field(ORVANE_F(AutoPanelMove), Platform::Reflect::Saved);
}
