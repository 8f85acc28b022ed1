#pragma once
// The engine layer's JSON: nlohmann's ordered json, so key order is kept as written and read.
#include <nlohmann/json.hpp>

namespace Platform {
using Json = nlohmann::ordered_json;
}  // namespace Platform
