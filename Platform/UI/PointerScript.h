#pragma once
// Pointer input for tests: rows of (frame, pointer, action, position, button), several pointers
// at once, queued into Input before the Player::Step of their frame (frame 0 is the first step
// Play makes). Pointer -1 is the mouse (the row's button); other ids are fingers (press Began,
// move Moved, release Ended; a finger without a row in a frame is Stationary).
#include <vector>

#include "Platform/Math/Vector.h"

namespace Platform {

enum class PointerAction { Press, Move, Release };

struct PointerRow {
    int frame = 0;
    int pointerId = -1;
    PointerAction action = PointerAction::Move;
    Vec2 position;
    int button = 0;
};

class PointerScript {
public:
    explicit PointerScript(std::vector<PointerRow> rows) : rows_(std::move(rows)) {}

    // Queues the rows of one frame.
    void Queue(int frame) const;
    // Steps the player by dt from frame 0 through the last row's frame, then `after` more frames
    // (an empty step lets a last release's effects show); returns the frames stepped.
    int Play(double dt, int after = 0) const;

private:
    std::vector<PointerRow> rows_;
};

}  // namespace Platform
