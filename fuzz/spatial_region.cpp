// Region-ID map files come with replaceable world data: any bytes must either load or be refused
// with BrokenDataException, and lookups on what loaded must stay in bounds.
#include <cstddef>
#include <cstdint>
#include <span>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Spatial/OVRegionManagerTemplate.h"
#include "apps/tools/regiongen/RegionRecord.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrvaneEngineCore::OVRegionManagerTemplate<RegionGen::RegionRecord> m;
    try {
        m.Load(std::span<const uint8_t>(data, size));
    } catch (const OrvaneEngineCore::BrokenDataException&) {
        if (m.IsRegionDataLoaded()) __builtin_trap();
        return 0;
    }
    if (!m.IsRegionDataLoaded()) return 0;
    for (float x = -1000; x <= 1000; x += 97.5f)
        for (float z = -1000; z <= 1000; z += 97.5f) (void)m.GetRegionID(x, z);
    auto* getter = m.RegionIDGetter();
    // Every cell through the decoder, within a bound that keeps a run short.
    int32_t r = getter->resolution;
    if (r > 0 && r <= 256) {
        for (int32_t ix = -1; ix <= r; ++ix)
            for (int32_t iz = -1; iz <= r; ++iz) (void)getter->GetRegionID(ix, iz);
        (void)getter->GetOriginRegionMapData();
    }
    std::shared_ptr<RegionGen::RegionRecord> area;
    (void)m.GetRegionData(1, area);
    return 0;
}
