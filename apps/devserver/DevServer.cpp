/*
 * Serves scripted answers and files over HTTP on the loopback address, and breaks them on request.
 * Impl::Handle takes a request through fixed steps: describe and log it, hand "/_dev/" paths to
 * Control, take the path's fault, then answer from a route, a file under the root or with 404.
 * Routes and files both end in Serve, which applies ranges and the body faults while the library
 * pulls the body in pieces. One mutex guards routes, faults and logs; another guards the stop flag
 * that cuts waits short. The port, and so the base URL, is known only after Start.
 */
#include "apps/devserver/DevServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Root/sdk/Log/Log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace DevServer {

namespace fs = std::filesystem;

// A key left out keeps the default of Fault. A value of the wrong type throws, which Control turns
// into a 400 answer.
Fault Fault::FromJson(const Json& j) {
    Fault f;
    f.cutAfter = j.value("cutAfter", f.cutAfter);
    f.ignoreRange = j.value("ignoreRange", f.ignoreRange);
    f.stallBeforeHeadersMs = j.value("stallBeforeHeadersMs", f.stallBeforeHeadersMs);
    f.stallAfter = j.value("stallAfter", f.stallAfter);
    f.stallMs = j.value("stallMs", f.stallMs);
    f.wrongContent = j.value("wrongContent", f.wrongContent);
    f.status = j.value("status", f.status);
    f.location = j.value("location", f.location);
    f.bytesPerSecond = j.value("bytesPerSecond", f.bytesPerSecond);
    f.truncateTo = j.value("truncateTo", f.truncateTo);
    f.chunked = j.value("chunked", f.chunked);
    f.rangeOffset = j.value("rangeOffset", f.rangeOffset);
    f.times = j.value("times", f.times);
    return f;
}

Json Fault::ToJson() const {
    return Json{{"cutAfter", cutAfter},       {"ignoreRange", ignoreRange}, {"stallBeforeHeadersMs", stallBeforeHeadersMs},
                {"stallAfter", stallAfter},   {"stallMs", stallMs},         {"wrongContent", wrongContent},
                {"status", status},           {"location", location},       {"bytesPerSecond", bytesPerSecond},
                {"truncateTo", truncateTo},
                {"chunked", chunked},         {"rangeOffset", rangeOffset}, {"times", times}};
}

