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
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>

#include "Platform/Reflect/Json.h"
#include "apps/tools/regiongen/RegionMapWriter.h"
#include "apps/tools/regiongen/RegionRecord.h"

namespace {

RegionGen::RegionMapSpec ReadSpec(const Platform::Json& j) {
    RegionGen::RegionMapSpec spec;
    spec.size = j.at("size").get<int32_t>();
    spec.minX = j.at("minX").get<float>();
    spec.minZ = j.at("minZ").get<float>();
    spec.resolution = j.at("resolution").get<int32_t>();
    spec.encoding = j.value("encoding", 0);
    spec.indexWidth = j.value("indexWidth", 1);
    spec.chunkSize = j.value("chunkSize", 0);
    if (spec.resolution <= 0 || spec.resolution > 8192) throw std::invalid_argument("resolution must be 1 to 8192");
    for (const auto& r : j.value("regions", Platform::Json::array())) {
        auto record = std::make_shared<RegionGen::RegionRecord>();
        record->name = r.value("name", std::string());
        record->level = r.value("level", 0);
        spec.records.emplace_back(r.at("id").get<uint32_t>(), OrvaneEngineCore::RegionRecordCodec::Encode(record));
    }
    const size_t cells = static_cast<size_t>(spec.resolution) * spec.resolution;
    if (j.contains("cells")) {
        spec.cells = j.at("cells").get<std::vector<uint32_t>>();
    } else {
        int band = j.value("pattern", Platform::Json::object()).value("band", 1);
        if (band < 1) throw std::invalid_argument("band must be at least 1");
        size_t n = spec.records.size() + 1;
        spec.cells.resize(cells);
        for (int ix = 0; ix < spec.resolution; ++ix)
            for (int iz = 0; iz < spec.resolution; ++iz) {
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
        std::vector<uint8_t> bytes = RegionGen::RegionMapWriter::Write(ReadSpec(spec));
        std::string tmp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out.flush()) throw std::runtime_error("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        std::cout << argv[2] << ": " << bytes.size() << " bytes\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "regiongen: " << e.what() << "\n";
        return 1;
    }
}
