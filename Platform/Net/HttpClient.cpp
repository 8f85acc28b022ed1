/*
 * Runs one streamed HTTP GET at a time on a private libcurl multi handle, driven by the owner's
 * thread. Open sets the options, takes a slot of the process-wide host gate and drives the
 * transfer until the headers are in; Read drives it further whenever its buffer is empty.
 * Meanwhile libcurl calls back into State, which collects headers and body, pauses when enough is
 * buffered, and checks the time-outs and the abort flag. Closing, failing or opening again all
 * pass through Detach, so an answer keeps its slot until then, even after its last byte has
 * arrived.
 */
#include "Platform/Net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "Platform/Net/Curl.h"
#include "Platform/Net/Url.h"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;
using NetDetail::EqualsNoCase;

// Enough to keep the reader fed without holding much; past it the transfer pauses.
constexpr size_t kMaxBuffered = 1 << 20;
constexpr long kReceiveBuffer = 128 * 1024;
// How long one wait on the sockets may last before the watchdog is consulted again.
constexpr int kPollSliceMs = 20;

// The maximum must be caught before any arithmetic: converted to the clock's finer ticks, or added
// to a time point, it would overflow.
bool Unlimited(std::chrono::milliseconds limit) { return limit == std::chrono::milliseconds::max(); }

// The answers open per host, process-wide. Made once and never destroyed: clients on worker
// threads may still close while the program's statics go.
struct HostGate {
    std::mutex lock;
    // One condition serves all hosts, so a waiter that wakes must test its own host again.
    std::condition_variable freed;
    // Answers holding a slot, by HostKey; an entry goes when its count falls back to zero.
    std::map<std::string, int> open;
    int limit = 0;

    static HostGate& Get() {
        static HostGate* gate = new HostGate;
        return *gate;
    }
};

// "scheme://host:port", lower case, the user part left out and the scheme's port filled in.
std::string HostKey(const std::string& url) {
    size_t sep = url.find("://");
    std::string scheme = sep == std::string::npos ? "http" : Strings::Lower(url.substr(0, sep));
    size_t start = sep == std::string::npos ? 0 : sep + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    authority = Strings::Lower(authority);
    // A colon inside the brackets of an IPv6 address is no port separator: in "[::1]" the last
    // colon comes before the bracket, so the default port is still added, giving "[::1]:80".
    size_t bracket = authority.rfind(']');
    size_t colon = authority.rfind(':');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
        authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

}  // namespace

struct HttpClient::State {
    // Why this side ended the transfer. libcurl reports only that a callback stopped it, so the
    // cause is kept here for Raise.
    enum class Stop { None, Aborted, AnswerTimeout, ReadTimeout };

    Timeouts timeouts;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // libcurl writes into this array during a transfer, so it must stay at one address; State
    // lives on the heap for as long as the client.
    char errorText[CURL_ERROR_SIZE] = {};

    // Set by Abort from any thread and never cleared, which is why an aborted client stays
    // unusable.
    std::atomic<bool> aborted{false};

