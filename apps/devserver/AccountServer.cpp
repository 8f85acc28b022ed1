/*
 * Plays an account service in memory: login, registration, codes and password reset, answered from
 * two maps behind GET routes on a Server. A request goes from its route's handler to
 * State::Handle, which takes the lock, lets a queued reply win and otherwise has Serve work out
 * the answer. The public methods let other threads prepare and read that same state, so those that
 * touch it take the same lock. The handlers hold the state weakly, as the Server keeps its routes
 * after the AccountServer is gone.
 */
#include "apps/devserver/AccountServer.h"

#include <openssl/rand.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "apps/devserver/ReplyQueue.h"

namespace DevServer {
namespace {

// Two digits per byte, high half first: the byte 0xA7 gives "a7", so 16 bytes give 32 characters.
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

// Each of four random bytes gives one digit by its remainder, so 137 gives '7'. The code stays
// text, which keeps leading zeros.
std::string RandomCode() {
    unsigned char raw[4];
    RAND_bytes(raw, sizeof raw);
    std::string code;
    for (unsigned char c : raw) code += static_cast<char>('0' + c % 10);
    return code;
}

// A missing key and a value that is not text both read as "", so callers need one check for the
// two.
std::string Field(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

struct AccountServer::State {
    Server& server;
    mutable std::mutex lock;
    std::condition_variable changed;
    bool stopping = false, statusAsText = false;
    ReplyQueue<Route> replies;

    struct Account {
        std::string digest, userId, token;
    };
    std::map<std::string, Account> accounts;             // by phone
    std::map<std::pair<std::string, std::string>, std::string> codes;  // (phone, kind) -> code
    int nextUid = 1;

    explicit State(Server& s) : server(s) {}

    // Failures travel with HTTP status 200 too; the outcome is in "s" alone, 1 or "1" for success.
    // Reads statusAsText, so the lock must be held.
    Answer Envelope(int status, const std::string& msg, const Json& data = Json::object()) const {
        Json s = statusAsText ? Json(std::to_string(status)) : Json(status);
        return Answer(200, "application/json", Json{{"s", s}, {"d", data}, {"m", msg}}.dump());
    }

    // Needs the lock held. An account already under the phone is replaced whole, its token with
    // it. The first id made up here is 800001.
    std::string Add(const std::string& phone, const std::string& digest, std::string userId) {
        if (userId.empty()) userId = std::to_string(800000 + nextUid++);
        accounts[phone] = Account{digest, userId, ""};
        return userId;
    }

    // Runs with the lock held.
    Answer Serve(Route route, const Json& query) {
        switch (route) {
            case Route::Login: {
                if (Field(query, "type") != "account") return Envelope(0, "登录类型错误");
                auto it = accounts.find(Field(query, "acc"));
                if (it == accounts.end()) return Envelope(0, "账号不存在");
                // The check for an empty digest matters for an account loaded without one: ""
                // would otherwise equal its stored digest and log in.
                if (Field(query, "pwd").empty() || Field(query, "pwd") != it->second.digest) return Envelope(0, "密码错误");
                // The new token takes the place of the last one, which IsIssuedToken then refuses.
                it->second.token = RandomHex(16);
                return Envelope(1, "", {{"user_id", it->second.userId}, {"token", it->second.token}});
            }
            case Route::Register: {
                const std::string phone = Field(query, "account"), digest = Field(query, "pwd");
                if (phone.empty() || digest.empty()) return Envelope(0, "缺少参数");
                // Add would overwrite the account, so a taken phone has to stop here.
                if (accounts.count(phone)) return Envelope(0, "账号已存在");
                return Envelope(1, "", {{"user_id", Add(phone, digest, "")}});
            }
            case Route::Code: {
                const std::string kind = Field(query, "type"), phone = Field(query, "phone");
                if ((kind != "reg" && kind != "pwdcode") || phone.empty()) return Envelope(0, "缺少参数");
                if (kind == "reg" && accounts.count(phone)) return Envelope(0, "账号已存在");
                if (kind == "pwdcode" && !accounts.count(phone)) return Envelope(0, "账号不存在");
                codes[{phone, kind}] = RandomCode();
                return Envelope(1, "验证码已发送");
            }
            case Route::ResetPassword: {
                const std::string phone = Field(query, "phone"), digest = Field(query, "pwd");
                auto it = accounts.find(phone);
                if (it == accounts.end()) return Envelope(0, "账号不存在");
                auto code = codes.find({phone, "pwdcode"});
                // No open code and a wrong one get the same answer. The code is erased only once
                // the digest is there too, so a request without "pwd" can be repeated with the
                // same code.
                if (code == codes.end() || Field(query, "code") != code->second) return Envelope(0, "验证码错误");
                if (digest.empty()) return Envelope(0, "缺少参数");
                codes.erase(code);
                it->second.digest = digest;
                return Envelope(1, "");
            }
        }
        return Envelope(0, "unknown service");
    }

    Answer Handle(Route route, const Json& request) {
        std::unique_lock guard(lock);
        if (auto answer = replies.Take(route, guard, changed, stopping)) return *answer;
        return Serve(route, request.value("query", Json::object()));
    }
};

AccountServer::AccountServer(Server& server) : state_(std::make_shared<State>(server)) {
    std::weak_ptr<State> weak = state_;
    for (Route route : {Route::Login, Route::Register, Route::Code, Route::ResetPassword})
        server.AddRoute("GET", Path(route), [weak, route](const Json& request) {
            // Holding the pointer through the call keeps the state alive if the destructor runs
            // meanwhile.
            auto s = weak.lock();
            return s ? s->Handle(route, request) : Answer(503, "text/plain", "gone");
        });
}

AccountServer::~AccountServer() {
    {
        // Set under the lock, so a thread between testing the flag and starting to wait cannot
        // miss the notification.
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
}

std::string AccountServer::Path(Route route) const {
    switch (route) {
        case Route::Login: return std::string(BASE_PATH) + "/login";
        case Route::Register: return std::string(BASE_PATH) + "/regbyacc";
        case Route::Code: return std::string(BASE_PATH) + "/code";
        case Route::ResetPassword: return std::string(BASE_PATH) + "/getpwdbyphone";
    }
    return BASE_PATH;
}

std::string AccountServer::BaseUrl() const { return state_->server.BaseUrl() + BASE_PATH; }

std::string AccountServer::AddAccount(const std::string& phone, const std::string& passwordDigest, std::string userId) {
    std::lock_guard guard(state_->lock);
    return state_->Add(phone, passwordDigest, std::move(userId));
}

void AccountServer::LoadAccounts(const Json& script) {
    auto it = script.find("ovsdk_accounts");
    if (it == script.end() || !it->is_array()) return;
    // Entries take the lock one by one, so requests may see part of the list. An entry without
    // "user_id" gets a made-up id.
    for (const auto& a : *it)
        if (a.is_object()) AddAccount(Field(a, "phone"), Field(a, "pwd_md5"), Field(a, "user_id"));
}

std::string AccountServer::UserId(const std::string& phone) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->accounts.find(phone);
    return it == state_->accounts.end() ? "" : it->second.userId;
}

std::string AccountServer::PasswordDigest(const std::string& phone) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->accounts.find(phone);
    return it == state_->accounts.end() ? "" : it->second.digest;
}

std::string AccountServer::Code(const std::string& phone, const std::string& kind) const {
    std::lock_guard guard(state_->lock);
    auto it = state_->codes.find({phone, kind});
    return it == state_->codes.end() ? "" : it->second;
}

std::string AccountServer::Token(const std::string& userId) const {
    std::lock_guard guard(state_->lock);
    // Accounts are keyed by phone, so a user id takes a scan; the first match in phone order
    // counts.
    for (const auto& [phone, a] : state_->accounts)
        if (a.userId == userId) return a.token;
    return "";
}

bool AccountServer::IsIssuedToken(const std::string& userId, const std::string& token) const {
    // Token gives "" for an unknown id and before a first login; without the first test an empty
    // token would pass for both. Token locks by itself, so the lock must not be held here.
    return !token.empty() && Token(userId) == token;
}

void AccountServer::SetStatusAsText(bool asText) {
    std::lock_guard guard(state_->lock);
    state_->statusAsText = asText;
}

void AccountServer::Queue(Route route, Reply reply) {
    std::lock_guard guard(state_->lock);
    state_->replies.Queue(route, std::move(reply));
}

bool AccountServer::Release(Route route) {
    {
        std::lock_guard guard(state_->lock);
        if (!state_->replies.Release(route)) return false;
    }
    // The routes share one condition variable, so notify_one could wake a request of another
    // route.
    state_->changed.notify_all();
    return true;
}

int AccountServer::HeldCount(Route route) const {
    std::lock_guard guard(state_->lock);
    return state_->replies.HeldCount(route);
}

}  // namespace DevServer
