/*
 * Builds a table from emoji text to sprite, then scans plain text against it and writes a tag for
 * each match. Initialization turns each sprite name into its UTF-16 sequence with
 * GetConvertedString and uses that as the key, so lookup compares text units directly.
 * DoEmojiTextToKivRichText walks the input from left to right and fills the tag template through
 * getTagStr. Text already written to the output is not scanned again.
 */
#include "OrvaneBridge/KivEmojiHandler.h"

#include <cstdint>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Text/Utf.h"

std::unique_ptr<KivEmojiHandler> KivEmojiHandler::_instance;

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void ReplaceFirst(std::u16string& text, std::u16string_view what, std::u16string_view with) {
    const size_t at = text.find(what);
    if (at != std::u16string::npos) text.replace(at, what.size(), with);
}

}  // namespace

std::u16string KivEmojiHandler::GetConvertedString(std::string_view inputString) {
    std::u16string out;
    size_t begin = 0;
    while (true) {
        const size_t dash = inputString.find('-', begin);
        const std::string_view part =
            inputString.substr(begin, dash == std::string_view::npos ? std::string_view::npos : dash - begin);
        // The loop body runs at least once, so an empty name throws here, as does a leading,
        // trailing or doubled dash.
        if (part.empty()) {
            throw OrvaneEngineCore::FormatException("emoji sprite name \"" + std::string(inputString) +
                                                    "\" has an empty part");
        }
        uint64_t value = 0;
        for (char c : part) {
            const int d = HexDigit(c);
            if (d < 0) {
                throw OrvaneEngineCore::FormatException("emoji sprite name \"" + std::string(inputString) +
                                                        "\" is not hexadecimal");
            }
            // Saturate: anything this large is out of range anyway.
            value = value > 0x10FFFF ? value : value * 16 + static_cast<uint64_t>(d);
        }
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            throw OrvaneEngineCore::ArgumentOutOfRangeException("emoji sprite name \"" + std::string(inputString) +
                                                                "\" holds no valid code point");
        }
        if (value < 0x10000) {
            out.push_back(static_cast<char16_t>(value));
        } else {
            // 1f600 leaves v = 0xF600: its upper bits 0x3D give 0xD83D, its lower ten bits 0x200
            // give 0xDE00.
            const uint32_t v = static_cast<uint32_t>(value) - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        if (dash == std::string_view::npos) break;
        begin = dash + 1;
    }
    return out;
}

KivEmojiHandler* KivEmojiHandler::Initialization(const std::vector<std::shared_ptr<Platform::Sprite>>& emojiSpritess) {
    auto handler = std::make_unique<KivEmojiHandler>();
    for (const auto& sprite : emojiSpritess) {
        if (!sprite) throw OrvaneEngineCore::ArgumentException("emoji sprite list holds a null sprite");
        auto [it, added] = handler->_emojiSpriteDic.emplace(GetConvertedString(sprite->name), sprite);
        if (!added) {
            throw OrvaneEngineCore::ArgumentException("emoji sprites \"" + it->second->name + "\" and \"" +
                                                      sprite->name + "\" spell the same sequence");
        }
    }
    // Reached only when every sprite was added. Assigning destroys the previous handler, so
    // pointers to it from instance() or an earlier call become invalid.
    _instance = std::move(handler);
    return _instance.get();
}

std::u16string KivEmojiHandler::getTagStr(const std::string& spriteName, int QuadSize) const {
    std::u16string tag = FillQuadTempStr;
    ReplaceFirst(tag, u"{name}", Platform::Utf8ToUtf16(spriteName));
    const std::string size = std::to_string(QuadSize == -1 ? FillQuadDefaultSize : QuadSize);
    ReplaceFirst(tag, u"{size}", Platform::Utf8ToUtf16(size));
    return tag;
}

std::u16string KivEmojiHandler::DoEmojiTextToKivRichText(std::u16string_view inputString, int QuadSize) const {
    std::u16string out;
    out.reserve(inputString.size());
    size_t p = 0;
    while (p < inputString.size()) {
        const size_t left = inputString.size() - p;
        bool hit = false;
        // Longest first, so the flag 1f1e8-1f1f3, four units, is found whole before its first half
        // could match a sprite of its own. A window past the end is skipped, as substr would
        // shorten it.
        for (size_t window : {size_t{4}, size_t{2}, size_t{1}}) {
            if (window > left) continue;
            auto it = _emojiSpriteDic.find(std::u16string(inputString.substr(p, window)));
            if (it == _emojiSpriteDic.end()) continue;
            out += getTagStr(it->second->name, QuadSize);
            p += window;
            hit = true;
            break;
        }
        // An unmatched surrogate pair is copied in two turns; the second cannot match, because no
        // key begins with a low surrogate.
        if (!hit) out.push_back(inputString[p++]);
    }
    return out;
}
