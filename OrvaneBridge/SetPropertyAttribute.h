#pragma once
// Marks a saved backing field with the property through which an editor applies changes to it
// (the field `_Value` names `Value`). Nothing reads it at run time.
//   b.Field(ORVANE_F(_Value), Reflect::Saved | Reflect::NonPublic).Attr<SetPropertyAttribute>("Value");
#include <string>
#include <utility>

#include "Platform/Reflect/Reflect.h"

namespace OrvaneClient::Misc {

struct SetPropertyAttribute : Platform::Reflect::Attribute {
    explicit SetPropertyAttribute(std::string name) : Name(std::move(name)) {}
    std::string Name;
    bool IsDirty = false;  // set by an editor
};

}  // namespace OrvaneClient::Misc
