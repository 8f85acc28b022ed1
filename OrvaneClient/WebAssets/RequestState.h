#pragma once
// One transfer of the downloader: what it fetches, where it writes, and how far it got.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/WebAssets/LoadStatus.h"
#include "Platform/IO/FileReader.h"
#include "Platform/IO/FileWriter.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/Threads/ThreadPool.h"

namespace OrvaneURLAssetManager {

class RequestState {
public:
    static constexpr int COEFFICIENT = 50;  // kept for the game code; not read
    static constexpr int SLEEP_TIME = 20;   // ms of pause after each received chunk

    RequestState();
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;

    // Set when the body has been received: the transfer's limit no longer applies.
    Platform::AutoResetEvent AsyncWaitHandle;
    // The shared receive buffer this transfer began with, let go once the body has been read.
    std::shared_ptr<std::vector<uint8_t>> BufferRead;
    // The client of the request; its open answer is the response and its body stream.
    std::shared_ptr<Platform::HttpClient> Request;
    std::string SavePath;
    std::string tempPath;
    Platform::FileWriter fileStream;  // the temporary file while the body arrives
    Platform::FileReader tempStream;  // the temporary file read back for the digest and unpacking
    std::atomic<bool> isClose{false};
    int totalCount = 0;    // size of the download order at the start
    int currentCount = 0;  // the auto-load position given as id, else 0
    std::atomic<int64_t> totalBytes{-1};
    std::atomic<int64_t> currentBytes{0};
    std::atomic<float> progress{0};   // currentBytes / totalBytes when the length is known
    std::atomic<int64_t> speed{0};    // size of the last chunk
    LoadCallback action;              // the result callback
    std::optional<std::string> md5;   // the expected digest
    bool isZipFile = false;
    std::vector<std::string> filePathArr;  // a pack's targets: AppPath + "/" + entry name
    std::vector<int64_t> fileSizeArr;

    // Distinct per transfer; error lines of the read name the transfer by it.
    int GetHashCode() const { return hashCode_; }
    // The relative name fetched.
    const std::string& name() const { return name_; }

private:
    friend struct TransferAccess;
    int hashCode_;
    std::string name_;
    std::vector<std::string> entryNames_;  // a pack's entries, relative
    std::vector<std::string> entries_;     // as listed
    // Taken by whichever of the body's end, a failure, the limit or a stop comes first: it
    // alone delivers the result (or none).
    std::atomic<bool> claimed_{false};
    // Guards the temporary file against the close, so nothing is written after it.
    std::mutex streamLock_;
    Platform::RegisteredWaitHandle wait_;
};

}  // namespace OrvaneURLAssetManager