    // The current answer; touched only by the owner's thread (curl calls back inside Drive).
    bool attached = false;
    bool open = false;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool paused = false;
    // True only while the owner waits for body bytes; the read time-out counts at no other time.
    bool reading = false;
    Stop stop = Stop::None;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<char> buffer;
    // Unread bytes run from here to the end of buffer; equal to its size means nothing is left.
    size_t bufferPos = 0;
    Clock::time_point openedAt;
    Clock::time_point lastBytes;
    curl_off_t lastCount = 0;
    // The host gate's slot this answer holds, if any.
    std::string slotHost;
    // Release depends on this flag and not on the current limit, which may have changed since the
    // slot was taken.
    bool holdsSlot = false;

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        size_t n = size * count;
        // The test comes before the append, so the buffer may pass the mark by one chunk. A
        // refused chunk is not lost: libcurl keeps it and delivers it again after the pause ends.
        if (s->buffer.size() - s->bufferPos > kMaxBuffered) {
            s->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (s->bufferPos > 0 && s->bufferPos == s->buffer.size()) {
            s->buffer.clear();
            s->bufferPos = 0;
        }
        s->buffer.insert(s->buffer.end(), data, data + n);
        s->headersDone = true;
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        size_t n = size * count;
        std::string line(data, n);
        // A status line starts a new block of headers. Those of an earlier answer in the same
        // transfer, such as an interim 100, are dropped so that Header sees the latest block only.
        if (line.rfind("HTTP/", 0) == 0) {
            s->headers.clear();
            return n;
        }
        std::string trimmed(Strings::Trim(line));
        // The blank line closes a block, and only here is it decided whether this was the final
        // one.
        if (trimmed.empty()) {
            long code = 0;
            curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &code);
            char* redirect = nullptr;
            curl_easy_getinfo(s->easy, CURLINFO_REDIRECT_URL, &redirect);
            // An interim answer or a redirect that is followed: more headers come.
            bool more = (code / 100 == 1) || (code / 100 == 3 && redirect != nullptr);
            if (!more) {
                s->status = static_cast<int>(code);
                s->headersDone = true;
            }
            return n;
        }
        // Split at the first colon only, so a value with colons of its own, such as a URL, stays
        // whole. A line without a colon is skipped.
        size_t colon = trimmed.find(':');
        if (colon != std::string::npos)
            s->headers.emplace_back(trimmed.substr(0, colon), std::string(Strings::Trim(trimmed.substr(colon + 1))));
        return n;
    }

    // The watchdog: libcurl calls it often while the transfer runs, also when no bytes come.
    static int OnProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
        auto* s = static_cast<State*>(user);
        // A nonzero return makes libcurl end the transfer with an error; Raise then reads the
        // cause from stop.
        return s->Watch(now) ? 1 : 0;
    }

    // Returns true when the transfer must end, with the cause left in stop. Until the headers are
    // complete only the answer time-out applies, measured from openedAt; afterwards only the read
    // time-out, measured from the last change in the byte count.
    bool Watch(curl_off_t count) {
        if (aborted.load(std::memory_order_relaxed)) {
            stop = Stop::Aborted;
            return true;
        }
        auto t = Clock::now();
        if (!headersDone) {
            if (!Unlimited(timeouts.answer) && t - openedAt > timeouts.answer) {
                stop = Stop::AnswerTimeout;
                return true;
            }
            return false;
        }
        // Any change counts as progress and restarts the wait, so a slow but steady body never
        // times out.
        if (count != lastCount) {
            lastCount = count;
            lastBytes = t;
            return false;
        }
        if (reading && !Unlimited(timeouts.read) && t - lastBytes > timeouts.read) {
            stop = Stop::ReadTimeout;
            return true;
        }
        return false;
    }

    void Detach() {
        if (attached) {
            // The handle leaves the multi handle before the header list is freed, because libcurl
            // uses the list without copying it.
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
        ReleaseSlot();
        open = false;
        headersDone = false;
        done = false;
        paused = false;
        reading = false;
        stop = Stop::None;
        status = 0;
        headers.clear();
        buffer.clear();
        bufferPos = 0;
    }

    // Waits for a slot of the host gate, within what is left of the answer time-out.
    void AcquireSlot(const std::string& url) {
        HostGate& gate = HostGate::Get();
        std::unique_lock<std::mutex> l(gate.lock);
        // Without a limit nothing is counted, so answers opened now take no slot even if a limit
        // is set while they are open.
        if (gate.limit <= 0) return;
        std::string host = HostKey(url);
        // The limit is read afresh on each test, since it can be raised or removed during the
        // wait. With a limit of 2, a count of 2 waits and a count of 1 goes on.
        auto full = [&] { return gate.limit > 0 && gate.open[host] >= gate.limit; };
        while (full()) {
            if (aborted.load()) throw HttpError("The request was aborted");
            if (Unlimited(timeouts.answer)) {
                gate.freed.wait(l);
            } else if (gate.freed.wait_until(l, openedAt + timeouts.answer) == std::cv_status::timeout && full()) {
                throw HttpWebError(HttpWebError::Kind::Timeout, 0,
                                   "The operation has timed out: no connection slot to " + host + " within " +
                                       std::to_string(timeouts.answer.count()) + " ms (" + std::to_string(gate.limit) + " answers open)");
            }
        }
        // An abort may arrive together with a freed slot, so the flag is tested once more before
        // the count goes up.
        if (aborted.load()) throw HttpError("The request was aborted");
        ++gate.open[host];
        slotHost = std::move(host);
        holdsSlot = true;
    }

    void ReleaseSlot() {
        if (!holdsSlot) return;
        HostGate& gate = HostGate::Get();
        {
            std::lock_guard<std::mutex> l(gate.lock);
            auto it = gate.open.find(slotHost);
            if (it != gate.open.end() && --it->second <= 0) gate.open.erase(it);
        }
        holdsSlot = false;
        // Waking a single waiter could pick one for another host, which would sleep again while
        // the right one went on waiting.
        gate.freed.notify_all();
    }

    // Runs the transfer until `ready` holds or it ends.
    template <typename Ready>
    void Drive(Ready ready) {
        // Bytes already at hand, or a transfer already over, need no further network work.
        while (!ready() && !done) {
            if (aborted.load()) {
                stop = Stop::Aborted;
                break;
            }
            int running = 0;
            // The header, body and progress callbacks run inside this call, so it may change what
            // ready() returns.
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (ready() || done) break;
            // The watchdog may not be called when the transfer is idle: consult it here too.
            curl_off_t count = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &count);
            if (Watch(count)) break;
            // Returns early on socket activity or when Abort wakes the handle; otherwise the slice
            // bounds the delay before the next check.
            curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
        }
        if (ready()) return;  // a failure after the awaited bytes surfaces on a later call
        if (stop != Stop::None && !done) Raise();
        // An end without error just returns; the caller sees that its condition was not met and
        // takes this as the end of the body.
        if (done && result != CURLE_OK) Raise();
    }

    [[noreturn]] void Raise() {
        // Taken before Detach, which resets stop.
        Stop why = stop;
        CURLcode code = result;
        std::string detail = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        Detach();
        if (why == Stop::Aborted || aborted.load()) throw HttpError("The request was aborted");
        if (why == Stop::AnswerTimeout) throw HttpWebError(HttpWebError::Kind::Timeout, 0, "The operation has timed out");
        if (why == Stop::ReadTimeout)
            throw HttpWebError(HttpWebError::Kind::Timeout, 0, "The read operation has timed out");
        // Reached only when libcurl itself failed. Certificate trouble counts as Connect, while a
        // body cut short falls to the default and becomes Transfer.
        switch (code) {
            case CURLE_URL_MALFORMAT:
            case CURLE_UNSUPPORTED_PROTOCOL:  // also a redirect to a scheme other than http(s)
                throw HttpError(detail);
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_SSL_CONNECT_ERROR:
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CACERT_BADFILE:
                throw HttpWebError(HttpWebError::Kind::Connect, 0, detail);
            case CURLE_OPERATION_TIMEDOUT:
                throw HttpWebError(HttpWebError::Kind::Timeout, 0, detail);
            default:
                throw HttpWebError(HttpWebError::Kind::Transfer, 0, detail);
        }
    }
};

