#pragma once
// A small local HTTP server for tests and `make run`: serves a folder and scripted JSON routes on
// 127.0.0.1, logs every request as a JSON line, and misbehaves per path on command. Files are
// opened beneath the folder without following links. What leaves the process (the log file,
// mode 0600, and GET /_dev/log) passes the SDK's redaction; Requests() keeps what was sent.
// POST/DELETE of /_dev/fault and /_dev/route take the run's token in "X-Devserver-Token".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace DevServer {

using Json = Platform::Json;

// How answers for one path misbehave. Fields combine; `times` counts the requests it spoils.
struct Fault {
    int64_t cutAfter = -1;         // close the connection after this many body bytes
    bool ignoreRange = false;      // answer 200 with the whole body to a range request
    int stallBeforeHeadersMs = 0;  // wait before answering
    int64_t stallAfter = -1;       // after this many body bytes ...
    int stallMs = 0;               // ... wait this long
    bool wrongContent = false;     // same length, different bytes
    int status = 0;                // answer this status (404, 500...) with a short text body
    std::string location{};        // with a 3xx status: where it redirects (the Location header)
    int64_t bytesPerSecond = 0;    // throttle the body
    int64_t truncateTo = -1;       // only the first N bytes, announced as the whole answer
    bool chunked = false;          // no Content-Length: the body in chunked encoding
    int64_t rangeOffset = 0;       // a range answered by a 206 starting this many bytes off the asked start
    int times = -1;                // requests it applies to; -1: every one

    static Fault FromJson(const Json& j);
    Json ToJson() const;
};

// A scripted answer.
struct Answer {
    Answer() = default;
    Answer(int status_, std::string type, std::string body_, std::vector<std::pair<std::string, std::string>> headers_ = {})
        : status(status_), contentType(std::move(type)), body(std::move(body_)), headers(std::move(headers_)) {}
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Options {
    Options() = default;
    explicit Options(std::string root_, std::string logFile_ = {}, int port_ = 0)
        : root(std::move(root_)), logFile(std::move(logFile_)), port(port_) {}
    std::string root;     // folder served for GET; empty: none
    std::string logFile;  // JSON lines appended here as well; empty: memory only
    int port = 0;         // 0: an ephemeral port
};

class Server {
public:
    // Gets the logged request: {"method","path","target","query","headers","body"} (+ "form" for
    // forms); "target" is the raw request target, query included, as received.
    using Handler = std::function<Answer(const Json& request)>;

    explicit Server(Options options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 and starts serving on a thread of its own; returns the port.
    int Start();
    void Stop();
    int Port() const;
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    // The per-run token the control endpoints ask for (header "X-Devserver-Token").
    const std::string& ControlToken() const;

    // Routes
    void AddJsonRoute(const std::string& method, const std::string& path, const Json& answer, int status = 200);
    void AddRoute(const std::string& method, const std::string& path, Handler handler);

    // Faults
    void SetFault(const std::string& path, const Fault& fault);
    void ClearFault(const std::string& path);
    void ClearFaults();

    // Request log, oldest first.
    std::vector<Json> Requests() const;
    std::vector<Json> RequestsFor(const std::string& path) const;
    void ClearLog();

    // Loads {"routes": [{"method","path","status","json"}], "faults": [{"path", ...fault}]}. A
    // route may give "body" (a text) and "contentType" (default text/plain) instead of "json".
    // "{{base_url}}" in a scripted or JSON route's body is served as BaseUrl().
    void LoadScript(const Json& script);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace DevServer
