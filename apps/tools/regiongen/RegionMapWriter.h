#pragma once
// Writes region-ID map files in the three encodings: a full grid of ids (0), a flat grid of
// indices (1) and LZ4 chunks of indices (2). Header-only so the tests can build maps in memory
// with the same code the generator uses.
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Compress/lz4.h"
#include "OrvaneEngineCore/Spatial/RegionRecordCodec.h"

namespace RegionGen {

struct RegionMapSpec {
    int32_t size = 0;
    float minX = 0;
    float minZ = 0;
    int32_t resolution = 0;
    int encoding = 0;    // 0 full grid, 1 flat index grid, 2 chunked index grid
    int indexWidth = 1;  // bytes per index (encodings 1 and 2)
    int chunkSize = 0;   // S, encoding 2
    // Region records in file order: id and payload (RegionRecordCodec::Encode of a record).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
    // resolution x resolution region ids, row-major by ix; each must be 0 or a record's id.
    std::vector<uint32_t> cells;
};

class RegionMapWriter {
public:
    static std::vector<uint8_t> Write(const RegionMapSpec& spec) {
        if (spec.resolution <= 0 || spec.cells.size() != static_cast<size_t>(spec.resolution) * spec.resolution)
            throw std::invalid_argument("cells must hold resolution x resolution ids");
        std::vector<uint8_t> out = {0x89, 0x50, 0x4E, 0x49};
        Put(out, static_cast<uint32_t>(spec.size));
        Put(out, Bits(spec.minX));
        Put(out, Bits(spec.minZ));
        Put(out, static_cast<uint32_t>(spec.resolution));
        Put(out, static_cast<uint32_t>(spec.records.size()));
        for (const auto& [id, payload] : spec.records) {
            Put(out, static_cast<uint32_t>(payload.size()));
            Put(out, id);
            out.insert(out.end(), payload.begin(), payload.end());
        }
        if (spec.encoding == 0) {
            out.push_back(0);
            for (uint32_t id : spec.cells) Put(out, id);
            return out;
        }
        if (spec.indexWidth < 1 || spec.indexWidth > 4) throw std::invalid_argument("index width must be 1 to 4");
        out.push_back(static_cast<uint8_t>((spec.indexWidth << 2) | (spec.encoding == 1 ? 1 : 2)));
        std::vector<uint32_t> index = Indices(spec);
        if (spec.encoding == 1) {
            for (uint32_t i : index) PutIndex(out, i, spec.indexWidth);
            return out;
        }
        if (spec.chunkSize < 1 || spec.chunkSize > 255) throw std::invalid_argument("chunk size must be 1 to 255");
        const int s = spec.chunkSize, k = spec.resolution / s, r = spec.resolution;
        out.push_back(static_cast<uint8_t>(s));
        // Readers take the chunk table from the next R x R x b bytes only.
        const size_t tableStart = out.size() - 1;
        const size_t tableLimit = static_cast<size_t>(r) * r * spec.indexWidth;
        for (int n = 0; n < k * k; ++n) {
            std::vector<uint8_t> chunk;
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j) {
                    int ix = (n / k) * s + i, iz = (n % k) * s + j;
                    PutIndex(chunk, index[static_cast<size_t>(ix) * r + iz], spec.indexWidth);
                }
            std::vector<uint8_t> block;
            int length = OrvaneEngineCore::lz4::Compress(chunk, block);
            Put(out, static_cast<uint32_t>(length));
            out.insert(out.end(), block.begin(), block.begin() + length);
        }
        if (out.size() - tableStart > tableLimit)
            throw std::invalid_argument("the chunks do not compress below R x R x b bytes; use larger chunks");
        return out;
    }

private:
    static uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
    static void Put(std::vector<uint8_t>& out, uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    static void PutIndex(std::vector<uint8_t>& out, uint32_t v, int width) {
        for (int k = 0; k < width; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    // Index i stands for record i (1-based); 0 is no region.
    static std::vector<uint32_t> Indices(const RegionMapSpec& spec) {
        std::vector<uint32_t> index;
        index.reserve(spec.cells.size());
        for (uint32_t id : spec.cells) {
            uint32_t found = 0;
            for (size_t i = 0; i < spec.records.size() && id != 0; ++i)
                if (spec.records[i].first == id) {
                    found = static_cast<uint32_t>(i + 1);
                    break;
                }
            if (id != 0 && found == 0) throw std::invalid_argument("cell id " + std::to_string(id) + " has no record");
            if (spec.indexWidth < 4 && found >= (1u << (8 * spec.indexWidth)))
                throw std::invalid_argument("index does not fit the index width");
            index.push_back(found);
        }
        return index;
    }
};

}  // namespace RegionGen
