/*
 * Runs web and file transfers on the main thread through one libcurl multi handle, without
 * blocking the frame loop. A request is configured first and then given to Send, which sets up its
 * easy handle and enters it in the shared Pump. PumpAll, a stage of the frame loop, lets libcurl
 * feed OnHeader and OnBody, which fill the request's State, then settles results, finishes files
 * and handlers, and runs the completions. Aborting a running request only moves it to the finished
 * list; its completion still comes from a later pump.
 */
#include "Platform/Net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "Platform/Audio/AudioClip.h"
#include "Platform/Audio/WavReader.h"
#include "Platform/IO/Bundle.h"
#include "Platform/IO/FileWriter.h"
#include "Platform/Net/Curl.h"
#include "Platform/Net/Url.h"
#include "Platform/Scene/Player.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

namespace Platform {

namespace fs = std::filesystem;
using NetDetail::EqualsNoCase;

// libcurl holds pointers into this object (the callback target, errorText and the body), so it
// must neither move nor die while a transfer runs.
struct WebRequest::State {
    std::string url;
    std::string method = "GET";
    std::string body;
    std::string contentType;
    Fields headers;
    std::chrono::milliseconds timeout{0};
    Limits limits;
    // True when a connect, answer or stall limit is above zero; it also selects the more detailed
    // time-out message.
    bool limited = false;
    std::chrono::steady_clock::time_point sentAt;
    // The low-speed window: where it started and the bytes received by then.
    std::chrono::steady_clock::time_point windowAt;
    uint64_t windowBytes = 0;
    bool windowOpen = false;
    std::string filePath;
    std::shared_ptr<ReceiveHandler> handler;
    uint64_t maxBytes = 0;
    bool sameOrigin = false;
    // Counts only the redirects PumpAll follows itself, not those libcurl follows.
    int redirects = 0;
    long headerCode = 0;  // the status of the answer whose headers are arriving

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};
    // sent, done and abortAsked only ever go from false to true, so a request object serves for
    // one transfer.
    bool sent = false;
    bool done = false;
    bool abortAsked = false;
    Result result = Result::InProgress;
    long code = 0;
    std::string statusLine;
    std::string error;
    // The body, when neither a handler nor a file takes it.
    std::string received;
    FileWriter file;
    bool writeFailed = false;
    std::string writeError;
    bool overCap = false;
    bool handlerStopped = false;
    std::string handlerError;
    uint64_t bytes = 0;
    Fields responseHeaders;
    Completion onDone;

    // The download collects here and gets its real name only after success: "a.zip" is written as
    // "a.zip.part".
    std::string PartPath() const { return filePath + ".part"; }

    bool HasHeader(const char* name) const {
        return std::any_of(responseHeaders.begin(), responseHeaders.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
    }
    static bool IsRedirect(long code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

    // Returning n tells libcurl the chunk was taken. Returning 0 for a chunk with data ends the
    // transfer with a write error, and the flag set just before tells PumpAll which cause to
    // report. A handler takes precedence over a file, and a file over the text buffer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        size_t n = size * count;
        // The body of a redirect we follow by hand is not the answer.
        if (s->sameOrigin && IsRedirect(s->headerCode) && s->HasHeader("Location")) return n;
        // A chunk that would cross the cap is refused whole. With a cap of 1000 and 900 bytes
        // taken, a chunk of 100 passes and one of 101 ends the transfer. A cap of 0 means no
        // limit.
        if (s->maxBytes > 0 && s->bytes + n > s->maxBytes) {
            s->overCap = true;
            return 0;
        }
        if (s->handler) {
            // Stays false when the handler throws, so a throw and a refusal stop the transfer the
            // same way. The exception is turned into text here because it must not unwind through
            // libcurl's C code.
            bool goOn = false;
            try {
                goOn = s->handler->ReceiveData(reinterpret_cast<const uint8_t*>(data), n);
            } catch (const std::exception& e) {
                s->handlerError = e.what();
            }
            if (!goOn) {
                s->handlerStopped = true;
                return 0;
            }
        } else if (s->file.isOpen()) {
            try {
                s->file.Write(data, n);
            } catch (const std::exception& e) {
                s->writeFailed = true;
                s->writeError = e.what();
                return 0;
            }
        } else {
            s->received.append(data, n);
        }
        // Counted only once the chunk has been delivered, so the cap, the progress and the stall
        // window ignore refused data.
        s->bytes += n;
        return n;
    }

    // libcurl calls this once for each header line; the data has no terminating NUL, hence the
    // copy by length.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        size_t n = size * count;
        std::string line(data, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // A status line opens a new answer, as after a redirect or an interim reply, so headers of
        // the previous one are dropped. "HTTP/1.1 404 Not Found" sets headerCode to 404, the
        // number after the first blank.
        if (line.rfind("HTTP/", 0) == 0) {
            s->statusLine = line;
            s->headerCode = 0;
            if (auto blank = line.find(' '); blank != std::string::npos) s->headerCode = std::atol(line.c_str() + blank + 1);
            s->responseHeaders.clear();
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            s->responseHeaders.emplace_back(line.substr(0, colon), std::string(Strings::TrimStart(line.substr(colon + 1))));
        }
        return n;
    }
};

namespace {

bool SameOrigin(const std::string& from, const std::string& to) {
    auto a = Url::Split(from), b = Url::Split(to);
    return a && b && a->scheme == b->scheme && Strings::Lower(a->host) == Strings::Lower(b->host) && a->port == b->port;
}

// Every request in flight, owned here so a caller may drop its handle.
struct Pump {
    CURLM* multi = nullptr;
    // The shared_ptr keeps the request, and with it the State libcurl points to, alive until the
    // transfer leaves the map.
    std::map<CURL*, std::shared_ptr<WebRequest>> active;
    std::vector<std::shared_ptr<WebRequest>> finished;  // aborted, waiting for the next pump
    int stageId = 0;
    bool pumping = false;

