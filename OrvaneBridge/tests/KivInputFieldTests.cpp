// The input field driven as a player would: key events and the clipboard on the desktop path,
// the scripted on-screen keyboard as Android, on overlay and camera canvases; validation tables,
// presets, limits, emoji shielding, focus and the label window.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "OrvaneBridge/KivEmojiHandler.h"
#include "OrvaneBridge/KivInputField.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Input/Event.h"
#include "Platform/Input/Input.h"
#include "Platform/Input/TouchScreenKeyboard.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/EventSystem.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;
using CT = KivInputField::ContentType;
using CV = KivInputField::CharacterValidation;
using LT = KivInputField::LineType;
using IT = KivInputField::InputType;
using KT = TouchScreenKeyboardType;

namespace {

// One unit with the results Name validation should give for it where the text has a space at the
// position and where it has a letter.
struct NameRow {
    char16_t unit, afterSpace, afterLetter;
};
const NameRow kNameOracle[] = {
#include "NameValidationOracle.inc"
};

// Two UTF-16 units, so it takes up two positions in the text and two places in a mask.
const std::u16string kGrin = u"\U0001F600";

// Builds a canvas with a field on it and drives it by queued events and player steps. Listeners
// write the field's events into one log, so a test can check their order across the three kinds.
struct Field : ::testing::Test {
    TestClock clock;
    std::vector<std::string> log;  // onValueChange "v:" and onEndEdit "e:" and keyboard-open "o:"

    // The platform is set after Clean, since Clean resets Application.
    void SetUp() override {
        MainThreadQueue::SetMainThread();
        Clean();
        Application::platform(RuntimePlatform::LinuxPlayer);
    }
    void TearDown() override { Clean(); }
    // Runs before and after each test because all of this state is global. The keyboard is a
    // static member of the field, so one left open would otherwise be seen by the next test.
    static void Clean() {
        Player::Reset();
        Application::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        TouchScreenKeyboard::Reset();
        KivInputField::m_Keyboard = nullptr;
        KivEmojiHandler::Reset();
    }

