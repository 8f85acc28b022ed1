#pragma once
// The payment record the game fills (or the facade builds from JSON) for one purchase.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

struct VornPayInfo {
    std::string Id;
    std::string ProductId;
    std::string ProductName;
    std::string ProductDesc;
    std::string OrderId;
    std::string CpExtra;
    std::string CpOrderId;
    int32_t Price = 0;  // cents
    int32_t BuyNum = 0;
    int32_t CoinNum = 0;
    Platform::Json Extension = Platform::Json::object();  // string-keyed map of JSON values
    std::shared_ptr<VornRoleInfo> RoleInfo;                 // the paying role; required to encode
};

}  // namespace VornSpace
