/*
 * Turns each public operation into a coroutine that sends one web request, waits for it across
 * frames and hands the result to one of two callbacks. The Do functions check input, show the
 * spinner and pass a routine to Begin; GET, both POST kinds and upload share Exchange, while file
 * download and local reads have routines of their own. Separately, Update polls the multi-file
 * download kept in downloadTasks, which MultiDownload fills and OnDestroy empties. Both the map
 * and delList are touched without locks, so calls belong on one thread.
 */
#include "Root/sdk/Net/VornNetwork.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Kit/VornLoading.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

namespace {

using Platform::Json;
using Platform::Routine;
using Platform::WebRequest;

// How a request ended: the body (or the path) on success, else the error text.
struct Outcome {
    bool ok = false;
    std::string text;
};

// Calls at most one callback. Either may be empty, and calling an empty std::function would throw,
// hence the tests.
void Deliver(const Outcome& out, const VornNetwork::OnSuc& onSuc, const VornNetwork::OnError& onError) {
    if (out.ok) {
        if (onSuc) onSuc(out.text);
    } else if (onError) {
        onError(out.text);
    }
}

// A request still running when its routine ends (the client destroyed) is aborted, so nothing
// arrives for it later and a download leaves no file.
struct InFlight {
    std::shared_ptr<WebRequest> request;
    InFlight() = default;
    // A copy's destructor would abort the request that the other object is still waiting for.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    ~InFlight() {
        if (request && !request->isDone()) request->Abort();
    }
    // The pointer is stored before sending, so the destructor already covers the request once it
    // is under way.
    void Send(std::shared_ptr<WebRequest> r) {
        request = std::move(r);
        request->Send();
    }
};

// The replace handler swaps invalid UTF-8 for a substitute character. The strict default would
// throw, and a form POST would then fail because of its log line.
std::string JsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Negative seconds count as 0 and fractions below a millisecond are dropped: 1.2345 gives 1234 ms.
std::chrono::milliseconds Millis(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(std::max(0.0, seconds) * 1000.0));
}

}  // namespace

std::string VornNetwork::LoggedText(std::string_view text) {
    if (text.size() <= kLoggedAnswerBytes) return Log::RedactText(text);
    // text[cut] is the first byte left out. If a three-byte character fills bytes 2047 to 2049,
    // text[2048] is a continuation byte, so cut steps back to 2047 and the whole character is
    // dropped.
    size_t cut = kLoggedAnswerBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return Log::RedactText(text.substr(0, cut)) + " ... (" + std::to_string(text.size()) + " bytes)";
}

// ---- Common fields

std::vector<VornNetwork::CommonField> VornNetwork::CommonFields() {
    // Built afresh on each call, so a request started after a login carries the values cached by
    // then.
    return {{"vorn_uid", "x-v-uid", VornSDKCache::vorn_uid},
            {"vorn_token", "x-v-token", VornSDKCache::vorn_token},
            {"channel_uid", "x-v-channel-uid", VornSDKCache::channel_uid},
            {"v_c_version", "x-v-c-version", VornGlobal::GetVornSDKVersion()},
            {"version", "x-v-version", Platform::Application::version()}};
}

// With "a?version=2" and a cached vorn_uid of 7, the result starts "a?version=2&vorn_uid=7" and
// the version already there is kept.
std::string VornNetwork::AddCommonParam(const std::string& url) {
    std::string out = url;
    for (const auto& f : CommonFields()) {
        const std::string key = f.key;
        // The leading "?" or "&" is part of the search because one key ends with another: a bare
        // "version=" would match inside "v_c_version=", which this loop may just have appended,
        // and the version would be lost.
        if (out.find("?" + key + "=") != std::string::npos || out.find("&" + key + "=") != std::string::npos) continue;
        if (Text::Trim(f.value).empty()) continue;
        // Escaped, so "&", "=", "+" or a blank in a value cannot change the query.
        out += (out.find('?') != std::string::npos ? "&" : "?") + key + "=" + Platform::Url::Escape(f.value);
    }
    return out;
}

std::string VornNetwork::AddCommonParam(Json& paramsDic) {
    if (paramsDic.is_null()) paramsDic = Json::object();
    // An array or plain value cannot take string keys, and indexing it by one would throw, so it
    // is left as it is.
    if (!paramsDic.is_object()) return "";
    for (const auto& f : CommonFields()) {
        if (Text::Trim(f.value).empty() || paramsDic.contains(f.key)) continue;
        paramsDic[f.key] = f.value;
    }
    return "";
}

