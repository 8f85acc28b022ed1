#pragma once
// The account library's entry: the service handlers it implements, handed to the SDK core as a
// factory (members it leaves empty keep the core's stand-ins). The application installs it
// before anything reaches the SDK facade; the SDK core never includes this library.
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class VornAccount {
public:
    static VornServiceFactory Factory();
    // VornServices::SetFactory(Factory()), and the Android bridge and the stand-alone tools for
    // ToolSDK.
    static void Install();
};

}  // namespace VornSpace
