// Text input of the engine layer: key events per frame and the typing line of input scripts, the
// on-screen keyboard, the event system's selection, and the case table of single UTF-16 units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/Input/Event.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Input/TouchScreenKeyboard.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Unicode.h"
#include "Platform/Time/TestClock.h"
#include "Platform/UI/EventSystem.h"

using namespace Platform;

namespace {

// Everything these tests touch is static state. It is cleaned before a test, against what others
// left behind, and again after it.
struct TextInput : ::testing::Test {
    TestClock clock;
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    static void Clean() {
        Player::Reset();
        Input::Reset();
        EventSystem::ResetPointers();
        TouchScreenKeyboard::Reset();
        Application::Reset();
    }
    // Empties this frame's queue and keeps just the characters, one UTF-16 unit per event. An
    // empty result means that the frame had no events left.
    static std::u16string Drain() {
        std::u16string out;
        Event e;
        while (Event::PopEvent(e)) out.push_back(e.character);
        return out;
    }
};

TEST_F(TextInput, EventsAreTheNextFramesAndTypingLinesQueueOneAUnit) {
    Event e;
    e.keyCode = KeyCode::LeftArrow;
    e.modifiers = EventModifiers::Shift | EventModifiers::Control;
    Event::Queue(e);
    // The same variable serves as the output here; a failed pop shows that the queued event is not
    // yet visible.
    EXPECT_FALSE(Event::PopEvent(e));  // not before the next frame's Input stage
    Player::Step(0.02);
    Event got;
    ASSERT_TRUE(Event::PopEvent(got));
    EXPECT_EQ(got.keyCode, KeyCode::LeftArrow);
    EXPECT_TRUE(got.shift() && got.control() && !got.alt() && !got.command());
    EXPECT_FALSE(Event::PopEvent(got));
    Player::Step(0.02);
    EXPECT_FALSE(Event::PopEvent(got));  // a frame's events are gone with it

    std::string error;
    // One script row plays per frame, and the blank row is a frame without typing. A semicolon
    // joins two commands in one frame. Blanks before a command are skipped, but after "type" a
    // single space is the separator and the rest is text. So "type  b" types " b", and the third
    // frame gives "a" + " b" = "a b".
    auto script = InputScript::Parse("type hi \xF0\x9F\x98\x80\n\n  type a;type  b\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_TRUE(InputScript::Register("typing", *script, &error));
    ASSERT_TRUE(InputScript::Start("typing"));
    Player::Step(0.02);
    // The emoji lies outside the basic plane and takes two units, so this frame holds five events:
    // three for "hi " and two for the surrogate pair.
    EXPECT_EQ(Drain(), u"hi \U0001F600");
    Player::Step(0.02);
    EXPECT_EQ(Drain(), u"");
    Player::Step(0.02);
    EXPECT_EQ(Drain(), u"a b");
    // The byte 0xFF can't occur in UTF-8. The whole parse fails, and the message counts lines from
    // 1.
    EXPECT_FALSE(InputScript::Parse("type \xFF", &error));
    EXPECT_EQ(error, "line 1: typed text is not UTF-8");

    // All three are first moved away from the values expected after the reset, or the checks below
    // would prove nothing.
    Input::clipboard(u"c");
    Input::SetCompositionString(u"k");
    Input::imeCompositionMode(IMECompositionMode::On);
    Input::Reset();
    EXPECT_EQ(Input::clipboard(), u"");
    EXPECT_EQ(Input::compositionString(), u"");
    EXPECT_EQ(Input::imeCompositionMode(), IMECompositionMode::Auto);
}

TEST_F(TextInput, TheKeyboardIsOnPhonesAndReportsHowItClosed) {
    const std::pair<RuntimePlatform, bool> platforms[] = {
        {RuntimePlatform::Android, true},      {RuntimePlatform::IPhonePlayer, true}, {RuntimePlatform::tvOS, true},
        {RuntimePlatform::LinuxPlayer, false}, {RuntimePlatform::OSXEditor, false},   {RuntimePlatform::WebGLPlayer, false},
    };
    for (auto [p, supported] : platforms) {
        Application::platform(p);
        EXPECT_EQ(TouchScreenKeyboard::isSupported(), supported) << RuntimePlatformName(p);
    }
    // The loop above left the platform at WebGLPlayer, so this also shows that Open gives a
    // keyboard where isSupported() is false. Of the four flags just the first is false, which
    // catches autocorrection being swapped with one of the others.
    auto k = TouchScreenKeyboard::Open(u"ab", TouchScreenKeyboardType::EmailAddress, false, true, true, true);
    EXPECT_EQ(TouchScreenKeyboard::current(), k);
    EXPECT_EQ(k->keyboardType(), TouchScreenKeyboardType::EmailAddress);
    EXPECT_TRUE(!k->autocorrection() && k->multiline() && k->secure() && k->alert());
    // Typing appends to the text the keyboard was opened with: "ab" becomes "abc".
    k->Type(u"c");
    EXPECT_EQ(k->text(), u"abc");
    k->Done();
    EXPECT_FALSE(k->active());
    EXPECT_EQ(k->status(), TouchScreenKeyboard::Status::Done);
    // Closing also gives up the place as current keyboard; the object itself stays readable, so
    // its status can still be asked.
    EXPECT_FALSE(TouchScreenKeyboard::current());
    // A finished keyboard can be shown again. It has to be visible here, so that opening the
    // second one has a focus to take away.
    k->active(true);
    EXPECT_EQ(k->status(), TouchScreenKeyboard::Status::Visible);
    auto second = TouchScreenKeyboard::Open(u"");
    EXPECT_EQ(k->status(), TouchScreenKeyboard::Status::LostFocus);
    second->Cancel();
    EXPECT_EQ(second->status(), TouchScreenKeyboard::Status::Canceled);
}

// Writes down the calls it gets, with the name of its object. The log is borrowed from the test
// and must be set before the object is selected, as the handlers use the pointer unchecked.
struct Listener : Behaviour, SelectHandler, DeselectHandler {
    std::vector<std::string>* log = nullptr;
    void OnSelect() override { log->push_back("select " + owner()->name); }
    void OnDeselect() override { log->push_back("deselect " + owner()->name); }
};

TEST_F(TextInput, SelectingSendsDeselectThenSelect) {
    std::vector<std::string> log;
    auto a = SceneObject::Create("a");
    auto b = SceneObject::Create("b");
    a->AddComponent<Listener>()->log = &log;
    b->AddComponent<Listener>()->log = &log;
    // Traced: a is selected, the repeat adds nothing, b first deselects a, and the empty reference
    // deselects b without selecting anything. That makes four entries.
    EventSystem::SetSelectedGameObject(a);
    EventSystem::SetSelectedGameObject(a);  // the same: nothing
    EventSystem::SetSelectedGameObject(b);
    EventSystem::SetSelectedGameObject({});
    EXPECT_EQ(log, (std::vector<std::string>{"select a", "deselect a", "select b", "deselect b"}));
    EventSystem::SetSelectedGameObject(a);
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), Ref<SceneObject>(a));
    // Clears the selection as well as the pointers. It happens while the log still exists, so the
    // clean-up after the test finds no selected listener that could write to it.
    EventSystem::ResetPointers();
    EXPECT_FALSE(EventSystem::currentSelectedGameObject());
}

