/*
 * Defines the stage scaling and background alignment choices and registers each enumerator with
 * the reflection layer under its own name. A new enumerator needs its own Member line to be found
 * by name.
 */
#pragma once
// Stage and background settings of the UI manager; display rows name their members.
#include "Platform/Reflect/Reflect.h"

enum class ScaleModeType { normal = 0, noScale = 1, widthBase = 2, heightBase = 3, fitScreen = 4, envelopeScreen = 5 };
ORVANE_REFLECT_ENUM(ScaleModeType) {
    b.Member("normal", ScaleModeType::normal);
    b.Member("noScale", ScaleModeType::noScale);
    b.Member("widthBase", ScaleModeType::widthBase);
    b.Member("heightBase", ScaleModeType::heightBase);
    b.Member("fitScreen", ScaleModeType::fitScreen);
    b.Member("envelopeScreen", ScaleModeType::envelopeScreen);
}

// Values run row by row from the top left, as row * 3 + column counted from zero: center is 1 * 3
// + 1 = 4 and bRight is 2 * 3 + 2 = 8.
enum class BGAlignType { tLeft = 0, top = 1, tRight = 2, left = 3, center = 4, right = 5, bLeft = 6, bottom = 7, bRight = 8 };
ORVANE_REFLECT_ENUM(BGAlignType) {
    b.Member("tLeft", BGAlignType::tLeft);
    b.Member("top", BGAlignType::top);
    b.Member("tRight", BGAlignType::tRight);
    b.Member("left", BGAlignType::left);
    b.Member("center", BGAlignType::center);
    b.Member("right", BGAlignType::right);
    b.Member("bLeft", BGAlignType::bLeft);
    b.Member("bottom", BGAlignType::bottom);
    b.Member("bRight", BGAlignType::bRight);
}
