#pragma once
// The ease kinds and loop types of the tweening library, and the one table of the values that
// components store for them (scene files write them by these names).
#include "Platform/Reflect/Reflect.h"

namespace Platform {

// Each maps the time fraction 0..1 to a progress with f(0) = 0 and f(1) = 1 (Elastic and Back
// overshoot in between).
enum class Ease : int {
    Linear = 0,
    InSine = 1, OutSine = 2, InOutSine = 3,
    InQuad = 4, OutQuad = 5, InOutQuad = 6,
    InCubic = 7, OutCubic = 8, InOutCubic = 9,
    InQuart = 10, OutQuart = 11, InOutQuart = 12,
    InQuint = 13, OutQuint = 14, InOutQuint = 15,
    InExpo = 16, OutExpo = 17, InOutExpo = 18,
    InCirc = 19, OutCirc = 20, InOutCirc = 21,
    InElastic = 22, OutElastic = 23, InOutElastic = 24,
    InBack = 25, OutBack = 26, InOutBack = 27,
    InBounce = 28, OutBounce = 29, InOutBounce = 30,
};

// Restart: every loop runs from the start; Yoyo: every other loop runs back; Incremental: each
// loop moves on by the same change.
enum class LoopType : int { Restart = 0, Yoyo = 1, Incremental = 2 };

ORVANE_REFLECT_ENUM(Ease) {
    b.Member("Linear", Ease::Linear);
    b.Member("InSine", Ease::InSine).Member("OutSine", Ease::OutSine).Member("InOutSine", Ease::InOutSine);
    b.Member("InQuad", Ease::InQuad).Member("OutQuad", Ease::OutQuad).Member("InOutQuad", Ease::InOutQuad);
    b.Member("InCubic", Ease::InCubic).Member("OutCubic", Ease::OutCubic).Member("InOutCubic", Ease::InOutCubic);
    b.Member("InQuart", Ease::InQuart).Member("OutQuart", Ease::OutQuart).Member("InOutQuart", Ease::InOutQuart);
    b.Member("InQuint", Ease::InQuint).Member("OutQuint", Ease::OutQuint).Member("InOutQuint", Ease::InOutQuint);
    b.Member("InExpo", Ease::InExpo).Member("OutExpo", Ease::OutExpo).Member("InOutExpo", Ease::InOutExpo);
    b.Member("InCirc", Ease::InCirc).Member("OutCirc", Ease::OutCirc).Member("InOutCirc", Ease::InOutCirc);
    b.Member("InElastic", Ease::InElastic).Member("OutElastic", Ease::OutElastic).Member("InOutElastic", Ease::InOutElastic);
    b.Member("InBack", Ease::InBack).Member("OutBack", Ease::OutBack).Member("InOutBack", Ease::InOutBack);
    b.Member("InBounce", Ease::InBounce).Member("OutBounce", Ease::OutBounce).Member("InOutBounce", Ease::InOutBounce);
}

ORVANE_REFLECT_ENUM(LoopType) {
    b.Member("Restart", LoopType::Restart).Member("Yoyo", LoopType::Yoyo).Member("Incremental", LoopType::Incremental);
}

// The progress of `ease` at the time fraction t (clamped to 0..1).
float EaseValue(Ease ease, float t);

}  // namespace Platform
