#pragma once
// A widget that can show itself gray; the subtree graying finds it through this interface.
#include "Platform/Reflect/Reflect.h"

class IGrayMember {
public:
    virtual ~IGrayMember() = default;
    virtual bool IsGray() const = 0;
    virtual void SetGray(bool isGray) = 0;
};

ORVANE_REFLECT(IGrayMember) { b.AsInterface(); }
