/*
 * Hands a new text's key to the translation hook unless an earlier replacement has claimed the
 * text, and marks vertices when a spacing really changes.
 */
#include "OrvaneBridge/KivText.h"

#include "OrvaneBridge/KivGuard.h"
#include "Platform/App/Application.h"

ORVANE_REGISTER(KivText);
ORVANE_REGISTER(SpacingText);

void KivText::Awake() {
    Platform::Text::Awake();
    if (languageKey.empty() || m_bHasReplace || !OnAwake) return;
    Platform::Ref<KivText> self(std::dynamic_pointer_cast<KivText>(self_.lock()));
    OrvaneBridge::Guarded("KivText.OnAwake", [&] { OnAwake(languageKey, self); });
    // Stays false in the editor: the flag is saved, and a saved true would stop translation in
    // play.
    if (Platform::Application::isPlaying()) m_bHasReplace = true;
}

void KivText::SetText(std::string utf8) {
    Platform::Text::SetText(std::move(utf8));
    if (Platform::Application::isPlaying()) m_bHasReplace = true;
}

void KivText::spacing(float value) {
    if (value == m_spacing) return;
    m_spacing = value;
    SetVerticesDirty();
}

void SpacingText::spacing(float value) {
    if (value == m_spacing) return;
    m_spacing = value;
    SetVerticesDirty();
}
