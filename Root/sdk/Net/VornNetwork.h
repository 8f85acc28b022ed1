#pragma once
// The SDK's HTTP client: a service object "vorn_network" under the SDK canvas whose routines run
// every request on later frames, so each callback arrives on the main thread, and whose Update
// polls the update module's multi-file download. Main thread.
//
//   VornSingleUI<VornNetwork>::Instance()->DoGet(url, onSuc, onError, /*showLoading*/ true, /*addCommon*/ true);
//
// A request that was sent ends in exactly one callback (onSuc with the body text, onError with
// the error text), unless the client is destroyed first: then its requests end without one.
// No log line carries a secret: URLs, maps, headers and bodies pass Log::RedactText / Log::Redact,
// and an answer is logged as a bounded prefix (LoggedText).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Net/WebRequest.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Time/Routine.h"
#include "Root/sdk/Kit/VornSingleUI.h"
#include "Root/sdk/Update/DownloadManager.h"
#include "Root/sdk/Update/DownloadTask.h"

namespace VornSpace {

class VornNetwork : public VornSingleUI<VornNetwork> {
public:
    static constexpr VornResPathAttr ResPath{"vorn_network"};
    static constexpr VornResTypeAttr ResType{VornResType::SceneObject};

    using OnSuc = std::function<void(const std::string& result)>;
    using OnError = std::function<void(const std::string& errorMsg)>;
    using OnProgress = std::function<void(int64_t curSize, int64_t totalSize)>;

    // Seconds allowed for every GET and form POST (tests may shorten it).
    double timeout = 30;
    // The longest answer body any exchange (GET, form and JSON POST, upload) takes; a longer one
    // ends in onError. Redirects are followed only within the request's scheme, host and port.
    uint64_t maxAnswerBytes = 4u << 20;
    // Log lines show at most this much of an answer (redacted), then its length.
    static constexpr size_t kLoggedAnswerBytes = 2048;
    // The log form of an answer or read text: its first kLoggedAnswerBytes (cut at a character
    // boundary) redacted, and when cut, " ... (N bytes)".
    static std::string LoggedText(std::string_view text);
    // The running multi-file download (at most one), by its manager.
    std::map<std::shared_ptr<DownloadManager>, std::shared_ptr<DownloadTask>> downloadTasks;
    // Managers whose task ended in this frame's poll.
    std::vector<std::shared_ptr<DownloadManager>> delList;

    // GET; a blank URL calls onError("url is null") and sends nothing. With addCommon the common
    // fields join the query (AddCommonParam).
    void DoGet(const std::string& url, OnSuc onSuc, OnError onError, bool showLoading, bool addCommon);
    // Form POST of the map's entries in order (a null map: an empty form; a null value: empty
    // text). With addCommon the common fields join the caller's map, which is changed.
    void DoPost(const std::string& url, Platform::Json& paramsDic, OnSuc onSuc, OnError onError, bool showLoading,
                bool addCommon);
    void DoPost(const std::string& url, const Platform::Json& paramsDic, OnSuc onSuc, OnError onError,
                bool showLoading, bool addCommon);
    // POST of a JSON text ("application/json;charset=utf-8") with extra headers; no time-out.
    void DoPostJson(const std::string& url, const std::string& jsonData, OnSuc onSuc, OnError onError);
    void DoPostJson(const std::string& url, const Platform::Json& headerDict, const std::string& jsonData, OnSuc onSuc,
                    OnError onError);
    // The answer body into the file at path (its folder made): the file appears only complete and
    // the previous one stays on any failure. onProgress gets the bytes so far and the announced
    // length (-1 when the answer has none); onSuc gets the path. A body past maxBytes (0: no cap)
    // ends the download in onError.
    void DoDownload(const std::string& url, const std::string& path, OnProgress onProgress, OnSuc onSuc,
                    OnError onError, uint64_t maxBytes = 0);
    // POST of a local file's bytes ("application/octet-stream"); a missing file calls
    // onError("file not exists").
    void UploadFile(const std::string& url, const std::string& filepath, OnSuc onSuc, OnError onError);
    // Reads a local file (a path or a file:// URL) and passes its text URL-escaped. A failed read
    // goes to onError when given; without one, an SDK error line and onSuc with what arrived.
    void DoGetLocalFileContent(const std::string& filePath, OnSuc onSuc, OnError onError = nullptr);
    // Runs a multi-file download unless one is running: the task's progress callback hears
    // (0, total, 0, count, 0) at once and true is returned. A second task is refused with the
    // error line "当前已有下载任务，本次下载无效!" and false (it gets no callback); a null task: false.
    bool MultiDownload(std::shared_ptr<DownloadTask> downloadTask);

    // The SDK spinner (title and mask are not used).
    static void ShowLoading(const std::string& title = "", bool mask = false);
    static void HideLoading();

    // The five common fields of the login state and the app, in order, as (query key, header, value).
    struct CommonField {
        const char* key;
        const char* header;
        std::string value;
    };
    static std::vector<CommonField> CommonFields();
    // URL form: appends each common field not already in the query ("?key=" / "&key=") and not
    // blank, its value URL-escaped, after "?" or "&". Returns the new URL.
    static std::string AddCommonParam(const std::string& url);
    // Map form: adds each non-blank field whose key the map lacks (a null map becomes an object).
    // Returns "".
    static std::string AddCommonParam(Platform::Json& paramsDic);
    // Sets the header of each non-empty field to its URL-escaped value.
    static void AddCommonHeaders(Platform::WebRequest& request);

    // The routines behind the operations.
    Platform::Routine Get(std::string url, OnSuc onSuc, OnError onError);
    Platform::Routine Post(std::string url, Platform::Json paramsDic, OnSuc onSuc, OnError onError);
    Platform::Routine PostJson(std::string url, Platform::Json headerDict, std::string jsonData, OnSuc onSuc,
                               OnError onError);
    Platform::Routine Download(std::string url, std::string path, OnProgress onProgress, OnSuc onSuc, OnError onError,
                               uint64_t maxBytes = 0);
    Platform::Routine Upload(std::string url, std::string filepath, OnSuc onSuc, OnError onError);
    Platform::Routine GetLocalFileContent(std::string filePath, OnSuc onSuc, OnError onError);

    // The per-frame poll of the multi-file download.
    void Update() override;
    // Stops every running download; nothing is reported.
    void OnDestroy() override;

private:
    // GET and form POST (time-out, common headers, spinner hidden at the end, info log), JSON POST
    // (trace log) and upload (the answer logged at info).
    enum class ExchangeKind { GetOrForm, Json, Upload };
    // Sends the request `make` builds and delivers its outcome; a failure to build or send it
    // ends in onError with its text.
    Platform::Routine Exchange(std::function<std::shared_ptr<Platform::WebRequest>()> make, ExchangeKind kind,
                               OnSuc onSuc, OnError onError);
    // Starts a routine; an exception while beginning it goes to the engine log and onError.
    void Begin(Platform::Routine routine, const OnError& onError);
};

}  // namespace VornSpace
