/*
 * Plays the account, role, order and real-name services for a test by registering scripted routes
 * on a Server and answering them from one in-memory State. A request reaches State::Handle, which
 * takes the lock, lets a reply queued for that route answer first, and otherwise goes to Serve and
 * its two helpers. Logins create accounts and issue the tokens that later requests are checked
 * against. The public setters and getters change or read the same State under the same lock, so a
 * test can adjust answers while requests are running. Destruction wakes waiting requests, and
 * routes still registered afterwards answer 503.
 */
#include "apps/devserver/SdkBackend.h"

#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Text/Digest.h"
#include "Platform/Time/WallClock.h"
#include "apps/devserver/ReplyQueue.h"

namespace DevServer {
namespace {

// Packs three bytes into 24 bits and emits them as four 6-bit indexes into the alphabet. One or
// two leftover bytes are zero-filled on the right and padded with '='. For example, "A" (0x41)
// becomes v = 0x410000, whose top two indexes are both 16, giving "QQ==".
std::string Base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size, since size - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte above 0x7F would otherwise
        // sign-extend and overwrite its neighbours' bits.
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint8_t(bytes[i]) << 16 | (rest == 2 ? uint8_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The result is twice as long as the argument, two digits per byte: RandomHex(16) gives 32
// characters.
std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size()));
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

int64_t NowSeconds() { return Platform::WallClock::UnixMilliseconds() / 1000; }

// A form's [key, value] pairs as an object (the last of a repeated key wins).
Json FormOf(const Json& request) {
    // A request without a form yields an empty object, so later Field lookups give "" and take the
    // missing-parameter branches instead of throwing.
    Json form = Json::object();
    if (auto it = request.find("form"); it != request.end() && it->is_array())
        for (const auto& pair : *it) form[pair[0].get<std::string>()] = pair[1];
    return form;
}

// Missing keys and values that are not strings both read as "", so callers need one empty() test
// to reject absent, blank and wrongly typed parameters.
std::string Field(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The HTTP status is 200 even for refusals; the outcome travels in the body's "status", where this
// code uses 1 for success and 0 for its own refusals. HTTP-level errors come from queued replies
// or from the route handlers.
Answer Envelope(int status, const std::string& msg, const Json& data = Json::object()) {
    return Answer(200, "application/json", Json{{"status", status}, {"msg", msg}, {"data", data}}.dump());
}

}  // namespace

// Everything the handlers and the public methods share. It is held by shared_ptr so that a request
// in progress can outlive the SdkBackend. Apart from `server` and `options`, which are set at
// construction, members are read and written with `lock` held.
struct SdkBackend::State {
    Server& server;
    Options options;
    mutable std::mutex lock;
    // Goes with `lock`: signalled when a held reply is released and when `stopping` is set.
    // Waiters of all routes share it.
    std::condition_variable changed;
    bool stopping = false;
    ReplyQueue<Route> replies;

    // An empty vornUid marks an entry that AccountOf has just created. vornToken stays empty until
    // the first login answer, even if a test has already set gates or issued a login token for the
    // account.
    struct Account {
        std::string vornUid;
        Gates gates;
        // Set once a test gives this account gates of its own; from then on SetDefaultGates leaves
        // it alone.
        bool ownGates = false;
        bool verified = false;
        std::string vornToken;
    };
    std::map<std::string, Account> accounts;        // by channel uid
    std::map<std::string, std::string> loginTokens;  // token -> channel uid
    std::map<std::string, std::string> directTokens;
    Gates defaults;
    // Unset means the upload answer points at a clip under the server's own address; an empty
    // string that was set is still used as given.
    std::optional<std::string> voiceClipUrl;
    std::vector<std::string> voiceUploads;
    std::map<std::string, std::string> paybacks;  // order id -> money
    // When empty, LoginThree accepts any token.
    std::function<bool(const std::string&, const std::string&)> issuedLogin;
    int accepted = 0, refused = 0, nextUid = 1;