namespace {

struct Route {
    Server::Handler handler;
};

// Parses a single "bytes=first-last", "bytes=first-" or "bytes=-suffix" against a length.
// Returns false for anything else; sets `unsatisfiable` when the range lies past the end.
bool ParseRange(const std::string& header, int64_t length, int64_t& first, int64_t& last, bool& unsatisfiable) {
    // `first` and `last` are inclusive. With a length of 100, "bytes=10-19" gives 10 and 19,
    // "bytes=90-500" gives 90 and 99, and "bytes=-30" gives 70 and 99. They may be changed even
    // when the result is false, so the caller has to reset them.
    unsatisfiable = false;
    const std::string prefix = "bytes=";
    if (header.rfind(prefix, 0) != 0) return false;
    std::string spec = header.substr(prefix.size());
    if (spec.find(',') != std::string::npos) return false;
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return false;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto digits = [](const std::string& s) {
        // At most 18 digits always fit an int64_t, so the stoll calls below cannot throw.
        return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (a.empty()) {
        if (!digits(b)) return false;
        int64_t suffix = std::stoll(b);
        if (suffix == 0) {
            unsatisfiable = true;
            return true;
        }
        // A suffix longer than the body means the whole body: 300 of 100 bytes starts at 0, not
        // -200.
        first = std::max<int64_t>(0, length - suffix);
        last = length - 1;
    } else {
        if (!digits(a) || (!b.empty() && !digits(b))) return false;
        first = std::stoll(a);
        last = b.empty() ? length - 1 : std::min<int64_t>(std::stoll(b), length - 1);
        // Compares the end as sent, not the clipped one: "bytes=150-200" of 100 bytes must come
        // out as unsatisfiable below, not as malformed.
        if (!b.empty() && std::stoll(b) < first) return false;
    }
    // With a length of 0 this holds for any start, so an empty body has no satisfiable range.
    if (first >= length) unsatisfiable = true;
    return true;
}

// A form body decoded in the order sent, as a list of [key, value] pairs.
Json DecodeForm(const std::string& text) {
    // A list keeps repeated keys, which an object would merge: "a=1&a=2&b" gives ["a","1"],
    // ["a","2"], ["b",""].
    Json form = Json::array();
    size_t start = 0;
    while (start < text.size()) {
        size_t amp = text.find('&', start);
        std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        // The `true` also turns "+" into a space, as forms encode it.
        form.push_back(Json::array({httplib::detail::decode_url(pair.substr(0, eq), true),
                                    eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true)}));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return form;
}

std::string ContentTypeOf(const fs::path& p) {
    std::string ext = p.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt" || ext == ".settings") return "text/plain; charset=utf-8";
    if (ext == ".html") return "text/html; charset=utf-8";
    return "application/octet-stream";
}

// The request's file opened beneath the root, never through a link; nothing when refused or
// absent. One open, so nothing can be swapped in between a check and the read.
std::shared_ptr<Platform::FileHandle> OpenInside(const fs::path& root, const std::string& requestPath) {
    std::string relative = requestPath;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    try {
        auto file = std::make_shared<Platform::FileHandle>(Platform::Files::OpenBeneath(root, relative, Platform::OpenMode::Read));
        // Another name of the file may lie outside the root: a hard link serves nothing.
        struct stat st {};
        if (::fstat(file->fd(), &st) != 0 || st.st_nlink > 1) return nullptr;
        return file;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// JSON text of a log entry: bytes that are not UTF-8 (a request for "/%ff") become U+FFFD
// instead of failing the request and every later read of the log.
std::string Text(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The header that carries the control token.
constexpr const char* kTokenHeader = "X-Devserver-Token";

std::string NewToken() {
    std::random_device random;
    static const char* const hex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 32; ++i) token += hex[random() & 15];
    return token;
}

bool SameToken(const std::string& given, const std::string& token) {
    if (given.size() != token.size()) return false;
    // Collects the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how much of a guess was right.
    unsigned char diff = 0;
    for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

// What leaves the process (the log file, GET /_dev/log) passes the SDK's redaction step: secret
// values of headers, query and body are replaced; the form is decoded from the redacted body.
Json Redacted(const Json& entry) {
    // Works on a copy: the log in memory keeps the values as received, which is what Requests
    // gives back.
    Json out = entry;
    if (entry.contains("headers")) out["headers"] = VornSpace::Log::Redact(entry["headers"]);
    if (entry.contains("query")) out["query"] = VornSpace::Log::Redact(entry["query"]);
    if (entry.contains("target")) out["target"] = VornSpace::Log::RedactText(entry["target"].get<std::string>());
    if (entry.contains("body") && entry["body"].is_string()) {
        std::string body = VornSpace::Log::RedactText(entry["body"].get<std::string>());
        out["body"] = body;
        if (entry.contains("form")) out["form"] = DecodeForm(body);
    }
    return out;
}

}  // namespace

// Route handlers and body providers point back to this object, so the server thread must be joined
// before it goes; the Server's destructor sees to that.
struct Server::Impl {
    Options options;
    httplib::Server http;
    std::thread thread;
    // Set by Start before the server thread exists, so handlers read it without a lock.
    int port = 0;

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Route> routes;
    std::map<std::string, Fault> faults;
    std::vector<Json> log;
    Platform::FileHandle logFile;
    std::string token = NewToken();

    std::mutex stallMutex;
    std::condition_variable stallWake;
    bool stopping = false;

    // Waits `ms` or until the server stops; false once it stops.
    bool Sleep(int ms) {
        std::unique_lock lock(stallMutex);
        // The predicate is tested before waiting too, so a stop that came first is not missed, and
        // a spurious wake does not end the wait early.
        return !stallWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
    }

    // Counts one use and gives back a copy, taken before the entry may be erased. With `times` 2
    // the second request still gets the fault and removes it; a negative `times` is not counted
    // down.
    std::optional<Fault> TakeFault(const std::string& path) {
        std::lock_guard lock(mutex);
        auto it = faults.find(path);
        if (it == faults.end()) return std::nullopt;
        Fault f = it->second;
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
        return f;
    }

    Json Describe(const httplib::Request& req) {
        Json entry;
        entry["method"] = req.method;
        entry["path"] = req.path;
        // As received: the decoded query below hides how each value was escaped.
        entry["target"] = req.target;
        // An object, so the last of a repeated key wins: "a=1&a=2" gives "2".
        Json query = Json::object();
        size_t q = req.target.find('?');
        if (q != std::string::npos) {
            std::string text = req.target.substr(q + 1);
            size_t start = 0;
            while (start <= text.size()) {
                size_t amp = text.find('&', start);
                std::string pair = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
                if (!pair.empty()) {
                    size_t eq = pair.find('=');
                    std::string key = httplib::detail::decode_url(pair.substr(0, eq), true);
                    std::string value = eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true);
                    query[key] = value;
                }
                if (amp == std::string::npos) break;
                start = amp + 1;
            }
        }
        entry["query"] = query;
        Json headers = Json::object();
        // Header names compare without case, as the library's own map orders them.
        auto less = req.headers.key_comp();
        // Neither name orders before the other, so they are equal for the map's comparison.
        // Leaving the token header out keeps it from the log and the handlers.
        auto isToken = [&](const std::string& name) { return !less(name, kTokenHeader) && !less(kTokenHeader, name); };
        for (const auto& [name, value] : req.headers)
            if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT" &&
                !isToken(name))
                headers[name] = value;
        entry["headers"] = headers;
        entry["body"] = req.body;
        entry["remotePort"] = req.remote_port;
        if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            entry["form"] = DecodeForm(req.body);
        return entry;
    }

    void Record(const Json& entry) {
        // One lock over both writes keeps the file in the order of the log in memory.
        std::lock_guard lock(mutex);
        log.push_back(entry);
        if (logFile) {
            std::string line = Text(Redacted(entry)) + "\n";
            try {
                logFile.Write(line.data(), line.size());
            } catch (const std::exception&) {
                // A full disk loses log lines, never the answer.
            }
        }
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        // Ranges are applied here, never by the library, so a fault can ignore them.
        const_cast<httplib::Request&>(req).ranges.clear();
        // Logged before it is answered, so a request that stalls, is cut or fails still shows in
        // the log.
        Json entry = Describe(req);
        Record(entry);

        if (req.path.rfind("/_dev/", 0) == 0) {
            Control(req, entry, res);
            return;
        }
        // Taken after the control paths are gone, so they do not use up a fault; a path without a
        // route or file does.
        std::optional<Fault> fault = TakeFault(req.path);
        if (fault && fault->stallBeforeHeadersMs > 0 && !Sleep(fault->stallBeforeHeadersMs)) return;
        // This replaces the route or file entirely; the body faults of the same entry have no
        // effect.
        if (fault && fault->status > 0) {
            res.status = fault->status;
            if (!fault->location.empty()) res.set_header("Location", fault->location);
            res.set_content("fault " + std::to_string(fault->status), "text/plain");
            return;
        }
        Server::Handler handler;
        {
            // The handler is copied out and called without the lock. It may block for long, or
            // call methods such as Requests that take the mutex and would deadlock.
            std::lock_guard lock(mutex);
            auto it = routes.find({req.method, req.path});
            if (it != routes.end()) handler = it->second.handler;
        }
        if (handler) {
            Answer answer;
            try {
                answer = handler(entry);
            } catch (const std::exception& e) {
                answer = Answer{500, "text/plain", e.what()};
            }
            res.status = answer.status;
            for (const auto& [name, value] : answer.headers) res.set_header(name.c_str(), value);
            // `false` leaves Range aside: a route's answer goes out whole with its own status, a
            // file's may be 206.
            ServeBytes(req, res, std::make_shared<std::string>(std::move(answer.body)), answer.contentType, fault, false);
            return;
        }
        // The library runs HEAD through the GET handlers, but the route lookup above compares the
        // exact method: HEAD does not find a GET route and goes on to the files.
        if ((req.method == "GET" || req.method == "HEAD") && !options.root.empty()) {
            if (auto file = OpenInside(options.root, req.path)) {
                ServeFile(req, res, file, fault);
                return;
            }
        }
        res.status = 404;
        res.set_content("not found", "text/plain");
    }

    void Control(const httplib::Request& req, const Json& entry, httplib::Response& res) {
        // Changing routes and faults takes the run's token: a page in a local browser cannot.
        if ((req.path == "/_dev/fault" || req.path == "/_dev/route") && !SameToken(req.get_header_value(kTokenHeader), token)) {
            res.status = 403;
            res.set_content("control token required", "text/plain");
            return;
        }
        try {
            if (req.path == "/_dev/fault" && req.method == "POST") {
                Json body = Json::parse(req.body);
                SetFault(body.at("path").get<std::string>(), Fault::FromJson(body));
            } else if (req.path == "/_dev/fault" && req.method == "DELETE") {
                // The map is changed directly here, so this branch locks; SetFault and
                // AddScriptRoute lock by themselves. Without "path" in the query, all faults go.
                std::lock_guard lock(mutex);
                if (entry["query"].contains("path")) faults.erase(entry["query"]["path"].get<std::string>());
                else faults.clear();
            } else if (req.path == "/_dev/route" && req.method == "POST") {
                Json body = Json::parse(req.body);
                // Called for its exception: AddScriptRoute would fall back to GET and an empty
                // JSON object, but a control request without these keys is to get 400.
                body.at("method");
                if (!body.contains("body")) body.at("json");
                AddScriptRoute(body);
            } else if (req.path == "/_dev/log" && req.method == "GET") {
                std::lock_guard lock(mutex);
                Json all = Json::array();
                for (const auto& e : log) all.push_back(Redacted(e));
                res.set_content(Text(all), "application/json");
                return;
            } else {
                res.status = 404;
                res.set_content("unknown control", "text/plain");
                return;
            }
            res.set_content("{\"ok\":true}", "application/json");
        } catch (const std::exception& e) {
            res.status = 400;
            res.set_content(e.what(), "text/plain");
        }
    }

    void SetFault(const std::string& path, const Fault& fault) {
        std::lock_guard lock(mutex);
        // A count of 0 means no fault, so setting it is a way to clear one. TakeFault relies on no
        // entry having 0, which it would treat as lasting.
        if (fault.times == 0) faults.erase(path);
        else faults[path] = fault;
    }

    void AddJsonRoute(const std::string& method, const std::string& path, const Json& answer, int status) {
        AddBodyRoute(method, path, status, "application/json", answer.dump());
    }

    // A fixed answer; "{{base_url}}" in it becomes the server's address when it is served (the
    // port is known only once the server runs).
    void AddBodyRoute(const std::string& method, const std::string& path, int status, std::string type, std::string body) {
        std::lock_guard lock(mutex);
        routes[{method, path}].handler = [this, body, status, type](const Json&) {
            return Answer{status, type, WithBaseUrl(body)};
        };
    }

    std::string WithBaseUrl(std::string body) const {
        static const std::string marker = "{{base_url}}";
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + base.size()))
            body.replace(at, marker.size(), base);
        return body;
    }

