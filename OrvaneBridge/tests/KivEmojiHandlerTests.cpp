// The emoji handler: sprite names against Python's UTF-16, the conversion's windows and sizes,
// and failing initialisations that keep the handler in use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneEngineCore/Base/Exceptions.h"

namespace {

// Expected units are listed one by one, so a code point above U+FFFF takes two entries, its
// surrogate pair.
struct NameRow {
    const char* name;
    std::vector<char16_t> units;
};
const NameRow kNames[] = {
#include "EmojiNameOracle.inc"
};

std::shared_ptr<Platform::Sprite> Named(const std::string& name) {
    auto s = std::make_shared<Platform::Sprite>();
    s->name = name;
    return s;
}

std::vector<std::shared_ptr<Platform::Sprite>> Sprites(std::initializer_list<const char*> names) {
    std::vector<std::shared_ptr<Platform::Sprite>> out;
    for (const char* n : names) out.push_back(Named(n));
    return out;
}

// Widening the digits of std::to_string unit by unit is exact because they and the minus sign are
// ASCII: size -5 gives "size=-5".
std::u16string Tag(const std::u16string& name, int size) {
    const std::string n = std::to_string(size);
    return u"<quad name=" + name + u" size=" + std::u16string(n.begin(), n.end()) + u" />";
}

}  // namespace

TEST(KivEmojiHandler, SpriteNamesGiveTheUtf16OfPython) {
    for (const auto& row : kNames) {
        const std::u16string want(row.units.begin(), row.units.end());
        EXPECT_EQ(KivEmojiHandler::GetConvertedString(row.name), want) << row.name;
    }
}

TEST(KivEmojiHandler, ConvertsByTheLongestWindowWithTheSpritesName) {
    // The names compete on purpose: "1f1e8" is the start of "1f1e8-1f1f3", and "0023-fe0f-20e3" is
    // registered beside its own parts "fe0f" and "20e3".
    KivEmojiHandler* h = KivEmojiHandler::Initialization(
        Sprites({"1f600", "1f1e8", "1f1e8-1f1f3", "0031-20e3", "0023-fe0f-20e3", "fe0f", "20e3"}));
    ASSERT_EQ(h, KivEmojiHandler::instance());
    struct Row {
        std::u16string in;
        int size;
        std::u16string out;
    };
    // Of the sizes tried, -1 asks for the default of 16, while 0 and -5 are written into the tag
    // as they stand.
    const Row rows[] = {
        {u"Hi\U0001F600", -1, u"Hi" + Tag(u"1f600", 16)},
        {u"Hi\U0001F600", 24, u"Hi" + Tag(u"1f600", 24)},
        {u"\U0001F600", 0, Tag(u"1f600", 0)},
        {u"\U0001F600", -5, Tag(u"1f600", -5)},
        {u"1\u20E3", -1, Tag(u"0031-20e3", 16)},
        // The pair wins over the sprite of its first indicator; a lone indicator takes that one.
        {u"\U0001F1E8\U0001F1F3", -1, Tag(u"1f1e8-1f1f3", 16)},
        {u"\U0001F1E8x", -1, Tag(u"1f1e8", 16) + u"x"},
        // Three units are never one window: the pieces match one at a time.
        {u"#\uFE0F\u20E3", -1, u"#" + Tag(u"fe0f", 16) + Tag(u"20e3", 16)},
        {u"", -1, u""},
        {u"plain <quad name=x size=3 /> text", -1, u"plain <quad name=x size=3 /> text"},
        {u"\xD83D", -1, u"\xD83D"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(h->DoEmojiTextToKivRichText(r.in, r.size), r.out);
    }
    // Both settings are read at conversion time, so changing them needs no new initialisation. The
    // call below leaves the size out and gets 30.
    h->FillQuadDefaultSize = 30;
    h->FillQuadTempStr = u"[{name}:{size}]";
    EXPECT_EQ(h->DoEmojiTextToKivRichText(u"a\U0001F600"), u"a[1f600:30]");
}

TEST(KivEmojiHandler, AFailingInitialisationKeepsTheHandlerInUse) {
    KivEmojiHandler* before = KivEmojiHandler::Initialization(Sprites({"1f600"}));
    // The valid "263a" comes first, so a handler that took sprites over before reading the whole
    // list would show up in the checks at the end.
    EXPECT_THROW(KivEmojiHandler::Initialization(Sprites({"263a", "1f6zz"})), OrvaneEngineCore::FormatException);
    EXPECT_THROW(KivEmojiHandler::Initialization(Sprites({"1f600-"})), OrvaneEngineCore::FormatException);
    // One past the last code point, 10FFFF. It is well-formed hex, hence a range error and no
    // format error; the surrogate d83d below is refused the same way.
    EXPECT_THROW(KivEmojiHandler::Initialization(Sprites({"110000"})), OrvaneEngineCore::ArgumentOutOfRangeException);
    EXPECT_THROW(KivEmojiHandler::Initialization(Sprites({"d83d"})), OrvaneEngineCore::ArgumentOutOfRangeException);
    // Twenty hex digits are 80 bits, more than a 64-bit integer holds, so the overflow has to be
    // noticed while parsing.
    EXPECT_THROW(KivEmojiHandler::Initialization(Sprites({"ffffffffffffffffffff"})),
                 OrvaneEngineCore::ArgumentOutOfRangeException);
    try {
        // The names differ just in the case of a hex digit and decode to the same sequence. The
        // range error is caught first, because a handler for the more general ArgumentException
        // would take it too.
        KivEmojiHandler::Initialization(Sprites({"1f600", "1F600"}));
        ADD_FAILURE() << "a duplicate sequence was accepted";
    } catch (const OrvaneEngineCore::ArgumentOutOfRangeException&) {
        ADD_FAILURE() << "a duplicate is no range error";
    } catch (const OrvaneEngineCore::ArgumentException&) {
    }
    EXPECT_EQ(KivEmojiHandler::instance(), before);
    // Reading through the old pointer also requires that the failed calls left its object alive.
    EXPECT_EQ(before->emojiSpriteDic().size(), 1u);
    // A later good one replaces it.
    KivEmojiHandler* after = KivEmojiHandler::Initialization(Sprites({"263a", "1f600"}));
    EXPECT_EQ(KivEmojiHandler::instance(), after);
    EXPECT_EQ(after->emojiSpriteDic().size(), 2u);
}
