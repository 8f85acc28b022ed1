#pragma once
// Text variants of the UI: KivText translates itself through a language key when it is created,
// SpacingText carries a character spacing; KivMobileInputField is a placeholder type.
#include <functional>
#include <string>

#include "Platform/UI/Widgets.h"

class KivText : public Platform::Text {
public:
    // Filled by the game: sets the translation of the key on the text.
    static inline std::function<void(const std::string& languageKey, const Platform::Ref<KivText>& text)> OnAwake;

    float m_spacing = 0;
    std::string languageKey;  // empty: no translation
    bool m_bHasReplace = false;  // replaced by the hook, or set while playing

    bool RunInEditMode() const override { return true; }
    // Translates once per object in play; in the editor at each creation.
    void Awake() override;
    // While playing, a set text is a replacement the hook must not overwrite.
    void SetText(std::string utf8) override;

    bool HasReplace() const { return m_bHasReplace; }
    void HasReplace(bool value) { m_bHasReplace = value; }
    float spacing() const { return m_spacing; }
    // Marks the vertices only on a change; nothing draws with it yet.
    void spacing(float value);
};

ORVANE_REFLECT(KivText) {
    b.template Base<Platform::Text>();
    b.Field(ORVANE_F(m_spacing), Platform::Reflect::Saved);
    b.Field(ORVANE_F(languageKey), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_bHasReplace), Platform::Reflect::Saved);
}

class SpacingText : public Platform::Text {
public:
    float spacing() const { return m_spacing; }
    void spacing(float value);

private:
    friend void OrvaneReflect(Platform::Reflect::TypeBuilder<SpacingText>& b);
    float m_spacing = 0;
};

ORVANE_REFLECT(SpacingText) {
    b.template Base<Platform::Text>();
    b.Field("m_spacing", &SpacingText::m_spacing, Platform::Reflect::Saved);
}

// Kept for the layouts and game code that name it; it has no behaviour of its own.
class KivMobileInputField {
public:
    KivMobileInputField() = default;
};
