#pragma once
// Turns emoji in a plain text into the rich text's sprite tags. The game creates the one handler
// at start-up from its emoji sprites, each named by its code points in hexadecimal joined by "-"
// (1f600, 1f1e8-1f1f3). Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Graphics/Sprite.h"

class KivEmojiHandler {
public:
    // Tag size used when the caller passes -1.
    int FillQuadDefaultSize = 16;
    std::u16string FillQuadTempStr = u"<quad name={name} size={size} />";

    // The handler in use, or null.
    static KivEmojiHandler* instance() { return _instance.get(); }
    // Builds a handler from the sprites and makes it the one in use. A name that is not
    // hexadecimal throws FormatException, a number that is no code point
    // ArgumentOutOfRangeException, two sprites of one sequence ArgumentException; the handler
    // in use then stays as it was.
    static KivEmojiHandler* Initialization(const std::vector<std::shared_ptr<Platform::Sprite>>& emojiSpritess);

    // Every known sequence replaced by its sprite's tag, longest window (4, 2, 1 units) first.
    std::u16string DoEmojiTextToKivRichText(std::u16string_view inputString, int QuadSize = -1) const;

    const std::unordered_map<std::u16string, std::shared_ptr<Platform::Sprite>>& emojiSpriteDic() const {
        return _emojiSpriteDic;
    }
    // No handler in use (test isolation).
    static void Reset() { _instance.reset(); }
    // Sprite name to its emoji text (exposed for tests and tools).
    static std::u16string GetConvertedString(std::string_view inputString);

private:
    static std::unique_ptr<KivEmojiHandler> _instance;
    std::unordered_map<std::u16string, std::shared_ptr<Platform::Sprite>> _emojiSpriteDic;

    std::u16string getTagStr(const std::string& spriteName, int QuadSize) const;
};
