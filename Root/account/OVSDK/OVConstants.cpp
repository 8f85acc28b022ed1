/*
 * Builds the account server's request addresses and reads its answers, without sending anything
 * itself. Each OVProtocol builder lists its fields in query order and joins them to an OVConstants
 * address through GetRequestURL; Read turns the returned body into an Answer. BaseUrl is looked up
 * on each call, so a change applies from the next address built.
 */
#include "Root/account/OVSDK/OVConstants.h"

#include "Platform/Reflect/Json.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/Core/VornSDK.h"

namespace OVSDKSpace {
namespace {

using Json = Platform::Json;

std::string ChannelId() { return VornSpace::VornSDK::GetChannelId().value_or(""); }

// A member as text: texts as they are, numbers in their JSON form, anything else "".
std::string TextOf(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    // The number 1 and the text "1" both give "1", which lets Read accept either form; true and
    // null give "".
    if (it->is_number()) return it->dump();
    return "";
}

}  // namespace

std::string OVConstants::CurrentBaseUrl() { return BaseUrl.empty() ? VornSpace::VornConfig::OVSDK::BASE_URL : BaseUrl; }

std::string OVProtocol::Login(const std::string& phone, const std::string& password) {
    OVParams p{{"acc", phone}, {"type", "account"}};
    // Added before channel_id because the vector's order is the query's order.
    if (!password.empty()) p.emplace_back("pwd", OVEncrypts::md5(password));
    p.emplace_back("channel_id", ChannelId());
    return OVUtils::GetRequestURL(OVConstants::loginUrl(), p);
}

std::string OVProtocol::Register(const std::string& phone, const std::string& password) {
    OVParams p{{"account", phone}};
    if (!password.empty()) p.emplace_back("pwd", OVEncrypts::md5(password));
    p.emplace_back("channel_id", ChannelId());
    return OVUtils::GetRequestURL(OVConstants::registerUrl(), p);
}

std::string OVProtocol::Code(const std::string& type, const std::string& phone) {
    return OVUtils::GetRequestURL(OVConstants::codeUrl(), {{"type", type}, {"phone", phone}});
}

std::string OVProtocol::ResetPassword(const std::string& phone, const std::string& password, const std::string& code) {
    // Unlike Login and Register, this always includes pwd.
    return OVUtils::GetRequestURL(OVConstants::changePwdUrl(),
                                  {{"phone", phone}, {"pwd", OVEncrypts::md5(password)}, {"code", code}});
}

OVProtocol::Answer OVProtocol::Read(const std::string& body) {
    Answer a;
    // With exceptions turned off, a body that is no JSON gives a value that is no object, so the
    // caller gets an Answer with readable false.
    Json j = Json::parse(body, nullptr, false);
    if (!j.is_object()) return a;
    a.readable = true;
    a.success = TextOf(j, "s") == "1";
    a.message = TextOf(j, "m");
    // A missing "d" leaves userId and token empty without affecting success, so a login has to
    // check them separately.
    if (auto d = j.find("d"); d != j.end() && d->is_object()) {
        a.userId = TextOf(*d, "user_id");
        a.token = TextOf(*d, "token");
    }
    return a;
}

}  // namespace OVSDKSpace
