/*
 * Describes a scene as plain records with usable defaults, and lists their members for reflection
 * so that they can be read by name. OVSceneConfig owns the range, terrain and entity records
 * through shared pointers, and the entity record owns the groups in the same way. Reading does not
 * check values; Validate does that for the configuration tree, but not for the older whole-terrain
 * record. The layer flags combine as bits, while the pick result holds a single kind.
 */
#pragma once
// The scene configuration record ("<scene folder>/SceneConfig", JSON read with JsonRecord's world
// option), its nested records with their defaults, the shared path constants, the layer flags and
// the ground-pick result; and the whole-terrain record of the older scenes (a ".asset").
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngine {

// The label the authoring inspector shows for a configuration field; no effect at run time.
struct OVSceneConfigRemarksAttribute : Platform::Reflect::Attribute {
    explicit OVSceneConfigRemarksAttribute(std::string label) : NameOnGUI(std::move(label)) {}
    std::string NameOnGUI;
};

// Validate requires the floats here to be finite but sets no limit on their sign or size, and it
// does not look at the integer distance.
class OVSceneRange {
public:
    Platform::Vec2 terrainRange{2000, 2000};
    Platform::Vec2 terrainOffset{0, 0};
    float entityRange = 2000;
    float entityScanRadius = 1000;
    Platform::Vec2 entityOffset{0, 0};
    int32_t entityImpostorDistance = 600;
    bool checkBlockByCamera = false;
    bool loadAllTerrainBlock = false;
};

// With the defaults the grid is 8 by 8 blocks of 1000, so 8000 along each side.
class TerrainConfig {
public:
    float BlockSize = 1000;
    // Index of the first block on this axis. It may be negative, as far as -2^20.
    int32_t XBlockPos = 0;
    int32_t ZBlockPos = 0;
    // 0 is accepted by Validate and means a grid with no blocks; 1024 is the largest count.
    int32_t XBlockNum = 8;
    int32_t ZBlockNum = 8;
    Platform::Vec3 OriginalPoint{0, 0, 0};
    float MaxHeight = 500;
    std::string ResPath;
    float BlendNormalScale = 1;
    int32_t TerrainType = 0;  // -1 none, 0 engine terrain data, 1 height-map blocks, 2 one prebuilt object
    bool PreloadLodMesh = false;
    std::vector<std::string> Materials;
    // Every entry must be finite. Validate does not compare the length of this list with that of
    // Materials.
    std::vector<Platform::Vec2> SplatTiling;
    std::vector<std::string> LightMapInfo;
    float LowestY = 0;
};

// Found by its position in entityGroupInfo or by its tag. Validate reads only gpuBillboardDistance
// from it.
class EntityGroup {
public:
    // getGroup does not read this; it matches the lookup index only where the data keeps ID equal
    // to the list position.
    uint8_t ID = 0;
    std::string tag;
    int32_t scanPriority = 0;
    int32_t scanRadius = 1000;
    bool gpuInstance = false;
    bool gpuInstanceBillboard = false;
    float gpuBillboardDistance = 600;
    bool gpuSkinning = false;
    int32_t mergeBoundingBoxRange = 0;
    int32_t shadow = 0;
    bool visible = true;
    int32_t entityInTreeCount = 0;
};

// Both lookups return shared pointers to the stored groups, not copies, so a change made through
// one is seen by every holder, and a returned group can outlive this record.
class EntityConfig {
public:
    // An integer here, unlike the float in TerrainConfig; it must also be above 0.
    int32_t BlockSize = 1000;
    int32_t XBlockPos = 0;
    int32_t ZBlockPos = 0;
    int32_t XBlockNum = 8;
    int32_t ZBlockNum = 8;
    Platform::Vec3 OriginalPoint{0, 0, 0};
    int32_t Height = 0;
    int32_t IDCount = 0;
    // Order matters, since getGroup indexes this list and findGroupWithTag takes the first match.
    // The uint8_t index reaches slots 0 to 255 only. Slots are known to be non-null only after
    // Validate has returned true.
    std::vector<std::shared_ptr<EntityGroup>> entityGroupInfo;

    // The group at that index, or null past the end.
    std::shared_ptr<EntityGroup> getGroup(uint8_t GroupID) const;
    // The first group with that tag, or null.
    std::shared_ptr<EntityGroup> findGroupWithTag(const std::string& tag) const;
};

// The nested records start as default objects, so a default-constructed configuration passes
// Validate. Copying this class copies the pointers, so both copies then share the same nested
// records.
class OVSceneConfig {
public:
    std::string Version = "1.0";
    std::shared_ptr<OVSceneRange> rangeInfo = std::make_shared<OVSceneRange>();
    std::shared_ptr<TerrainConfig> terrainInfo = std::make_shared<TerrainConfig>();
    std::shared_ptr<EntityConfig> entityInfo = std::make_shared<EntityConfig>();
    // Belongs to this record and starts at 0; it is separate from the static
    // OVSceneCommon::SceneID, which starts at -1.
    int64_t SceneID = 0;

    // Its numbers divide and bound loops: false, with the field and the reason in *why, for a
    // missing nested record, a non-finite number, a block size <= 0, a block count outside
    // 0..1024 or a first block beyond +-2^20.
    bool Validate(std::string* why = nullptr) const;
};

// The whole-terrain record of the older scenes ("<scene folder>/OvTerrain.asset").
class OVTotalMapInfoAsset {
public:
    Platform::Vec3 pos{0, 0, 0};
    std::vector<std::string> materials;
    std::vector<Platform::Vec2> splatTiling;
    // Starts at 0, while TerrainConfig::MaxHeight starts at 500, so a record that omits it differs
    // between the two.
    float maxHeight = 0;
    int32_t maxMapNum = 0;
    int32_t mapWidth = 0;
    std::string resPath;
    float BlendNormalScale = 1;
    // Unsigned, so it cannot hold the -1 that TerrainConfig uses for none; converting -1 to this
    // type gives 255.
    uint8_t TerrainType = 0;
    std::vector<std::string> LightMapInfo;
    float LowestY = 0;
};

// SceneID is static, so the whole process shares one value. DataDir and EngineResourcesDir end in
// a slash and go in front of a name; the other two paths begin with one and go after a folder
// without a trailing slash.
struct OVSceneCommon {
    static int64_t SceneID;  // -1 until a scene sets it
    static constexpr const char* DataDir = "SceneResourcesData/";
    static constexpr const char* EnvironmentConfig = "/EnvironmentConfig_";
    static constexpr const char* SceneInfoDir = "/SceneInfoData";
    static constexpr const char* EngineResourcesDir = "OrvaneEngineResources/";
};

// Each layer has its own bit, so Terrain | Entity is 1 | 16 = 17. The five layers add up to 31,
// but All is 255 and also covers the bits 32, 64 and 128, which have no name yet.
enum class SceneLoadType : uint32_t { None = 0, Terrain = 1, Ocean = 2, Road = 4, River = 8, Entity = 16, All = 255 };
// A scoped enum has no built-in bit operators, hence the casts through its underlying type.
constexpr SceneLoadType operator|(SceneLoadType a, SceneLoadType b) {
    return static_cast<SceneLoadType>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr SceneLoadType operator&(SceneLoadType a, SceneLoadType b) {
    return static_cast<SceneLoadType>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
// True when the two share at least one bit, so a combined second argument asks for any of its
// layers, not all: Terrain against Terrain | Ocean is 1 & 3 = 1, true. Asking for None gives
// false.
constexpr bool HasLayer(SceneLoadType set, SceneLoadType layer) { return (set & layer) != SceneLoadType::None; }

struct OVScenePick {
    // Consecutive numbers, not the SceneLoadType bits: 4 is River here but Road there, so the two
    // must not be cast into each other.
    enum class PickType : int32_t { None = 0, Terrain = 1, Ocean = 2, Road = 3, River = 4, Lake = 5 };
    PickType type = PickType::None;
    float height = 0;

    bool IsTerrain() const { return type == PickType::Terrain; }
    // Lake counts as water although SceneLoadType has no layer bit for it.
    bool IsWater() const { return type == PickType::Ocean || type == PickType::River || type == PickType::Lake; }
};

// A layer added to the enum needs its own Member line here to be reflected by name.
ORVANE_REFLECT_ENUM(SceneLoadType) {
    b.Flags();
    b.Member("None", SceneLoadType::None).Member("Terrain", SceneLoadType::Terrain).Member("Ocean", SceneLoadType::Ocean);
    b.Member("Road", SceneLoadType::Road).Member("River", SceneLoadType::River).Member("Entity", SceneLoadType::Entity);
    b.Member("All", SceneLoadType::All);
}

// Forms the tail of a chained call, so it is written after the dot of a Field call. It is
// undefined again after its last use, to keep the short name out of files that include this
// header.
#define OV_REMARK(label) Attr<OVSceneConfigRemarksAttribute>(label)
// Every member of the class is listed; a new one needs its own line here to take part in
// reflection.
ORVANE_REFLECT(OVSceneRange) {
    b.Field(ORVANE_F(terrainRange)).OV_REMARK("地形加载范围");
    b.Field(ORVANE_F(terrainOffset)).OV_REMARK("地形中心偏移");
    b.Field(ORVANE_F(entityRange)).OV_REMARK("物件加载范围");
    b.Field(ORVANE_F(entityScanRadius)).OV_REMARK("物件扫描半径");
    b.Field(ORVANE_F(entityOffset)).OV_REMARK("物件中心偏移");
    b.Field(ORVANE_F(entityImpostorDistance)).OV_REMARK("替身距离");
    b.Field(ORVANE_F(checkBlockByCamera)).OV_REMARK("按相机裁剪块");
    b.Field(ORVANE_F(loadAllTerrainBlock)).OV_REMARK("加载全部地形块");
}
ORVANE_REFLECT(TerrainConfig) {
    b.Field(ORVANE_F(BlockSize)).OV_REMARK("块大小");
    b.Field(ORVANE_F(XBlockPos)).OV_REMARK("起始块X");
    b.Field(ORVANE_F(ZBlockPos)).OV_REMARK("起始块Z");
    b.Field(ORVANE_F(XBlockNum)).OV_REMARK("块数X");
    b.Field(ORVANE_F(ZBlockNum)).OV_REMARK("块数Z");
    b.Field(ORVANE_F(OriginalPoint)).OV_REMARK("原点");
    b.Field(ORVANE_F(MaxHeight)).OV_REMARK("最大高度");
    b.Field(ORVANE_F(ResPath)).OV_REMARK("资源路径");
    b.Field(ORVANE_F(BlendNormalScale)).OV_REMARK("法线混合系数");
    b.Field(ORVANE_F(TerrainType)).OV_REMARK("地形类型");
    b.Field(ORVANE_F(PreloadLodMesh)).OV_REMARK("预加载LOD网格");
    b.Field(ORVANE_F(Materials)).OV_REMARK("材质");
    b.Field(ORVANE_F(SplatTiling)).OV_REMARK("图层平铺");
    b.Field(ORVANE_F(LightMapInfo)).OV_REMARK("光照贴图");
    b.Field(ORVANE_F(LowestY)).OV_REMARK("最低高度");
}
// These fields carry no inspector label, and neither do most of EntityConfig's.
ORVANE_REFLECT(EntityGroup) {
    b.Field(ORVANE_F(ID));
    b.Field(ORVANE_F(tag));
    b.Field(ORVANE_F(scanPriority));
    b.Field(ORVANE_F(scanRadius));
    b.Field(ORVANE_F(gpuInstance));
    b.Field(ORVANE_F(gpuInstanceBillboard));
    b.Field(ORVANE_F(gpuBillboardDistance));
    b.Field(ORVANE_F(gpuSkinning));
    b.Field(ORVANE_F(mergeBoundingBoxRange));
    b.Field(ORVANE_F(shadow));
    b.Field(ORVANE_F(visible));
    b.Field(ORVANE_F(entityInTreeCount));
}
ORVANE_REFLECT(EntityConfig) {
    b.Field(ORVANE_F(BlockSize)).OV_REMARK("物件块大小");
    b.Field(ORVANE_F(XBlockPos));
    b.Field(ORVANE_F(ZBlockPos));
    b.Field(ORVANE_F(XBlockNum));
    b.Field(ORVANE_F(ZBlockNum));
    b.Field(ORVANE_F(OriginalPoint));
    b.Field(ORVANE_F(Height));
    b.Field(ORVANE_F(IDCount));
    b.Field(ORVANE_F(entityGroupInfo)).OV_REMARK("物件分组");
}
ORVANE_REFLECT(OVSceneConfig) {
    b.Field(ORVANE_F(Version)).OV_REMARK("版本");
    b.Field(ORVANE_F(rangeInfo)).OV_REMARK("范围");
    b.Field(ORVANE_F(terrainInfo)).OV_REMARK("地形");
    b.Field(ORVANE_F(entityInfo)).OV_REMARK("物件");
    b.Field(ORVANE_F(SceneID)).OV_REMARK("场景ID");
}
#undef OV_REMARK
ORVANE_REFLECT(OVTotalMapInfoAsset) {
    b.Field(ORVANE_F(pos));
    b.Field(ORVANE_F(materials));
    b.Field(ORVANE_F(splatTiling));
    b.Field(ORVANE_F(maxHeight));
    b.Field(ORVANE_F(maxMapNum));
    b.Field(ORVANE_F(mapWidth));
    b.Field(ORVANE_F(resPath));
    b.Field(ORVANE_F(BlendNormalScale));
    b.Field(ORVANE_F(TerrainType));
    b.Field(ORVANE_F(LightMapInfo));
    b.Field(ORVANE_F(LowestY));
}

}  // namespace OrvaneEngine