    static Pump& Get() {
        static Pump pump;
        return pump;
    }
    // Handles leave the multi handle before the map is cleared, because clearing may destroy
    // requests and so clean up their easy handles. The multi handle goes last.
    ~Pump() {
        for (auto& [easy, request] : active) curl_multi_remove_handle(multi, easy);
        active.clear();
        if (multi) curl_multi_cleanup(multi);
    }
};

}  // namespace

WebRequest::WebRequest() : s_(std::make_unique<State>()) {}

// The easy handle refers to the header list, so it is cleaned up before the list is freed.
WebRequest::~WebRequest() {
    if (s_->easy) curl_easy_cleanup(s_->easy);
    if (s_->headerList) curl_slist_free_all(s_->headerList);
}

// Requests live in a shared_ptr from the start, since Send relies on shared_from_this.
std::shared_ptr<WebRequest> WebRequest::Get(const std::string& url) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->s_->url = url;
    return r;
}

std::shared_ptr<WebRequest> WebRequest::GetAssetBundle(const std::string& url) {
    auto r = Get(url);
    r->s_->handler = std::make_shared<BundleHandler>();
    return r;
}

std::shared_ptr<WebRequest> WebRequest::GetAudioClip(const std::string& url, AudioType type) {
    auto r = Get(url);
    r->s_->handler = std::make_shared<AudioClipHandler>(type);
    // Ends an oversized download while it runs, before the whole body has piled up in memory.
    r->s_->maxBytes = WavReader::MaxFileBytes();
    return r;
}

std::shared_ptr<WebRequest> WebRequest::PostForm(const std::string& url, const Fields& fields) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->s_->url = url;
    r->s_->method = "POST";
    r->s_->body = Url::EncodeForm(fields);
    r->s_->contentType = "application/x-www-form-urlencoded";
    return r;
}

std::shared_ptr<WebRequest> WebRequest::PostRaw(const std::string& url, std::string body, const std::string& contentType) {
    std::shared_ptr<WebRequest> r(new WebRequest());
    r->s_->url = url;
    r->s_->method = "POST";
    r->s_->body = std::move(body);
    r->s_->contentType = contentType;
    return r;
}

// Names compare without case, so setting "accept" after "Accept" replaces the value and keeps the
// first spelling.
void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    for (auto& [k, v] : s_->headers)
        if (EqualsNoCase(k, name)) {
            v = value;
            return;
        }
    s_->headers.emplace_back(name, value);
}

void WebRequest::SetTimeout(std::chrono::milliseconds timeout) { s_->timeout = timeout; }

