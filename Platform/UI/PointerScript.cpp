/*
 * Turns scripted rows into Input calls, with Play queuing the rows of a frame just before the
 * Player::Step that consumes them. Rows may be listed in any frame order, but those of one frame
 * are queued as listed.
 */
#include "Platform/UI/PointerScript.h"

#include <algorithm>

#include "Platform/Input/Input.h"
#include "Platform/Scene/Player.h"

namespace Platform {

void PointerScript::Queue(int frame) const {
    for (const auto& r : rows_) {
        if (r.frame != frame) continue;
        if (r.pointerId == -1) {
            Input::QueueMousePosition(r.position);
            // The position is queued first, so a press or release happens at the row's own point.
            if (r.action != PointerAction::Move) Input::QueueMouseButton(r.button, r.action == PointerAction::Press);
            continue;
        }
        const TouchPhase phase = r.action == PointerAction::Press  ? TouchPhase::Began
                                 : r.action == PointerAction::Move ? TouchPhase::Moved
                                                                   : TouchPhase::Ended;
        Input::QueueTouch(r.pointerId, phase, r.position);
    }
}

int PointerScript::Play(double dt, int after) const {
    int last = -1;
    for (const auto& r : rows_) last = std::max(last, r.frame);
    // A last row in frame 4 with `after` 1 gives 6 steps; without rows `last` stays -1 and only
    // the `after` frames run.
    const int frames = last + 1 + after;
    for (int f = 0; f < frames; ++f) {
        Queue(f);
        Player::Step(dt);
    }
    return frames;
}

}  // namespace Platform
