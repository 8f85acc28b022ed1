#include "Platform/Net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "Platform/Net/Curl.h"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;
using NetDetail::EqualsNoCase;

// Enough to keep the reader fed without holding much; past it the transfer pauses.
constexpr size_t kMaxBuffered = 1 << 20;
constexpr long kReceiveBuffer = 128 * 1024;
// How long one wait on the sockets may last before the watchdog is consulted again.
constexpr int kPollSliceMs = 20;

}  // namespace

struct HttpClient::State {
    enum class Stop { None, Aborted, AnswerTimeout, ReadTimeout };

    Timeouts timeouts;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    std::atomic<bool> aborted{false};

    // The current answer; touched only by the owner's thread (curl calls back inside Drive).
    bool attached = false;
    bool open = false;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool paused = false;
    bool reading = false;
    Stop stop = Stop::None;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<char> buffer;
    size_t bufferPos = 0;
    Clock::time_point openedAt;
    Clock::time_point lastBytes;
    curl_off_t lastCount = 0;

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        size_t n = size * count;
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
        if (line.rfind("HTTP/", 0) == 0) {
            s->headers.clear();
            return n;
        }
        std::string trimmed(Strings::Trim(line));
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
        size_t colon = trimmed.find(':');
        if (colon != std::string::npos)
            s->headers.emplace_back(trimmed.substr(0, colon), std::string(Strings::Trim(trimmed.substr(colon + 1))));
        return n;
    }

    // The watchdog: libcurl calls it often while the transfer runs, also when no bytes come.
    static int OnProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
        auto* s = static_cast<State*>(user);
        return s->Watch(now) ? 1 : 0;
    }

    bool Watch(curl_off_t count) {
        if (aborted.load(std::memory_order_relaxed)) {
            stop = Stop::Aborted;
            return true;
        }
        auto t = Clock::now();
        if (!headersDone) {
            if (t - openedAt > timeouts.answer) {
                stop = Stop::AnswerTimeout;
                return true;
            }
            return false;
        }
        if (count != lastCount) {
            lastCount = count;
            lastBytes = t;
            return false;
        }
        if (reading && t - lastBytes > timeouts.read) {
            stop = Stop::ReadTimeout;
            return true;
        }
        return false;
    }

    void Detach() {
        if (attached) {
            curl_multi_remove_handle(multi, easy);
            attached = false;
        }
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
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

    // Runs the transfer until `ready` holds or it ends.
    template <typename Ready>
    void Drive(Ready ready) {
        while (!ready() && !done) {
            if (aborted.load()) {
                stop = Stop::Aborted;
                break;
            }
            int running = 0;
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
            curl_multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
        }
        if (ready()) return;  // a failure after the awaited bytes surfaces on a later call
        if (stop != Stop::None && !done) Raise();
        if (done && result != CURLE_OK) Raise();
    }

    [[noreturn]] void Raise() {
        Stop why = stop;
        CURLcode code = result;
        std::string detail = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        Detach();
        if (why == Stop::Aborted || aborted.load()) throw HttpError("The request was aborted");
        if (why == Stop::AnswerTimeout) throw HttpWebError(HttpWebError::Kind::Timeout, 0, "The operation has timed out");
        if (why == Stop::ReadTimeout)
            throw HttpWebError(HttpWebError::Kind::Timeout, 0, "The read operation has timed out");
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
    NetDetail::EnsureCurl();
    s_->timeouts = timeouts;
    s_->multi = curl_multi_init();
    s_->easy = curl_easy_init();
    if (!s_->multi || !s_->easy) throw HttpError("libcurl could not make a handle");
}

HttpClient::~HttpClient() {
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
    curl_easy_reset(e);
    s.errorText[0] = 0;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeouts.answer.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &State::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &s);
    for (const auto& [name, value] : request.headers)
        s.headerList = curl_slist_append(s.headerList, (name + ": " + value).c_str());
    if (s.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
    std::string range;
    if (request.rangeFrom >= 0) {
        range = std::to_string(request.rangeFrom) + "-";
        if (request.rangeTo >= 0) range += std::to_string(request.rangeTo);
        curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());
    }

    s.openedAt = Clock::now();
    s.lastBytes = s.openedAt;
    s.lastCount = 0;
    s.result = CURLE_OK;
    if (curl_multi_add_handle(s.multi, e) != CURLM_OK) throw HttpError("libcurl refused the request");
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
        s.Drive([] { return false; });
        s.reading = false;
    }
    if (s.status >= 400) {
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
    for (const auto& [key, value] : s_->headers)
        if (EqualsNoCase(key, name)) found = value;
    return found;
}

size_t HttpClient::Read(char* out, size_t size) {
    State& s = *s_;
    if (!s.open) throw HttpError("No answer is open");
    if (size == 0) return 0;
    if (s.bufferPos == s.buffer.size()) {
        s.buffer.clear();
        s.bufferPos = 0;
        s.reading = true;
        s.lastBytes = Clock::now();
        if (s.paused) {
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
    s_->aborted.store(true);
    curl_multi_wakeup(s_->multi);
}

bool HttpClient::IsAborted() const { return s_->aborted.load(); }

}  // namespace Platform
