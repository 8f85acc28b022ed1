#pragma once
// Web requests for the main thread over libcurl's multi interface. The frame loop's web stage
// pumps every request once a frame; each request ends in exactly one completion, called on the
// main thread from that pump. A routine may also wait for a request (it is an AsyncOperation).
//
//   auto r = WebRequest::Get(url);
//   r->SetTimeout(std::chrono::seconds(30));
//   r->Send([](WebRequest& done) { if (done.result() == WebRequest::Result::Success) use(done.text()); });
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Time/Routine.h"

namespace Platform {

class AudioClip;
enum class AudioType : int;  // Platform/Audio/AudioClip.h
class Bundle;

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
public:
    enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
    using Completion = std::function<void(WebRequest&)>;
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Takes the body in place of memory. Called on the main thread, from the pump.
    class ReceiveHandler {
    public:
        virtual ~ReceiveHandler() = default;
        // Each chunk as it arrives; false (or an error) ends the request with DataProcessingError.
        virtual bool ReceiveData(const uint8_t* data, size_t length) = 0;
        // Once the transfer has ended well, before the completion runs.
        virtual void CompleteContent() {}
        // What was received; a handler that keeps nothing may refuse with an error of its own.
        virtual std::vector<uint8_t> data() const { return {}; }
    };
    // Thrown by a handler's CompleteContent to refuse the body: the request ends with
    // DataProcessingError and error() is this text alone.
    class ContentRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Keeps the answer as it arrives and reads it as a clip at the end; a body the reader refuses
    // (or a type other than WAV) is ContentRefused with the reader's reason, and no clip.
    class AudioClipHandler final : public ReceiveHandler {
    public:
        explicit AudioClipHandler(AudioType type) : type_(type) {}
        bool ReceiveData(const uint8_t* data, size_t length) override;
        void CompleteContent() override;
        std::vector<uint8_t> data() const override { return bytes_; }
        const std::shared_ptr<AudioClip>& clip() const { return clip_; }

    private:
        AudioType type_;
        std::vector<uint8_t> bytes_;
        std::shared_ptr<AudioClip> clip_;
    };
    // Keeps the whole answer and loads it as a bundle at the end: none, and one error line, when
    // the bytes are no bundle.
    class BundleHandler final : public ReceiveHandler {
    public:
        bool ReceiveData(const uint8_t* data, size_t length) override;
        void CompleteContent() override;
        std::vector<uint8_t> data() const override { return bytes_; }
        const std::shared_ptr<Bundle>& bundle() const { return bundle_; }

    private:
        std::vector<uint8_t> bytes_;
        std::shared_ptr<Bundle> bundle_;
    };

    // http(s), file:// or a local path.
    static std::shared_ptr<WebRequest> Get(const std::string& url);
    // application/x-www-form-urlencoded, the fields in the order given.
    static std::shared_ptr<WebRequest> PostForm(const std::string& url, const Fields& fields);
    static std::shared_ptr<WebRequest> PostRaw(const std::string& url, std::string body,
                                               const std::string& contentType = "application/octet-stream");
    // A GET whose answer is loaded as a bundle (a BundleHandler).
    static std::shared_ptr<WebRequest> GetAssetBundle(const std::string& url);
    // A GET whose answer is read as an audio clip (an AudioClipHandler), the body capped at the
    // WAV reader's file cap.
    static std::shared_ptr<WebRequest> GetAudioClip(const std::string& url, AudioType type);
    ~WebRequest() override;

    // Before Send
    void SetRequestHeader(const std::string& name, const std::string& value);
    // The whole request's limit; 0 (the default) is none.
    void SetTimeout(std::chrono::milliseconds timeout);
    // Limits for a transfer that may rightly take long (a download), each 0 (the default) for
    // none: the connect; the answer's headers, counted from sending; a stalled body, fewer than
    // `lowSpeedBytes` bytes a second over a `stall` window once the headers are in. Each ends the
    // request with ConnectionError, "Request timeout: " and which limit passed.
    struct Limits {
        std::chrono::milliseconds connect{0};
        std::chrono::milliseconds answer{0};
        std::chrono::milliseconds stall{0};
        int64_t lowSpeedBytes = 1;
    };
    void SetLimits(const Limits& limits);
    // The body goes into this file instead of memory: streamed into path + ".part" (opened
    // without following a link; the folder must exist), flushed to disk and renamed over the file
    // when complete, removed on failure, so the previous file stays until a whole new one is there.
    void DownloadToFile(const std::string& path);
    // The body goes to this handler instead of memory (or a file).
    void SetReceiveHandler(std::shared_ptr<ReceiveHandler> handler);
    ReceiveHandler* receiveHandler() const;
    // The longest body taken; a longer one ends the request with DataProcessingError. 0: none.
    void SetMaxBytes(uint64_t bytes);
    // Redirects are followed (up to 10) only to the request's own scheme, host and port, so its
    // headers and body never reach another server; any other ends the request with
    // ProtocolError ("Redirect to another origin refused: ...") and nothing is sent there. A 303,
    // and a 301 or 302 of a POST, continue as a GET, as the library does. Off: any redirect to
    // http(s) is followed.
    void SetSameOriginRedirects(bool on = true);

    // Main thread. Starts the request; `onDone` runs once, from a later pump.
    void Send(Completion onDone = {});
    // Main thread. Ends the request; the completion follows at the next pump ("Request aborted").
    void Abort();
    // Main thread. Aborts a running request (its completion still follows) and frees the
    // transfer, the handler and the body kept in memory.
    void Dispose();

    // Outcome
    bool isDone() const override;
    float progress() const override;
    Result result() const;
    // The answer's status, 0 before (or without) one.
    long responseCode() const;
    // Empty on success; the error status line ("HTTP/1.1 404 Not Found") or the transfer's error.
    const std::string& error() const;
    // The body received into memory.
    const std::string& text() const;
    uint64_t downloadedBytes() const;
    // The announced body length, or -1.
    int64_t contentLength() const;
    std::optional<std::string> GetResponseHeader(const std::string& name) const;
    const Fields& responseHeaders() const;
    const std::string& url() const;

    // The frame's web stage; Send registers it with the frame loop. Main thread.
    static void PumpAll();
    static size_t InFlight();

    struct State;

private:
    WebRequest();
    std::unique_ptr<State> s_;
};

}  // namespace Platform