    // What the table, notice and order services answer from. Apart from the counters and the
    // one-shot refusal, requests only read it.
    struct Tables {
        Json servers = Json::array();
        bool compact = false;
        Json roles = Json::array(), recent = Json::array();
        std::string firstServerId;
        Json counts = Json::object();
        int rnd = 0;
        Json gameLogin, notices = Json::object(), products = Json::array();
        int refusal = 0, orders = 0;
    } tables;

    State(Server& s, Options o) : server(s), options(std::move(o)) {}

    // Finds or creates the account. A new one gets the next number, so the first is "100001", and
    // a copy of the current default gates. The reference stays valid while other accounts are
    // added, because std::map does not move its elements.
    Account& AccountOf(const std::string& channelUid) {
        auto& a = accounts[channelUid];
        if (a.vornUid.empty()) {
            a.vornUid = std::to_string(100000 + nextUid++);
            a.gates = defaults;
        }
        return a;
    }

    std::string IssueToken(const std::string& channelUid, int64_t lifetime) {
        std::string token = MakeToken(NowSeconds() + lifetime);
        loginTokens[token] = channelUid;
        return token;
    }

    // Runs with the lock held.
    Answer LoginAnswer(const std::string& channelUid) {
        Account& a = AccountOf(channelUid);
        const Gates& g = a.gates;
        Json info = Json::object();
        // Leaves the key out entirely for an empty gate, so a test can script an absent field and
        // not just a blank one.
        auto put = [&](const char* key, const std::string& value) {
            if (!value.empty()) info[key] = value;
        };
        put("realname_switch", g.realname_switch);
        if (!g.realname_switch.empty()) info["crc"] = g.crc;
        // A completed real-name check overrides the scripted flag, so the next login of a verified
        // account reports "1".
        put("fangchenmi_flag", a.verified ? std::string("1") : g.fangchenmi_flag);
        put("fangchenmi_switch", g.fangchenmi_switch);
        put("fangchenmi_block", g.fangchenmi_block);
        info["real_name_url"] = server.BaseUrl() + PathOf(Route::RealName);
        info["real_name_status_url"] = server.BaseUrl() + PathOf(Route::RealNameStatus);
        // Each login replaces the account's vorn_token, so a LatelyRoles request carrying the
        // token of an earlier login is refused.
        Json data = {{"game_id", options.gameId},
                     {"vorn_uid", a.vornUid},
                     {"channel_uid", channelUid},
                     {"vorn_token", a.vornToken = RandomHex(16)}};
        if (g.loginToken) data["login_token"] = IssueToken(channelUid, options.tokenLifetime);
        if (g.directLoginToken) {
            std::string direct = RandomHex(16);
            directTokens[direct] = channelUid;
            data["direct_login_token"] = direct;
        }
        data["info"] = info;
        return Envelope(1, "", data);
    }

    // Builds the path from fixed text and `options` alone, which is why it can be called without
    // the lock, as the constructor and Path do. The registered routes and the URLs sent in login
    // answers both come from here, so they stay in step.
    std::string PathOf(Route route) const {
        const std::string center = "/api/p" + options.channel + "/";
        const std::string system = "/o_system/" + options.tag;
        switch (route) {
            case Route::LoginThree: return center + "login_three" + system;
            case Route::AutoLogin: return center + "auto_login" + system;
            case Route::DirectLogin: return center + "direct_login" + system;
            case Route::Unbind: return "/roles/role/unbind_role";
            case Route::RealName: return "/realname/verify";
            case Route::RealNameStatus: return "/realname/status";
            case Route::LatelyRoles: return "/roles/role/lately";
            case Route::ServerState: return center + "server" + system;
            case Route::ServerList: return center + "server_list" + system;
            case Route::RoleInfo: return "/roles/role/info";
            case Route::ServerUserNum: return center + "server_user_num" + system;
            case Route::GameLogin: return center + "login" + system;
            case Route::LoginReport: return "/roles/report/login";
            case Route::Notices: return center + "notice_list" + system;
            case Route::RoleReport: return "/roles/report/role_info";
            case Route::GoodsList: return center + "goods_list" + system;
            case Route::CreateOrder: return center + "create_order" + system;
            case Route::VoiceUpload: return "/voice/upload";
            case Route::Payback: return center + "payback" + system;
        }
        return "/";
    }

