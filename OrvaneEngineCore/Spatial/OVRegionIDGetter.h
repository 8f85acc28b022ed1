#pragma once
// Decoders of a region map's cell data, in its three encodings: a full grid of ids, a flat grid
// of indices into the region-id list, and LZ4-compressed square chunks of indices decompressed on
// demand into a small LRU cache. Every length and count is checked against the bytes given.
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace OrvaneEngineCore {

// Little-endian reads over a byte span; running past the end is a BrokenDataException.
class RegionReader {
public:
    explicit RegionReader(std::span<const uint8_t> bytes) : _bytes(bytes) {}

    size_t Left() const { return _bytes.size() - _pos; }
    uint8_t ReadByte();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    float ReadFloat();
    // The next n bytes (checked against what is left).
    std::span<const uint8_t> ReadBytes(uint64_t n);

private:
    std::span<const uint8_t> _bytes;
    size_t _pos = 0;
};

class OVRegionIDGetter {
public:
    virtual ~OVRegionIDGetter() = default;

    void Init(std::vector<uint32_t> regionIDs_, int32_t resolution_, std::span<const uint8_t> mapDataBytes);
    // 0 outside 0 <= ix, iz < resolution.
    uint32_t GetRegionID(int32_t ix, int32_t iz);
    virtual int GetCompressStatus() const = 0;
    // The resolution x resolution grid of region ids, row-major by ix.
    virtual std::vector<uint32_t> GetOriginRegionMapData() = 0;

    int32_t resolution = 0;
    std::vector<uint32_t> regionIDs;

protected:
    virtual void InitImp(std::span<const uint8_t> mapDataBytes) = 0;
    virtual uint32_t GetRegionIDImp(int32_t ix, int32_t iz) = 0;
    // The id of an index grid entry: 0 for index 0 and for indices beyond the list.
    uint32_t IdOfIndex(uint32_t index) const { return index < regionIDs.size() ? regionIDs[index] : 0; }
    // Cells of the whole grid, refused beyond what an editor view can hold.
    size_t GridCells() const;
};

class OVUncompressRegionIDGetter : public OVRegionIDGetter {
public:
    int GetCompressStatus() const override { return 0; }
    std::vector<uint32_t> GetOriginRegionMapData() override { return _regionMapData; }

protected:
    void InitImp(std::span<const uint8_t> mapDataBytes) override;
    uint32_t GetRegionIDImp(int32_t ix, int32_t iz) override;

private:
    std::vector<uint32_t> _regionMapData;
};

class OVCompressRegionIDGetter : public OVRegionIDGetter {
public:
    explicit OVCompressRegionIDGetter(int bytePerNum_) : bytePerNum(bytePerNum_) {}
    virtual uint32_t GetRegionIDIndex(int32_t ix, int32_t iz) = 0;

    const int bytePerNum;
    std::vector<uint8_t> mapDataBytes;

protected:
    uint32_t GetRegionIDImp(int32_t ix, int32_t iz) override;
};

class OVCompressLowRegionIDGetter : public OVCompressRegionIDGetter {
public:
    using OVCompressRegionIDGetter::OVCompressRegionIDGetter;
    int GetCompressStatus() const override { return 1; }
    std::vector<uint32_t> GetOriginRegionMapData() override;
    uint32_t GetRegionIDIndex(int32_t ix, int32_t iz) override;

protected:
    void InitImp(std::span<const uint8_t> mapDataBytes) override;
};

// The chunk table of the chunked encoding and its cache of decompressed chunks.
class ChunkData {
public:
    struct Pair {
        int index;
        std::vector<uint8_t> bytes;
    };

    void Init(int bytePerNum, int32_t resolution, std::span<const uint8_t> data);
    // The index of a cell; 0 outside the chunk grid, for a chunk that does not decode, or when
    // the index width is 0.
    uint32_t GetIDIndex(int32_t ix, int32_t iz);
    // Every cell's index, chunk by chunk, until onSetData returns false or a chunk does not
    // decode to its full size.
    template <typename F>
    void ExtractData(F onSetData);

    int ChunkSize() const { return _chunkSize; }
    int ChunkNum() const { return _chunkNum; }
    int CacheNum() const { return _cacheNum; }
    // Chunk numbers in the cache, most recently used first.
    std::vector<int> CachedChunks() const;
    // Chunks decompressed so far by lookups (cache hits and known damaged chunks take none).
    size_t Decodes() const { return _decodes; }

private:
    bool Decompress(int n, std::vector<uint8_t>& out);
    uint32_t IndexAt(const std::vector<uint8_t>& bytes, size_t cell) const;

    std::vector<std::vector<uint8_t>> _chunkBytes;
    int _bytePerNum = 0;
    int _chunkSize = 0;
    int _chunkNum = 0;
    int _cacheNum = 0;
    std::list<Pair> _cachedDecompressData;
    std::unordered_map<int, std::list<Pair>::iterator> _cachedDecompressDataDic;
    std::unordered_set<int> _badChunks;  // chunks that did not decode, logged once
    size_t _decodes = 0;
};

class OVCompressHighRegionIDGetter : public OVCompressRegionIDGetter {
public:
    using OVCompressRegionIDGetter::OVCompressRegionIDGetter;
    int GetCompressStatus() const override { return 2; }
    std::vector<uint32_t> GetOriginRegionMapData() override;
    uint32_t GetRegionIDIndex(int32_t ix, int32_t iz) override { return _chunk.GetIDIndex(ix, iz); }
    ChunkData& Chunks() { return _chunk; }

protected:
    void InitImp(std::span<const uint8_t> mapDataBytes) override;

private:
    ChunkData _chunk;
};

class OVRegionIDGetterFactory {
public:
    // Reads the mode byte and the map data at the reader's position; refuses (BrokenDataException)
    // an unknown index width or map data shorter than its encoding needs.
    static std::unique_ptr<OVRegionIDGetter> GetRegionIDGetter(std::vector<uint32_t> regionIDs, int32_t resolution,
                                                               RegionReader& reader);
};

template <typename F>
void ChunkData::ExtractData(F onSetData) {
    const int s = _chunkSize;
    std::vector<uint8_t> bytes(static_cast<size_t>(s) * s * _bytePerNum);
    for (int n = 0; n < static_cast<int>(_chunkBytes.size()); ++n) {
        if (!Decompress(n, bytes)) return;
        size_t cell = 0;
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j, ++cell)
                if (!onSetData((n / _chunkNum) * s + i, s * (n % _chunkNum) + j, IndexAt(bytes, cell))) return;
    }
}

}  // namespace OrvaneEngineCore
