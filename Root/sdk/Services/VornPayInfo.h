#pragma once
// The payment record the game fills (or the facade builds from JSON) for one purchase; texts
// are null and numbers 0 until set.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Services/VornRoleInfo.h"

namespace VornSpace {

struct VornPayInfo {
    std::optional<std::string> CpOrderId;
    std::optional<std::string> CpExtra;
    int32_t BuyNum = 0;
    int32_t CoinNum = 0;
    std::optional<std::string> OrderId;
    int32_t Price = 0;  // hundredths of the currency unit
    std::optional<std::string> Currency;
    std::optional<std::string> Id;
    std::optional<std::string> ProductId;
    std::optional<std::string> ProductName;
    std::optional<std::string> ProductDesc;
    int32_t Ratio = 0;
    Platform::Json Extension;                 // string-keyed map of JSON values; null until set
    std::shared_ptr<VornRoleInfo> RoleInfo;   // the paying role; required to encode

    // One line per property; "Extension: " the entries as "key: value" joined by ", " ("null"
    // without entries), "RoleInfo: " the role's ToString() or "null".
    std::string ToString() const;
    // The members without Currency, "RoleInfo" a map of the role's reported fields, "Extension"
    // the map itself. Throws ArgumentNullException without a role.
    Platform::Json ToDict() const;
};

}  // namespace VornSpace
