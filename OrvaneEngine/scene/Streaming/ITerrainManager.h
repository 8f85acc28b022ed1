#pragma once
// What the terrain layer serves to the other layers: heights, which blocks are loaded, height
// maps and the grid's extent; and the switch of its colliders. The terrain layer implements both.
#include <cstdint>
#include <memory>

#include "Platform/Graphics/Texture2D.h"

namespace OrvaneEngine {

class ITerrainManager {
public:
    virtual ~ITerrainManager() = default;
    virtual float GetHeight(float x, float z) = 0;
    virtual float GetInterpolatedHeight(float x, float z) = 0;
    virtual bool CheckBlockIsOK(int32_t u, int32_t v) = 0;
    virtual bool CheckBlockIsOK(int64_t blockID) = 0;
    virtual std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t u, int32_t v) = 0;
    virtual float GetMaxHeight() = 0;
    virtual float GetBlockSize() = 0;
    virtual int32_t GetLoadRange() = 0;
    virtual int32_t GetBlockPosX() = 0;
    virtual int32_t GetBlockPosZ() = 0;
    virtual int32_t GetBlockNumX() = 0;
    virtual int32_t GetBlockNumZ() = 0;
    virtual int32_t GetAllBlockNum() = 0;
};

class ITerrainCollider {
public:
    virtual ~ITerrainCollider() = default;
    virtual bool GetOpenCollider() = 0;
    virtual void SetOpenCollider(bool bOpen) = 0;
};

}  // namespace OrvaneEngine