void VornNetwork::AddCommonHeaders(WebRequest& request) {
    // Only an empty value is skipped here; one made of blanks is sent escaped, whereas the query
    // and form leave it out.
    for (const auto& f : CommonFields())
        if (!f.value.empty()) request.SetRequestHeader(f.header, Platform::Url::Escape(f.value));
}

// ---- Spinner

void VornNetwork::ShowLoading(const std::string&, bool) { VornLoading::show(); }

void VornNetwork::HideLoading() { VornLoading::hide(); }

// ---- Operations

void VornNetwork::Begin(Routine routine, const OnError& onError) {
    try {
        StartRoutine(std::move(routine));
    } catch (const std::exception& e) {
        EngineLog::Exception(e);
        if (onError) onError(e.what());
    }
}

void VornNetwork::DoGet(const std::string& url, OnSuc onSuc, OnError onError, bool showLoading, bool addCommon) {
    if (Text::Trim(url).empty()) {
        // No routine will run to hide a spinner the caller may already have shown, so it is hidden
        // here.
        HideLoading();
        if (onError) onError("url is null");
        return;
    }
    if (showLoading) ShowLoading();
    std::string target = addCommon ? AddCommonParam(url) : url;
    // onError is copied into the routine, not moved, because Begin needs a callable one if
    // starting fails. The other operations do the same.
    Begin(Get(std::move(target), std::move(onSuc), onError), onError);
}

void VornNetwork::DoPost(const std::string& url, Json& paramsDic, OnSuc onSuc, OnError onError, bool showLoading,
                         bool addCommon) {
    if (Text::Trim(url).empty()) {
        HideLoading();
        if (onError) onError("url is null");
        return;
    }
    if (showLoading) ShowLoading();
    // Must come before Post, which takes its own copy of the map; fields added later would not be
    // sent.
    if (addCommon) AddCommonParam(paramsDic);
    Begin(Post(url, paramsDic, std::move(onSuc), onError), onError);
}

void VornNetwork::DoPost(const std::string& url, const Json& paramsDic, OnSuc onSuc, OnError onError, bool showLoading,
                         bool addCommon) {
    // The copy takes the common fields, so the caller's map stays unchanged. Being non-const, it
    // selects the other overload and this one does not call itself.
    Json copy = paramsDic;
    DoPost(url, copy, std::move(onSuc), std::move(onError), showLoading, addCommon);
}

void VornNetwork::DoPostJson(const std::string& url, const std::string& jsonData, OnSuc onSuc, OnError onError) {
    // nullptr becomes a JSON null, which PostJson treats as no extra headers.
    DoPostJson(url, nullptr, jsonData, std::move(onSuc), std::move(onError));
}

void VornNetwork::DoPostJson(const std::string& url, const Json& headerDict, const std::string& jsonData, OnSuc onSuc,
                             OnError onError) {
    Begin(PostJson(url, headerDict, jsonData, std::move(onSuc), onError), onError);
}

void VornNetwork::DoDownload(const std::string& url, const std::string& path, OnProgress onProgress, OnSuc onSuc,
                             OnError onError, uint64_t maxBytes) {
    Log::i(Log::RedactText(url));
    Begin(Download(url, path, std::move(onProgress), std::move(onSuc), onError, maxBytes), onError);
}

void VornNetwork::UploadFile(const std::string& url, const std::string& filepath, OnSuc onSuc, OnError onError) {
    // Checked before any routine starts, so this error arrives inside the call itself.
    if (!Platform::Files::FileExists(filepath)) {
        if (onError) onError("file not exists");
        return;
    }
    Begin(Upload(url, filepath, std::move(onSuc), onError), onError);
}

void VornNetwork::DoGetLocalFileContent(const std::string& filePath, OnSuc onSuc, OnError onError) {
    Begin(GetLocalFileContent(filePath, std::move(onSuc), onError), onError);
}

bool VornNetwork::MultiDownload(std::shared_ptr<DownloadTask> downloadTask) {
    if (!downloadTask) return false;
    // Update marks a task as reported before its callback but erases it only after its loop.
    // Sweeping such entries here lets that callback start the next download. erase returns the
    // following iterator, which keeps the walk valid.
    for (auto it = downloadTasks.begin(); it != downloadTasks.end();)
        it = it->second && it->second->IsCallbacked() ? downloadTasks.erase(it) : std::next(it);
    if (!downloadTasks.empty()) {
        Log::e("当前已有下载任务，本次下载无效!");
        return false;
    }
    auto manager = std::make_shared<DownloadManager>();
    downloadTasks[manager] = downloadTask;
    manager->Download(downloadTask);
    downloadTask->onDownloadIng(0, downloadTask->GetTotalSize(), 0, downloadTask->GetTotalCount(), 0);
    return true;
}

