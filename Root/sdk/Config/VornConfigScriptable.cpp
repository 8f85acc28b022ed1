/*
 * Converts the configuration asset between its JSON record and the C++ structs. FromJson starts
 * from a default-constructed object and overwrites only what the record supplies, going down
 * through nested objects with Sub and reading single values with Get. Both helpers carry a path
 * prefix so that a type error names the exact member. ToJson writes the same keys back, so a field
 * added to one direction has to be added to the other.
 */
#include "Root/sdk/Config/VornConfigScriptable.h"

#include "Root/sdk/Base/Exceptions.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

// Copies one member into out if it is present. An absent or null member leaves out untouched,
// which is how defaults survive. Types are checked strictly without conversion: for an int, 3 is
// accepted, while 3.0 and "3" throw.
template <typename T>
void Get(const Json& obj, const std::string& path, const char* key, T& out) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return;
    bool ok;
    if constexpr (std::is_same_v<T, bool>) ok = it->is_boolean();
    else if constexpr (std::is_same_v<T, int>) ok = it->is_number_integer();
    else ok = it->is_string();
    // The prefix already ends in a dot, so "miniGame.wxPay." and "ENV" give "miniGame.wxPay.ENV".
    if (!ok) throw ArgumentException("VornConfigScriptable: wrong type at " + path + key);
    out = it->get<T>();
}

// Returns the nested object, or a shared empty one when it is absent or null, so the Get calls
// that follow find nothing and keep the defaults. The empty object is static because a reference
// to it is returned; otherwise the result refers into obj, which must outlive it.
const Json& Sub(const Json& obj, const std::string& path, const char* key) {
    static const Json empty = Json::object();
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return empty;
    if (!it->is_object()) throw ArgumentException("VornConfigScriptable: wrong type at " + path + key);
    return *it;
}

}  // namespace

// Fails as a whole: the first wrong type throws and no partly filled object is returned. Unknown
// keys are ignored.
VornConfigScriptable VornConfigScriptable::FromJson(const Json& r) {
    if (!r.is_object()) throw ArgumentException("VornConfigScriptable: the record is not an object");
    VornConfigScriptable c;
    Get(r, "", "isEnableScriptableObject", c.isEnableScriptableObject);
    Get(r, "", "domain", c.domain);
    Get(r, "", "channelId", c.channelId);
    Get(r, "", "isLandscape", c.isLandscape);
    Get(r, "", "inHouse", c.inHouse);
    if (auto it = r.find("ChannelArgs"); it != r.end() && !it->is_null()) {
        if (!it->is_array()) throw ArgumentException("VornConfigScriptable: wrong type at ChannelArgs");
        for (size_t i = 0; i < it->size(); ++i) {
            const Json& a = (*it)[i];
            // The index goes into the path, so a bad value in the second entry is reported as
            // "ChannelArgs[1].value".
            std::string path = "ChannelArgs[" + std::to_string(i) + "].";
            if (!a.is_object()) throw ArgumentException("VornConfigScriptable: wrong type at " + path);
            ChannelArg arg;
            Get(a, path, "key", arg.key);
            Get(a, path, "value", arg.value);
            // Entries keep the record's order and repeated keys are not merged; an entry without
            // "key" or "value" is kept with that text empty.
            c.ChannelArgs.push_back(arg);
        }
    }
    const Json& m = Sub(r, "", "miniGame");
    Get(m, "miniGame.", "WX_APP_ID", c.miniGame.WX_APP_ID);
    Get(m, "miniGame.", "role_domain", c.miniGame.role_domain);
    Get(m, "miniGame.", "mini_game_version", c.miniGame.mini_game_version);
    const Json& w = Sub(m, "miniGame.", "wxPay");
    // Starting from the default's number keeps DEBUG when the record has no ENV.
    int env = static_cast<int>(c.miniGame.wxPay.ENV);
    Get(w, "miniGame.wxPay.", "ENV", env);
    // Only 0 selects RELEASE; 1 and any other integer, such as 7, become DEBUG, so the enum never
    // holds an undeclared value.
    c.miniGame.wxPay.ENV = env == 0 ? WxEnvType::RELEASE : WxEnvType::DEBUG;
    Get(w, "miniGame.wxPay.", "IOS_PAY_APP_ID", c.miniGame.wxPay.IOS_PAY_APP_ID);
    Get(w, "miniGame.wxPay.", "IOS_PAY_URL", c.miniGame.wxPay.IOS_PAY_URL);
    Get(w, "miniGame.wxPay.", "WX_PAY_ZONE_ID", c.miniGame.wxPay.WX_PAY_ZONE_ID);
    Get(w, "miniGame.wxPay.", "WX_PAY_OFFER_ID", c.miniGame.wxPay.WX_PAY_OFFER_ID);
    const Json& t = Sub(m, "miniGame.", "taConfig");
    Get(t, "miniGame.taConfig.", "APP_ID", c.miniGame.taConfig.APP_ID);
    Get(t, "miniGame.taConfig.", "SERVER_URL", c.miniGame.taConfig.SERVER_URL);
    Get(t, "miniGame.taConfig.", "ENABLE_LOG", c.miniGame.taConfig.ENABLE_LOG);
    Get(t, "miniGame.taConfig.", "AUTO_TRACK_APP_SHOW", c.miniGame.taConfig.AUTO_TRACK_APP_SHOW);
    Get(t, "miniGame.taConfig.", "AUTO_TRACK_APP_HIDE", c.miniGame.taConfig.AUTO_TRACK_APP_HIDE);
    const Json& o = Sub(m, "miniGame.", "Oreyun");
    Get(o, "miniGame.Oreyun.", "OREYUN_ENABLED", c.miniGame.Oreyun.OREYUN_ENABLED);
    Get(o, "miniGame.Oreyun.", "OREYUN_APP_KEY", c.miniGame.Oreyun.OREYUN_APP_KEY);
    const Json& x = Sub(m, "miniGame.", "Txad");
    Get(x, "miniGame.Txad.", "GDT_ENABLED", c.miniGame.Txad.GDT_ENABLED);
    Get(x, "miniGame.Txad.", "GDT_URL", c.miniGame.Txad.GDT_URL);
    Get(x, "miniGame.Txad.", "GDT_TOKEN", c.miniGame.Txad.GDT_TOKEN);
    Get(x, "miniGame.Txad.", "ACTION_SET_ID", c.miniGame.Txad.ACTION_SET_ID);
    return c;
}