    // A script route: {"method" (GET), "path", "status" (200), and "json", or "body" with
    // "contentType" (text/plain)}.
    void AddScriptRoute(const Json& r) {
        std::string method = r.value("method", "GET"), path = r.at("path").get<std::string>();
        int status = r.value("status", 200);
        if (r.contains("body"))
            AddBodyRoute(method, path, status, r.value("contentType", "text/plain; charset=utf-8"), r.at("body").get<std::string>());
        else
            AddJsonRoute(method, path, r.value("json", Json::object()), status);
    }

    // Reads slices of a file or of a text; `offset` is from the start of the whole body.
    using Source = std::function<bool(int64_t offset, char* out, size_t n)>;

    void ServeFile(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Platform::FileHandle> file,
                   const std::optional<Fault>& fault) {
        int64_t length = file->Size();
        // The captured pointer keeps the file open until the library drops the provider, after
        // this method has returned. pread takes its own offset, so no file position is shared.
        Source source = [file](int64_t offset, char* out, size_t n) {
            while (n > 0) {
                ssize_t got = ::pread(file->fd(), out, n, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) continue;
                // 0 means the file became shorter than the length already promised; false breaks
                // the response off instead of filling it with wrong bytes.
                if (got <= 0) return false;
                out += got;
                offset += got;
                n -= static_cast<size_t>(got);
            }
            return true;
        };
        Serve(req, res, length, source, ContentTypeOf(fs::path(req.path)), fault, true);
    }

