#pragma once
// The role record of role reports and payments, filled by the game code or built from JSON.
#include <cstdint>
#include <string>

namespace VornSpace {

struct VornRoleInfo {
    std::string RoleId;
    std::string RoleName;
    std::string RoleLevel;
    std::string ServerId;
    std::string ServerName;
    std::string VipLevel;
    std::string Power;
    std::string CreateRoleTime;
    std::string Extra;
    std::string Profession;
    std::string ProfessionID;
    std::string Gender;
    std::string PartyID;
    std::string PartyName;
    std::string PartyRoleID;
    std::string PartyRoleName;
    std::string FriendList;
    int32_t ReportType = 0;  // the kind of report
    int32_t MoneyNum = 0;
};

}  // namespace VornSpace