    // Keeps empty pieces: "3,7" gives "3" and "7", "3," gives "3" and "", and an empty string
    // gives a single empty id.
    static std::vector<std::string> SplitIds(const std::string& joined) {
        std::vector<std::string> ids;
        size_t start = 0;
        for (size_t comma; (comma = joined.find(',', start)) != std::string::npos; start = comma + 1)
            ids.push_back(joined.substr(start, comma - start));
        ids.push_back(joined.substr(start));
        return ids;
    }
    // Lets a table hold server_id as a number or a string: 5 is dumped as "5" and so matches the
    // text a form carries.
    static std::string IdText(const Json& server) {
        auto it = server.find("server_id");
        if (it == server.end()) return "";
        return it->is_string() ? it->get<std::string>() : it->dump();
    }

    // The server and role table's services. Runs with the lock held.
    Answer ServeTables(Route route, const Json& form) {
        Json roleData = {{"first_server_id", tables.firstServerId},
                         {"recent_login_server_list", tables.recent},
                         {"role_info_list", tables.roles}};
        switch (route) {
            case Route::LatelyRoles: {
                const std::string uid = Field(form, "vorn_uid"), token = Field(form, "vorn_token");
                // Accounts are keyed by channel uid, so finding one by vorn_uid takes a scan. The
                // test for an empty token is needed because an account that never logged in has an
                // empty vornToken, which a request without a token would otherwise match.
                for (const auto& [channelUid, a] : accounts)
                    if (!uid.empty() && a.vornUid == uid && !token.empty() && a.vornToken == token)
                        return Envelope(1, "", roleData);
                return Envelope(0, "vorn_token invalid");
            }
            case Route::RoleInfo:
                if (Field(form, "vorn_uid").empty()) return Envelope(0, "缺少参数");
                return Envelope(1, "", roleData);
            case Route::ServerState: {
                Json list = Json::array();
                // The answer follows the order of the requested ids: an id asked for twice is
                // listed twice, and an unknown one is left out.
                for (const auto& id : SplitIds(Field(form, "server_id")))
                    for (const auto& server : tables.servers)
                        if (IdText(server) == id) list.push_back(server);
                return Envelope(1, "", {{"server_list", list}});
            }
            case Route::ServerList: {
                Json data = Json::object();
                // The compact form sends the key names once and then one row of values per server.
                // The first server's keys define the columns: {"a":1,"b":2} and {"b":3} give the
                // header a, b and the rows [1,2] and [null,3]. A key that only later servers have
                // is not sent. An empty table uses the plain form, as there is no first server to
                // take keys from.
                if (tables.compact && !tables.servers.empty()) {
                    Json header = Json::array(), rows = Json::array();
                    for (auto it = tables.servers[0].begin(); it != tables.servers[0].end(); ++it) header.push_back(it.key());
                    for (const auto& server : tables.servers) {
                        Json row = Json::array();
                        for (const auto& name : header) row.push_back(server.value(name.get<std::string>(), Json()));
                        rows.push_back(row);
                    }
                    data["server_header"] = header;
                    data["server_list"] = rows;
                } else {
                    data["server_list"] = tables.servers;
                }
                // Goes up with each list answered, starting at 1, so two answers differ even when
                // the table has not changed.
                data["rnd_num"] = ++tables.rnd;
                return Envelope(1, "", data);
            }
            case Route::ServerUserNum: {
                Json data = Json::object();
                // Each requested id gets an entry; one without a scripted count is reported as the
                // string "0".
                for (const auto& id : SplitIds(Field(form, "game_server_ids")))
                    data[id] = tables.counts.contains(id) ? tables.counts[id] : Json("0");
                return Envelope(1, "", data);
            }
            default: return Envelope(0, "unknown service");
        }
    }

