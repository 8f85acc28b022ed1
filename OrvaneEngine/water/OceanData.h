/*
 * Holds the tunable values of a sea as plain data: grid and mesh sizes, colours, foam, fog, shore,
 * caustics and two optional wave records. Nothing here computes or checks a value, so limits are
 * left to the code that reads it: ClampGrid bounds a grid, for one, and FFT_GPU snaps a size. The
 * reflection blocks at the end list the same members as the classes, in the same order, so a
 * member and its entry have to be added, renamed or removed together.
 */
#pragma once
// The per-level settings of an ocean as its config file holds them ("OceanConfig"). One
// `OceanAttribute` is one quality level; its `fftCPU` and `fftGPU` records carry the wave
// simulators' settings.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Color.h"
#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngine {

// Only a scope for the nested types: it has no data of its own.
class OceanData {
public:
    // Copies are shallow in the pointers: two copies of a level share one fftCPU, one fftGPU and
    // the same textures, so a wave setting changed through one copy shows in the other. Numbers
    // and strings are separate in each copy.
    class OceanAttribute {
    public:
        // Wave simulator settings; which simulator field each one sets is in FFT_CPU.h.
        class OceanFFTAttribute {
        public:
            float waveScale = 0;
            float timeScale = 0;
            float choppyScale = 0;
            // For FFT_GPU this is the speed of the wind that shapes the spectrum, not the rate at
            // which time runs, which is timeScale. The level's own waveSpeed is a different field.
            float waveSpeed = 0;
            float waveDistanceFactor = 0;
            float windPower = 0;
            // windX and windY are the two components of one vector. Both start at 0, which has no
            // direction, so a record must set at least one of them to give the wind a heading.
            float windX = 0;
            float windY = 0;
        };

        int32_t FFTType = 0;
        // FFT_GPU runs at 64 or 512 only: if it is given this value, 256 runs at 64 and 600 at
        // 512.
        int32_t FFTPrecision = 64;
        int32_t FFTUV = 1;
        int32_t meshType = 0;
        int32_t blockGrid = 32;
        float blockSize = 500;
        int32_t blockRange = 3;
        float trapezoidUpperLine = 500;
        float trapezoidLowerLine = 12000;
        float trapezoidHeight = 5000;
        float seaLevel = 0;
        float vertexYScale = 1;
        std::string materialPath;
        float waterIntensity = 1;
        float waterAlpha = 1;
        Platform::Color reflectColor{0.603f, 0.965f, 1, 1};
        float reflectIntensity = 1;
        float reflectOffset = 0.12f;
        Platform::Color refractColor{0.603f, 0.965f, 1, 1};
        float refractIntensity = 1;
        float refractOffset = 0.012f;
        float foamFactor = 0;
        // FFT_GPU reads this field of the level, since the wave records have no foam setting.
        float foamDuration = 0;
        float foamUV = 0;
        float bumpUV = 0;
        float fogUVScale = 0;
        float fogIntensity = 0;
        float fogColorIntensity = 0;
        std::shared_ptr<Platform::Texture2D> fogLut;  // never filled: the texture comes from fogLutPath
        std::string fogLutPath;
        bool renderReflection = false;
        bool renderRefraction = false;
        float clipPlaneOffset = 0;
        float fresnelBias = 0;
        float fresnelPower = 0;
        float specPower = 0;
        float smoothness = 0;
        float shoreDepth = 30;
        float shoreAlphaRange = 4;
        float shoreFoamRange = 6;
        float waveSpeed = 0;
        float waveRange = 0;
        float waveNoiseRange = 0;
        float waveDelta = 0;
        float wavePower = 0;
        bool hasCaustic = false;
        float causticIntensity = 1;
        float causticUV = 1;
        std::shared_ptr<Platform::Texture2D> causticLut;  // never filled: the texture comes from causticLutPath
        std::string causticLutPath;
        float wetHeight = 1;
        float wetIntensity = 1;
        // Both records are null until something fills them, so test the pointer before reading a
        // setting.
        std::shared_ptr<OceanFFTAttribute> fftCPU;
        std::shared_ptr<OceanFFTAttribute> fftGPU;
    };
};

