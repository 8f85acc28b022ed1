/*
 * Looks up and switches named states by linear search, keeping no record beyond each state's own
 * flag.
 */
#include "Platform/Graphics/Animation.h"

namespace Platform {

ORVANE_REGISTER(Animation);

bool Animation::Play(std::string_view name) {
    bool found = false;
    for (const auto& s : states) found = found || s.name == name;
    if (!found) return false;
    // Runs only after a match, so an unknown name stops nothing; duplicates of the name all play.
    for (auto& s : states) s.playing = s.name == name;
    return true;
}

bool Animation::IsPlaying(std::string_view name) const {
    for (const auto& s : states)
        if (s.name == name && s.playing) return true;
    return false;
}

bool Animation::isPlaying() const {
    for (const auto& s : states)
        if (s.playing) return true;
    return false;
}

}  // namespace Platform
