#pragma once
// The SDK layer's names for the engine layer's text helpers.
#include "Platform/Text/Strings.h"

namespace VornSpace::Text {

using Platform::Text::Lower;
using Platform::Text::Trim;

}  // namespace VornSpace::Text