// Comes before the list of OceanAttribute, whose fftCPU and fftGPU entries point to this type;
// keep that order.
ORVANE_REFLECT(OceanData::OceanAttribute::OceanFFTAttribute) {
    b.Field(ORVANE_F(waveScale));
    b.Field(ORVANE_F(timeScale));
    b.Field(ORVANE_F(choppyScale));
    b.Field(ORVANE_F(waveSpeed));
    b.Field(ORVANE_F(waveDistanceFactor));
    b.Field(ORVANE_F(windPower));
    b.Field(ORVANE_F(windX));
    b.Field(ORVANE_F(windY));
}

ORVANE_REFLECT(OceanData::OceanAttribute) {
    b.Field(ORVANE_F(FFTType));
    b.Field(ORVANE_F(FFTPrecision));
    b.Field(ORVANE_F(FFTUV));
    b.Field(ORVANE_F(meshType));
    b.Field(ORVANE_F(blockGrid));
    b.Field(ORVANE_F(blockSize));
    b.Field(ORVANE_F(blockRange));
    b.Field(ORVANE_F(trapezoidUpperLine));
    b.Field(ORVANE_F(trapezoidLowerLine));
    b.Field(ORVANE_F(trapezoidHeight));
    b.Field(ORVANE_F(seaLevel));
    b.Field(ORVANE_F(vertexYScale));
    b.Field(ORVANE_F(materialPath));
    b.Field(ORVANE_F(waterIntensity));
    b.Field(ORVANE_F(waterAlpha));
    b.Field(ORVANE_F(reflectColor));
    b.Field(ORVANE_F(reflectIntensity));
    b.Field(ORVANE_F(reflectOffset));
    b.Field(ORVANE_F(refractColor));
    b.Field(ORVANE_F(refractIntensity));
    b.Field(ORVANE_F(refractOffset));
    b.Field(ORVANE_F(foamFactor));
    b.Field(ORVANE_F(foamDuration));
    b.Field(ORVANE_F(foamUV));
    b.Field(ORVANE_F(bumpUV));
    b.Field(ORVANE_F(fogUVScale));
    b.Field(ORVANE_F(fogIntensity));
    b.Field(ORVANE_F(fogColorIntensity));
    b.Field(ORVANE_F(fogLut));
    b.Field(ORVANE_F(fogLutPath));
    b.Field(ORVANE_F(renderReflection));
    b.Field(ORVANE_F(renderRefraction));
    b.Field(ORVANE_F(clipPlaneOffset));
    b.Field(ORVANE_F(fresnelBias));
    b.Field(ORVANE_F(fresnelPower));
    b.Field(ORVANE_F(specPower));
    b.Field(ORVANE_F(smoothness));
    b.Field(ORVANE_F(shoreDepth));
    b.Field(ORVANE_F(shoreAlphaRange));
    b.Field(ORVANE_F(shoreFoamRange));
    b.Field(ORVANE_F(waveSpeed));
    b.Field(ORVANE_F(waveRange));
    b.Field(ORVANE_F(waveNoiseRange));
    b.Field(ORVANE_F(waveDelta));
    b.Field(ORVANE_F(wavePower));
    b.Field(ORVANE_F(hasCaustic));
    b.Field(ORVANE_F(causticIntensity));
    b.Field(ORVANE_F(causticUV));
    b.Field(ORVANE_F(causticLut));
    b.Field(ORVANE_F(causticLutPath));
    b.Field(ORVANE_F(wetHeight));
    b.Field(ORVANE_F(wetIntensity));
    b.Field(ORVANE_F(fftCPU));
    b.Field(ORVANE_F(fftGPU));
}

}  // namespace OrvaneEngine
