/*
 * Checks a scene configuration field by field and answers lookups in its entity groups. Validate
 * passes one Check through the range, terrain and entity records in turn, and that Check keeps the
 * first failure it is given. During static initialisation the code also registers a reader for the
 * older whole-terrain record with the resource store.
 */
#include "OrvaneEngine/scene/Config/OVSceneConfig.h"

#include <cmath>

#include "Platform/IO/Resources.h"
#include "Platform/Reflect/JsonRecord.h"

namespace OrvaneEngine {

int64_t OVSceneCommon::SceneID = -1;

std::shared_ptr<EntityGroup> EntityConfig::getGroup(uint8_t GroupID) const {
    // The index is the position in the list, not the group's own ID. A slot can itself hold null,
    // so an index in range may still give null.
    return GroupID < entityGroupInfo.size() ? entityGroupInfo[GroupID] : nullptr;
}

std::shared_ptr<EntityGroup> EntityConfig::findGroupWithTag(const std::string& tag) const {
    // Goes in list order, so with duplicate tags the lowest index wins; null slots are stepped
    // over.
    for (const auto& g : entityGroupInfo)
        if (g && g->tag == tag) return g;
    return nullptr;
}

namespace {

constexpr int32_t kMaxBlocks = 1024;
constexpr int32_t kMaxBlockPos = 1 << 20;

struct Check {
    std::string* why;
    bool ok = true;
    void Fail(const std::string& field, const std::string& reason) {
        // Only the first failure writes the reason, because ok is still true then. A null why
        // leaves just the verdict.
        if (ok && why) *why = field + ": " + reason;
        ok = false;
    }
    void Finite(const std::string& field, float v) {
        if (!std::isfinite(v)) Fail(field, "not a finite number");
    }
    void Finite(const std::string& field, const Platform::Vec2& v) {
        Finite(field + ".x", v.x);
        Finite(field + ".y", v.y);
    }
    void Finite(const std::string& field, const Platform::Vec3& v) {
        Finite(field + ".x", v.x);
        Finite(field + ".y", v.y);
        Finite(field + ".z", v.z);
    }
    // T is TerrainConfig, whose BlockSize is a float, or EntityConfig, whose BlockSize is an
    // integer; the grid fields must keep the same names in both.
    template <typename T>
    void Blocks(const std::string& at, const T& grid) {
        // Negated so that NaN fails too: NaN > 0 is false, but NaN <= 0 is false as well and would
        // let it through.
        if (!(grid.BlockSize > 0)) Fail(at + ".BlockSize", "must be above 0");
        if (grid.XBlockNum < 0 || grid.XBlockNum > kMaxBlocks) Fail(at + ".XBlockNum", "outside 0..1024");
        if (grid.ZBlockNum < 0 || grid.ZBlockNum > kMaxBlocks) Fail(at + ".ZBlockNum", "outside 0..1024");
        // With both limits kept, the first block plus the count is at most 1048576 + 1024 =
        // 1049600, far inside int32_t.
        if (grid.XBlockPos < -kMaxBlockPos || grid.XBlockPos > kMaxBlockPos) Fail(at + ".XBlockPos", "beyond +-2^20");
        if (grid.ZBlockPos < -kMaxBlockPos || grid.ZBlockPos > kMaxBlockPos) Fail(at + ".ZBlockPos", "beyond +-2^20");
        Finite(at + ".OriginalPoint", grid.OriginalPoint);
    }
};

}  // namespace

bool OVSceneConfig::Validate(std::string* why) const {
    Check c{why};
    if (!rangeInfo) c.Fail("rangeInfo", "missing");
    if (!terrainInfo) c.Fail("terrainInfo", "missing");
    if (!entityInfo) c.Fail("entityInfo", "missing");
    // Must return before the references below, which dereference the three pointers.
    if (!c.ok) return false;
    const OVSceneRange& r = *rangeInfo;
    c.Finite("rangeInfo.terrainRange", r.terrainRange);
    c.Finite("rangeInfo.terrainOffset", r.terrainOffset);
    c.Finite("rangeInfo.entityRange", r.entityRange);
    c.Finite("rangeInfo.entityScanRadius", r.entityScanRadius);
    c.Finite("rangeInfo.entityOffset", r.entityOffset);
    const TerrainConfig& t = *terrainInfo;
    // Needed besides Blocks, because positive infinity passes its "above 0" test.
    c.Finite("terrainInfo.BlockSize", t.BlockSize);
    c.Blocks("terrainInfo", t);
    c.Finite("terrainInfo.MaxHeight", t.MaxHeight);
    c.Finite("terrainInfo.BlendNormalScale", t.BlendNormalScale);
    c.Finite("terrainInfo.LowestY", t.LowestY);
    for (size_t i = 0; i < t.SplatTiling.size(); ++i) c.Finite("terrainInfo.SplatTiling[" + std::to_string(i) + "]", t.SplatTiling[i]);
    const EntityConfig& e = *entityInfo;
    c.Blocks("entityInfo", e);
    for (size_t i = 0; i < e.entityGroupInfo.size(); ++i) {
        const std::string at = "entityInfo.entityGroupInfo[" + std::to_string(i) + "]";
        // A null slot fails the whole configuration; the else keeps it from being dereferenced.
        if (!e.entityGroupInfo[i]) c.Fail(at, "missing");
        else c.Finite(at + ".gpuBillboardDistance", e.entityGroupInfo[i]->gpuBillboardDistance);
    }
    return c.ok;
}

namespace {
// The older scenes' whole-terrain record is a ".asset" of this type.
[[maybe_unused]] const bool registered = [] {
    Platform::Resources::RegisterRecord<OVTotalMapInfoAsset>("OVTotalMapInfoAsset", [](const Platform::Json& j) {
        return Platform::Reflect::JsonRecord::Read<OVTotalMapInfoAsset>(j, Platform::Reflect::JsonRecord::World());
    });
    return true;
}();
}  // namespace

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::OVSceneConfig);
ORVANE_REGISTER(OrvaneEngine::OVTotalMapInfoAsset);
