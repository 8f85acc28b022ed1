/*
 * Turns the stored cell data of a region map into region ids. The factory reads the mode byte,
 * takes the matching bytes from the reader and builds a decoder, whose Init stores the id list and
 * resolution before InitImp unpacks the data. A lookup is bounds-checked in GetRegionID, then
 * either reads the id directly or reads an index and maps it through regionIDs. Chunked lookups
 * also reorder and fill a cache, so they change state and need outside locking if threads share a
 * decoder.
 */
#include "OrvaneEngineCore/Spatial/OVRegionIDGetter.h"

#include <bit>
#include <cmath>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/lz4.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneEngineCore {

namespace {
// An editor view of the whole grid is refused beyond this many cells (1 GiB of ids).
constexpr uint64_t kMaxGridCells = 1ull << 28;
}  // namespace

// Reader

uint8_t RegionReader::ReadByte() { return ReadBytes(1)[0]; }

uint32_t RegionReader::ReadUInt32() {
    auto b = ReadBytes(4);
    // Each byte is widened before its shift, so the result does not depend on the host byte order:
    // bytes 1, 2, 0, 0 give 513.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

int32_t RegionReader::ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
float RegionReader::ReadFloat() { return std::bit_cast<float>(ReadUInt32()); }

std::span<const uint8_t> RegionReader::ReadBytes(uint64_t n) {
    // Comparing n with Left() instead of adding it to _pos keeps a huge n from wrapping. A refused
    // read leaves the position unchanged.
    if (n > Left()) throw BrokenDataException("region map: needs " + std::to_string(n) + " bytes, " +
                                              std::to_string(Left()) + " left");
    // This is a view into the reader's bytes, not a copy, so it is valid just as long as they are.
    auto out = _bytes.subspan(_pos, static_cast<size_t>(n));
    _pos += static_cast<size_t>(n);
    return out;
}

// Base

void OVRegionIDGetter::Init(std::vector<uint32_t> regionIDs_, int32_t resolution_, std::span<const uint8_t> data) {
    resolution = resolution_;
    regionIDs = std::move(regionIDs_);
    // Must run last: the chunked decoder reads resolution here, and the full grid empties
    // regionIDs.
    InitImp(data);
}

uint32_t OVRegionIDGetter::GetRegionID(int32_t ix, int32_t iz) {
    if (ix < 0 || iz < 0 || ix >= resolution || iz >= resolution) return 0;
    return GetRegionIDImp(ix, iz);
}

size_t OVRegionIDGetter::GridCells() const {
    // The product is unsigned, so a negative resolution cannot overflow a signed type before the
    // sign test below refuses it. A resolution of 16384 gives exactly the limit and still passes.
    uint64_t cells = static_cast<uint64_t>(resolution) * static_cast<uint64_t>(resolution);
    if (resolution < 0 || cells > kMaxGridCells) throw NotSupportedException("region map: grid too large to extract");
    return static_cast<size_t>(cells);
}

// Full grid

void OVUncompressRegionIDGetter::InitImp(std::span<const uint8_t> data) {
    _regionMapData.resize(data.size() / 4);
    for (size_t i = 0; i < _regionMapData.size(); ++i)
        _regionMapData[i] = static_cast<uint32_t>(data[4 * i]) | static_cast<uint32_t>(data[4 * i + 1]) << 8 |
                            static_cast<uint32_t>(data[4 * i + 2]) << 16 | static_cast<uint32_t>(data[4 * i + 3]) << 24;
    // The cells hold ids themselves, so the list is not needed for lookups.
    regionIDs.clear();
}

uint32_t OVUncompressRegionIDGetter::GetRegionIDImp(int32_t ix, int32_t iz) {
    // ix selects the row: at resolution 100, cell (2, 5) is entry 205.
    return _regionMapData[static_cast<size_t>(ix) * static_cast<size_t>(resolution) + static_cast<size_t>(iz)];
}

// Index grids

uint32_t OVCompressRegionIDGetter::GetRegionIDImp(int32_t ix, int32_t iz) {
    // Without ids no index can resolve, so the read, and for chunks the decompression, is skipped.
    if (regionIDs.empty()) return 0;
    return IdOfIndex(GetRegionIDIndex(ix, iz));
}

namespace {
uint32_t ReadIndex(const uint8_t* p, int width) {
    uint32_t v = 0;
    // Little-endian, lowest byte first; width 0 reads nothing and yields 0.
    for (int k = 0; k < width; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * (k % 4));
    return v;
}
}  // namespace

void OVCompressLowRegionIDGetter::InitImp(std::span<const uint8_t> data) { mapDataBytes.assign(data.begin(), data.end()); }

uint32_t OVCompressLowRegionIDGetter::GetRegionIDIndex(int32_t ix, int32_t iz) {
    // At width 2 and resolution 100, cell (2, 5) starts at byte 2 * 205 = 410.
    size_t at = static_cast<size_t>(bytePerNum) * (static_cast<size_t>(ix) * static_cast<size_t>(resolution) + static_cast<size_t>(iz));
    return ReadIndex(mapDataBytes.data() + at, bytePerNum);
}

std::vector<uint32_t> OVCompressLowRegionIDGetter::GetOriginRegionMapData() {
    std::vector<uint32_t> grid(GridCells());
    for (size_t cell = 0; cell < grid.size(); ++cell)
        grid[cell] = IdOfIndex(ReadIndex(mapDataBytes.data() + cell * static_cast<size_t>(bytePerNum), bytePerNum));
    return grid;
}

// Chunked grid

void ChunkData::Init(int bytePerNum, int32_t resolution, std::span<const uint8_t> data) {
    RegionReader r(data);
    _bytePerNum = bytePerNum;
    // One byte holds the side length, so a chunk has at most 255 x 255 cells. Zero is refused
    // before it is used as a divisor.
    _chunkSize = r.ReadByte();
    if (_chunkSize == 0) throw BrokenDataException("region map: chunk size 0");
    // Rounds down to whole chunks: resolution 100 with size 32 gives 3 per side, 9 chunks in
    // total, covering cells 0 to 95.
    _chunkNum = resolution / _chunkSize;
    uint64_t count = static_cast<uint64_t>(_chunkNum) * static_cast<uint64_t>(_chunkNum);
    // Each chunk takes at least its 4-byte length: the count cannot ask for more than is there.
    if (count > r.Left() / 4) throw BrokenDataException("region map: " + std::to_string(count) + " chunks do not fit");
    // A quarter of the chunks, rounded up, but at least 3: 9 chunks give 3 slots, 100 give 25.
    _cacheNum = static_cast<int>(std::ceil(std::max(static_cast<double>(count) * 0.25, 3.0)));
    _chunkBytes.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        int32_t length = r.ReadInt32();
        if (length < 0) throw BrokenDataException("region map: negative chunk length");
        auto block = r.ReadBytes(static_cast<uint64_t>(length));
        _chunkBytes.emplace_back(block.begin(), block.end());
    }
}