// A limit of zero is off. A low-speed figure alone has no effect, since it is only measured over a
// stall window.
void WebRequest::SetLimits(const Limits& limits) {
    s_->limits = limits;
    s_->limited = limits.connect.count() > 0 || limits.answer.count() > 0 || limits.stall.count() > 0;
}

void WebRequest::DownloadToFile(const std::string& path) { s_->filePath = path; }

void WebRequest::SetReceiveHandler(std::shared_ptr<ReceiveHandler> handler) { s_->handler = std::move(handler); }
WebRequest::ReceiveHandler* WebRequest::receiveHandler() const { return s_->handler.get(); }
void WebRequest::SetMaxBytes(uint64_t bytes) { s_->maxBytes = bytes; }
void WebRequest::SetSameOriginRedirects(bool on) { s_->sameOrigin = on; }

bool WebRequest::BundleHandler::ReceiveData(const uint8_t* data, size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
    return true;
}

bool WebRequest::AudioClipHandler::ReceiveData(const uint8_t* data, size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
    return true;
}
void WebRequest::AudioClipHandler::CompleteContent() {
    // Moved to a local so the raw bytes are released on return, also when a refusal is thrown.
    std::vector<uint8_t> bytes = std::move(bytes_);
    bytes_.clear();
    if (type_ != AudioType::WAV) throw ContentRefused("Unsupported audio type");
    try {
        clip_ = AudioClip::FromWav(bytes.data(), bytes.size());
    } catch (const AudioFormatError& e) {
        throw ContentRefused(e.what());
    }
}
void WebRequest::BundleHandler::CompleteContent() { bundle_ = Bundle::LoadFromMemory(std::move(bytes_)); bytes_.clear(); }

// A second call is ignored together with its completion. The completion never runs inside this
// call: an earlier Abort or a part file that cannot be created puts the request on the finished
// list for a later pump.
void WebRequest::Send(Completion onDone) {
    assert(MainThreadQueue::IsMainThread());
    State& s = *s_;
    if (s.sent) return;
    s.sent = true;
    s.onDone = std::move(onDone);
    NetDetail::EnsureCurl();
    Pump& pump = Pump::Get();
    if (!pump.multi) pump.multi = curl_multi_init();
    // The frame loop may have been reset since the last request (dropping its stages): register
    // the stage afresh, unless it is the very stage running now.
    if (!pump.pumping) {
        if (pump.stageId) Player::RemoveStage(pump.stageId);
        pump.stageId = Player::AddStage(FrameStage::Pump, "web", &WebRequest::PumpAll);
    }
    auto self = shared_from_this();
    if (s.abortAsked) {
        s.result = Result::ConnectionError;
        s.error = "Request aborted";
        pump.finished.push_back(self);
        return;
    }

    // A local is enough here because libcurl copies string options such as the URL; the POST body
    // below is different.
    std::string url = Url::EscapePath(s.url);
    if (!url.empty() && url.front() == '/') url = "file://" + url;
    CURL* e = s.easy = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Leaves out file, so a web answer cannot redirect the request to a local file.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Same-origin requests follow by hand, after their check (FollowSameOrigin).
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.sameOrigin ? 0L : 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for its time-outs, which does not suit a program with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &State::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &State::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
    NetDetail::ApplySettings(e);
    // A handler takes each chunk on the main thread: larger chunks, fewer calls a frame.
    if (s.handler) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024);
    if (s.timeout.count() > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeout.count()));
    if (s.limits.connect.count() > 0)
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.limits.connect.count()));
    if (s.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so body must stay unchanged until the
        // transfer ends. The explicit size lets the body contain NUL bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
        // A Content-Type set by the caller wins; otherwise two such headers would be sent.
        bool typed = std::any_of(s.headers.begin(), s.headers.end(),
                                 [](const auto& h) { return EqualsNoCase(h.first, "Content-Type"); });
        if (!typed && !s.contentType.empty())
            s.headerList = curl_slist_append(s.headerList, ("Content-Type: " + s.contentType).c_str());
        // No "Expect: 100-continue" pause before the body.
        s.headerList = curl_slist_append(s.headerList, "Expect:");
    }
    for (const auto& [name, value] : s.headers)
        s.headerList = curl_slist_append(s.headerList, (name + ": " + value).c_str());
    // The list is not copied either, so it is kept until Dispose or the destructor.
    if (s.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
    if (!s.filePath.empty() && !s.handler) {
        // Opened without following a link: a link planted at the part file fails the download.
        try {
            s.file = FileWriter(s.PartPath());
        } catch (const std::exception& e) {
            // The easy handle was never added to the multi handle at this point; the request only
            // passes through the finished list, and the handle is freed with it.
            s.result = Result::DataProcessingError;
            s.error = "Cannot create " + s.filePath + ": " + e.what();
            pump.finished.push_back(self);
            return;
        }
    }
    s.sentAt = std::chrono::steady_clock::now();
    // Only registers the transfer; data moves when PumpAll next calls curl_multi_perform.
    curl_multi_add_handle(pump.multi, e);
    pump.active[e] = self;
}

