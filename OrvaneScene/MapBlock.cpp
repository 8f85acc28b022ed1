/*
 * Searches a block's parsed entities for those near a point by walking the whole list; an unparsed
 * block yields nothing.
 */
#include "OrvaneScene/MapBlock.h"

#include <cmath>

namespace OrvaneEngine {

bool MapBlock::FindEntity(float x, float z, float fRadius, EntityList& list) const {
    if (!listEntity) return false;
    bool found = false;
    for (const auto& e : *listEntity) {
        if (!e) continue;
        float dx = e->PosX - x, dz = e->PosZ - z;
        // Offsets of 3 and 4 give distance 5, which a radius of 5 excludes.
        if (std::sqrt(dx * dx + dz * dz) < fRadius) {
            list.push_back(e);
            found = true;
        }
    }
    return found;
}

}  // namespace OrvaneEngine