    void ServeBytes(const httplib::Request& req, httplib::Response& res, std::shared_ptr<std::string> bytes,
                    const std::string& type, const std::optional<Fault>& fault, bool ranges) {
        Source source = [bytes](int64_t offset, char* out, size_t n) {
            if (offset + static_cast<int64_t>(n) > static_cast<int64_t>(bytes->size())) return false;
            std::memcpy(out, bytes->data() + offset, n);
            return true;
        };
        Serve(req, res, static_cast<int64_t>(bytes->size()), source, type, fault, ranges);
    }

    void Serve(const httplib::Request& req, httplib::Response& res, int64_t length, Source source, const std::string& type,
               const std::optional<Fault>& fault, bool ranges) {
        int64_t first = 0, last = length - 1;
        std::string rangeHeader = req.get_header_value("Range");
        if (ranges && !rangeHeader.empty() && !(fault && fault->ignoreRange)) {
            bool unsatisfiable = false;
            if (ParseRange(rangeHeader, length, first, last, unsatisfiable)) {
                if (unsatisfiable) {
                    res.status = 416;
                    res.set_header("Content-Range", "bytes */" + std::to_string(length));
                    return;
                }
                // Moves the start while the end stays, and the header tells the moved range: for
                // 50-99 of 100 bytes an offset of -10 sends 40-99, 60 bytes.
                if (fault && fault->rangeOffset != 0) first = std::clamp<int64_t>(first + fault->rangeOffset, 0, last);
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(length));
            } else {
                // ParseRange may have set them before refusing: "bytes=50-10" leaves 50 and 10.
                // The whole body is sent instead.
                first = 0;
                last = length - 1;
            }
        }
        // -1 is the library's value for a status not yet set; a route's own status and 206 stay.
        if (res.status == -1) res.status = 200;
        res.set_header("Accept-Ranges", "bytes");
        int64_t bodyLength = std::max<int64_t>(0, last - first + 1);
        // The length announced to the client shrinks too, so the answer looks complete; cutAfter
        // instead breaks off before the announced end.
        if (fault && fault->truncateTo >= 0) bodyLength = std::min(bodyLength, fault->truncateTo);
        if (req.method == "HEAD" || bodyLength == 0) {
            res.set_header("Content-Length", std::to_string(bodyLength));
            if (bodyLength == 0) res.set_content("", type);
            return;
        }
        // A copy, as the provider below runs after Handle has returned and the caller's fault is
        // gone.
        Fault f = fault.value_or(Fault{});
        // Shared pointers, as the provider is copied into the library's function objects: copies
        // must agree on one start time and one stall.
        auto started = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        auto stalled = std::make_shared<bool>(false);
        // The library calls this until the body is sent, with the bytes sent so far and those
        // left. A call sends at most 16384 bytes; false breaks the connection off.
        auto provide =
            [this, source, first, f, started, stalled](size_t offset, size_t length, httplib::DataSink& sink) {
                int64_t sent = static_cast<int64_t>(offset);
                size_t n = std::min<size_t>(length, 16384);
                // With cutAfter 20000 and a longer body, the calls send 16384 and 3616 bytes and
                // the third breaks off, so exactly 20000 go out.
                if (f.cutAfter >= 0) {
                    if (sent >= f.cutAfter) return false;
                    n = std::min<size_t>(n, static_cast<size_t>(f.cutAfter - sent));
                }
                // The piece before is shortened to end exactly at stallAfter; `stalled` makes the
                // wait happen once.
                if (f.stallAfter >= 0 && !*stalled) {
                    if (sent >= f.stallAfter) {
                        *stalled = true;
                        if (!Sleep(f.stallMs)) return false;
                    } else {
                        n = std::min<size_t>(n, static_cast<size_t>(f.stallAfter - sent));
                    }
                }
                if (f.bytesPerSecond > 0) {
                    // Sends about a twentieth of a second's worth at a time, at least one byte. At
                    // 1000 bytes per second that is 50 bytes, and byte 500 is due 500 ms after the
                    // start. Waiting for a due time, not a fixed pause, keeps delays from adding
                    // up.
                    n = std::min<size_t>(n, std::max<int64_t>(1, f.bytesPerSecond / 20));
                    auto due = *started + std::chrono::microseconds(sent * 1000000 / f.bytesPerSecond);
                    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
                    if (wait.count() > 0 && !Sleep(static_cast<int>(wait.count()))) return false;
                }
                std::vector<char> chunk(n);
                if (!source(first + sent, chunk.data(), n)) return false;
                // Every byte changes, as the mask is not zero, while length and headers stay as
                // they were.
                if (f.wrongContent)
                    for (char& c : chunk) c = static_cast<char>(c ^ 0x5A);
                return sink.write(chunk.data(), n);
            };
        if (f.chunked) {
            // Without a length the library cannot tell the end, so done() has to say it; the bytes
            // left are worked out here.
            res.set_chunked_content_provider(type, [provide, bodyLength](size_t offset, httplib::DataSink& sink) {
                if (offset >= static_cast<size_t>(bodyLength)) {
                    sink.done();
                    return true;
                }
                return provide(offset, static_cast<size_t>(bodyLength) - offset, sink);
            });
        } else {
            res.set_content_provider(static_cast<size_t>(bodyLength), type, provide);
        }
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (!impl_->options.logFile.empty()) {
        // Requests may carry secrets even after redaction misses one: the file is the owner's only.
        int fd = ::open(impl_->options.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        // The mode given to open counts only for a new file, so fchmod covers one that exists.
        // When opening fails the server runs on without a log file.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            impl_->logFile = Platform::FileHandle(fd, impl_->options.logFile);
        }
    }
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { impl_->Handle(req, res); };
    // One pattern for all paths: Handle does the routing, so routes can be added while the server
    // runs.
    for (const char* pattern : {".*"}) {
        impl_->http.Get(pattern, handle);
        impl_->http.Post(pattern, handle);
        impl_->http.Put(pattern, handle);
        impl_->http.Delete(pattern, handle);
        impl_->http.Options(pattern, handle);
    }
    impl_->http.set_keep_alive_max_count(1000);
    // 64 << 20 is 67108864 bytes; the library refuses a longer request body before Handle sees it.
    impl_->http.set_payload_max_length(64 << 20);
}