namespace {

// The limit of SetLimits a running request has passed, or "" (the answer and the stall windows;
// libcurl keeps the connect one).
std::string PassedLimit(WebRequest::State& s, std::chrono::steady_clock::time_point now) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (!s.limited) return "";
    // No status line yet means the answer is still awaited. sentAt is set once, in Send, so the
    // time spent on redirects followed by PumpAll counts towards the answer limit.
    if (s.statusLine.empty()) {
        if (s.limits.answer.count() > 0 && now - s.sentAt >= s.limits.answer)
            return "no answer within " + std::to_string(s.limits.answer.count()) + " ms";
        return "";
    }
    if (s.limits.stall.count() <= 0) return "";
    // The first check after the status line only opens the window, so the wait for the answer does
    // not count as a stall.
    if (!s.windowOpen) {
        s.windowOpen = true;
        s.windowAt = now;
        s.windowBytes = s.bytes;
        return "";
    }
    if (now - s.windowAt < s.limits.stall) return "";
    const auto ms = duration_cast<milliseconds>(now - s.windowAt).count();
    // Uses the time really elapsed, since a slow frame may end the window late. At 100 bytes a
    // second, a window of 5000 ms needs 500 bytes and one checked at 6000 ms needs 600. The
    // minimum of 1 makes a body with no progress fail even when the configured speed is 0.
    const double wanted = static_cast<double>(std::max<int64_t>(1, s.limits.lowSpeedBytes)) * static_cast<double>(ms) / 1000.0;
    if (static_cast<double>(s.bytes - s.windowBytes) < wanted)
        return "under " + std::to_string(std::max<int64_t>(1, s.limits.lowSpeedBytes)) + " bytes a second for " +
               std::to_string(s.limits.stall.count()) + " ms";
    // Each window that passes starts a new one, so an early burst cannot make up for a later
    // stall.
    s.windowAt = now;
    s.windowBytes = s.bytes;
    return "";
}

}  // namespace

void WebRequest::Abort() {
    assert(MainThreadQueue::IsMainThread());
    State& s = *s_;
    if (s.done || s.abortAsked) return;
    s.abortAsked = true;
    if (!s.sent) return;  // Send completes it as aborted
    Pump& pump = Pump::Get();
    auto it = pump.active.find(s.easy);
    if (it == pump.active.end()) return;  // already finished, completing this frame
    // Taken off the multi handle so libcurl stops working on it. The easy handle itself stays
    // until Dispose or the destructor.
    curl_multi_remove_handle(pump.multi, s.easy);
    s.result = Result::ConnectionError;
    s.error = "Request aborted";
    // Stored in the finished list before the map entry goes, because the map may hold the last
    // reference.
    pump.finished.push_back(it->second);
    pump.active.erase(it);
}

void WebRequest::Dispose() {
    assert(MainThreadQueue::IsMainThread());
    // Must come first: it takes a running transfer off the multi handle before the easy handle is
    // cleaned up. The completion still runs in the next pump, reporting the abort.
    Abort();
    State& s = *s_;
    if (s.easy) {
        curl_easy_cleanup(s.easy);
        s.easy = nullptr;
    }
    if (s.headerList) {
        curl_slist_free_all(s.headerList);
        s.headerList = nullptr;
    }
    s.handler.reset();
    // Swapping with an empty string gives the memory back, which clear would not promise.
    std::string().swap(s.received);
}