    // Game servers, notices, role reports, products and orders. Runs with the lock held.
    Answer ServeGame(Route route, const Json& form) {
        const std::string serverId = Field(form, "server_id");
        switch (route) {
            case Route::GameLogin:
                if (serverId.empty() || Field(form, "vorn_uid").empty()) return Envelope(0, "缺少参数");
                // A scripted answer replaces the generated one whole. Setting it back to null
                // brings the generated URL and random ticket back.
                if (!tables.gameLogin.is_null()) return Envelope(1, "", tables.gameLogin);
                return Envelope(1, "", {{"game_login_url", server.BaseUrl() + "/game/" + serverId},
                                        {"game_login_params", {{"ticket", RandomHex(8)}}}});
            case Route::LoginReport:
            case Route::RoleReport:
                if (Field(form, "vorn_uid").empty()) return Envelope(0, "缺少参数");
                return Envelope(1, "");
            case Route::Notices: return Envelope(1, "", tables.notices);
            case Route::GoodsList:
                if (serverId.empty()) return Envelope(0, "缺少参数");
                return Envelope(1, "", {{"product_list", tables.products}});
            case Route::CreateOrder: {
                // The refusal is cleared as it is used, so it hits exactly one order, and it comes
                // before the product lookup, so even an unknown product uses it up. A queued reply
                // for this route answers before this point and leaves the refusal pending.
                if (int refusal = tables.refusal) {
                    tables.refusal = 0;
                    return Envelope(refusal, "refused");
                }
                for (const auto& product : tables.products)
                    if (product.is_object() && product.value("id", Json()) == Field(form, "id")) {
                        if (product.value("price", Json()) != Field(form, "price")) return Envelope(0, "price mismatch");
                        return Envelope(1, "", {{"order_id", "order-" + std::to_string(++tables.orders)},
                                                {"extension", {{"pay_data", RandomHex(8)}}}});
                    }
                return Envelope(0, "unknown product");
            }
            default: return Envelope(0, "unknown service");
        }
    }

