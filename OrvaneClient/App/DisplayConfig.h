/*
 * Carries one row of display settings as plain values, with a reflection block that exposes the
 * same columns to the generic table importer. The application imports the table, fetches the row
 * by its fixed id and passes it to the hook that creates the UI manager. Values are stored as
 * read, without checks or conversion here.
 */
#pragma once
// The display-configuration row ("Common/DisplayConfig"); the start chain reads row 789123 and
// the UI manager consumes it. Columns in this order.
#include <cstdint>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/Config.h"

namespace OrvaneClient {

class DisplayConfig : public OrvaneEngineCore::Config {
public:
    static constexpr int64_t RowId = 789123;

    // Empty until a row is loaded, so check the size before indexing.
    std::vector<int32_t> DesginStageSize;  // width, height
    std::string ScaleMode;
    std::vector<int32_t> BackgroundSize;  // width, height
    std::string BGScaleMode;
    std::string BGAlignType;
    bool isHideBackground = false;
    float NearCameraClip = 0;
    float FarCameraClip = 0;
    int32_t GraphicQuality = 0;
    float FogDistance = 0;
    float FogDestiy = 0;
    int32_t Resolution = 0;
    int32_t AntiAliasing = 0;
};

// Mirrors the fields above in the same order, after the base's own. A new column needs a member
// there and a line at the matching place here.
ORVANE_REFLECT(DisplayConfig) {
    using Platform::Reflect::ReadOnly;
    b.template Base<OrvaneEngineCore::Config>();
    b.Field(ORVANE_F(DesginStageSize), ReadOnly);
    b.Field(ORVANE_F(ScaleMode), ReadOnly);
    b.Field(ORVANE_F(BackgroundSize), ReadOnly);
    b.Field(ORVANE_F(BGScaleMode), ReadOnly);
    b.Field(ORVANE_F(BGAlignType), ReadOnly);
    b.Field(ORVANE_F(isHideBackground), ReadOnly);
    b.Field(ORVANE_F(NearCameraClip), ReadOnly);
    b.Field(ORVANE_F(FarCameraClip), ReadOnly);
    b.Field(ORVANE_F(GraphicQuality), ReadOnly);
    b.Field(ORVANE_F(FogDistance), ReadOnly);
    b.Field(ORVANE_F(FogDestiy), ReadOnly);
    b.Field(ORVANE_F(Resolution), ReadOnly);
    b.Field(ORVANE_F(AntiAliasing), ReadOnly);
}

}  // namespace OrvaneClient