HttpClient::HttpClient() : HttpClient(Timeouts{}) {}

HttpClient::HttpClient(Timeouts timeouts) : s_(std::make_unique<State>()) {
    // The global set-up has to come before the first handle is made.
    NetDetail::EnsureCurl();
    s_->timeouts = timeouts;
    s_->multi = curl_multi_init();
    s_->easy = curl_easy_init();
    if (!s_->multi || !s_->easy) throw HttpError("libcurl could not make a handle");
}

HttpClient::~HttpClient() {
    // The easy handle must be out of the multi handle before either is cleaned up.
    s_->Detach();
    curl_easy_cleanup(s_->easy);
    curl_multi_cleanup(s_->multi);
}

void HttpClient::SetTimeouts(Timeouts timeouts) { s_->timeouts = timeouts; }

void HttpClient::Open(const HttpGet& request) {
    State& s = *s_;
    s.Detach();
    if (s.aborted.load()) throw HttpError("The request was aborted");

    CURL* e = s.easy;
    // Clears every option but keeps live connections, so all options below are set again for each
    // request.
    curl_easy_reset(e);
    s.errorText[0] = 0;
    const std::string url = Url::EscapePath(request.url);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals, which are process-wide and unfit for worker threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    // The unlimited value does not fit the option, so the largest int stands in: 2147483647 ms,
    // nearly 25 days.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     Unlimited(s.timeouts.answer) ? static_cast<long>(std::numeric_limits<int>::max())
                                                  : static_cast<long>(s.timeouts.answer.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    // Zero switches the progress callback on; without it OnProgress would not run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &State::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &s);
    NetDetail::ApplySettings(e);
    for (const auto& [name, value] : request.headers)
        s.headerList = curl_slist_append(s.headerList, (name + ": " + value).c_str());
    if (s.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
    std::string range;
    // From 100 to 199 gives "100-199", from 100 with an open end gives "100-", and a negative
    // start sends no range.
    if (request.rangeFrom >= 0) {
        range = std::to_string(request.rangeFrom) + "-";
        if (request.rangeTo >= 0) range += std::to_string(request.rangeTo);
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }

    s.openedAt = Clock::now();
    // The time-out counts the wait for a slot too; a failed wait leaves nothing to detach.
    try {
        s.AcquireSlot(url);
    } catch (...) {
        s.Detach();
        throw;
    }
    s.lastBytes = Clock::now();
    s.lastCount = 0;
    s.result = CURLE_OK;
    if (curl_multi_add_handle(s.multi, e) != CURLM_OK) {
        s.Detach();
        throw HttpError("libcurl refused the request");
    }
    s.attached = true;
    s.open = true;
    s.Drive([&] { return s.headersDone; });
    if (!s.headersDone) {
        // Ended without an answer and without an error code: treat as a broken transfer.
        s.Detach();
        throw HttpWebError(HttpWebError::Kind::Transfer, 0, "The server sent no answer");
    }
    if (s.status / 100 == 3) {
        // A redirect that was not followed (a refused scheme) shows only once the transfer ends.
        s.reading = true;
        // The condition is never met, so this runs to the end of the transfer, with the read
        // time-out armed by the flag above. An error then surfaces here and not in Read.
        s.Drive([] { return false; });
        s.reading = false;
    }
    if (s.status >= 400) {
        // Copied first because Detach sets the status back to zero.
        int status = s.status;
        s.Detach();
        throw HttpWebError(HttpWebError::Kind::Status, status,
                           "The remote server returned an error: (" + std::to_string(status) + ")");
    }
}

bool HttpClient::IsOpen() const { return s_->open; }

int HttpClient::Status() const { return s_->status; }

int64_t HttpClient::ContentLength() const {
    if (!s_->open) return -1;
    curl_off_t length = -1;
    curl_easy_getinfo(s_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

std::optional<std::string> HttpClient::Header(const std::string& name) const {
    std::optional<std::string> found;
    // No early exit: a later header of the same name replaces the earlier one.
    for (const auto& [key, value] : s_->headers)
        if (EqualsNoCase(key, name)) found = value;
    return found;
}

size_t HttpClient::Read(char* out, size_t size) {
    State& s = *s_;
    if (!s.open) throw HttpError("No answer is open");
    if (size == 0) return 0;
    // Only an empty buffer touches the network. With 3000 bytes buffered, reads of 1024 return
    // 1024, 1024 and 952 before the transfer is driven again.
    if (s.bufferPos == s.buffer.size()) {
        s.buffer.clear();
        s.bufferPos = 0;
        s.reading = true;
        // The wait starts now, so time the caller spent away between reads does not count against
        // the server.
        s.lastBytes = Clock::now();
        if (s.paused) {
            // Cleared before resuming, because libcurl may deliver data inside that call and
            // OnBody may pause again.
            s.paused = false;
            curl_easy_pause(s.easy, CURLPAUSE_CONT);
        }
        s.Drive([&] { return s.bufferPos < s.buffer.size(); });
        s.reading = false;
    }
    size_t n = std::min(size, s.buffer.size() - s.bufferPos);
    if (n == 0) return 0;  // done, every byte delivered
    std::memcpy(out, s.buffer.data() + s.bufferPos, n);
    s.bufferPos += n;
    return n;
}

void HttpClient::Close() { s_->Detach(); }

void HttpClient::Abort() {
    // The flag is set before anything is woken, so whoever wakes finds it.
    s_->aborted.store(true);
    curl_multi_wakeup(s_->multi);
    // A wait for a slot sees the flag under the gate's lock, so this wakes it for sure.
    HostGate& gate = HostGate::Get();
    { std::lock_guard<std::mutex> l(gate.lock); }
    gate.freed.notify_all();
}

bool HttpClient::IsAborted() const { return s_->aborted.load(); }

void HttpClient::SetConnectionLimitPerHost(int limit) {
    HostGate& gate = HostGate::Get();
    {
        std::lock_guard<std::mutex> l(gate.lock);
        // Negative values become 0, meaning no limit. A lower limit closes nothing already open;
        // it only holds back new requests.
        gate.limit = std::max(0, limit);
    }
    // A raised or removed limit may let several waiters through at once.
    gate.freed.notify_all();
}

int HttpClient::ConnectionLimitPerHost() {
    HostGate& gate = HostGate::Get();
    std::lock_guard<std::mutex> l(gate.lock);
    return gate.limit;
}

}  // namespace Platform
