#pragma once
// The role record of role reports and payments, filled by the game code or built from JSON.
// A text that starts null stays null until set; the encoders write a null text as "".
#include <cstdint>
#include <optional>
#include <string>

namespace VornSpace {

struct VornRoleInfo {
    // Report types; the back end receives 2, 3, 4 and 11 only.
    static constexpr int32_t SELECT_SERVER = 1;
    static constexpr int32_t CREATE_ROLE = 2;
    static constexpr int32_t ENTER_GAME = 3;
    static constexpr int32_t LEVEL_UP = 4;
    static constexpr int32_t EXIT_GAME = 5;
    static constexpr int32_t REFRESH_INFO = 11;

    std::optional<std::string> RoleId;
    std::optional<std::string> RoleLevel;
    std::optional<std::string> RoleName;
    std::optional<std::string> ServerId;
    std::optional<std::string> ServerName;
    std::optional<std::string> VipLevel = "0";
    std::optional<std::string> Power = "0";
    std::optional<std::string> CreateRoleTime;
    std::optional<std::string> Extra;
    int32_t ReportType = 0;  // the event being reported
    int32_t MoneyNum = 0;
    std::optional<std::string> Profession = "";
    std::optional<std::string> ProfessionID = "";
    std::optional<std::string> Gender = "";
    std::optional<std::string> PartyID = "";
    std::optional<std::string> PartyName = "";
    std::optional<std::string> PartyRoleID = "";
    std::optional<std::string> PartyRoleName = "";
    std::optional<std::string> FriendList = "";

    // One "Name: value" line per property in declaration order ("null" for a null text).
    std::string ToString() const;
};

// The text of an optional, "" for null.
inline std::string TextOr(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace VornSpace
