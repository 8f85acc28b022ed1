#pragma once
// What the server-list flows share: the compact form's expansion and the request for the
// player's roles. Each caller keeps its own results, codes and log lines. Main thread.
#include <functional>
#include <stdexcept>
#include <string>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

// An answer member of another kind than the flow reads.
struct UnusableAnswer : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ServerListData {
public:
    // The server list of an answer's "data": "server_list" as received without "server_header";
    // with it, one object per row, its i-th member named by the i-th header entry (as text).
    // Throws UnusableAnswer: no "server_list" array, a header or row that is no array, a row
    // longer than the header.
    static Platform::Json DealServerList(const Platform::Json& data);

    // The roles of the player as one request ends.
    struct UserInfo {
        enum class Outcome { Ok, Refused, Failed, Unusable } outcome = Outcome::Failed;
        // The two members as answered (any kind); {} for a missing one and unless Ok.
        Platform::Json roleInfoList = Platform::Json::object();
        Platform::Json recentLoginServerList = Platform::Json::object();
        std::string answer;   // the answer's text ("" when the request failed)
        std::string message;  // the answer's "msg", the error text, or why it cannot be handled
    };
    // "channel_id" and "vorn_uid" to the user-info address, no spinner, with the common fields.
    static void DoGetUserInfo(std::function<void(const UserInfo&)> done);
    // One answer read: on status 1 the members taken and "first_server_id" stored when present.
    static UserInfo ReadUserInfo(const std::string& answer);

    // An outside JSON text as a value; null when it is no JSON or nests past the answers' cap.
    static Platform::Json ParseOutside(const std::string& text);
    // A value's JSON text (member order kept; bytes that are no UTF-8 replaced).
    static std::string Dump(const Platform::Json& value);
    // A member that must be a string or a number, as text.
    static std::string IdText(const Platform::Json& object, const char* key);
};

}  // namespace VornSpace
