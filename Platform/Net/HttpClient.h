#pragma once
// Blocking, streamed HTTP GET for worker threads. One client holds one libcurl handle and its
// own connection cache, so a worker that reuses its client keeps its connection alive.
// Not thread-safe, except Abort(), which any thread may call while the owner waits.
// A process-wide gate may cap the requests open at once to one host (SetConnectionLimitPerHost).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Threads/StackTrace.h"

namespace Platform {

// A failure that is not the web's: a malformed URL, a refused scheme, an aborted request, misuse.
class HttpError : public std::runtime_error, public TracedError {
public:
    explicit HttpError(const std::string& message) : std::runtime_error(message) {}
};

// The request's own failure at the web layer: no connection, a time-out, an error status, or a
// transfer broken off (a short body, a reset connection).
class HttpWebError : public HttpError {
public:
    enum class Kind { Connect, Timeout, Status, Transfer };
    HttpWebError(Kind kind, int status, const std::string& message)
        : HttpError(message), kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    // The answer's status for Kind::Status, else 0.
    int status() const { return status_; }

private:
    Kind kind_;
    int status_;
};

struct HttpGet {
    HttpGet(std::string url_, std::vector<std::pair<std::string, std::string>> headers_ = {}, int64_t from = -1,
            int64_t to = -1)
        : url(std::move(url_)), headers(std::move(headers_)), rangeFrom(from), rangeTo(to) {}
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    // "Range: bytes=rangeFrom-rangeTo" when rangeFrom >= 0; rangeTo < 0 leaves the end open.
    int64_t rangeFrom = -1;
    int64_t rangeTo = -1;
};

class HttpClient {
public:
    struct Timeouts {
        // From sending the request to the end of the answer's headers.
        std::chrono::milliseconds answer{15000};
        // Longest wait for the next bytes of the body while the reader waits.
        std::chrono::milliseconds read{5000};
        // No time-out at all (either field may be milliseconds::max() alone).
        static const Timeouts None;
    };

    HttpClient();
    explicit HttpClient(Timeouts timeouts);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetTimeouts(Timeouts timeouts);

    // Sends the request and waits for the answer's headers. An error status (400 and above)
    // throws HttpWebError with Kind::Status. A previous answer is closed first.
    void Open(const HttpGet& request);
    bool IsOpen() const;
    int Status() const;
    // The body length the answer announces, or -1.
    int64_t ContentLength() const;
    // The last value of a response header (name compared without case).
    std::optional<std::string> Header(const std::string& name) const;

    // Reads up to `size` bytes of the body, waiting for at least one; 0 at its end.
    size_t Read(char* buffer, size_t size);
    // Abandons the current answer; its connection is kept for the next request when complete.
    void Close();

    // Any thread: the current wait ends with HttpError("aborted") and the client refuses
    // every later request.
    void Abort();
    bool IsAborted() const;

    // Process-wide: at most `limit` answers open at once to one host (scheme, host and port),
    // counted from Open until the answer is closed (Close, the next Open, a failure, the
    // destructor); a request over the limit waits for a slot within its answer time-out. 0 or
    // less (the default): no limit.
    static void SetConnectionLimitPerHost(int limit);
    static int ConnectionLimitPerHost();

private:
    struct State;
    std::unique_ptr<State> s_;
};

inline const HttpClient::Timeouts HttpClient::Timeouts::None{std::chrono::milliseconds::max(),
                                                           std::chrono::milliseconds::max()};

}  // namespace Platform