Server::~Server() { Stop(); }

// Gives the port, or -1 when binding fails; a second call while running gives the same port.
int Server::Start() {
    if (impl_->thread.joinable()) return impl_->port;
    {
        // Cleared for a start after Stop; otherwise stalls would end at once.
        std::lock_guard lock(impl_->stallMutex);
        impl_->stopping = false;
    }
    if (impl_->options.port > 0) {
        if (!impl_->http.bind_to_port("127.0.0.1", impl_->options.port)) return -1;
        impl_->port = impl_->options.port;
    } else {
        impl_->port = impl_->http.bind_to_any_port("127.0.0.1");
        if (impl_->port <= 0) return -1;
    }
    impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
    // A stop before the loop runs would be lost; wait until it does.
    while (!impl_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return impl_->port;
}

void Server::Stop() {
    if (!impl_->thread.joinable()) return;
    {
        // Stalls are woken first, as join waits for requests in progress. A handler that blocks on
        // its own is not woken here: an AccountServer with held answers has to release them or go
        // first.
        std::lock_guard lock(impl_->stallMutex);
        impl_->stopping = true;
    }
    impl_->stallWake.notify_all();
    impl_->http.stop();
    impl_->thread.join();
}

int Server::Port() const { return impl_->port; }

std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

const std::string& Server::ControlToken() const { return impl_->token; }

void Server::AddJsonRoute(const std::string& method, const std::string& path, const Json& answer, int status) {
    impl_->AddJsonRoute(method, path, answer, status);
}

// A handler for the same method and path is replaced. Handlers run on the library's threads,
// possibly several at once, so they must guard their own data.
void Server::AddRoute(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}].handler = std::move(handler);
}

void Server::SetFault(const std::string& path, const Fault& fault) { impl_->SetFault(path, fault); }

void Server::ClearFault(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(path);
}

void Server::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<Json> Server::Requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

std::vector<Json> Server::RequestsFor(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Json> out;
    for (const auto& e : impl_->log)
        if (e["path"] == path) out.push_back(e);
    return out;
}

void Server::ClearLog() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

// Applied in order, a later entry replacing an earlier one of the same route or path. A bad entry
// throws and leaves those before it in place.
void Server::LoadScript(const Json& script) {
    if (script.contains("routes"))
        for (const auto& r : script["routes"]) impl_->AddScriptRoute(r);
    if (script.contains("faults"))
        for (const auto& f : script["faults"]) SetFault(f.at("path").get<std::string>(), Fault::FromJson(f));
}

}  // namespace DevServer