    // The service's own answer. Runs with the lock held.
    Answer Serve(Route route, const Json& request) {
        Json form = FormOf(request);
        switch (route) {
            case Route::LoginThree: {
                std::string uid = Field(form, "uid");
                if (uid.empty() || Field(form, "device_id").empty()) return Envelope(0, "缺少参数");
                // The callback runs with the lock held, and the mutex is not recursive, so it must
                // not call back into this SdkBackend.
                if (issuedLogin && !issuedLogin(uid, Field(form, "token"))) return Envelope(0, "账号验证失败");
                return LoginAnswer(uid);
            }
            case Route::AutoLogin: {
                // The token is looked up as a whole string and stays in the map, so it can be used
                // again. Its "exp" is not evaluated here.
                auto it = loginTokens.find(Field(form, "login_token"));
                if (it == loginTokens.end()) return Envelope(0, "login_token invalid");
                // Passing a reference into loginTokens is fine although LoginAnswer may add a
                // token to that map: std::map insertions leave existing elements in place.
                return LoginAnswer(it->second);
            }
            case Route::DirectLogin: {
                auto it = directTokens.find(Field(form, "direct_login_token"));
                if (it == directTokens.end()) return Envelope(0, "direct_login_token invalid");
                // The uid is copied out first because erasing the entry destroys it. The erase
                // makes a direct token work once; LoginAnswer may issue a new one.
                std::string uid = it->second;
                directTokens.erase(it);
                return LoginAnswer(uid);
            }
            case Route::Unbind:
                if (Field(form, "server_id").empty() || Field(form, "role_id").empty()) return Envelope(0, "缺少参数");
                return Envelope(1, "");
            case Route::RealName:
            case Route::RealNameStatus: {
                Json query = request.value("query", Json::object());
                // The signature is recomputed over the received query, which Sign reads without
                // its "sign" entry. The counters record only this comparison, so a well-signed
                // request for an unknown account still counts as accepted.
                if (Field(query, "sign") != Sign(query, options.signSuffix)) {
                    ++refused;
                    return Envelope(0, "sign error");
                }
                ++accepted;
                auto it = accounts.find(Field(query, "open_id"));
                if (it == accounts.end()) return Envelope(0, "unknown account");
                if (route == Route::RealName) {
                    if (Field(query, "name").empty() || Field(query, "card_id").empty()) return Envelope(0, "缺少参数");
                    // The account's gate decides the outcome, not the submitted name or card. A
                    // flag of 0 or below also withdraws an earlier verification. This answer
                    // returns the gate's flag itself, whereas the status route reports only 1 or
                    // 0.
                    it->second.verified = it->second.gates.realNameFlag > 0;
                    Json data = {{"flag", it->second.gates.realNameFlag}};
                    if (it->second.verified) data["crc"] = it->second.gates.crc;
                    return Envelope(1, "", data);
                }
                Json data = {{"flag", it->second.verified ? 1 : 0}};
                if (it->second.verified) data["crc"] = it->second.gates.crc;
                return Envelope(1, "", data);
            }
            case Route::LatelyRoles:
            case Route::ServerState:
            case Route::ServerList:
            case Route::RoleInfo:
            case Route::ServerUserNum: return ServeTables(route, form);
            case Route::GameLogin:
            case Route::LoginReport:
            case Route::Notices:
            case Route::RoleReport:
            case Route::GoodsList:
            case Route::CreateOrder: return ServeGame(route, form);
            case Route::Payback: {
                const std::string order = Field(form, "order_id"), money = Field(form, "money");
                if (order.empty() || money.empty()) return Envelope(0, "缺少参数");
                // A repeated order id overwrites the amount, so Paybacks() shows the last one.
                paybacks[order] = money;
                return Envelope(1, "");
            }
            case Route::VoiceUpload:
                return Answer(200, "text/plain; charset=utf-8",
                              "success~" + voiceClipUrl.value_or(server.BaseUrl() + "/voice/clip.wav") + "~");
        }
        return Envelope(0, "unknown service");
    }

