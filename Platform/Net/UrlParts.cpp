// URL parts through libcurl's parser, and the desktop opener.
#include <curl/curl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/Net/Curl.h"
#include "Platform/Net/Url.h"
#include "Platform/Text/Strings.h"
#include "Platform/Threads/Log.h"

extern char** environ;

namespace Platform::Url {

namespace {

// Parses the text into a fresh handle and copies one part out. A parse failure, a missing part and
// an empty one all give nullopt.
std::optional<std::string> Part(const std::string& url, CURLUPart part) {
    // c_str() would cut the text at a NUL and parse what comes before it.
    if (url.find('\0') != std::string::npos) return std::nullopt;
    NetDetail::EnsureCurl();
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<std::string> out;
    // The flag admits schemes libcurl cannot transfer. No scheme is guessed, so text without one
    // fails here.
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* value = nullptr;
        if (curl_url_get(handle, part, &value, 0) == CURLUE_OK && value && *value) out = value;
        curl_free(value);
    }
    curl_url_cleanup(handle);
    return out;
}

// Starts xdg-open with the URL as its only argument; a thread reaps it.
bool SpawnOpener(const std::string& url) {
    std::string program = "xdg-open";
    // argv needs writable char pointers, hence local copies that live until the spawn call
    // returns.
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message uses rc and not errno.
    int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::Warning(std::string("OpenUrl: cannot start xdg-open: ") + std::strerror(rc));
        return false;
    }
    // Without a waitpid the ended child would stay a zombie, and waiting here would block the
    // caller. An interrupted wait is retried.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// State shared by OpenUrl, OpenedUrls and SetOpener; each takes the lock before touching it.
struct OpenerState {
    std::mutex lock;
    std::vector<std::string> opened;
    std::function<bool(const std::string&)> opener;
};
OpenerState& O() {
    static OpenerState s;
    return s;
}

}  // namespace

std::optional<std::string> Scheme(const std::string& url) {
    auto scheme = Part(url, CURLUPART_SCHEME);
    if (scheme) *scheme = Strings::Lower(*scheme);
    return scheme;
}

std::optional<std::string> Host(const std::string& url) { return Part(url, CURLUPART_HOST); }

bool OpenUrl(const std::string& url) {
    std::function<bool(const std::string&)> opener;
    {
        // The opener is copied under the lock and called after its release, so an opener may
        // itself call OpenedUrls or SetOpener without a deadlock.
        std::lock_guard<std::mutex> guard(O().lock);
        // Recorded before the checks below, so refused URLs are listed too.
        O().opened.push_back(url);
        opener = O().opener;
    }
    // An embedded NUL would cut the argument short, and another URL than the recorded one would
    // open.
    if (url.empty() || url.front() == '-' || url.find('\0') != std::string::npos) return false;
    return opener ? opener(url) : SpawnOpener(url);
}

std::vector<std::string> OpenedUrls() {
    std::lock_guard<std::mutex> guard(O().lock);
    return O().opened;
}

void SetOpener(std::function<bool(const std::string& url)> opener) {
    std::lock_guard<std::mutex> guard(O().lock);
    O().opener = std::move(opener);
    O().opened.clear();
}

}  // namespace Platform::Url
