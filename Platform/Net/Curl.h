#pragma once
// Process-wide libcurl set-up shared by both HTTP clients (internal to Platform/Net).
#include <string>

#include "Platform/Text/Strings.h"

namespace Platform::NetDetail {

// Header names compare without case.
using Platform::Strings::EqualsNoCase;

// Initialises libcurl once, before the first handle is made on any thread.
void EnsureCurl();

}  // namespace Platform::NetDetail
