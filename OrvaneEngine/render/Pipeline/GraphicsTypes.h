#pragma once
// The quality tiers and screen adaptations every render piece reads.

namespace OrvaneEngine {

enum class EGraphicsQuality : int { Low = 1, Middle = 2, High = 3 };
enum class EScreenAdaptMode : int { KeepVertical = 0, KeepHorizontall = 1 };

}  // namespace OrvaneEngine
