#pragma once
// The back-end URL table: generated from the channel's domains or filled from the init answer.
#include <string>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class VornSDKUrls {
public:
    static inline std::string Init_Url;
    static inline std::string Center_Domain;
    static inline std::string Role_Domain;
    static inline std::string Get_Hotupdate_Info_Url;
    static inline std::string Login_Channel_Url;
    static inline std::string Auto_Login_Url;
    static inline std::string Get_Maintenance_Notice_Url;
    static inline std::string Get_User_Info_Url;
    static inline std::string Report_Role_Info_Url;
    static inline std::string Report_User_Login_Url;
    static inline std::string Unbind_Char_Url;
    static inline std::string Delete_Account_Url;
    static inline std::string Get_Lately_Login_Url;
    static inline std::string Get_Server_List_Url;
    static inline std::string Get_Char_Num_Of_Server_Url;
    static inline std::string Get_Server_Status_Url;
    static inline std::string Login_Game_Server_Url;
    static inline std::string Get_Product_List_Url;
    static inline std::string Create_Order_Url;
    static inline std::string Pay_Callback_Url;
    static inline std::string Real_Name_URL;
    static inline std::string Query_Real_Name_Status_URL;
    static inline std::string SY_Login_Url;
    static inline std::string Channel_Extra_Url;
    static inline std::string Direct_Login_Url;

    // Center URLs: Center_Domain + "/api/p" + channelId + "/" + service + "/o_system/" + systemTag;
    // role URLs: Role_Domain + path. Trailing "/" of both domains are removed first.
    static void GenerateUrls(const std::string& channelId, const std::string& systemTag);

    // Fills from the init answer's data (expanded by VornUtils::ParseUrls; data is changed):
    // the login cache's channel_id from "channel_id", the required keys in table order, then the
    // optional ones (absent: empty). False at the first missing required key, with the fields
    // before it already set and an error line naming the key; the core then reports 102.
    static bool FillFromInitAnswer(Platform::Json& data);

    // Every field back to empty (test isolation).
    static void ResetForTests();
};

}  // namespace VornSpace
