#pragma once
// A region-ID map: a 32-bit region id for every cell of a square grid over the ground plane
// (x, z), with one data record per region. Ids are hierarchical, one byte per level, the first
// level in the top byte. T is the region data record: a type described to Platform::Reflect
// and implementing IRegionData.
//
// Region maps come with replaceable world data, so a load is all or nothing: a file with a wrong
// magic is logged and changes nothing (a new manager stays not loaded); any other malformed file
// raises BrokenDataException and changes nothing either.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Math/OVVector3.h"
#include "OrvaneEngineCore/Spatial/OVRegionIDGetter.h"
#include "OrvaneEngineCore/Spatial/RegionRecordCodec.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore {

// Marker of region data records.
class IRegionData {
public:
    virtual ~IRegionData() = default;
};

namespace RegionMap {
inline constexpr uint8_t kMagic[4] = {0x89, 0x50, 0x4E, 0x49};

// The cell index of a world coordinate, or nothing when it is not a finite int32.
inline std::optional<int32_t> CellOf(float v, float min, float interval) {
    double cell = std::floor(static_cast<double>((v - min) / interval) + 0.00001);
    if (!std::isfinite(cell) || cell < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        cell > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return static_cast<int32_t>(cell);
}
}  // namespace RegionMap

template <typename T>
class OVRegionManagerTemplate {
public:
    using OVRegionIDGetter = OrvaneEngineCore::OVRegionIDGetter;
    using OVUncompressRegionIDGetter = OrvaneEngineCore::OVUncompressRegionIDGetter;
    using OVCompressRegionIDGetter = OrvaneEngineCore::OVCompressRegionIDGetter;
    using OVCompressLowRegionIDGetter = OrvaneEngineCore::OVCompressLowRegionIDGetter;
    using OVCompressHighRegionIDGetter = OrvaneEngineCore::OVCompressHighRegionIDGetter;
    using ChunkData = OrvaneEngineCore::ChunkData;
    using OVRegionIDGetterFactory = OrvaneEngineCore::OVRegionIDGetterFactory;
    using Record = Platform::Reflect::ObjectRef;
    using DeserializeDataFunc = std::function<std::optional<Record>(std::span<const uint8_t>)>;
    using CheckTypeFunc = std::function<bool(const Record&)>;

    static constexpr const uint8_t* magicNumber = RegionMap::kMagic;

    // Reads a whole map file. Nothing changes unless the whole file is sound; records of a new
    // map join those already stored (same id: replaced), as Destroy is what empties them.
    void Load(std::span<const uint8_t> bytes) {
        RegionReader reader(bytes);
        std::vector<uint32_t> regionIDs;
        std::vector<std::pair<uint32_t, Record>> dataList;
        int32_t resolution = 0;
        OVVector3f bounds;
        if (!Deserialize(reader, regionIDs, dataList, resolution, bounds, {}, {})) {
            Log::Error("region map: wrong magic, not loaded");
            return;
        }
        auto getter = OVRegionIDGetterFactory::GetRegionIDGetter(std::move(regionIDs), resolution, reader);
        for (auto& [id, record] : dataList) _dataDic[id] = record.template Cast<T>();
        _resolution = resolution;
        _interval = bounds.x / static_cast<float>(resolution);
        _minX = bounds.y;
        _minZ = bounds.z;
        _regionIDGetter = std::move(getter);
        _loaded = true;
    }
    void Load(const std::vector<uint8_t>& bytes) { Load(std::span<const uint8_t>(bytes)); }

    bool IsRegionDataLoaded() const { return _loaded; }

    uint32_t GetRegionID(const OVVector3f& pos) { return GetRegionID(pos.x, pos.z); }
    uint32_t GetRegionID(float x, float z) {
        if (!_loaded || std::fabs(_interval) < 0.000001f || !_regionIDGetter) return 0;
        auto ix = RegionMap::CellOf(x, _minX, _interval);
        auto iz = RegionMap::CellOf(z, _minZ, _interval);
        if (!ix || !iz) return 0;
        return _regionIDGetter->GetRegionID(*ix, *iz);
    }