void WebRequest::PumpAll() {
    Pump& pump = Pump::Get();
    if (!pump.multi || (pump.active.empty() && pump.finished.empty())) return;
    // While this is set, a Send made by a completion leaves the stage registration alone, as the
    // stage is then running.
    pump.pumping = true;
    std::vector<std::shared_ptr<WebRequest>> ended;
    // Taken over in one go, so requests aborted by the completions below wait for the next pump
    // and do not change the list being walked.
    ended.swap(pump.finished);
    if (!pump.active.empty()) {
        int running = 0;
        curl_multi_perform(pump.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(pump.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = pump.active.find(msg->easy_handle);
            if (it == pump.active.end()) continue;
            auto request = it->second;
            pump.active.erase(it);
            curl_multi_remove_handle(pump.multi, msg->easy_handle);
            State& s = *request->s_;
            CURLcode code = msg->data.result;
            curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.code);
            // With following switched off, libcurl reports here the address it would have gone to,
            // already made absolute when the Location header was relative.
            char* location = nullptr;
            if (code == CURLE_OK && s.sameOrigin && State::IsRedirect(s.code))
                curl_easy_getinfo(s.easy, CURLINFO_REDIRECT_URL, &location);
            if (location && *location && !s.writeFailed) {
                // Copied because the pointer belongs to the easy handle, which is reconfigured
                // below.
                const std::string next = location;
                // Compared with the first address. s.url is not updated by a redirect, so url()
                // also keeps returning what the caller asked for.
                if (!SameOrigin(s.url, next)) {
                    s.result = Result::ProtocolError;
                    s.error = "Redirect to another origin refused: " + Url::Mask(next);
                } else if (s.redirects >= 10) {
                    s.result = Result::ProtocolError;
                    s.error = "Too many redirects";
                } else {
                    ++s.redirects;
                    curl_easy_setopt(s.easy, CURLOPT_URL, next.c_str());
                    // After these codes the POST goes on as a GET without its body; 307 and 308
                    // repeat the POST with the body.
                    if (s.method == "POST" && (s.code == 301 || s.code == 302 || s.code == 303)) {
                        s.method = "GET";
                        curl_easy_setopt(s.easy, CURLOPT_HTTPGET, 1L);
                    } else if (s.code == 303) {
                        curl_easy_setopt(s.easy, CURLOPT_HTTPGET, 1L);
                    }
                    // Wipes the redirect's answer, so the header queries and PassedLimit see the
                    // request as waiting for a new one.
                    s.statusLine.clear();
                    s.responseHeaders.clear();
                    s.code = 0;
                    curl_multi_add_handle(pump.multi, s.easy);
                    pump.active[s.easy] = request;
                    continue;
                }
                ended.push_back(request);
                continue;
            }
            // The local causes are tested before libcurl's code, because a refused chunk always
            // shows up there as the same general write error.
            if (s.writeFailed) {
                s.result = Result::DataProcessingError;
                s.error = "Cannot write " + s.filePath + ": " + s.writeError;
            } else if (s.overCap) {
                s.result = Result::DataProcessingError;
                s.error = "Response body longer than " + std::to_string(s.maxBytes) + " bytes";
            } else if (s.handlerStopped) {
                s.result = Result::DataProcessingError;
                s.error = s.handlerError.empty() ? "Receive handler stopped the download"
                                                 : "Receive handler failed: " + s.handlerError;
            } else if (code == CURLE_OPERATION_TIMEDOUT) {
                s.result = Result::ConnectionError;
                // With limits set, which one passed (libcurl's text: the connect's).
                s.error = s.limited && s.errorText[0] ? std::string("Request timeout: ") + s.errorText : "Request timeout";
            } else if (code != CURLE_OK) {
                s.result = Result::ConnectionError;
                // errorText can be empty even on failure; the general text for the code then
                // stands in.
                s.error = s.errorText[0] ? s.errorText : curl_easy_strerror(code);
            } else if (s.code >= 400) {
                // An error status is a completed transfer: its body has already reached the text
                // or the handler. The part file is deleted below and CompleteContent is not
                // called.
                s.result = Result::ProtocolError;
                s.error = s.statusLine.empty() ? "HTTP " + std::to_string(s.code) : s.statusLine;
            } else {
                s.result = Result::Success;
            }
            ended.push_back(request);
        }
        // Answers and bodies that stalled past their limits end here, like an abort.
        const auto now = std::chrono::steady_clock::now();
        // Checked after curl_multi_perform, so bytes that arrived in this frame still count.
        // Transfers that ended above have already left the map.
        for (auto it = pump.active.begin(); it != pump.active.end();) {
            State& s = *it->second->s_;
            const std::string passed = PassedLimit(s, now);
            if (passed.empty()) {
                ++it;
                continue;
            }
            curl_multi_remove_handle(pump.multi, it->first);
            curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &s.code);
            s.result = Result::ConnectionError;
            s.error = "Request timeout: " + passed;
            ended.push_back(it->second);
            it = pump.active.erase(it);
        }
    }
    // All ended requests are finished and marked done before the first completion runs, so a
    // completion that looks at another request of the same frame finds it settled.
    for (auto& request : ended) {
        State& s = *request->s_;
        if (s.file.isOpen()) {
            // On disk before the rename, so the target is never a torn or short file.
            try {
                if (s.result == Result::Success) {
                    s.file.Flush();
                    s.file.Close();
                    Files::Move(s.PartPath(), s.filePath);
                }
            } catch (const std::exception& e) {
                s.result = Result::DataProcessingError;
                s.error = "Cannot write " + s.filePath + ": " + e.what();
            }
            s.file = FileWriter();
            if (s.result != Result::Success) {
                std::error_code ec;
                // The error_code form does not throw, so a part file that cannot be removed leaves
                // the request's own error in place.
                fs::remove(s.PartPath(), ec);
            }
        }
        if (s.handler && s.result == Result::Success) {
            try {
                s.handler->CompleteContent();
            } catch (const ContentRefused& e) {
                // A refusal's text is reported as it is; other exceptions get a prefix that marks
                // a failing handler.
                s.result = Result::DataProcessingError;
                s.error = e.what();
            } catch (const std::exception& e) {
                s.result = Result::DataProcessingError;
                s.error = std::string("Receive handler failed: ") + e.what();
            }
        }
        s.done = true;
    }
    for (auto& request : ended) {
        // Moved out so its captures are released after the call; a completion that captured its
        // own request would otherwise keep it alive forever.
        Completion done = std::move(request->s_->onDone);
        if (done) {
            try {
                done(*request);
            } catch (const std::exception& e) {
                // A failing completion must not take the other requests down with it.
                Log::Exception(e);
            } catch (...) {
                Log::Error("web request completion failed: " + Url::Mask(request->s_->url));
            }
        }
    }
    pump.pumping = false;
}

