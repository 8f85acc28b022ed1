/*
 * Plain data records for a game role, a purchase and a payment channel, each registered with the
 * reflection layer. A purchase can point to the role it belongs to. They hold no logic and check
 * nothing, so whoever fills them answers for the values.
 */
#pragma once
// Records the account UI declares for its callers; no flow of this system fills or reads them.
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Reflect/Reflect.h"

namespace OVSDKSpace {

// RoleLevel, VipLevel, Power and CreateRoleTime are text like the names and ids, so code that
// needs numbers has to parse them.
struct OVRoleInfo {
    static constexpr int32_t SELECT_SERVER = 0;
    static constexpr int32_t CREATE_ROLE = 1;
    static constexpr int32_t ENTER_GAME = 2;
    static constexpr int32_t LEVEL_UP = 3;
    static constexpr int32_t EXIT_GAME = 4;

    std::string RoleId, RoleLevel, RoleName, ServerId, ServerName, VipLevel, Power, CreateRoleTime, Extra;
    int32_t ReportType = 0;
};

struct OVChargeInfo {
    int32_t BuyNum = 0;
    int32_t CoinNum = 0;
    std::string CpOrderId, Extension, OrderId;
    int32_t Price = 0;
    std::string ProductId, ProductDesc, ProductName;
    int32_t Ratio = 0;
    bool isPro = false;
    std::string itemId;
    // Null until someone sets it. Copying the purchase copies the pointer, so both copies then
    // share one role record.
    std::shared_ptr<OVRoleInfo> RoleInfo;
};

// The numbers are written out, so reordering the names does not change their values.
enum class OVPayChannel : int32_t { Ali = 0, WX = 1, Steam = 2 };

// Registration is by hand, one line for each field; a field added to the struct is not registered
// until it gets a line here too.
ORVANE_REFLECT(OVRoleInfo) {
    b.Field(ORVANE_F(RoleId));
    b.Field(ORVANE_F(RoleLevel));
    b.Field(ORVANE_F(RoleName));
    b.Field(ORVANE_F(ServerId));
    b.Field(ORVANE_F(ServerName));
    b.Field(ORVANE_F(VipLevel));
    b.Field(ORVANE_F(Power));
    b.Field(ORVANE_F(CreateRoleTime));
    b.Field(ORVANE_F(Extra));
    b.Field(ORVANE_F(ReportType));
}

ORVANE_REFLECT(OVChargeInfo) {
    b.Field(ORVANE_F(BuyNum));
    b.Field(ORVANE_F(CoinNum));
    b.Field(ORVANE_F(CpOrderId));
    b.Field(ORVANE_F(Extension));
    b.Field(ORVANE_F(OrderId));
    b.Field(ORVANE_F(Price));
    b.Field(ORVANE_F(ProductId));
    b.Field(ORVANE_F(ProductDesc));
    b.Field(ORVANE_F(ProductName));
    b.Field(ORVANE_F(Ratio));
    b.Field(ORVANE_F(isPro));
    b.Field(ORVANE_F(itemId));
    b.Field(ORVANE_F(RoleInfo));
}

ORVANE_REFLECT_ENUM(OVPayChannel) { b.Member("Ali", OVPayChannel::Ali).Member("WX", OVPayChannel::WX).Member("Steam", OVPayChannel::Steam); }

}  // namespace OVSDKSpace
