// regiongen: writes a region-ID map file from a JSON description.
//
//   regiongen <spec.json> <out.bin>
//
// spec: {"size": 100, "minX": -50, "minZ": -50, "resolution": 10,
//        "encoding": 0 | 1 | 2, "indexWidth": 1, "chunkSize": 4,
//        "regions": [{"id": 16909060, "name": "north", "level": 1}, ...],
//        "cells": [ids, row-major by ix]            (or)
//        "pattern": {"band": 2}}                     cell (ix, iz) gets region
//                                                    ((ix / band + iz / band) mod (N + 1)), 0 none
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "apps/tools/regiongen/RegionMapWriter.h"
#include "apps/tools/regiongen/RegionRecord.h"

namespace {

using Platform::Json;

// A whole number in [lo, hi], checked before any conversion: 1e10 or -1 never reach an int.
int64_t Whole(const Json& j, const std::string& what, int64_t lo, int64_t hi) {
    bool ok = false;
    int64_t v = 0;
    if (j.is_number_unsigned()) {
        // The comparison is made unsigned, before the cast: 18446744073709551615 would turn into
        // -1 as int64_t, and ok is already false by then. This needs hi to be zero or more. The
        // lower bound is left to the shared test below.
        uint64_t u = j.get<uint64_t>();
        ok = u <= static_cast<uint64_t>(hi);
        v = static_cast<int64_t>(u);
    } else if (j.is_number_integer()) {
        v = j.get<int64_t>();
        ok = true;
    } else if (j.is_number_float()) {
        double d = j.get<double>();
        // A number written as 10.0 or 1e3 is accepted, 2.5 is refused. The range is tested here
        // and not only below, because converting a double that int64_t cannot hold is undefined
        // behaviour.
        ok = std::isfinite(d) && d == std::floor(d) && d >= static_cast<double>(lo) && d <= static_cast<double>(hi);
        if (ok) v = static_cast<int64_t>(d);
    }
    if (!ok || v < lo || v > hi)
        throw std::invalid_argument(what + " must be a whole number from " + std::to_string(lo) + " to " +
                                    std::to_string(hi) + ", not " + j.dump());
    return v;
}
// The fallback is returned without a range check, so it may lie outside lo to hi. A key that is
// present must hold a valid number, even when its value is null.
int64_t Whole(const Json& j, const char* key, int64_t lo, int64_t hi, int64_t fallback) {
    return j.contains(key) ? Whole(j.at(key), key, lo, hi) : fallback;
}

float Coordinate(const Json& j, const char* key) {
    const Json& v = j.at(key);
    // A value that is not a number becomes NAN, so the one test below refuses it together with
    // infinities and anything too large for a float.
    double d = v.is_number() ? v.get<double>() : NAN;
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        throw std::invalid_argument(std::string(key) + " must be a finite number, not " + v.dump());
    return static_cast<float>(d);
}

// Size, minX, minZ and resolution are required and at() throws without them; the other keys have
// defaults. Regions are read before the cells because the pattern picks from spec.records.
RegionGen::RegionMapSpec ReadSpec(const Json& j) {
    constexpr int64_t kInt32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t kUInt32 = std::numeric_limits<uint32_t>::max();
    RegionGen::RegionMapSpec spec;
    spec.size = static_cast<int32_t>(Whole(j.at("size"), "size", 0, kInt32));
    spec.minX = Coordinate(j, "minX");
    spec.minZ = Coordinate(j, "minZ");
    // The cap bounds the grid held in memory: 8192 x 8192 is 67108864 cells, or 256 MiB of
    // four-byte ids.
    spec.resolution = static_cast<int32_t>(Whole(j.at("resolution"), "resolution", 1, 8192));
    spec.encoding = static_cast<int>(Whole(j, "encoding", 0, 2, 0));
    spec.indexWidth = static_cast<int>(Whole(j, "indexWidth", 1, 4, 1));
    spec.chunkSize = static_cast<int>(Whole(j, "chunkSize", 0, 255, 0));
    // A chunk larger than the grid would make the writer's resolution / chunkSize zero, so it
    // would emit no chunks at all.
    if (spec.encoding == 2 && (spec.chunkSize < 1 || spec.chunkSize > spec.resolution))
        throw std::invalid_argument("chunkSize must be from 1 to the resolution (" + std::to_string(spec.resolution) +
                                    "), not " + std::to_string(spec.chunkSize));
    for (const auto& r : j.value("regions", Json::array())) {
        auto record = std::make_shared<RegionGen::RegionRecord>();
        record->name = r.value("name", std::string());
        record->level = static_cast<int32_t>(Whole(r, "level", -kInt32 - 1, kInt32, 0));
        uint32_t id = static_cast<uint32_t>(Whole(r.at("id"), "id", 0, kUInt32));
        spec.records.emplace_back(id, OrvaneEngineCore::RegionRecordCodec::Encode(record));
    }
    const size_t cells = static_cast<size_t>(spec.resolution) * spec.resolution;
    if (j.contains("cells")) {
        // Only each id's range is checked here. The number of cells is compared with resolution x
        // resolution in RegionMapWriter::Write.
        for (const auto& c : j.at("cells")) spec.cells.push_back(static_cast<uint32_t>(Whole(c, "a cell id", 0, kUInt32)));
    } else {
        int band = static_cast<int>(Whole(j.value("pattern", Json::object()), "band", 1, kInt32, 1));
        size_t n = spec.records.size() + 1;
        spec.cells.resize(cells);
        for (int ix = 0; ix < spec.resolution; ++ix)
            for (int iz = 0; iz < spec.resolution; ++iz) {
                // With band 2 and two regions, n is 3: cell (2, 0) gives 1 + 0 = 1, the first
                // record, and cell (5, 2) gives 2 + 1 = 3, which wraps to 0, no region.
                size_t pick = static_cast<size_t>(ix / band + iz / band) % n;
                spec.cells[static_cast<size_t>(ix) * spec.resolution + iz] = pick == 0 ? 0 : spec.records[pick - 1].first;
            }
    }
    return spec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: regiongen <spec.json> <out.bin>\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        Platform::Json spec = Platform::Json::parse(in);
        // The whole map is built in memory first, so a bad spec throws before the output path is
        // touched and the tool exits 1.
        std::vector<uint8_t> bytes = RegionGen::RegionMapWriter::Write(ReadSpec(spec));
        Platform::Files::WriteAtomic(argv[2], bytes.data(), bytes.size());
        std::cout << argv[2] << ": " << bytes.size() << " bytes\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "regiongen: " << e.what() << "\n";
        return 1;
    }
}
