#pragma once
// An animator controller as the asset stores hand it out: its named states, in order. A
// ".controller" file is JSON: {"states": ["Idle", "Run"]} (names non-empty, each once).
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Scene/Object.h"

namespace Platform {

class AnimatorController : public Object {
public:
    std::vector<std::string> states;

    bool HasState(std::string_view state) const {
        for (const auto& s : states)
            if (s == state) return true;
        return false;
    }
};
ORVANE_REFLECT(AnimatorController) { b.NoFactory(); }  // controllers come from the asset stores

}  // namespace Platform
