/*
 * Fills the table of back-end URLs in one of two ways: built from the two domains, or copied from
 * the init answer. VornCore picks the way during initialization, and other services then read the
 * static fields. For the second way two tables tie each field to its answer key, separating keys
 * that must be present from those that may be absent.
 */
#include "Root/sdk/Config/VornSDKUrls.h"

#include <utility>

#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using U = VornSDKUrls;

// Removes every trailing slash, so "host//" becomes "host" and the paths appended later, which
// start with a slash, do not double it. Text made only of slashes becomes empty.
std::string TrimSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Pairs a static URL field with its key in the answer; the pointer lets the loops below write the
// field directly.
struct Entry {
    std::string* field;
    const char* key;
};

// The required keys of the init answer, in the order they are read.
const Entry kRequired[] = {
    {&U::Get_Hotupdate_Info_Url, "dynamic_update_url"},
    {&U::Login_Channel_Url, "login_three_url"},
    {&U::Auto_Login_Url, "auto_login_url"},
    {&U::Get_Maintenance_Notice_Url, "notice_list_url"},
    {&U::Get_Server_List_Url, "server_list_url"},
    {&U::Get_Server_Status_Url, "server_url"},
    {&U::Login_Game_Server_Url, "login_server_url"},
    {&U::Get_Product_List_Url, "goods_list_url"},
    {&U::Create_Order_Url, "create_order_url"},
    {&U::Pay_Callback_Url, "payback_url"},
    {&U::Get_User_Info_Url, "get_user_role_info_url"},
    {&U::Report_Role_Info_Url, "report_user_role_info_url"},
    {&U::Report_User_Login_Url, "report_user_login_url"},
    {&U::Get_Lately_Login_Url, "get_lately_login_url"},
};

// Keys whose absence does not fail the initialization.
const Entry kOptional[] = {
    {&U::Get_Char_Num_Of_Server_Url, "server_user_num_url"},
    {&U::Unbind_Char_Url, "unbind_role_url"},
    {&U::Delete_Account_Url, "delete_account_url"},
    {&U::SY_Login_Url, "sy_login_url"},
    {&U::Channel_Extra_Url, "channel_extra_url"},
    {&U::Direct_Login_Url, "direct_login_url"},
};

}  // namespace

// Expects Center_Domain and Role_Domain to be set already, and stores them back trimmed.
void VornSDKUrls::GenerateUrls(const std::string& channelId, const std::string& systemTag) {
    Center_Domain = TrimSlashes(Center_Domain);
    Role_Domain = TrimSlashes(Role_Domain);
    // With domain "host", channel "120", service "login_three" and tag "x" this gives
    // "host/api/p120/login_three/o_system/x". The domain is captured by reference and already
    // trimmed.
    auto center = [&](const char* service) {
        return Center_Domain + "/api/p" + channelId + "/" + service + "/o_system/" + systemTag;
    };
    Get_Hotupdate_Info_Url = center("dynamic_update");
    Login_Channel_Url = center("login_three");
    Auto_Login_Url = center("auto_login");
    Get_Maintenance_Notice_Url = center("notice_list");
    Get_Server_List_Url = center("server_list");
    Get_Server_Status_Url = center("server");
    Login_Game_Server_Url = center("login");
    Get_Product_List_Url = center("goods_list");
    Create_Order_Url = center("create_order");
    Pay_Callback_Url = center("payback");
    // Role URLs contain neither the channel id nor the system tag.
    Get_User_Info_Url = Role_Domain + "/roles/role/info";
    Report_Role_Info_Url = Role_Domain + "/roles/report/role_info";
    Report_User_Login_Url = Role_Domain + "/roles/report/login";
    Get_Lately_Login_Url = Role_Domain + "/roles/role/lately";
    Get_Char_Num_Of_Server_Url = center("server_user_num");
    Unbind_Char_Url = Role_Domain + "/roles/role/unbind_role";
    Delete_Account_Url = center("delete_account");
    Channel_Extra_Url = center("channel_extra");
    Direct_Login_Url = center("direct_login");
}

// Works on the expanded table, not on the raw data. A failure does not roll back what was already
// written, so after false the fields may mix old and new values.
bool VornSDKUrls::FillFromInitAnswer(Platform::Json& data) {
    Platform::Json table;
    try {
        table = VornUtils::ParseUrls(data);
    } catch (const std::exception& e) {
        Log::e(std::string("解析URL表失败：") + Log::RedactText(e.what()));
        return false;
    }
    // A key holding null counts as missing; empty text counts as present.
    auto present = [&table](const char* key) {
        auto it = table.find(key);
        return it != table.end() && !it->is_null();
    };
    if (!present("channel_id")) {
        Log::e("初始化数据缺少 channel_id");
        return false;
    }
    // Stored before the required URLs are checked, so it stays changed even if one of them is
    // missing.
    VornSDKCache::channel_id = VornUtils::ValueText(table["channel_id"]);
    for (const auto& e : kRequired) {
        if (!present(e.key)) {
            Log::e(std::string("初始化数据缺少 ") + e.key);
            return false;
        }
        *e.field = VornUtils::ValueText(table[e.key]);
    }
    // An absent key overwrites the field with empty text, so no URL from an earlier answer is left
    // behind.
    for (const auto& e : kOptional) *e.field = present(e.key) ? VornUtils::ValueText(table[e.key]) : std::string();
    return true;
}

void VornSDKUrls::ResetForTests() {
    // The fields are listed by hand; a new URL field must be added here too.
    for (std::string* f : {&Init_Url, &Center_Domain, &Role_Domain, &Get_Hotupdate_Info_Url, &Login_Channel_Url,
                           &Auto_Login_Url, &Get_Maintenance_Notice_Url, &Get_User_Info_Url, &Report_Role_Info_Url,
                           &Report_User_Login_Url, &Unbind_Char_Url, &Delete_Account_Url, &Get_Lately_Login_Url,
                           &Get_Server_List_Url, &Get_Char_Num_Of_Server_Url, &Get_Server_Status_Url,
                           &Login_Game_Server_Url, &Get_Product_List_Url, &Create_Order_Url, &Pay_Callback_Url,
                           &Real_Name_URL, &Query_Real_Name_Status_URL, &SY_Login_Url, &Channel_Extra_Url,
                           &Direct_Login_Url})
        f->clear();
}

}  // namespace VornSpace