// ---- Routines

Routine VornNetwork::Exchange(std::function<std::shared_ptr<WebRequest>()> make, ExchangeKind kind, OnSuc onSuc,
                              OnError onError) {
    const bool timed = kind == ExchangeKind::GetOrForm;
    Outcome out;
    InFlight flight;
    try {
        // Building inside the try turns a bad URL or unreadable file that throws into an ordinary
        // error outcome. The text is only recorded in the handler, since delivery waits until the
        // spinner is hidden.
        auto request = make();
        // The login headers and form fields go to no other server, and no answer may grow
        // without bound.
        request->SetSameOriginRedirects();
        request->SetMaxBytes(maxAnswerBytes);
        if (timed) {
            request->SetTimeout(Millis(timeout));
            AddCommonHeaders(*request);
        }
        flight.Send(request);
    } catch (const std::exception& e) {
        out.text = e.what();
        Log::e(Log::RedactText(out.text));
    }
    // Null when building or configuring the request threw; the wait is then skipped and the
    // recorded text goes to onError.
    if (flight.request) {
        co_await Platform::WaitFor(flight.request);
        const WebRequest& r = *flight.request;
        out.ok = r.result() == WebRequest::Result::Success;
        out.text = out.ok ? r.text() : r.error();
        const std::string line = LoggedText(out.text);
        switch (kind) {
            case ExchangeKind::GetOrForm: Log::i(line); break;
            case ExchangeKind::Json: Log::t(line); break;
            case ExchangeKind::Upload:
                if (out.ok) Log::i(line);  // an upload logs its answer, not its error
                break;
        }
    }
    // The spinner is hidden when any GET or form POST ends, whoever showed it.
    if (timed) HideLoading();
    // Delivered after the spinner is hidden: a callback that starts another request with a spinner
    // would otherwise have it taken away at once.
    Deliver(out, onSuc, onError);
}

Routine VornNetwork::Get(std::string url, OnSuc onSuc, OnError onError) {
    // Not a coroutine itself, only a wrapper that returns Exchange's. The lambda owns its copy of
    // the URL because this function's parameters are gone once it returns.
    return Exchange(
        [url] {
            Log::i(Log::RedactText(url));
            return WebRequest::Get(url);
        },
        ExchangeKind::GetOrForm, std::move(onSuc), std::move(onError));
}

Routine VornNetwork::Post(std::string url, Json paramsDic, OnSuc onSuc, OnError onError) {
    return Exchange(
        [url, paramsDic] {
            Log::i("request url:" + Log::RedactText(url));
            WebRequest::Fields fields;
            if (paramsDic.is_object())
                for (auto it = paramsDic.begin(); it != paramsDic.end(); ++it)
                    fields.emplace_back(it.key(), VornUtils::ValueText(it.value()));
            auto request = WebRequest::PostForm(url, fields);
            // Redaction applies to the log line only; the form was built above from the real
            // values.
            Log::i("request request param:" + JsonText(Log::Redact(paramsDic)));
            return request;
        },
        ExchangeKind::GetOrForm, std::move(onSuc), std::move(onError));
}

Routine VornNetwork::PostJson(std::string url, Json headerDict, std::string jsonData, OnSuc onSuc, OnError onError) {
    // This kind gets no common headers from Exchange, so a caller whose server needs login values
    // must put them in headerDict or the body.
    return Exchange(
        [url, headerDict, jsonData] {
            auto request = WebRequest::PostRaw(url, jsonData, "application/json;charset=utf-8");
            request->SetRequestHeader("Content-Type", "application/json;charset=utf-8");
            if (headerDict.is_object())
                for (auto it = headerDict.begin(); it != headerDict.end(); ++it)
                    request->SetRequestHeader(it.key(), VornUtils::ValueText(it.value()));
            return request;
        },
        ExchangeKind::Json, std::move(onSuc), std::move(onError));
}