    static void GetAllLevelRegionID(uint32_t rid, uint32_t& lv1ID, uint32_t& lv2ID, uint32_t& lv3ID, uint32_t& lv4ID) {
        lv1ID = rid & 0xFF000000u;
        lv2ID = rid & 0xFFFF0000u;
        lv3ID = rid & 0xFFFFFF00u;
        lv4ID = rid;
    }

    // True when loaded and a record of exactly type T is stored under id.
    bool GetRegionData(uint32_t id, std::shared_ptr<T>& data) const {
        auto it = _dataDic.find(id);
        data = it == _dataDic.end() ? nullptr : it->second;
        return _loaded && data != nullptr;
    }

    void Destroy() {
        _loaded = false;
        _dataDic.clear();
        _regionIDGetter.reset();
        _resolution = 0;
        _interval = 0;
        _minX = 0;
        _minZ = 0;
    }

    // Header and records. False for a wrong magic; BrokenDataException for anything malformed.
    // A record is kept when checkTypeFunc accepts it, or without one when its type is exactly T.
    static bool Deserialize(RegionReader& reader, std::vector<uint32_t>& regionIDs,
                            std::vector<std::pair<uint32_t, Record>>& dataList, int32_t& resolution, OVVector3f& bounds,
                            const DeserializeDataFunc& deserializeDataFunc, const CheckTypeFunc& checkTypeFunc) {
        regionIDs.clear();
        dataList.clear();
        resolution = 0;
        bounds = {};
        if (reader.Left() < 4) return false;
        auto magic = reader.ReadBytes(4);
        for (int i = 0; i < 4; ++i)
            if (magic[i] != RegionMap::kMagic[i]) return false;
        int32_t size = reader.ReadInt32();
        float minX = reader.ReadFloat();
        float minZ = reader.ReadFloat();
        int32_t r = reader.ReadInt32();
        int32_t n = reader.ReadInt32();
        if (r <= 0) throw BrokenDataException("region map: resolution " + std::to_string(r));
        // A record takes at least its length and id.
        if (n < 0 || static_cast<uint64_t>(n) > reader.Left() / 8)
            throw BrokenDataException("region map: " + std::to_string(n) + " records do not fit");
        regionIDs.reserve(static_cast<size_t>(n) + 1);
        regionIDs.push_back(0);
        const Platform::Reflect::TypeInfo& type = Platform::Reflect::TypeOf<T>();
        for (int32_t i = 0; i < n; ++i) {
            int32_t length = reader.ReadInt32();
            uint32_t id = reader.ReadUInt32();
            if (length < 0) throw BrokenDataException("region map: negative record length");
            auto payload = reader.ReadBytes(static_cast<uint64_t>(length));
            std::optional<Record> record;
            if (deserializeDataFunc) record = deserializeDataFunc(payload);
            if (!record) record = RegionRecordCodec::Decode(payload);
            bool keep = checkTypeFunc ? checkTypeFunc(*record) : record->type == &type;
            if (keep) dataList.emplace_back(id, std::move(*record));
            regionIDs.push_back(id);
        }
        resolution = r;
        bounds = {static_cast<float>(size), minX, minZ};
        return true;
    }

    // The decoder built from the reader's position (the mode byte): its status and full grid.
    static void GetNeededDataForEditor(std::vector<uint32_t> regionIDs, int32_t resolution, RegionReader& reader,
                                       int& compressStatusIndex, std::vector<uint32_t>& regionData) {
        auto getter = OVRegionIDGetterFactory::GetRegionIDGetter(std::move(regionIDs), resolution, reader);
        compressStatusIndex = getter->GetCompressStatus();
        regionData = getter->GetOriginRegionMapData();
    }

    // The decoder of the loaded map (none before a load), for diagnostics and tests.
    OVRegionIDGetter* RegionIDGetter() const { return _regionIDGetter.get(); }

private:
    bool _loaded = false;
    std::unordered_map<uint32_t, std::shared_ptr<T>> _dataDic;
    int32_t _resolution = 0;
    float _interval = 0;
    float _minX = 0;
    float _minZ = 0;
    std::unique_ptr<OVRegionIDGetter> _regionIDGetter;
};

}  // namespace OrvaneEngineCore
