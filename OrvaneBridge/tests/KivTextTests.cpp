// The text variants: translation through the language hook at creation, and spacing marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvaneBridge/KivText.h"
#include "Platform/App/Application.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"

using Platform::Ref;
using Platform::SceneObject;

namespace {

// Checks when a KivText hands its language key to the static OnAwake hook, and when its spacing
// setter marks vertices. The fixture installs a hook that logs the key in `asked` and writes the
// key back with a prefix, so a test sees both that it ran and what it wrote. Objects are put
// together inactive, because activation runs the creation step that consults the hook. The hook
// captures the fixture, so it is cleared in TearDown before the fixture goes away.
struct KivTexts : ::testing::Test {
    Platform::TestClock clock;
    std::vector<std::string> asked;
    void SetUp() override {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Player::Reset();
        Platform::Application::isPlaying(true);
        KivText::OnAwake = [this](const std::string& key, const Ref<KivText>& text) {
            asked.push_back(key);
            text->SetText("译:" + key);
        };
    }
    void TearDown() override {
        KivText::OnAwake = nullptr;
        Platform::Application::isPlaying(true);
        Platform::Player::Reset();
    }

    // A template with the key, inactive until copied.
    Ref<SceneObject> Template(const std::string& key) {
        auto t = SceneObject::Create("template");
        // Switched off before the component is added, so that key, text and flag are in place when
        // the creation step runs.
        t->SetActive(false);
        auto text = t->AddComponent<KivText>();
        text->languageKey = key;
        text->SetText("原文");
        // In play SetText raises this flag, and a raised flag keeps the hook away; lowering it
        // lets a copy be translated.
        text->HasReplace(false);
        return t;
    }
    static Ref<KivText> Made(const Ref<SceneObject>& tmpl) {
        auto copy = Platform::Instantiate(tmpl);
        copy->SetActive(true);
        return copy->GetComponent<KivText>();
    }
};

TEST_F(KivTexts, TheHookTranslatesOncePerObjectInPlay) {
    auto tmpl = Template("title");
    auto text = Made(tmpl);
    EXPECT_EQ(text->GetText(), "译:title");
    EXPECT_TRUE(text->HasReplace());
    // The copy carries the raised flag along, so its creation step asks nothing and `asked` keeps
    // one entry.
    auto again = Platform::Instantiate(text->gameObject());  // a copy of a replaced text
    EXPECT_EQ(again->GetComponent<KivText>()->GetText(), "译:title");
    EXPECT_EQ(asked, std::vector<std::string>{"title"});
}

TEST_F(KivTexts, InTheEditorTheHookRunsAtEachCreation) {
    Platform::Application::isPlaying(false);
    auto tmpl = Template("title");
    auto first = Made(tmpl);
    auto second = Made(first->gameObject());  // a copy of a translated text translates again
    EXPECT_EQ(asked, (std::vector<std::string>{"title", "title"}));
    // Outside play SetText leaves the flag down, even when the hook calls it, which is why the
    // second creation asked again.
    EXPECT_FALSE(second->HasReplace());
    second->SetText("edited");
    EXPECT_FALSE(second->HasReplace());
}

TEST_F(KivTexts, WhatTheHookDoesNotTouch) {
    // No hook: the text stays.
    auto hook = KivText::OnAwake;
    KivText::OnAwake = nullptr;
    auto plain = Made(Template("title"));
    EXPECT_EQ(plain->GetText(), "原文");
    EXPECT_FALSE(plain->HasReplace());
    // Put back so that the empty `asked` below shows a hook that was passed over, not one that was
    // absent.
    KivText::OnAwake = hook;

    // No key: nothing asked.
    Made(Template(""));
    EXPECT_TRUE(asked.empty());

    // Set in play before its creation step: the hook does not overwrite it.
    auto o = SceneObject::Create("later");
    o->SetActive(false);
    auto text = o->AddComponent<KivText>();
    text->languageKey = "title";
    text->SetText("set by the game");
    // The creation step runs here and finds the flag that SetText raised in play.
    o->SetActive(true);
    EXPECT_EQ(text->GetText(), "set by the game");
    EXPECT_TRUE(asked.empty());
}

TEST_F(KivTexts, SpacingMarksTheVerticesOnlyOnAChange) {
    auto o = SceneObject::Create("o");
    auto kiv = o->AddComponent<KivText>();
    auto spaced = SceneObject::Create("p")->AddComponent<SpacingText>();
    for (float value : {0.f, 2.f, 2.f}) {
        const int before = kiv->verticesDirtyCount(), beforeSpaced = spaced->verticesDirtyCount();
        // Taken before the setters run. The same answer is expected of `spaced`, so both must
        // start from equal spacing; from 0 the counts rise by 0, 1 and 0.
        const bool change = value != kiv->spacing();
        kiv->spacing(value);
        spaced->spacing(value);
        EXPECT_EQ(kiv->verticesDirtyCount(), before + (change ? 1 : 0)) << value;
        EXPECT_EQ(spaced->verticesDirtyCount(), beforeSpaced + (change ? 1 : 0)) << value;
        EXPECT_EQ(spaced->spacing(), value);
    }
    auto copy = Platform::Instantiate(spaced->gameObject());
    EXPECT_EQ(copy->GetComponent<SpacingText>()->spacing(), 2.f);  // saved
}

}  // namespace
