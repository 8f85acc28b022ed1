#pragma once
// The extra-file downloader: fetches files listed by a file server's "assetList.txt" and
// "zip/zipList.txt" into a folder under the persistent data folder, checks each against its
// MD5, and hands back local paths or bytes. Files come on demand, blocking the caller for at
// most HttpDownTimeout, or queued and fetched one at a time in the background; the auto-load
// walks the whole download order. Transfers run on the platform's thread pool, one at a time,
// each within DefaultTimeout.
//
// Threads: creation, the lists, blocking downloads, requests and the frame step run on the main
// thread. Results of background loads, `progress` and loadAssetEvent(AsyncTIMEOUT) come on pool
// threads; callers post them to the main thread themselves. The command queue, the download
// order and its position, the lists and the shared buffers are read and changed under AsyncLock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvaneClient/WebAssets/LoadStatus.h"
#include "OrvaneClient/WebAssets/RequestState.h"
#include "Platform/IO/FileReader.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneURLAssetManager {

using CreateCallback = OrvaneEngineCore::Delegate<void(LoadStatus::state, Platform::Ref<Platform::SceneObject>)>;
using ProgressCallback = OrvaneEngineCore::Delegate<void(RequestState&)>;

// The instance fields. They live in a state the pool's items share with the component, so a
// transfer still running when the scene object goes touches nothing freed.
struct URLAssetManagerFields {
    std::vector<LoadCommand> AsyncLoadList;  // under AsyncLock
    SharedCallback<ProgressCallback> progress;
    std::atomic<int> loadAssetCount{0};  // blocking downloads since the last too-many event
    MultiDelegate loadAssetEvent;
    std::atomic<int> isLoadinglength{0};  // background transfers in flight: 0 or 1
    std::map<std::string, std::string> Manifest;  // name -> MD5; under AsyncLock
    std::vector<std::string> ManifestList;        // the download order; under AsyncLock
    std::map<std::string, std::vector<std::string>> zipDic;  // pack -> "name*size" entries; under AsyncLock
    std::string severUrl;  // names are appended directly: it ends with '/'
    std::string saveUrl;   // AppPath + "/"
    int index = 0;         // the auto-load's position in ManifestList; under AsyncLock
    std::atomic<int> httpLoadState{LoadStatus::LOADING};
    std::string httpLoadPath;
};

namespace detail {
struct Shared;
}

class URLAssetManager : public Platform::Behaviour {
    // First, so the field references below can bind to it.
    std::shared_ptr<detail::Shared> shared_;

public:
    // Guards AsyncLoadList and the other fields marked so; recursive, because a completion
    // answered under it may ask again. Never destroyed, as pool items may still take it.
    static std::recursive_mutex& AsyncLock;
    static std::atomic<float> speedLimit;       // for the game code; not read here
    static std::atomic<bool> waitMainLoading;   // a blocking download runs; the auto-load pauses
    static std::atomic<bool> isShowProgress;    // progress after every chunk; no time-out or too-many event
    static std::atomic<bool> isShowTipView;     // no too-many event
    static std::atomic<bool> isLoading;         // from creation until the scene object goes
    static std::atomic<bool> autoLoad;          // fetch the whole download order in the background
    static std::shared_ptr<std::vector<uint8_t>> staticBytes;     // receive buffer; under AsyncLock
    static std::shared_ptr<std::vector<uint8_t>> staticZipBytes;  // unpack buffer; under AsyncLock
    static std::atomic<int> LOAD_ASSET_MAX_COUNT;
    static Platform::Ref<URLAssetManager> instens;
    // Persistent data folder + "/" + the app's identifier + "webstreamingassets".
    static std::string AppPath;

    static constexpr int DefaultTimeout = 20000;  // ms: limit of one background transfer
    static constexpr int HttpDownTimeout = 10000;  // ms: limit of a blocking download

    URLAssetManager();
    ~URLAssetManager() override;
    URLAssetManager(const URLAssetManager&) = delete;
    URLAssetManager& operator=(const URLAssetManager&) = delete;

    // The instance fields (see URLAssetManagerFields).
    std::vector<LoadCommand>& AsyncLoadList;
    SharedCallback<ProgressCallback>& progress;
    std::atomic<int>& loadAssetCount;
    MultiDelegate& loadAssetEvent;
    std::atomic<int>& isLoadinglength;
    std::map<std::string, std::string>& Manifest;
    std::vector<std::string>& ManifestList;
    std::map<std::string, std::vector<std::string>>& zipDic;
    std::string& severUrl;
    std::string& saveUrl;
    int& index;
    std::atomic<int>& httpLoadState;
    std::string& httpLoadPath;

    // Nothing when an instance exists. Otherwise makes the scene object "URLAssetManager" (kept
    // across scene loads), loads the lists with version `ResousNumber` and calls `call` with OK
    // or ERROR and that object.
    static void createURLAssetManager(const std::string& url, const std::string& ResousNumber, CreateCallback call);

    // One file: a local copy answers at once unless `laodFramWeb`; else queued in the background
    // (`isAsync`) or fetched blocking the caller. `call` gets the local path.
    void LoadAssetPath(const std::string& path, LoadCallback call, bool laodFramWeb, bool isAsync, int id);
    // LoadAssetPath, then the whole file's bytes on OK.
    void LoadAssetBytes(const std::string& path, LoadBytesCallback call, bool loadFramWeb, bool isAutoLoad);
    // Whether "assetList.txt" lists the name.
    bool haveAsset(const std::string& path) const;

    // Lower-case hexadecimal MD5 of the stream's remaining bytes.
    static std::string GetMD5(Platform::FileReader& stream);
    // Deletes every file in the folder and its subfolders, never through a link; folders stay.
    static void deleteFile(const std::string& assetPath);
    // For each '/'-separated part of `path` but the last, appends "/" + part to `starPath` and
    // creates that folder when missing. A path that would leave `starPath` creates nothing.
    static void CreateFullPathFolder(const std::string& starPath, const std::string& path);
    static void CreateFolder(const std::string& p1);

    void Update() override;
    void OnDestroy() override;

    // Test seams: shorter limits and chunk pause, a hook run where a body has ended (before the
    // limit is lifted), and every static back to its initial value.
    struct Limits {
        int transferMs = DefaultTimeout;
        int blockingMs = HttpDownTimeout;
        int sleepMs = RequestState::SLEEP_TIME;
    };
    static void SetLimits(Limits limits);
    static Limits GetLimits();
    static void SetBodyEndHook(std::function<void()> hook);
    static void ResetStatics();

private:
    void LoadLists(const std::string& ResousNumber, const CreateCallback& call);
};

}  // namespace OrvaneURLAssetManager
