#pragma once
// The SDK back end's account services on a Server that serves the SDK profile
// (samples/backend/sdk.json): "login_three", "auto_login", "direct_login", the role unbind and
// two real-name services whose addresses go out in each login answer's "info". It issues
// accounts per channel user ("uid" of the channel's data), SDK tokens and three-part login
// tokens whose middle part is standard Base64 of {"exp": now + lifetime} (now on
// Platform::WallClock), applies per-account gates, and recomputes every real-name "sign" with the
// configured suffix (a mismatch answers status 0).
//
// Tests queue answers per route, taken one per request before the service's own: an envelope,
// a raw body, an HTTP status or a stall, or an answer held until Release. Thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/devserver/DevServer.h"

namespace DevServer {

class SdkBackend {
public:
    enum class Route {
        LoginThree, AutoLogin, DirectLogin, Unbind, RealName, RealNameStatus,
        // The server and role table.
        LatelyRoles, ServerState, ServerList, RoleInfo, ServerUserNum,
        // Game servers, notices, role reports, products and orders.
        GameLogin, LoginReport, Notices, RoleReport, GoodsList, CreateOrder,
        // Voice messages: the raw body of the recording.
        VoiceUpload,
        // The default channel's paid order.
        Payback,
    };

    struct Options {
        std::string channel = "1";
        std::string tag = "android";
        std::string gameId = "1001";
        std::string signSuffix;              // the real-name signing suffix
        int64_t tokenLifetime = 7 * 86400;   // seconds
    };

    // The gates of one account, as the login answer's "info" carries them (texts; an empty text
    // leaves the member out).
    struct Gates {
        std::string realname_switch;
        std::string crc = "crc-1";
        std::string fangchenmi_flag;
        std::string fangchenmi_switch;
        std::string fangchenmi_block;
        bool loginToken = true;         // give a "login_token"
        bool directLoginToken = false;  // give a "direct_login_token"
        int realNameFlag = 1;           // the "flag" a verification answers (then the status)
    };

    // One queued answer.
    struct Reply {
        static Reply Envelope(const Json& envelope);
        static Reply Raw(std::string body, std::string contentType = "application/json");
        static Reply Status(int httpStatus);
        static Reply Stall(int milliseconds);
        static Reply Held();

        enum class Kind { Envelope, Raw, Status, Stall, Held } kind = Kind::Envelope;
        std::string body;
        std::string contentType = "application/json";
        int number = 0;
    };

    SdkBackend(Server& server, Options options);
    explicit SdkBackend(Server& server) : SdkBackend(server, Options{}) {}
    // Releases every held answer.
    ~SdkBackend();
    SdkBackend(const SdkBackend&) = delete;
    SdkBackend& operator=(const SdkBackend&) = delete;

    // The route's path on the server.
    std::string Path(Route route) const;
    // The route's address (BaseUrl() + Path).
    std::string Url(Route route) const;

    void Queue(Route route, Reply reply);
    // Lets the oldest held answer of the route go (its own answer, as if nothing was queued).
    // False when none is held.
    bool Release(Route route);
    // Requests that wait on a held answer.
    int HeldCount(Route route) const;

    void SetGates(const std::string& channelUid, Gates gates);
    // The default gates of accounts without their own.
    void SetDefaultGates(Gates gates);
    // An issued login token of the given lifetime for the channel user (the account is made).
    std::string IssueLoginToken(const std::string& channelUid, int64_t lifetimeSeconds);
    // The account's id at the back end ("" when none was made).
    std::string VornUid(const std::string& channelUid) const;
    // Whether the account passed a real-name verification.
    bool Verified(const std::string& channelUid) const;
    // Real-name requests whose sign matched / did not.
    int SignsAccepted() const;
    int SignsRefused() const;

    // The server and role table. "server_list" answers the servers (objects with "server_id") and
    // an "rnd_num", in the compact form ("server_header" from the first server's member names,
    // one row of values per server) when set; "server" the listed servers among the asked ids,
    // in the asked order; "/roles/role/info" the roles (objects with "server_id"), the recent ids
    // and the first server of every account; "/roles/role/lately" the same three, only to an
    // account with its current "vorn_token"; "server_user_num" the count of each asked id
    // ("0" unless set).
    void SetServers(Json servers);
    void SetCompactServerList(bool compact);
    void SetRoles(Json roles, Json recentIds, std::string firstServerId);
    void SetCharCounts(Json counts);
    // Game servers and purchases. "login" answers the data set here, or by default
    // {"game_login_url": BaseUrl() + "/game/" + server id, "game_login_params": {"ticket": random}};
    // "notice_list" the notices set here ({} unless set); "goods_list" {"product_list": the
    // products}; "create_order" the refusal status when set (then it is cleared), else
    // {"order_id": "order-N", "extension": {"pay_data": random}} for a listed "id" whose "price"
    // is the product's (status 0 otherwise). The two reports answer status 1 with their fields.
    void SetGameLogin(Json data);
    void SetNotices(Json data);
    void SetProducts(Json products);
    void RefuseNextOrder(int status);
    // The "vorn_token" of the account's last login answer ("" before one).
    std::string VornToken(const std::string& channelUid) const;

    // Voice messages. "/voice/upload" keeps each raw body and answers "success~" + the clip
    // address + "~" (the clip address: BaseUrl() + "/voice/clip.wav" unless set); clips are the
    // WAV files of the server's root.
    void SetVoiceClipUrl(std::string url);
    std::vector<std::string> VoiceUploads() const;

    // "payback" takes the form {"order_id", "money"} (status 0 without either) and keeps the
    // money of each order, by order id.
    std::map<std::string, std::string> Paybacks() const;
    // With a check set, "login_three" refuses a uid and token the check does not know as issued
    // (the default channel's account server); without one every uid is taken.
    void CheckDefaultChannelLogins(std::function<bool(const std::string& uid, const std::string& token)> issued);

    // The sign a real-name service expects for the decoded query pairs (sign left out).
    static std::string Sign(const Json& query, const std::string& suffix);
    // The three-part token with {"exp": exp} in the middle.
    static std::string MakeToken(int64_t exp);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace DevServer