// Writes the fields even when they still hold defaults, so reading the result back does not depend
// on the VornConfig values of that moment.
Json VornConfigScriptable::ToJson() const {
    Json args = Json::array();
    for (const auto& a : ChannelArgs) args.push_back(Json{{"key", a.key}, {"value", a.value}});
    const auto& m = miniGame;
    Json j = Json::object();
    j["isEnableScriptableObject"] = isEnableScriptableObject;
    j["domain"] = domain;
    j["channelId"] = channelId;
    j["isLandscape"] = isLandscape;
    j["inHouse"] = inHouse;
    j["ChannelArgs"] = args;
    Json mj = Json::object();
    mj["WX_APP_ID"] = m.WX_APP_ID;
    mj["role_domain"] = m.role_domain;
    mj["mini_game_version"] = m.mini_game_version;
    // ENV is written as its number, 0 or 1, the form FromJson expects.
    mj["wxPay"] = Json{{"ENV", static_cast<int>(m.wxPay.ENV)}, {"IOS_PAY_APP_ID", m.wxPay.IOS_PAY_APP_ID},
                       {"IOS_PAY_URL", m.wxPay.IOS_PAY_URL}, {"WX_PAY_ZONE_ID", m.wxPay.WX_PAY_ZONE_ID},
                       {"WX_PAY_OFFER_ID", m.wxPay.WX_PAY_OFFER_ID}};
    mj["taConfig"] = Json{{"APP_ID", m.taConfig.APP_ID}, {"SERVER_URL", m.taConfig.SERVER_URL},
                          {"ENABLE_LOG", m.taConfig.ENABLE_LOG}, {"AUTO_TRACK_APP_SHOW", m.taConfig.AUTO_TRACK_APP_SHOW},
                          {"AUTO_TRACK_APP_HIDE", m.taConfig.AUTO_TRACK_APP_HIDE}};
    mj["Oreyun"] = Json{{"OREYUN_ENABLED", m.Oreyun.OREYUN_ENABLED}, {"OREYUN_APP_KEY", m.Oreyun.OREYUN_APP_KEY}};
    mj["Txad"] = Json{{"GDT_ENABLED", m.Txad.GDT_ENABLED}, {"GDT_URL", m.Txad.GDT_URL},
                      {"GDT_TOKEN", m.Txad.GDT_TOKEN}, {"ACTION_SET_ID", m.Txad.ACTION_SET_ID}};
    j["miniGame"] = mj;
    return j;
}

}  // namespace VornSpace
