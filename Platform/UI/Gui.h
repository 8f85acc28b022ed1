#pragma once
// Immediate-mode GUI: what a behaviour's OnGUI draws this frame, kept in the frame record.
#include <string>

#include "Platform/Math/Color.h"
#include "Platform/Math/Rect.h"

namespace Platform {

struct GUIStyleState {
    Color textColor{1, 1, 1, 1};
};

struct GUIStyle {
    int fontSize = 0;  // 0: the default size
    GUIStyleState normal;
};

namespace GUI {
// A label at rect (screen pixels from the top left) in the current frame's record.
void Label(const Rect& rect, const std::string& text, const GUIStyle& style);
void Label(const Rect& rect, const std::string& text);
}  // namespace GUI

}  // namespace Platform
