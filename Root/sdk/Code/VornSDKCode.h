/*
 * Keeps name and number together in list macros, which are expanded here into constants and in the
 * source file into the switches that turn a code back into its name. The public and inner tables
 * become one class each. The tool codes take two routes: a list macro for the facade, and a
 * hand-written class with its own names for some of the same numbers. Tool codes are recognised by
 * range rather than by table, so adding one means checking IsToolCode, and IsDelivered if
 * listeners are to get it.
 */
#pragma once
// The SDK's result codes. VornSDKCode is what listeners may receive, VornSDKInnerCode what the
// interceptors turn into public codes; the device tools report codes outside both tables.
// The tables are scoped: Real_Name_Suc and Get_Server_List_Fail exist in both with different values.
#include <string>
#include <string_view>

namespace VornSpace {

// Order carries no meaning: 2601 stands before 1201. The last digit does not tell the outcome
// either: 1202 is a failure, but 1102 is Hot_Update_Ing and its failure is 1103, so compare with
// the constants. A number may occur only once, since VornSDKCodeName expands the list into one
// switch.
#define VORN_SDK_CODES(X)                     \
    X(Init_Suc, 101)                          \
    X(Init_Fail, 102)                         \
    X(Init_Suc_To_Game, 103)                  \
    X(Login_Suc, 111)                         \
    X(Login_Fail, 112)                        \
    X(Login_Suc_To_Game, 113)                 \
    X(Pay_Suc, 121)                           \
    X(Pay_Fail, 122)                          \
    X(Real_Name_Suc, 131)                     \
    X(Real_Name_Fail, 132)                    \
    X(Exit_Suc, 141)                          \
    X(Exit_Fail, 142)                         \
    X(Extend_Fuc_Suc, 151)                    \
    X(Extend_Fuc_Fail, 152)                   \
    X(Logout_Suc, 161)                        \
    X(Logout_Fail, 162)                       \
    X(Switch_Account_Suc, 171)                \
    X(Switch_Account_Fail, 172)               \
    X(Get_Hot_Update_Info_Suc, 1001)          \
    X(Get_Hot_Update_Info_Fail, 1002)         \
    X(Get_Hot_Update_Download_List_Fail, 1003) \
    X(Hot_Update_Suc, 1101)                   \
    X(Hot_Update_Ing, 1102)                   \
    X(Hot_Update_Fail, 1103)                  \
    X(Force_Update_Find, 1111)                \
    X(Force_Update_End, 1112)                 \
    X(Get_Recent_Server_And_Role_Suc, 2301)   \
    X(Get_Recent_Server_And_Role_Fail, 2302)  \
    X(Unbind_Char_Suc, 2401)                  \
    X(Unbind_Char_Fail, 2402)                 \
    X(Delete_Account_Suc, 2601)               \
    X(Delete_Account_Fail, 2602)              \
    X(Get_Server_List_Suc, 1201)              \
    X(Get_Server_List_Fail, 1202)             \
    X(Refresh_Server_Info_Suc, 2001)          \
    X(Refresh_Server_Info_Fail, 2002)         \
    X(Get_CharNum_Of_Server_Suc, 2501)        \
    X(Get_CharNum_Of_Server_Fail, 2502)       \
    X(Get_Game_Notices_Suc, 1301)             \
    X(Get_Game_Notices_Fail, 1302)            \
    X(Login_Game_Server_Suc, 1401)            \
    X(Login_Game_Server_Fail, 1402)           \
    X(Get_Product_List_Suc, 1501)             \
    X(Get_Product_List_Fail, 1502)            \
    X(Get_Product_List_To_Native, 1503)       \
    X(Report_Game_Role_Info_Suc, 1601)        \
    X(Report_Game_Role_Info_Fail, 1602)       \
    X(Get_App_Info_Suc, 1701)                 \
    X(Get_App_Info_Fail, 1702)                \
    X(Get_Game_Res_Info_Suc, 1801)            \
    X(Get_Game_Res_Info_Fail, 1802)           \
    X(Get_Game_Res_Download_List_Fail, 1803)  \
    X(Game_Res_Download_Suc, 1901)            \
    X(Game_Res_Downloading, 1902)             \
    X(Game_Res_Download_Fail, 1903)           \
    X(Game_Res_Unzip_Suc, 2101)               \
    X(Game_Res_Unzip_Start, 2102)             \
    X(Game_Res_Unzip_Fail, 2103)              \
    X(Game_Res_Unzip_Ing, 2104)               \
    X(Get_Init_Extra_Data_Suc, 2201)          \
    X(Get_Init_Extra_Data_Fail, 2202)         \
    X(Get_Download_Info_Suc, 2701)            \
    X(Get_Download_Info_Fail, 2702)           \
    X(Get_Download_Info_List_Fail, 2703)      \
    X(Download_Suc, 2801)                     \
    X(Download_Ing, 2802)                     \
    X(Download_Fail, 2803)                    \
    X(Net_Type_Change, 5001)

// 1504 lies beside the public 1501 to 1503, so a test such as code > 50000 would miss it. A number
// that also stood in the public table would be named from there, because VornSDKCodeName tries
// that table first.
#define VORN_SDK_INNER_CODES(X)               \
    X(Login_Three_SDK_Fail, 50101)            \
    X(Login_Three_Fail, 50102)                \
    X(Login_Three_Server_Check_Fail, 50103)   \
    X(Login_Block_With_FCM, 50104)            \
    X(Real_Name_Start, 50201)                 \
    X(Real_Name_Suc, 50202)                   \
    X(Get_Recent_Roles_Fail, 50301)           \
    X(Get_Recent_Server_Fail, 50302)          \
    X(Get_Server_List_Fail, 50401)            \
    X(Get_Roles_List_Fail, 50402)             \
    X(Get_Product_List_Local_Fail, 1504)

// The device-tools facade's result codes: the names and values of ToolSDK's constants (the
// facade declares them from this table; logs name codes with it).
#define VORN_TOOL_SDK_CODES(X)                \
    X(AUDIO_RECORD_SUC, 500)                  \
    X(AUDIO_RECORD_FAIL, 501)                 \
    X(AUDIO_RECORD_CANCEL, 502)               \
    X(AUDIO_PLAY_START, 503)                  \
    X(AUDIO_PLAY_STOP, 504)                   \
    X(AUDIO_RECORD_START, 505)                \
    X(AUDIO_PLAY_COMPLETE, 506)               \
    X(PUSH_TOKEN, 600)                        \
    X(NOTCH_SUC, 700)                         \
    X(DEVICEINFO_SUC, 701)                    \
    X(OPEN_NOTCH_SUC, 702)                    \
    X(BATTERY_INFO_SUC, 800)                  \
    X(REQUEST_PERMISSION_RESULT_SUC, 801)     \
    X(REQUEST_PERMISSION_RESULT_FAIL, 802)    \
    X(AD_LOAD_SUC, 901)                       \
    X(AD_LOAD_FAIL, 902)                      \
    X(AD_LOADING, 903)                        \
    X(AD_EXPIRED, 904)                        \
    X(AD_SHOWN, 911)                          \
    X(AD_CLICKED, 912)                        \
    X(AD_DISMISSED, 913)                      \
    X(AD_SHOW_FAILED, 914)                    \
    X(AD_COMPLETE, 915)                       \
    X(AD_EARNED, 916)                         \
    X(WEBVIEW_EXIT_CODE, 10001)

// Turns X(Init_Suc, 101) into static constexpr int Init_Suc = 101; the result is usable as a case
// label and compares directly with the int codes that the functions below take.
#define VORN_DECLARE_CODE(name, value) static constexpr int name = value;

// Plain ints rather than an enum, so public, inner and tool codes all fit the same int parameter;
// in return, the compiler does not catch a code taken from the wrong class.
class VornSDKCode {
public:
    VORN_SDK_CODES(VORN_DECLARE_CODE)
};

// A separate class is needed because one scope could not hold both values of Real_Name_Suc, 131
// and 50202; the class name in front decides which one is meant.
class VornSDKInnerCode {
public:
    VORN_SDK_INNER_CODES(VORN_DECLARE_CODE)
};

#undef VORN_DECLARE_CODE

// Codes of the device tools (native tools or the default tools).
class VornToolCode {
public:
    // These constants share numbers with the tool table under other names: 500 is both
    // Voice_Upload_Suc and AUDIO_RECORD_SUC. Nothing in the code ties the two together, so a
    // changed number has to be changed in both places and in the ranges of IsToolCode.
    static constexpr int Voice_Upload_Suc = 500;
    static constexpr int Voice_Upload_Fail = 501;
    static constexpr int Voice_Record_Cancel = 502;
    static constexpr int Voice_Play_Start = 503;
    static constexpr int Voice_Play_Stop = 504;
    static constexpr int Voice_Recording = 505;
    static constexpr int Voice_Play_Complete = 506;
    // Not every tool code has a constant in this class: 600, 701, 702, 802, 901 to 916 and 10001
    // are recognised by IsToolCode as well.
    static constexpr int Notch_Info = 700;
    static constexpr int Battery_Info = 800;
    static constexpr int Permission_Result = 801;

    // True for the codes the tools interceptor reports: 500-506, 600, 700-702, 800-802, 901-916, 10001.
    static bool IsToolCode(int code);
    // True for the tool codes that reach listeners (all but 905-910).
    static bool IsDelivered(int code);
};

// The constant's name of a code for the logs ("Init_Suc"; inner codes as "Inner.Real_Name_Suc",
// tool codes as "Tool.<code>"); "Unknown" for any other number.
std::string VornSDKCodeName(int code);

}  // namespace VornSpace
