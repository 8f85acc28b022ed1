#pragma once
// Process-wide libcurl set-up shared by both HTTP clients (internal to Platform/Net).
#include <curl/curl.h>

#include <string>

#include "Platform/Text/Strings.h"

namespace Platform::NetDetail {

// Header names compare without case.
using Platform::Strings::EqualsNoCase;

// Initialises libcurl once, before the first handle is made on any thread.
void EnsureCurl();

// The settings of Platform/Net/Net.h on one handle (after curl_easy_reset).
void ApplySettings(CURL* easy);

}  // namespace Platform::NetDetail
