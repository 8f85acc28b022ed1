/*
 * Turns the role and payment records into text for reading and the payment record into a JSON
 * object as well. Optional texts pass through one helper per form, Line for text and Value for
 * JSON, which settles how a missing text looks. The payment methods take in the role record too:
 * the text form prints null where it is absent, the JSON form refuses to go on without it.
 */
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Services/VornPayInfo.h"
#include "Root/sdk/Services/VornRoleInfo.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// A null text prints as the word null and an empty one as nothing after the colon, so the two can
// be told apart.
std::string Line(const char* name, const std::optional<std::string>& text) {
    return std::string(name) + ": " + (text ? *text : "null") + "\n";
}
std::string Line(const char* name, int32_t number) { return std::string(name) + ": " + std::to_string(number) + "\n"; }

// Null becomes a JSON null: the key stays in the object and differs from an empty text.
Json Value(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

std::string VornRoleInfo::ToString() const {
    return Line("RoleId", RoleId) + Line("RoleLevel", RoleLevel) + Line("RoleName", RoleName) + Line("ServerId", ServerId) +
           Line("ServerName", ServerName) + Line("VipLevel", VipLevel) + Line("Power", Power) +
           Line("CreateRoleTime", CreateRoleTime) + Line("Extra", Extra) + Line("ReportType", ReportType) +
           Line("MoneyNum", MoneyNum) + Line("Profession", Profession) + Line("ProfessionID", ProfessionID) +
           Line("Gender", Gender) + Line("PartyID", PartyID) + Line("PartyName", PartyName) +
           Line("PartyRoleID", PartyRoleID) + Line("PartyRoleName", PartyRoleName) + Line("FriendList", FriendList);
}

std::string VornPayInfo::ToString() const {
    std::string entries;
    // An Extension that is no object, or has no members, leaves entries empty and prints as null
    // below. Keys a and b give "a: ..., b: ...", as the comma goes in front of an entry once
    // entries holds text.
    if (Extension.is_object())
        for (auto it = Extension.begin(); it != Extension.end(); ++it)
            entries += (entries.empty() ? "" : ", ") + it.key() + ": " + VornUtils::ValueText(it.value());
    // The role text already ends in a newline, so the one added after it leaves an empty line at
    // the end when RoleInfo is set.
    return Line("CpOrderId", CpOrderId) + Line("CpExtra", CpExtra) + Line("BuyNum", BuyNum) + Line("CoinNum", CoinNum) +
           Line("OrderId", OrderId) + Line("Price", Price) + Line("Currency", Currency) + Line("Id", Id) +
           Line("ProductId", ProductId) + Line("ProductName", ProductName) + Line("ProductDesc", ProductDesc) +
           Line("Ratio", Ratio) + "Extension: " + (entries.empty() ? "null" : entries) + "\n" + "RoleInfo: " +
           (RoleInfo ? RoleInfo->ToString() : "null") + "\n";
}

Json VornPayInfo::ToDict() const {
    // Checked before anything is built, so the caller gets either a full object or the exception.
    if (!RoleInfo) throw ArgumentNullException("RoleInfo");
    const VornRoleInfo& r = *RoleInfo;
    // Holds part of the role: the profession, gender, party and friend fields stay out, though
    // ToString prints them.
    Json role = Json::object();
    role["RoleId"] = Value(r.RoleId);
    role["RoleLevel"] = Value(r.RoleLevel);
    role["RoleName"] = Value(r.RoleName);
    role["ServerId"] = Value(r.ServerId);
    role["ServerName"] = Value(r.ServerName);
    role["VipLevel"] = Value(r.VipLevel);
    role["Power"] = Value(r.Power);
    role["CreateRoleTime"] = Value(r.CreateRoleTime);
    role["Extra"] = Value(r.Extra);
    role["ReportType"] = r.ReportType;
    role["MoneyNum"] = r.MoneyNum;
    Json d = Json::object();
    d["CpOrderId"] = Value(CpOrderId);
    d["CpExtra"] = Value(CpExtra);
    d["BuyNum"] = BuyNum;
    d["CoinNum"] = CoinNum;
    d["OrderId"] = Value(OrderId);
    d["Price"] = Price;
    d["Id"] = Value(Id);
    d["ProductId"] = Value(ProductId);
    d["ProductName"] = Value(ProductName);
    d["ProductDesc"] = Value(ProductDesc);
    d["Ratio"] = Ratio;
    d["RoleInfo"] = std::move(role);
    d["Extension"] = Extension;
    return d;
}

}  // namespace VornSpace