// Aborted or failed requests still waiting for their completion are not counted.
size_t WebRequest::InFlight() { return Pump::Get().active.size(); }

bool WebRequest::isDone() const { return s_->done; }

float WebRequest::progress() const {
    // Done means 1 even after a failure. While running, 250 of 1000 bytes give 0.25, and without a
    // known length the value stays 0.
    if (s_->done) return 1.f;
    int64_t total = contentLength();
    return total > 0 ? static_cast<float>(static_cast<double>(s_->bytes) / static_cast<double>(total)) : 0.f;
}

WebRequest::Result WebRequest::result() const { return s_->result; }
long WebRequest::responseCode() const {
    // s_->code is filled in only when the transfer ends, so until then libcurl is asked directly.
    if (s_->code == 0 && s_->easy && !s_->done) {
        long code = 0;
        curl_easy_getinfo(s_->easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    return s_->code;
}
const std::string& WebRequest::error() const { return s_->error; }
const std::string& WebRequest::text() const { return s_->received; }
uint64_t WebRequest::downloadedBytes() const { return s_->bytes; }

// Takes the first Content-Length; -1 stands for a missing header as well as one stoll cannot read.
int64_t WebRequest::contentLength() const {
    for (const auto& [k, v] : s_->responseHeaders)
        if (EqualsNoCase(k, "Content-Length")) {
            try {
                return std::stoll(v);
            } catch (...) {
                return -1;
            }
        }
    return -1;
}

std::optional<std::string> WebRequest::GetResponseHeader(const std::string& name) const {
    std::optional<std::string> found;
    // The walk does not stop at a match, so the last of several headers with the same name wins.
    for (const auto& [k, v] : s_->responseHeaders)
        if (EqualsNoCase(k, name)) found = v;
    return found;
}

const WebRequest::Fields& WebRequest::responseHeaders() const { return s_->responseHeaders; }
const std::string& WebRequest::url() const { return s_->url; }

}  // namespace Platform
