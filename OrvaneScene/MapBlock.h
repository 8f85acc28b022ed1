#pragma once
// One square block of the entity map, and one block file's bytes on their way from the main
// thread back to the scan thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneScene/OVEntity.h"

namespace OrvaneEngine {

using EntityList = std::vector<std::shared_ptr<OVEntity>>;

class MapBlock {
public:
    int32_t u = 0;
    int32_t v = 0;
    int32_t blockSize = 1000;
    // 0 not requested or released, 1 requested, 2 loaded (parsed, or its file absent).
    int32_t LoadState = 0;
    int32_t LoadCount = 0;
    float OffectX = 0;
    float OffectZ = 0;
    // Filled by the loader (the block's engine object) and by the entity kinds (shared bounds);
    // the scan side carries them only.
    Platform::Ref<Platform::SceneObject> sceneObject;
    std::shared_ptr<void> sharedBounds;
    // Null until parsed, and for a file that declares no entities.
    std::shared_ptr<EntityList> listEntity;

    // Appends, in list order, every entity strictly closer than fRadius to (x, z) in the x-z plane.
    bool FindEntity(float x, float z, float fRadius, EntityList& list) const;
};

struct MapBlockData {
    std::shared_ptr<MapBlock> block;
    std::string strFile;
    bool bLoadOK = false;
    std::vector<uint8_t> data;
};

using BlockDataCallBack = std::function<void(MapBlockData)>;

}  // namespace OrvaneEngine