    // Without a camera the canvas keeps its default render mode; with one it is drawn through that
    // camera, which the rich text test uses.
    static Ref<SceneObject> MakeCanvas(const Ref<Camera>& cam = {}) {
        auto c = SceneObject::Create("canvas");
        auto canvas = c->AddComponent<Canvas>();
        if (cam) {
            canvas->renderMode = RenderMode::ScreenSpaceCamera;
            canvas->worldCamera = cam;
        }
        return c;
    }
    static Ref<SceneObject> Child(const Ref<SceneObject>& parent, const char* name, Vec2 size) {
        auto o = SceneObject::Create(name, parent);
        o->AddComponent<RectTransform>()->sizeDelta = size;
        o->AddComponent<CanvasRenderer>();
        return o;
    }
    // The children exist before the field is added, and nothing here assigns them to it: it has to
    // find its label, placeholder and rich text itself by the time the first step has run. The
    // listeners capture the fixture and so must not outlive it.
    Ref<KivInputField> MakeField(const Ref<SceneObject>& canvas, Vec2 size = {300, 40}, bool rich = false) {
        auto o = Child(canvas, "chat", size);
        o->AddComponent<Image>();
        Child(o, "Text", size)->AddComponent<Text>();
        Child(o, "Placeholder", size)->AddComponent<Text>();
        if (rich) Child(o, "KivText", size)->AddComponent<KivTextIncSprites>();
        auto f = o->AddComponent<KivInputField>();
        f->onValueChange().AddListener([this](const std::u16string& t) { log.push_back("v:" + Utf16ToUtf8(t)); });
        f->onEndEdit().AddListener([this](const std::u16string& t) { log.push_back("e:" + Utf16ToUtf8(t)); });
        f->onOpenTouchScreenKeyboard().AddListener([this](const std::u16string& t) { log.push_back("o:" + Utf16ToUtf8(t)); });
        Player::Step(0.02);  // Start
        return f;
    }
    // Activation takes effect in the following step, so callers must not send keys before it. A
    // failed ASSERT returns from this helper alone; the calling test goes on.
    static void Focus(const Ref<KivInputField>& f) {
        f->ActivateInputField();
        Player::Step(0.02);
        ASSERT_TRUE(f->isFocused());
    }
    // All characters are queued first and handled in a single step.
    static void Type(std::u16string_view text) {
        Event::QueueTyping(text);
        Player::Step(0.02);
    }
    // Sends one key in its own step. The character stays 0 unless the test depends on it, as with
    // Return in a multi-line field.
    static void Key(KeyCode key, unsigned modifiers = EventModifiers::None, char16_t ch = 0) {
        Event e;
        e.keyCode = key;
        e.modifiers = modifiers;
        e.character = ch;
        Event::Queue(e);
        Player::Step(0.02);
    }
    // What the plain label shows, which may be a masked or shortened version of the field's text.
    static std::u16string Label(const KivInputField& f) { return f.textComponent()->text; }
    // Both ends of the selection are positions between units, so the length itself is allowed.
    // They may stand in either order.
    static void CheckPositions(const KivInputField& f) {
        const int len = static_cast<int>(f.m_Text.size());
        EXPECT_GE(f.selectionAnchorPosition(), 0);
        EXPECT_LE(f.selectionAnchorPosition(), len);
        EXPECT_GE(f.selectionFocusPosition(), 0);
        EXPECT_LE(f.selectionFocusPosition(), len);
    }
};

// ---- validation and settings

TEST_F(Field, ValidationTablesPerMode) {
    auto f = MakeField(MakeCanvas());
    struct Row {
        CV mode;
        std::u16string text;
        int pos;
        char16_t ch, want;
    };
    // The position is where the unit would be inserted, and a result of 0 means refused. For Name
    // the unit now at that position decides the case: in "ab" at 1 stands the letter "b", so "C"
    // becomes "c".
    const Row rows[] = {
        {CV::Integer, u"12", 2, u'3', u'3'},
        {CV::Integer, u"12", 0, u'-', u'-'},
        {CV::Integer, u"12", 1, u'-', 0},
        {CV::Integer, u"-1", 0, u'5', 0},  // nothing before a leading minus
        {CV::Integer, u"1", 1, u'.', 0},
        {CV::Integer, u"1", 1, u'a', 0},
        {CV::Decimal, u"1", 1, u'.', u'.'},
        {CV::Decimal, u"1.5", 3, u'.', 0},
        {CV::Decimal, u"", 0, u'-', u'-'},
        {CV::Decimal, u"-1", 0, u'-', 0},
        {CV::Decimal, u"-1", 2, u'-', 0},
        {CV::Alphanumeric, u"", 0, u'z', u'z'},
        {CV::Alphanumeric, u"", 0, u'Q', u'Q'},
        {CV::Alphanumeric, u"", 0, u'7', u'7'},
        {CV::Alphanumeric, u"", 0, u'_', 0},
        {CV::Alphanumeric, u"", 0, u'\u00e9', 0},
        {CV::Name, u"", 0, u'a', u'A'},            // an empty text reads as a space at pos
        {CV::Name, u"ab", 1, u'C', u'c'},
        {CV::Name, u"a'", 1, u'C', u'C'},          // after... at an apostrophe case is kept
        {CV::Name, u"ab", 1, u'\'', u'\''},
        {CV::Name, u"a'b", 3, u'\'', 0},           // a second apostrophe
        {CV::Name, u"ab", 1, u' ', u' '},
        {CV::Name, u"a b", 1, u' ', 0},
        {CV::Name, u"", 0, u' ', 0},
        {CV::Name, u"ab", 1, u'1', 0},
        {CV::EmailAddress, u"a", 1, u'@', u'@'},
        {CV::EmailAddress, u"a@b", 3, u'@', 0},
        {CV::EmailAddress, u"a", 1, u'~', u'~'},
        {CV::EmailAddress, u"a.", 2, u'.', 0},     // next to another "."
        {CV::EmailAddress, u"ab", 1, u'.', u'.'},
        {CV::EmailAddress, u"", 0, u'.', u'.'},
        {CV::EmailAddress, u"", 0, u' ', 0},
        {CV::None, u"", 0, u'\u4e2d', u'\u4e2d'},
    };
    for (const auto& r : rows) {
        f->characterValidation(r.mode);
        EXPECT_EQ(f->Validate(r.text, r.pos, r.ch), r.want)
            << static_cast<int>(r.mode) << " " << Utf16ToUtf8(r.text) << " @" << r.pos << " " << int(r.ch);
    }
    // The letters and case of Name against Python's unicodedata.
    f->characterValidation(CV::Name);
    for (const auto& r : kNameOracle) {
        // Position 1 of "x y" holds the space and position 0 the letter "x", which gives the two
        // cases of the oracle.
        EXPECT_EQ(f->Validate(u"x y", 1, r.unit), r.afterSpace) << std::hex << int(r.unit);
        EXPECT_EQ(f->Validate(u"x y", 0, r.unit), r.afterLetter) << std::hex << int(r.unit);
    }
    // A disabled field lets everything through.
    f->enabled(false);
    EXPECT_EQ(f->Validate(u"", 0, u'1'), u'1');
}

TEST_F(Field, PresetsAndTheCustomRules) {
    auto f = MakeField(MakeCanvas());
    struct Row {
        CT type;
        LT line;
        IT input;
        KT keyboard;
        CV validation;
    };
    // The first seven presets force a single line, although the loop starts each row with a
    // multi-line type. The last two must leave that type alone.
    const Row rows[] = {
        {CT::IntegerNumber, LT::SingleLine, IT::Standard, KT::NumberPad, CV::Integer},
        {CT::DecimalNumber, LT::SingleLine, IT::Standard, KT::NumbersAndPunctuation, CV::Decimal},
        {CT::Alphanumeric, LT::SingleLine, IT::Standard, KT::ASCIICapable, CV::Alphanumeric},
        {CT::Name, LT::SingleLine, IT::Standard, KT::Default, CV::Name},
        {CT::EmailAddress, LT::SingleLine, IT::Standard, KT::EmailAddress, CV::EmailAddress},
        {CT::Password, LT::SingleLine, IT::Password, KT::Default, CV::None},
        {CT::Pin, LT::SingleLine, IT::Password, KT::NumberPad, CV::Integer},
        {CT::Standard, LT::MultiLineNewline, IT::Standard, KT::Default, CV::None},
        {CT::Autocorrected, LT::MultiLineNewline, IT::AutoCorrect, KT::Default, CV::None},
    };
    for (const auto& r : rows) {
        // Written to the member directly, so that the setter's own effect on the content type
        // stays out of the way. Passing through Custom then makes the preset below a real change.
        f->m_LineType = LT::MultiLineNewline;  // Standard and Autocorrected keep the line type
        f->contentType(CT::Custom);
        f->contentType(r.type);
        EXPECT_EQ(f->lineType(), r.line) << static_cast<int>(r.type);
        EXPECT_EQ(f->inputType(), r.input) << static_cast<int>(r.type);
        EXPECT_EQ(f->keyboardType(), r.keyboard) << static_cast<int>(r.type);
        EXPECT_EQ(f->characterValidation(), r.validation) << static_cast<int>(r.type);
    }
    f->contentType(CT::Name);
    f->inputType(IT::Standard);  // equal: nothing
    EXPECT_EQ(f->contentType(), CT::Name);
    // A setting that departs from its preset turns the content type into Custom; assigning the
    // value it already has, as above, does not.
    f->inputType(IT::Password);
    EXPECT_EQ(f->contentType(), CT::Custom);
    f->contentType(CT::Standard);
    // Standard doesn't fix the line type, so it survives this change, whereas EmailAddress below
    // does fix it and becomes Custom.
    f->lineType(LT::MultiLineSubmit);
    EXPECT_EQ(f->contentType(), CT::Standard);
    f->contentType(CT::EmailAddress);
    f->lineType(LT::MultiLineSubmit);
    EXPECT_EQ(f->contentType(), CT::Custom);
    f->contentType(CT::Alphanumeric);
    f->keyboardType(KT::URL);
    EXPECT_EQ(f->contentType(), CT::Custom);
    f->contentType(CT::Alphanumeric);
    f->characterValidation(CV::Integer);
    EXPECT_EQ(f->contentType(), CT::Custom);
    // Still on one line from the Alphanumeric preset: changing the validation made the type Custom
    // but left the other settings as they were.
    EXPECT_FALSE(f->multiLine());
    f->lineType(LT::MultiLineSubmit);
    EXPECT_TRUE(f->multiLine());
}

// ---- desktop

TEST_F(Field, DesktopKeyTable) {
    auto f = MakeField(MakeCanvas());
    Focus(f);
    // Eight units, with words starting at 0, 3 and 6. The word jumps below stop at these places.
    Type(u"ab cd.ef");
    ASSERT_EQ(f->text(), u"ab cd.ef");
    log.clear();
    Key(KeyCode::Home);
    Key(KeyCode::Backspace);  // at 0: nothing, not even an event
    EXPECT_TRUE(log.empty());
    Key(KeyCode::End);
    Key(KeyCode::Delete);  // at the end: nothing
    EXPECT_TRUE(log.empty());
    // Shift leaves the anchor at 8 and moves just the focus.
    Key(KeyCode::Home, EventModifiers::Shift);
    EXPECT_EQ(f->selectionAnchorPosition(), 8);
    EXPECT_EQ(f->selectionFocusPosition(), 0);
    Key(KeyCode::RightArrow);  // collapses to the selection's end
    EXPECT_EQ(f->caretPosition(), 8);
    Key(KeyCode::LeftArrow, EventModifiers::Control);
    EXPECT_EQ(f->caretPosition(), 6);  // after "."
    Key(KeyCode::LeftArrow, EventModifiers::Control);
    EXPECT_EQ(f->caretPosition(), 3);
    Key(KeyCode::RightArrow, EventModifiers::Control);
    EXPECT_EQ(f->caretPosition(), 6);
    // With a single line there is no line above or below, so Up goes to the start, and Down with
    // Shift extends the selection to the end.
    Key(KeyCode::UpArrow);  // one line: the start
    EXPECT_EQ(f->caretPosition(), 0);
    Key(KeyCode::DownArrow, EventModifiers::Shift);
    EXPECT_EQ(f->selectionFocusPosition(), 8);
    EXPECT_EQ(f->selectionAnchorPosition(), 0);
    Key(KeyCode::A, EventModifiers::Control);
    Key(KeyCode::C, EventModifiers::Control);
    EXPECT_EQ(Input::clipboard(), u"ab cd.ef");
    // Drops the selection and puts the caret at its end, so the paste appends to the text and
    // doesn't replace it.
    Key(KeyCode::RightArrow);
    Key(KeyCode::V, EventModifiers::Control);
    EXPECT_EQ(f->text(), u"ab cd.efab cd.ef");
    // The event carries the character 0, so nothing is inserted and nothing selected. The two
    // steps to the left then select 14 to 16, the last "ef".
    Key(KeyCode::A, EventModifiers::Control | EventModifiers::Shift);  // not Ctrl alone: a character
    Key(KeyCode::LeftArrow, EventModifiers::Shift);
    Key(KeyCode::LeftArrow, EventModifiers::Shift);
    log.clear();
    // Removing the selection is one change and raises one event, however many units go.
    Key(KeyCode::X, EventModifiers::Control);
    EXPECT_EQ(Input::clipboard(), u"ef");
    EXPECT_EQ(f->text(), u"ab cd.efab cd.");
    EXPECT_EQ(log, (std::vector<std::string>{"v:ab cd.efab cd."}));
    Key(KeyCode::Backspace);
    EXPECT_EQ(f->text(), u"ab cd.efab cd");
    CheckPositions(*f);

    // Return ends a single-line edit; Escape restores the text the edit began with.
    log.clear();
    // The text hasn't changed since the last event, so ending the edit adds no "v:" entry.
    Key(KeyCode::Return);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(log, (std::vector<std::string>{"e:ab cd.efab cd"}));
    Focus(f);
    Type(u"zz");  // replaces the whole text (editing selects all)
    EXPECT_EQ(f->text(), u"zz");
    log.clear();
    // Restoring the old text is a change in itself, so it is reported before the end of the edit.
    Key(KeyCode::Escape);
    EXPECT_TRUE(f->wasCanceled());
    EXPECT_EQ(f->text(), u"ab cd.efab cd");
    EXPECT_EQ(log, (std::vector<std::string>{"v:ab cd.efab cd", "e:ab cd.efab cd"}));

    // A Password field copies and cuts nothing; a MultiLineNewline field takes Return as a line.
    f->contentType(CT::Password);
    Focus(f);
    // Focusing selected the whole text, so there is something to copy, and still the clipboard
    // ends up empty.
    Key(KeyCode::C, EventModifiers::Control);
    EXPECT_EQ(Input::clipboard(), u"");
    // A known value is put in first, to tell a clipboard that was emptied from one left alone. The
    // cut still deletes the selected text.
    Input::clipboard(u"kept");
    Key(KeyCode::X, EventModifiers::Control);
    EXPECT_EQ(Input::clipboard(), u"");
    EXPECT_EQ(f->text(), u"");
    f->contentType(CT::Standard);
    f->lineType(LT::MultiLineNewline);
    Type(u"a");
    // The carriage return is stored as a line feed.
    Key(KeyCode::Return, EventModifiers::None, u'\r');
    EXPECT_TRUE(f->isFocused());
    EXPECT_EQ(f->text(), u"a\n");
    // Ctrl is Command on macOS.
    Application::platform(RuntimePlatform::OSXPlayer);
    Key(KeyCode::A, EventModifiers::Command);
    // Selecting all puts the anchor at the end and the focus at the start, here 2 and 0 for "a"
    // and the line break.
    EXPECT_EQ(f->selectionFocusPosition(), 0);
    EXPECT_EQ(f->selectionAnchorPosition(), 2);
}

TEST_F(Field, TheLimitCountsWidthAndShieldingDropsEmoji) {
    auto f = MakeField(MakeCanvas());
    Focus(f);
    // A wide unit counts 2, and a unit is taken while the width before it is below the limit. So
    // the last unit may go over: 2 is below 3, the wide one brings it to 4, and "c" is then
    // refused.
    f->characterLimit(3);
    Type(u"ab\u4e2d");  // width 2, then a wide unit: taken, width 4
    EXPECT_EQ(f->text(), u"ab\u4e2d");
    Type(u"c");
    EXPECT_EQ(f->text(), u"ab\u4e2d");

    f->text(u"");
    f->characterLimit(10);
    Type(u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05");  // the sixth is refused at width 10
    EXPECT_EQ(f->text(), u"\u4e00\u4e01\u4e02\u4e03\u4e04");

    f->text(u"");
    // A limit of 0 doesn't hold back the paste, so shielding alone decides what happens to it.
    f->characterLimit(0);
    Input::clipboard(u"hi" + kGrin);
    log.clear();
    {
        LogCapture capture;
        Key(KeyCode::V, EventModifiers::Control);
        EXPECT_EQ(f->text(), u"");  // dropped whole under shielding
        ASSERT_EQ(capture.Texts().size(), 2u);  // one per unit of the pair
        // The numbers are positions in the pasted text: "hi" takes 0 and 1, the two halves of the
        // emoji 2 and 3.
        EXPECT_EQ(capture.Texts()[0].rfind("Has EmojiCode  2   ", 0), 0u);
        EXPECT_EQ(capture.Texts()[1].rfind("Has EmojiCode  3   ", 0), 0u);
    }
    f->ShieldEmoji = false;
    Key(KeyCode::V, EventModifiers::Control);
    EXPECT_EQ(f->text(), u"hi" + kGrin);

    // The limit never splits a pair: with "a" under limit 3 a pasted emoji is taken whole.
    f->text(u"");
    // Each half of the pair counts 2. After "a" the first half would bring the width to 3, which
    // is the limit, and the second would be refused, so the pair must be judged as one.
    f->characterLimit(3);
    Type(u"a");
    Input::clipboard(kGrin);
    Key(KeyCode::V, EventModifiers::Control);
    EXPECT_EQ(f->text(), u"a" + kGrin);
    CheckPositions(*f);
}

// ---- phone

struct Phone : Field {
    // The base sets up a desktop player, so the phone settings must follow it. Clearing up is left
    // to the base.
    void SetUp() override {
        Field::SetUp();
        Application::platform(RuntimePlatform::Android);
        Input::touchSupported(true);
    }
    // Returns a shared pointer, so a test can still read the keyboard after the field has let go
    // of it.
    static std::shared_ptr<TouchScreenKeyboard> Keyboard() { return KivInputField::m_Keyboard; }
};

TEST_F(Phone, TheKeyboardEditsUnderTheLimitAndShielding) {
    auto f = MakeField(MakeCanvas());
    f->characterLimit(10);
    f->text(u"x");
    log.clear();
    Focus(f);
    auto k = Keyboard();
    ASSERT_TRUE(k);
    EXPECT_EQ(log, (std::vector<std::string>{"o:x"}));
    EXPECT_EQ(k->text(), u"x");
    EXPECT_TRUE(k->autocorrection() == false && k->multiline() == false && k->secure() == false);
    // Ten wide units have a width of 20. The limit of 10 keeps five, and the shortened text is
    // written back to the keyboard so that both agree.
    k->text(u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09");
    Player::Step(0.02);
    EXPECT_EQ(f->text(), u"\u4e00\u4e01\u4e02\u4e03\u4e04");
    EXPECT_EQ(k->text(), u"\u4e00\u4e01\u4e02\u4e03\u4e04");
    EXPECT_EQ(f->caretPosition(), 5);
    const std::u16string label = Label(*f);

    // An emoji under shielding: no event, the label kept.
    log.clear();
    {
        LogCapture capture;
        k->Type(kGrin);
        Player::Step(0.02);
    }
    // The member is read directly to check the stored text itself, beside the label and the log.
    EXPECT_EQ(f->m_Text, u"\u4e00\u4e01\u4e02\u4e03\u4e04");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Label(*f), label);

    // With shielding off the cut drops a pair's first half rather than keep half a character.
    f->ShieldEmoji = false;
    k->text(u"abcdefghi" + kGrin);  // width 9, then 4: the cut at 10 ends on the high surrogate
    Player::Step(0.02);
    EXPECT_EQ(f->m_Text, u"abcdefghi");
    EXPECT_EQ(k->text(), u"abcdefghi");
    CheckPositions(*f);
}

TEST_F(Phone, OneEditsEventOrderDoneAndCancel) {
    auto f = MakeField(MakeCanvas());
    f->text(u"old");
    log.clear();
    Focus(f);
    Keyboard()->text(u"new");
    Player::Step(0.02);
    // The text was taken over in the step before, so Done just adds the end event and releases the
    // static keyboard.
    Keyboard()->Done();
    Player::Step(0.02);
    EXPECT_FALSE(f->isFocused());
    EXPECT_FALSE(KivInputField::m_Keyboard);
    EXPECT_EQ(log, (std::vector<std::string>{"o:old", "v:new", "e:new"}));

    log.clear();
    Focus(f);
    Keyboard()->text(u"other");
    Player::Step(0.02);
    // Cancelling brings back the text from when this edit began, "new" and not the earlier "old",
    // and reports it before the edit ends.
    Keyboard()->Cancel();
    Player::Step(0.02);
    EXPECT_TRUE(f->wasCanceled());
    EXPECT_EQ(f->text(), u"new");
    EXPECT_EQ(log, (std::vector<std::string>{"o:new", "v:other", "v:new", "e:new"}));

    // A line break ends a MultiLineSubmit edit; the keyboard keeps the text before it.
    f->lineType(LT::MultiLineSubmit);
    log.clear();
    Focus(f);
    auto k = Keyboard();
    EXPECT_TRUE(k->multiline());
    // The text up to the line break arrives with the end event alone. The pointer taken above is
    // needed here, as the edit is over when the keyboard's text is checked.
    k->text(u"ab\ncd");
    Player::Step(0.02);
    EXPECT_FALSE(f->isFocused());
    EXPECT_EQ(k->text(), u"ab");
    EXPECT_EQ(log, (std::vector<std::string>{"o:new", "e:ab"}));

    // An empty text ends with one U+0000 unit (kept: listeners rely on it).
    std::u16string ended;
    // A separate listener keeps the UTF-16 text as it came, so that one zero unit can be told from
    // an empty string.
    f->onEndEdit().AddListener([&](const std::u16string& t) { ended = t; });
    f->text(u"");
    Focus(f);
    Keyboard()->Done();
    Player::Step(0.02);
    EXPECT_EQ(ended, std::u16string(1, u'\0'));
}

TEST_F(Phone, OpeningFollowsTheSettings) {
    auto f = MakeField(MakeCanvas());
    f->contentType(CT::Password);
    // The text is set before the field has focus; the emoji is dealt with when the keyboard opens.
    f->text(u"a" + kGrin);
    {
        LogCapture capture;
        Focus(f);
    }
    auto k = Keyboard();
    EXPECT_TRUE(k->secure());
    EXPECT_FALSE(k->autocorrection());
    EXPECT_EQ(k->text(), u"a");  // emoji removed before opening
    Keyboard()->Done();
    Player::Step(0.02);
    f->contentType(CT::Autocorrected);
    f->ShieldEmoji = false;
    f->text(u"gone");
    f->shouldHideMobileInput(true);
    Focus(f);
    EXPECT_EQ(Keyboard()->text(), u"");  // MobileEmojiCompatibility with shielding off
    EXPECT_TRUE(Keyboard()->autocorrection());
    EXPECT_TRUE(TouchScreenKeyboard::hideInput());
    // Typing keys does nothing on a phone: the keyboard edits.
    Type(u"zz");
    // The text "gone" was already cleared when the keyboard opened, so an empty result means that
    // the typed keys added nothing.
    EXPECT_EQ(f->text(), u"");
}

// ---- window and display

TEST_F(Field, ANarrowFieldShowsTheTailAndHomeShowsTheStart) {
    // At this width the 26 letters can't all be shown. The test compares the label with the end or
    // the start of the text and not with fixed letters, so it doesn't depend on the font's
    // measures.
    auto f = MakeField(MakeCanvas(), {60, 30});
    Focus(f);
    const std::u16string typed = u"abcdefghijklmnopqrstuvwxyz";
    Type(typed);
    const std::u16string tail = Label(*f);
    ASSERT_FALSE(tail.empty());
    EXPECT_LT(tail.size(), typed.size());
    EXPECT_EQ(typed.substr(typed.size() - tail.size()), tail);
    // The end of the window is exclusive: 26 is the length of the text.
    EXPECT_EQ(f->drawEnd(), 26);
    Key(KeyCode::Home);
    EXPECT_EQ(f->drawStart(), 0);
    EXPECT_EQ(typed.substr(0, Label(*f).size()), Label(*f));
    // Return ends the edit of a single-line field and must leave the window at the start.
    Key(KeyCode::Return);
    EXPECT_EQ(f->drawStart(), 0);
}

TEST_F(Field, MultiLineWindowFitsBothWays) {
    auto f = MakeField(MakeCanvas(), {200, 40});
    f->lineType(LT::MultiLineNewline);
    Focus(f);
    // Six lines in a height of 40 don't fit, so the window has to leave out the first ones while
    // the caret is at the end.
    Type(u"one\ntwo\nthree\nfour\nfive\nsix");
    std::u16string shown = Label(*f);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"six");
    EXPECT_GT(f->drawStart(), 0);
    const int startAtEnd = f->drawStart();
    Key(KeyCode::Home);
    EXPECT_EQ(f->drawStart(), 0);
    EXPECT_EQ(Label(*f).substr(0, 3), u"one");
    EXPECT_LT(f->drawEnd(), startAtEnd + 1 + static_cast<int>(shown.size()));
    // Down moves a line at a time on the whole text.
    Key(KeyCode::DownArrow);
    // The first line has three letters and a break, so the second starts at 4.
    EXPECT_EQ(f->caretPosition(), 4);
}

TEST_F(Field, MaskingAndTheRichTextWindow) {
    auto cam = SceneObject::Create("cam")->AddComponent<Camera>();
    auto canvas = MakeCanvas(cam);
    std::vector<std::shared_ptr<Sprite>> sprites{std::make_shared<Sprite>()};
    sprites[0]->name = "1f600";
    // The handler must be in place before the field is made: without one the field switches its
    // rich text off, as the next test shows.
    KivEmojiHandler::Initialization(sprites);
    auto f = MakeField(canvas, {300, 40}, true);
    ASSERT_TRUE(f->KivTextInc());
    auto group = f->textComponent()->gameObject()->GetComponent<CanvasGroup>();
    ASSERT_TRUE(group);
    // The plain label is made invisible and lets pointer events through, while the rich text draws
    // in its place. It keeps its text, which the checks on Label below rely on.
    EXPECT_EQ(group->alpha, 0.f);
    EXPECT_FALSE(group->blocksRaycasts);
    // With shielding on, the paste would be dropped.
    f->ShieldEmoji = false;
    Focus(f);
    Type(u"hi");
    Input::clipboard(kGrin);
    Key(KeyCode::V, EventModifiers::Control);
    EXPECT_EQ(Label(*f), u"hi" + kGrin);
    EXPECT_EQ(f->KivTextInc()->text(), u"hi<quad name=1f600 size=16 />");
    EXPECT_EQ(f->TryGetTextWithEmoji(), u"hi<quad name=1f600 size=16 />");
    EXPECT_FALSE(f->placeholder()->enabled());
    f->contentType(CT::Password);
    f->text(u"ab" + kGrin);
    // The mask has one star for each unit: "a", "b" and the two halves of the emoji. The rich text
    // gets the same stars, so no tag gives the emoji away.
    EXPECT_EQ(Label(*f), u"****");
    EXPECT_EQ(f->KivTextInc()->text(), u"****");
    f->text(u"");
    EXPECT_TRUE(f->placeholder()->enabled());
}

TEST_F(Field, WithoutAHandlerTheRichTextIsOff) {
    auto f = MakeField(MakeCanvas(), {300, 40}, true);
    ASSERT_TRUE(f->KivTextInc());
    // No handler was set up, so the rich text object is inactive and the label gets no
    // CanvasGroup, which would have hidden it. The plain text is then what the player sees.
    EXPECT_FALSE(f->KivTextInc()->gameObject()->activeSelf());
    EXPECT_FALSE(f->textComponent()->gameObject()->GetComponent<CanvasGroup>());
    Focus(f);
    Type(u"hi");
    EXPECT_EQ(Label(*f), u"hi");
    EXPECT_EQ(f->TryGetTextWithEmoji(), u"hi");
}

TEST_F(Field, HostileEditingKeepsPositionsInside) {
    auto f = MakeField(MakeCanvas(), {80, 30});
    Focus(f);
    // The seed is fixed so that a failure comes back on the next run.
    std::mt19937 rng(7);
    LogCapture quiet;
    for (int i = 0; i < 400; ++i) {
        switch (rng() % 8) {
            // The units are arbitrary 16-bit values, among them control characters and surrogates
            // without a partner.
            case 0: f->Append(std::u16string(1 + rng() % 5, static_cast<char16_t>(rng()))); break;
            case 1: f->Append(static_cast<char16_t>(rng())); break;
            case 2: Key(static_cast<KeyCode>(std::vector<int>{8, 127, 273, 274, 275, 276, 278, 279, 97, 120}[rng() % 10]),
                        rng() % 16, static_cast<char16_t>(rng()));
                break;
            // Repeats a single surrogate from U+D800 to U+DFFF up to 39 times, so the text never
            // holds a proper pair.
            case 3: f->text(std::u16string(rng() % 40, static_cast<char16_t>(0xD800 + rng() % 0x800))); break;
            // From -20 to 79, on both sides of what most texts here allow; the limit below runs
            // from -2 to 9, so it may be zero or negative.
            case 4: f->caretPosition(static_cast<int>(rng() % 100) - 20); break;
            case 5: f->characterLimit(static_cast<int>(rng() % 12) - 2); break;
            // The ten values cover the nine presets and Custom.
            case 6: f->contentType(static_cast<CT>(rng() % 10)); break;
            case 7: f->ShieldEmoji = !f->ShieldEmoji; break;
        }
        CheckPositions(*f);
        // Some of the keys can end the edit. Focusing again keeps the later ones from being lost
        // on an idle field.
        if (!f->isFocused()) Focus(f);
    }
    // A very long text must keep the positions inside as well, under whatever limit and content
    // type the loop has left behind.
    f->text(std::u16string(100000, u'w'));
    Key(KeyCode::End);
    CheckPositions(*f);
}

TEST_F(Field, AfterThePressedLookTheEditLooksHighlightedUntilItEnds) {
    auto f = MakeField(MakeCanvas());
    auto image = f->gameObject()->GetComponent<Image>();
    // MakeField adds this image to the field's own object and never assigns it as the target, so
    // the field has to pick it up itself.
    ASSERT_TRUE(f->targetGraphic == Ref<Graphic>(image));  // the field's own image
    // A pure colour for each state shows which one is applied. The normal colour appears after a
    // step.
    f->colors.normalColor = Color(1, 0, 0, 1);
    f->colors.highlightedColor = Color(0, 1, 0, 1);
    f->colors.pressedColor = Color(0, 0, 1, 1);
    Player::Step(0.02);
    EXPECT_EQ(image->tintColor(), Color(1, 0, 0, 1));
    PointerEventData press;
    // The pressed colour is checked without a step in between, so it must be applied at once.
    f->OnPointerDown(press);
    EXPECT_EQ(image->tintColor(), Color(0, 0, 1, 1));
    // Releasing the press doesn't return to the normal colour: while the edit lasts the field
    // counts as highlighted, and the normal colour comes back in the step after it ends.
    f->OnPointerUp(press);
    Player::Step(0.02);
    EXPECT_TRUE(f->isFocused());  // the press selected it
    EXPECT_EQ(image->tintColor(), Color(0, 1, 0, 1));
    f->DeactivateInputField();
    Player::Step(0.02);
    EXPECT_EQ(image->tintColor(), Color(1, 0, 0, 1));
}

}  // namespace
