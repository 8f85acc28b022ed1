/*
 * Each label becomes one entry in the writable frame record; the overload without a style passes a
 * default GUIStyle, so its font size is 0 and its colour all ones.
 */
#include "Platform/UI/Gui.h"

#include "Platform/Graphics/FrameRecord.h"

namespace Platform::GUI {

void Label(const Rect& rect, const std::string& text, const GUIStyle& style) {
    auto& record = GraphicsDevice::writable();
    // Counting mode keeps numbers only.
    if (record.mode() != RecordMode::Full) return;
    record.AddGuiLabel({rect.x, rect.y, rect.width, rect.height, text, style.fontSize, style.normal.textColor});
}

void Label(const Rect& rect, const std::string& text) { Label(rect, text, GUIStyle{}); }

}  // namespace Platform::GUI
