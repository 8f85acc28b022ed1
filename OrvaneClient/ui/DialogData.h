#pragma once
// The records a dialogue scene is described with (the data contract of the dialogue layout);
// nothing here reads them. Templates and JSON records carry every field.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Reflect/Reflect.h"

enum class DialogPortraitType { Image = 0, RawImage = 1, prefab = 2 };
ORVANE_REFLECT_ENUM(DialogPortraitType) {
    b.Member("Image", DialogPortraitType::Image);
    b.Member("RawImage", DialogPortraitType::RawImage);
    b.Member("prefab", DialogPortraitType::prefab);
}

enum class DialogPortraitTitleType { Text = 0, Image = 1 };
ORVANE_REFLECT_ENUM(DialogPortraitTitleType) {
    b.Member("Text", DialogPortraitTitleType::Text);
    b.Member("Image", DialogPortraitTitleType::Image);
}

enum class DialogPortraitPosition { PositionA = 0, PositionB = 1 };
ORVANE_REFLECT_ENUM(DialogPortraitPosition) {
    b.Member("PositionA", DialogPortraitPosition::PositionA);
    b.Member("PositionB", DialogPortraitPosition::PositionB);
}

class DialogPortraitInfo {
public:
    int32_t PortraitID = 0;
    DialogPortraitType PortraitType = DialogPortraitType::Image;
    std::string PortraitPath;
    std::string PortraitMaterialPath;
    DialogPortraitTitleType PortraitTitleType = DialogPortraitTitleType::Text;
    std::string PortraitTitleValue;
    std::string PortraitTitleMaterialPath;
};

ORVANE_REFLECT(DialogPortraitInfo) {
    b.Field(ORVANE_F(PortraitID), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitMaterialPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitTitleType), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitTitleValue), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitTitleMaterialPath), Platform::Reflect::Saved);
}

class DialogData {
public:
    // The portraits by id: each entry's key is its PortraitID (the described records hold lists,
    // not maps).
    std::vector<std::shared_ptr<DialogPortraitInfo>> PortraitDic;
    std::vector<int32_t> PortraitList;                  // one portrait id per line
    std::vector<DialogPortraitPosition> ProtraitPosList;  // one side per line
    std::vector<std::string> DialogList;
    std::vector<std::string> DialogAudioPathList;
    std::vector<std::string> DialogEventList;
};

ORVANE_REFLECT(DialogData) {
    b.Field(ORVANE_F(PortraitDic), Platform::Reflect::Saved);
    b.Field(ORVANE_F(PortraitList), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ProtraitPosList), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DialogList), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DialogAudioPathList), Platform::Reflect::Saved);
    b.Field(ORVANE_F(DialogEventList), Platform::Reflect::Saved);
}
