// A river file from a world folder: any bytes are read as "RiverConfig"; every river it holds is
// created (draped over a test terrain), saved in one of the two node forms and destroyed again.
// Nothing may crash, and no river may hold more samples than the (lowered) cap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

using namespace OrvaneEngine;

namespace {

constexpr int64_t kSampleCap = 5000;
constexpr int64_t kVertexCap = 50000;

// A gentle slope over 4 x 4 blocks of 100.
struct Slope : ITerrainManager {
    float GetHeight(float x, float z) override { return 0.01f * x + 0.02f * z; }
    float GetInterpolatedHeight(float x, float z) override { return GetHeight(x, z); }
    bool CheckBlockIsOK(int32_t, int32_t) override { return true; }
    bool CheckBlockIsOK(int64_t) override { return true; }
    std::shared_ptr<Platform::Texture2D> GetHeightMap(int32_t, int32_t) override { return nullptr; }
    float GetMaxHeight() override { return 500; }
    float GetBlockSize() override { return 100; }
    int32_t GetLoadRange() override { return 1; }
    int32_t GetBlockPosX() override { return 0; }
    int32_t GetBlockPosZ() override { return 0; }
    int32_t GetBlockNumX() override { return 4; }
    int32_t GetBlockNumZ() override { return 4; }
    int32_t GetAllBlockNum() override { return 16; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Slope ground;
    static const bool ready = [] {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Log::SetEnabled(false);
        BezierUtils::MaxSamples = kSampleCap;
        RiverMesh::MaxVertices = kVertexCap;
        return true;
    }();
    (void)ready;
    RiverManager manager;
    manager.m_TerrainUtil->InitTerrainInterface(&ground, {0, 0, 0});
    manager.ReadConfigText(std::string(reinterpret_cast<const char*>(data), size));
    for (int32_t i = 0; i < manager.GetRiverNum(); ++i) {
        auto info = manager.GetRiverInfo(i);
        if (info->pData) info->pData->bMeshToTerrain = true;
        auto river = info->Create(&manager, {});
        if (!river) __builtin_trap();
        const auto& samples = river->GetPosInfo();
        if (samples && static_cast<int64_t>(samples->size()) > kSampleCap) __builtin_trap();
        info->LoadBlock(0);
        info->SaveData(i % 2 == 0);
    }
    manager.ClearAll(true);
    Platform::Player::Reset();  // no frames run here: drop what the rivers' objects queued
    return 0;
}
