#pragma once
// Process-wide libcurl set-up shared by both HTTP clients (internal to Platform/Net).
namespace Platform::NetDetail {

// Initialises libcurl once, before the first handle is made on any thread.
void EnsureCurl();

}  // namespace Platform::NetDetail