// Does not go through Exchange, so neither the time-out, the common headers nor maxAnswerBytes
// applies; maxBytes is the only cap set here.
Routine VornNetwork::Download(std::string url, std::string path, OnProgress onProgress, OnSuc onSuc, OnError onError,
                              uint64_t maxBytes) {
    Outcome out;
    InFlight flight;
    try {
        // A bare file name such as "b.zip" has an empty parent, and then there is no folder to
        // make.
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) Platform::Files::CreateDirectories(folder);
        auto request = WebRequest::Get(url);
        request->DownloadToFile(path);
        if (maxBytes > 0) request->SetMaxBytes(maxBytes);
        flight.Send(request);
    } catch (const std::exception& e) {
        out.text = e.what();
        Log::e(Log::RedactText(out.text));
    }
    if (flight.request) {
        const auto& request = flight.request;
        // Progress is sampled once per frame, even if no bytes were added. A download that
        // finishes between two samples may report none, or stop short of the total, so completion
        // must be taken from onSuc.
        while (!request->isDone()) {
            if (request->downloadedBytes() > 0 && onProgress)
                onProgress(static_cast<int64_t>(request->downloadedBytes()), request->contentLength());
            co_await Platform::NextFrame();
        }
        if (request->result() != WebRequest::Result::Success) {
            Log::i("file download failed:" + Log::RedactText(request->error()));
            out = {false, request->error()};
        } else {
            out = {true, path};
        }
    }
    Deliver(out, onSuc, onError);
}

Routine VornNetwork::Upload(std::string url, std::string filepath, OnSuc onSuc, OnError onError) {
    return Exchange(
        [url, filepath] {
            // The whole file is held in memory and copied into the body. maxAnswerBytes limits the
            // server's answer, not this.
            std::vector<uint8_t> bytes = Platform::Files::ReadAllBytes(filepath);
            return WebRequest::PostRaw(url, std::string(bytes.begin(), bytes.end()), "application/octet-stream");
        },
        ExchangeKind::Upload, std::move(onSuc), std::move(onError));
}

Routine VornNetwork::GetLocalFileContent(std::string filePath, OnSuc onSuc, OnError onError) {
    InFlight flight;
    std::string failure;
    try {
        flight.Send(WebRequest::Get(filePath));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    std::string received;
    if (flight.request) {
        co_await Platform::WaitFor(flight.request);
        if (flight.request->result() != WebRequest::Result::Success) failure = flight.request->error();
        // Read after a failure too, because the path without onError passes on whatever arrived.
        received = flight.request->text();
    }
    if (!failure.empty()) {
        if (onError) {
            onError(failure);
            co_return;
        }
        // Callers that know only onSuc still get their one call, with what arrived.
        Log::e("get " + filePath + " content failed:" + Log::RedactText(failure));
    }
    // The cut and redaction work on the plain text and escaping comes last, so the byte count in
    // the log is that of the unescaped text.
    Log::i("get " + filePath + " content:" + Platform::Url::Escape(LoggedText(received)));
    if (onSuc) onSuc(Platform::Url::Escape(received));
}

// ---- Per-frame poll

void VornNetwork::Update() {
    // Managers that ended in the last poll were still held here, so they are released now and not
    // in the middle of that poll's loop.
    delList.clear();
    // A callback may start the next download, which changes the map.
    auto running = downloadTasks;
    for (const auto& [manager, task] : running) {
        // A reported task can remain in the map until the erase at the end, and must not be
        // announced twice.
        if (!task || task->IsCallbacked()) continue;
        // Every verified file waiting, not one per frame: the last ones would never be announced.
        while (task->isHaveFinishFileOperation()) task->operationFinishFile();
        if (task->IsSuc()) {
            // A file verified since the loop above is announced before the outcome.
            while (task->isHaveFinishFileOperation()) task->operationFinishFile();
            Log::i("下载成功");
            // Reported before the callback, so a download started from it is not refused.
            task->SetCallbacked();
            delList.push_back(manager);
            task->onDownloadSuc(task->GetSaveDir());
        } else if (task->IsError() || task->IsWebException()) {
            Log::i("下载出错");
            // Marked first for the same reason as on success: the error callback may start a retry
            // through MultiDownload.
            task->SetCallbacked();
            delList.push_back(manager);
            task->onDownloadError(task->GetMsg());
        } else {
            // Read once, so the size recorded below is the one reported, even if the download
            // advances during the callback.
            int64_t size = task->GetDownloadedSize();
            if (task->NeedCallback()) {
                task->onDownloadIng(size, task->GetTotalSize(), task->GetDownloadCount(), task->GetTotalCount(),
                                    std::max<int64_t>(0, task->GetSpeed()));
                task->SetLastCallbackSize(size);
                task->SetLastCallbackTimeStamp(VornUtils::GetTimestamp());
            }
        }
    }
    // MultiDownload may have swept an entry already, and erasing a missing key does nothing. A
    // download added by a callback has its own manager as key and stays.
    for (const auto& manager : delList) downloadTasks.erase(manager);
}

void VornNetwork::OnDestroy() {
    // All are told to stop before the first is destroyed, so no join waits on a manager that was
    // never told.
    for (const auto& [manager, task] : downloadTasks) manager->StopDownload();
    // Each manager joins its workers as it goes.
    downloadTasks.clear();
}

}  // namespace VornSpace