bool ChunkData::Decompress(int n, std::vector<uint8_t>& out) {
    // The output is sized to a full chunk first. A false return and a BrokenDataException both
    // reach the callers as false, so damage in one chunk does not abort a lookup.
    out.resize(static_cast<size_t>(_chunkSize) * _chunkSize * _bytePerNum);
    try {
        return lz4::Decompress(_chunkBytes[static_cast<size_t>(n)], out);
    } catch (const BrokenDataException&) {
        return false;
    }
}

uint32_t ChunkData::IndexAt(const std::vector<uint8_t>& bytes, size_t cell) const {
    return ReadIndex(bytes.data() + cell * static_cast<size_t>(_bytePerNum), _bytePerNum);
}

uint32_t ChunkData::GetIDIndex(int32_t ix, int32_t iz) {
    // Cells beyond the last whole chunk (R not a multiple of S) belong to no chunk.
    int32_t covered = _chunkNum * _chunkSize;
    if (ix < 0 || iz < 0 || ix >= covered || iz >= covered) return 0;
    // Chunks are numbered row by row along ix. With 3 per side of size 32, cell (40, 70) is in
    // chunk 2 + 3 * 1 = 5.
    int n = iz / _chunkSize + _chunkNum * (ix / _chunkSize);
    if (n >= static_cast<int>(_chunkBytes.size())) return 0;
    const std::vector<uint8_t>* bytes;
    auto hit = _cachedDecompressDataDic.find(n);
    if (hit != _cachedDecompressDataDic.end()) {
        // Splicing moves the entry to the front without invalidating list iterators, so the one
        // stored in the dictionary stays correct.
        _cachedDecompressData.splice(_cachedDecompressData.begin(), _cachedDecompressData, hit->second);
        bytes = &hit->second->bytes;
    } else {
        // A chunk that failed once is damaged for good: its cells read as no region at once.
        if (_badChunks.count(n)) return 0;
        std::vector<uint8_t> decoded;
        // Counted before the attempt, so a chunk's one failed decode is included.
        ++_decodes;
        if (!Decompress(n, decoded)) {
            _badChunks.insert(n);
            Log::Error("region map: chunk ", n, " does not decode");
            return 0;
        }
        // Evicts the least recently used chunk, at the back. Its dictionary entry goes first,
        // because the key is read from the list entry. This comes after a successful decode, so a
        // damaged chunk pushes nothing out.
        if (static_cast<int>(_cachedDecompressData.size()) >= _cacheNum) {
            _cachedDecompressDataDic.erase(_cachedDecompressData.back().index);
            _cachedDecompressData.pop_back();
        }
        _cachedDecompressData.push_front(Pair{n, std::move(decoded)});
        _cachedDecompressDataDic[n] = _cachedDecompressData.begin();
        bytes = &_cachedDecompressData.front().bytes;
    }
    if (_bytePerNum == 0) return 0;
    // Position inside the chunk, again with ix as the row: cell (40, 70) with size 32 gives 6 + 32
    // * 8 = 262.
    size_t cell = static_cast<size_t>(iz % _chunkSize) + static_cast<size_t>(_chunkSize) * static_cast<size_t>(ix % _chunkSize);
    return IndexAt(*bytes, cell);
}

