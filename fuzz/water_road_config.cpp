// A road file from a world folder: any bytes are read as "RoadConfig"; every road it holds is
// created (corners smoothed, draped over a test terrain) and destroyed again. Nothing may crash,
// and no road may hold more samples than the (lowered) cap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/Road.h"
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
    std::string why;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = ResLoad::ParseRecord(text, Platform::Reflect::TypeOf<RoadConfig>(), &why).Cast<RoadConfig>();
    if (!config || !config->Validate(&why) || !config->Roads) return 0;

    RoadManager manager;
    manager.m_TerrainUtil->InitTerrainInterface(&ground, {0, 0, 0});
    const int32_t ver = config->GetVersionID();
    for (const auto& record : *config->Roads) {
        if (!record) continue;
        record->bSmoothCorner = true;
        record->bMeshToTerrain = true;
        manager.AddRoadData(record, ver);
    }
    manager.InitBlock();
    for (int32_t i = 0; i < manager.GetRoadNum(); ++i) {
        RoadInfo* info = manager.GetRoadInfo(i);
        auto road = info->Create(&manager, {});
        if (!road) __builtin_trap();
        const auto& samples = road->GetPosInfo();
        // Corner smoothing adds at most two samples per sample.
        if (samples && static_cast<int64_t>(samples->size()) > 3 * kSampleCap) __builtin_trap();
        info->SaveData(i % 2 == 0);
    }
    manager.ClearAll(true);
    Platform::Player::Reset();  // no frames run here: drop what the roads' objects queued
    return 0;
}