TEST(Unicode, OneUnitCaseTable) {
    struct Row {
        char16_t unit;
        bool letter, upper;
        char16_t toUpper, toLower;
    };
    const Row rows[] = {
        {u'a', true, false, u'A', u'a'},       {u'\u00c9', true, true, u'\u00c9', u'\u00e9'},
        {u'\u00df', true, false, u'\u00df', u'\u00df'},  // the full mapping is two units: unchanged
        {u'\u01c5', true, false, u'\u01c4', u'\u01c6'},  // title case
        {u'\u4e2d', true, false, u'\u4e2d', u'\u4e2d'}, {u'1', false, false, u'1', u'1'},
        {u'\xD83D', false, false, u'\xD83D', u'\xD83D'}, {u'\xDE00', false, false, u'\xDE00', u'\xDE00'},
        {u'\u0130', true, true, u'\u0130', u'i'},
    };
    for (const auto& r : rows) {
        // The cast prints the unit as a hexadecimal number, since a char16_t can't be streamed as
        // it is.
        EXPECT_EQ(Unicode::IsLetter(r.unit), r.letter) << std::hex << int(r.unit);
        EXPECT_EQ(Unicode::IsUpper(r.unit), r.upper) << std::hex << int(r.unit);
        EXPECT_EQ(Unicode::ToUpper(r.unit), r.toUpper) << std::hex << int(r.unit);
        EXPECT_EQ(Unicode::ToLower(r.unit), r.toLower) << std::hex << int(r.unit);
    }
}

}  // namespace
