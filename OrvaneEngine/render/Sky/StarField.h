#pragma once
// The star field: one mesh of camera-facing quads, one per star of the built-in star table (9110
// records of six little-endian floats: a, b, c, r, g, b), placed on a sphere of radius 990.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Platform/Graphics/Mesh.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class StarField : public Platform::Behaviour {
public:
    static constexpr const char* kStarsDataPath = "OrvaneEngineResources/Nelu/Nelu_1_X/Core/Meshs/StarsData";
    static constexpr int kStarCount = 9110;
    static constexpr size_t kRecordBytes = 24;

    float starSizeScale = 1;
    std::shared_ptr<Platform::Mesh> starMesh;

    // The mesh "StarFieldMesh" from the table's bytes; null (with the message) unless the table is
    // exactly 9110 records. Records that are not finite, or whose brightness is outside 0.0162..2.2,
    // are left out.
    static std::shared_ptr<Platform::Mesh> BuildMesh(std::span<const uint8_t> bytes, float starSizeScale);

    void Start() override;
};
ORVANE_REFLECT(StarField) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
