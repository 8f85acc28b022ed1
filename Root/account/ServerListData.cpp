/*
 * Reads answers of the server back end into plain JSON values. DealServerList works on the data of
 * a server-list answer, while DoGetUserInfo posts a request and passes the answer's text through
 * ReadUserInfo to the caller's callback. A member of the wrong kind raises UnusableAnswer:
 * ReadUserInfo turns it into an outcome, but DealServerList lets it reach its caller. The one
 * state written here is the first server id in VornSDKCache.
 */
#include "Root/account/ServerListData.h"

#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

using Json = Platform::Json;

Json ServerListData::DealServerList(const Json& data) {
    if (!data.is_object()) throw UnusableAnswer("data is no object");
    auto list = data.find("server_list");
    if (list == data.end() || !list->is_array()) throw UnusableAnswer("server_list is missing or no array");
    auto header = data.find("server_header");
    // Without a header the rows go back unchecked, so their kind is still the caller's to test.
    if (header == data.end()) return *list;
    if (!header->is_array()) throw UnusableAnswer("server_header is no array");
    Json servers = Json::array();
    for (const auto& row : *list) {
        if (!row.is_array()) throw UnusableAnswer("a row of server_list is no array");
        // A longer row would index past the header. A shorter one is accepted and just lacks the
        // last members: header ["id","name"] with rows [1,"a"] and [2] gives {"id":1,"name":"a"}
        // and {"id":2}.
        if (row.size() > header->size()) throw UnusableAnswer("a row of server_list is longer than server_header");
        Json server = Json::object();
        for (size_t i = 0; i < row.size(); ++i) server[VornUtils::ValueText((*header)[i])] = row[i];
        servers.push_back(std::move(server));
    }
    return servers;
}

ServerListData::UserInfo ServerListData::ReadUserInfo(const std::string& answer) {
    UserInfo info;
    // Kept before parsing, so refused and unusable answers carry their text too.
    info.answer = answer;
    auto bean = VornNetworkBean::Parse(answer);
    if (!bean.IsSuccess()) {
        info.outcome = UserInfo::Outcome::Refused;
        info.message = bean.Msg;
        return info;
    }
    try {
        if (!bean.Data.is_object()) throw UnusableAnswer("data is no object");
        std::string first;
        bool hasFirst = bean.Data.contains("first_server_id");
        if (hasFirst) first = IdText(bean.Data, "first_server_id");
        Json roles = bean.Data.value("role_info_list", Json::object());
        Json recent = bean.Data.value("recent_login_server_list", Json::object());
        // Stored after the reads above, because IdText may throw: an answer found unusable leaves
        // the cached id as it was.
        if (hasFirst) VornSDKCache::first_server_id = first;
        info.roleInfoList = std::move(roles);
        info.recentLoginServerList = std::move(recent);
        info.outcome = UserInfo::Outcome::Ok;
    } catch (const UnusableAnswer& e) {
        info.outcome = UserInfo::Outcome::Unusable;
        info.message = e.what();
    }
    return info;
}

void ServerListData::DoGetUserInfo(std::function<void(const UserInfo&)> done) {
    // Serves both the missing client and a failed request. The outcome needs no setting, since a
    // new UserInfo starts as Failed.
    auto failed = [done](const std::string& error) {
        UserInfo info;
        info.message = error;
        done(info);
    };
    auto network = VornSingleUI<VornNetwork>::Instance();
    // Here the callback runs before DoGetUserInfo returns, so callers must be ready for that.
    if (!network) return failed("no network client");
    Json params = {{"channel_id", VornSDKCache::channel_id}, {"vorn_uid", VornSDKCache::vorn_uid}};
    network->DoPost(
        VornSDKUrls::Get_User_Info_Url, params, [done](const std::string& answer) { done(ReadUserInfo(answer)); },
        failed, false, true);
}

Json ServerListData::ParseOutside(const std::string& text) {
    // The depth is tested on the raw text, before the parser builds any nested value.
    if (VornNetworkBean::TooDeep(text)) return Json();
    // With exceptions off, bad text yields a discarded value, returned as null. The valid text
    // "null" therefore looks the same to the caller.
    Json value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? Json() : value;
}

// The replace handler matters: with the default one, dump throws on bytes that are not UTF-8.
std::string ServerListData::Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string ServerListData::IdText(const Json& object, const char* key) {
    auto it = object.find(key);
    // Null, booleans, arrays and objects are rejected like a missing member, so a returned id came
    // from real text or a number.
    if (it == object.end() || !(it->is_string() || it->is_number()))
        throw UnusableAnswer(std::string(key) + " is missing or no text");
    return VornUtils::ValueText(*it);
}

}  // namespace VornSpace
