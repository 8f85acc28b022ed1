#pragma once
// The SDK layer's names for the engine layer's text helpers.
#include "Platform/Text/Strings.h"

namespace VornSpace::Text {

using Platform::Strings::Lower;
using Platform::Strings::Trim;

}  // namespace VornSpace::Text
