/*
 * Installs the decoder that turns the JSON bytes of a "controller" asset into an
 * AnimatorController, and registers Animator. The first bad entry throws AssetError, so no partly
 * filled controller is returned.
 */
#include "Platform/Scene/AnimatorController.h"
#include "Platform/Scene/Animator.h"

#include <set>

#include "Platform/IO/AssetKinds.h"
#include "Platform/IO/SafePath.h"

namespace Platform {

ORVANE_REGISTER(Animator);

namespace {

// The bool exists so that its initialiser runs during static initialisation and installs the
// decoder without an explicit call.
[[maybe_unused]] const bool decoderInstalled = [] {
    AssetKinds::SetDecoder("controller", [](const AssetSource& s) {
        // With exceptions off, malformed text gives a discarded value, which the next check turns
        // into an AssetError.
        Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw AssetError("not a controller: no JSON object");
        auto list = j.find("states");
        if (list == j.end() || !list->is_array()) throw AssetError("states: a list is needed");
        auto controller = std::make_shared<AnimatorController>();
        std::set<std::string> seen;
        // An empty list skips the loop and gives a controller with no states.
        for (size_t i = 0; i < list->size(); ++i) {
            const Json& state = (*list)[i];
            const std::string at = "states[" + std::to_string(i) + "]";
            if (!state.is_string() || state.get_ref<const std::string&>().empty()) throw AssetError(at + ": a non-empty text is needed");
            // ["Idle", "Run", "Idle"] fails at states[2].
            if (!seen.insert(state.get<std::string>()).second)
                throw AssetError(at + ": \"" + SafePath::Printable(state.get<std::string>()) + "\" twice");
            controller->states.push_back(state.get<std::string>());
        }
        return LoadedAsset{controller, {}};
    });
    return true;
}();

}  // namespace

}  // namespace Platform
