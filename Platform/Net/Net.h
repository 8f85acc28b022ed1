#pragma once
// Settings shared by both HTTP clients (HttpClient and WebRequest).
#include <string>

namespace Platform::Net {

// A PEM file of certificate authorities trusted beside the system's own (its certificate
// folder stays in use), for every request made afterwards; empty returns to the system's alone.
void SetCaFile(const std::string& path);
std::string CaFile();

}  // namespace Platform::Net