std::vector<int> ChunkData::CachedChunks() const {
    std::vector<int> out;
    for (const Pair& p : _cachedDecompressData) out.push_back(p.index);
    return out;
}

void OVCompressHighRegionIDGetter::InitImp(std::span<const uint8_t> data) {
    mapDataBytes.assign(data.begin(), data.end());
    _chunk.Init(bytePerNum, resolution, mapDataBytes);
}

std::vector<uint32_t> OVCompressHighRegionIDGetter::GetOriginRegionMapData() {
    // The grid starts as zeros, so cells past the last whole chunk, or from a damaged chunk
    // onwards, read as no region.
    std::vector<uint32_t> grid(GridCells());
    const int32_t r = resolution;
    // Extraction decodes each chunk into its own buffer and leaves the lookup cache untouched.
    _chunk.ExtractData([&](int32_t ix, int32_t iz, uint32_t index) {
        if (ix < 0 || iz < 0 || ix >= r || iz >= r) return false;
        grid[static_cast<size_t>(ix) * static_cast<size_t>(r) + static_cast<size_t>(iz)] = IdOfIndex(index);
        return true;
    });
    return grid;
}

// Factory

std::unique_ptr<OVRegionIDGetter> OVRegionIDGetterFactory::GetRegionIDGetter(std::vector<uint32_t> regionIDs,
                                                                             int32_t resolution, RegionReader& reader) {
    uint8_t mode = reader.ReadByte();
    // The low two bits pick the encoding and the rest is the index width: mode 9 means encoding 1
    // with 2-byte indices.
    int encoding = mode & 3;
    int width = mode >> 2;
    uint64_t cells = static_cast<uint64_t>(resolution) * static_cast<uint64_t>(resolution);
    std::unique_ptr<OVRegionIDGetter> getter;
    std::span<const uint8_t> data;
    if (encoding == 0) {
        data = reader.ReadBytes(cells * 4);
        getter = std::make_unique<OVUncompressRegionIDGetter>();
    } else {
        if (width < 1 || width > 4) throw BrokenDataException("region map: index width " + std::to_string(width));
        if (encoding == 1) {
            data = reader.ReadBytes(cells * static_cast<uint64_t>(width));
            getter = std::make_unique<OVCompressLowRegionIDGetter>(width);
        } else {
            // Accepts fewer bytes than a flat grid would take, as chunks are compressed; their
            // lengths are checked in ChunkData::Init.
            data = reader.ReadBytes(std::min<uint64_t>(cells * static_cast<uint64_t>(width), reader.Left()));
            getter = std::make_unique<OVCompressHighRegionIDGetter>(width);
        }
    }
    getter->Init(std::move(regionIDs), resolution, data);
    return getter;
}

}  // namespace OrvaneEngineCore