    Answer Handle(Route route, const Json& request) {
        std::unique_lock guard(lock);
        // Every upload's body is kept, whatever answers it.
        if (route == Route::VoiceUpload) voiceUploads.push_back(request.value("body", std::string()));
        // Take may wait, and the condition variable gives up the lock meanwhile, so other requests
        // and Release can proceed. When it returns nothing, the lock is held again and Serve
        // answers from the state as it is now, including changes made during the wait.
        if (auto answer = replies.Take(route, guard, changed, stopping)) return *answer;
        return Serve(route, request);
    }
};

// Keeps Reply's default kind and content type. ReplyQueue::Take sends this kind and Raw the same
// way, with HTTP status 200.
SdkBackend::Reply SdkBackend::Reply::Envelope(const Json& envelope) {
    Reply r;
    r.body = envelope.dump();
    return r;
}
SdkBackend::Reply SdkBackend::Reply::Raw(std::string body, std::string contentType) {
    Reply r;
    r.kind = Kind::Raw;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}
SdkBackend::Reply SdkBackend::Reply::Status(int httpStatus) {
    Reply r;
    r.kind = Kind::Status;
    r.number = httpStatus;
    return r;
}
// `number` holds milliseconds here and an HTTP status in Status. Take waits that long and then
// answers 504; stopping ends the wait early.
SdkBackend::Reply SdkBackend::Reply::Stall(int milliseconds) {
    Reply r;
    r.kind = Kind::Stall;
    r.number = milliseconds;
    return r;
}
SdkBackend::Reply SdkBackend::Reply::Held() {
    Reply r;
    r.kind = Kind::Held;
    return r;
}

// The handlers stay registered on the server after this object is gone, so they hold only a
// weak_ptr. Locking it gives a request shared ownership of State until it has been answered; when
// the lock fails, the answer is 503. State keeps a plain reference to the server, so the server
// must outlive its use here.
SdkBackend::SdkBackend(Server& server, Options options) : state_(std::make_shared<State>(server, std::move(options))) {
    std::weak_ptr<State> weak = state_;
    for (Route route : {Route::LoginThree, Route::AutoLogin, Route::DirectLogin, Route::Unbind}) {
        server.AddRoute("POST", state_->PathOf(route), [weak, route](const Json& request) {
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
    }
    for (Route route : {Route::LatelyRoles, Route::ServerState, Route::ServerList, Route::RoleInfo, Route::ServerUserNum}) {
        server.AddRoute("POST", state_->PathOf(route), [weak, route](const Json& request) {
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
    }
    for (Route route : {Route::GameLogin, Route::LoginReport, Route::Notices, Route::RoleReport, Route::GoodsList,
                        Route::CreateOrder, Route::Payback}) {
        server.AddRoute("POST", state_->PathOf(route), [weak, route](const Json& request) {
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
    }
    for (Route route : {Route::VoiceUpload}) {
        server.AddRoute("POST", state_->PathOf(route), [weak, route](const Json& request) {
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
    }
    // These two are GET routes because their parameters and signature are read from the query, not
    // from a form.
    for (Route route : {Route::RealName, Route::RealNameStatus}) {
        server.AddRoute("GET", state_->PathOf(route), [weak, route](const Json& request) {
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
    }
}

std::map<std::string, std::string> SdkBackend::Paybacks() const {
    std::lock_guard guard(state_->lock);
    return state_->paybacks;
}

void SdkBackend::CheckDefaultChannelLogins(std::function<bool(const std::string&, const std::string&)> issued) {
    std::lock_guard guard(state_->lock);
    state_->issuedLogin = std::move(issued);
}

SdkBackend::~SdkBackend() {
    {
        // Set under the lock so that a waiter cannot test the flag, miss the change and then sleep
        // through the notification. Woken requests still own State, so they can finish with their
        // 503 or 504 after this destructor returns.
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
}

std::string SdkBackend::Path(Route route) const { return state_->PathOf(route); }
std::string SdkBackend::Url(Route route) const { return state_->server.BaseUrl() + Path(route); }

void SdkBackend::SetVoiceClipUrl(std::string url) {
    std::lock_guard guard(state_->lock);
    state_->voiceClipUrl = std::move(url);
}
std::vector<std::string> SdkBackend::VoiceUploads() const {
    std::lock_guard guard(state_->lock);
    return state_->voiceUploads;
}

void SdkBackend::Queue(Route route, Reply reply) {
    std::lock_guard guard(state_->lock);
    state_->replies.Queue(route, std::move(reply));
}

bool SdkBackend::Release(Route route) {
    {
        std::lock_guard guard(state_->lock);
        if (!state_->replies.Release(route)) return false;
    }
    // One condition variable serves all routes, so notify_one could wake a request held on another
    // route, which would go back to sleep and leave the released one waiting.
    state_->changed.notify_all();
    return true;
}

int SdkBackend::HeldCount(Route route) const {
    std::lock_guard guard(state_->lock);
    return state_->replies.HeldCount(route);
}

// Creates the account if needed, so gates can be prepared before its first login. An existing
// verification is kept.
void SdkBackend::SetGates(const std::string& channelUid, Gates gates) {
    std::lock_guard guard(state_->lock);
    auto& a = state_->AccountOf(channelUid);
    a.gates = std::move(gates);
    a.ownGates = true;
}

// Reaches existing accounts as well as future ones, except those that SetGates has pinned.
void SdkBackend::SetDefaultGates(Gates gates) {
    std::lock_guard guard(state_->lock);
    state_->defaults = gates;
    for (auto& [uid, a] : state_->accounts)
        if (!a.ownGates) a.gates = gates;
}

std::string SdkBackend::IssueLoginToken(const std::string& channelUid, int64_t lifetimeSeconds) {
    std::lock_guard guard(state_->lock);
    // Creates the account now, so VornUid already has an answer before the token is first used.
    state_->AccountOf(channelUid);
    return state_->IssueToken(channelUid, lifetimeSeconds);
}

std::string SdkBackend::VornUid(const std::string& channelUid) const {
    std::lock_guard guard(state_->lock);
    // Looks up with find instead of AccountOf, so asking about an unknown uid creates no account
    // and uses up no number.
    auto it = state_->accounts.find(channelUid);
    return it == state_->accounts.end() ? "" : it->second.vornUid;
}

bool SdkBackend::Verified(const std::string& channelUid) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->accounts.find(channelUid);
    return it != state_->accounts.end() && it->second.verified;
}

int SdkBackend::SignsAccepted() const {
    std::lock_guard guard(state_->lock);
    return state_->accepted;
}
int SdkBackend::SignsRefused() const {
    std::lock_guard guard(state_->lock);
    return state_->refused;
}

void SdkBackend::SetServers(Json servers) {
    std::lock_guard guard(state_->lock);
    state_->tables.servers = std::move(servers);
}

void SdkBackend::SetCompactServerList(bool compact) {
    std::lock_guard guard(state_->lock);
    state_->tables.compact = compact;
}

void SdkBackend::SetRoles(Json roles, Json recentIds, std::string firstServerId) {
    std::lock_guard guard(state_->lock);
    state_->tables.roles = std::move(roles);
    state_->tables.recent = std::move(recentIds);
    state_->tables.firstServerId = std::move(firstServerId);
}

void SdkBackend::SetCharCounts(Json counts) {
    std::lock_guard guard(state_->lock);
    state_->tables.counts = std::move(counts);
}

void SdkBackend::SetGameLogin(Json data) {
    std::lock_guard guard(state_->lock);
    state_->tables.gameLogin = std::move(data);
}

void SdkBackend::SetNotices(Json data) {
    std::lock_guard guard(state_->lock);
    state_->tables.notices = std::move(data);
}

void SdkBackend::SetProducts(Json products) {
    std::lock_guard guard(state_->lock);
    state_->tables.products = std::move(products);
}

// Holds one pending refusal: a second call before the next order replaces the first, and 0 cancels
// it.
void SdkBackend::RefuseNextOrder(int status) {
    std::lock_guard guard(state_->lock);
    state_->tables.refusal = status;
}

std::string SdkBackend::VornToken(const std::string& channelUid) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->accounts.find(channelUid);
    return it == state_->accounts.end() ? "" : it->second.vornToken;
}

// Joins the parameters as key=value pairs in key order, adds the suffix and takes the MD5 in hex.
// Sorting makes the result independent of the query's order: b="2", a=1 and any "sign" give
// "a=1&b=2" plus the suffix. Values go in as they stand, without URL encoding, and those that are
// not strings go in as their JSON text.
std::string SdkBackend::Sign(const Json& query, const std::string& suffix) {
    std::map<std::string, std::string> sorted;
    for (auto it = query.begin(); it != query.end(); ++it)
        if (it.key() != "sign") sorted[it.key()] = it->is_string() ? it->get<std::string>() : it->dump();
    std::string text;
    for (const auto& [k, v] : sorted) text += (text.empty() ? "" : "&") + k + "=" + v;
    return Platform::Digest::Hex(Platform::DigestKind::MD5, text + suffix);
}

// Three parts joined by dots: a fixed header, a payload holding only "exp", and 32 random hex
// digits where a signature would stand. The random part keeps tokens with the same expiry apart,
// which matters because loginTokens is keyed by the whole token.
std::string SdkBackend::MakeToken(int64_t exp) {
    return Base64(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64(Json{{"exp", exp}}.dump()) + "." + RandomHex(16);
}

}  // namespace DevServer
