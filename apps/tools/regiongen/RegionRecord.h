#pragma once
// The region data record the generator writes: a name and a level.
#include <cstdint>
#include <string>

#include "OrvaneEngineCore/Spatial/OVRegionManagerTemplate.h"
#include "Platform/Reflect/Reflect.h"

namespace RegionGen {

struct RegionRecord : OrvaneEngineCore::IRegionData {
    std::string name;
    int32_t level = 0;
};
ORVANE_REFLECT(RegionRecord) {
    b.Field(ORVANE_F(name));
    b.Field(ORVANE_F(level));
}

}  // namespace RegionGen
