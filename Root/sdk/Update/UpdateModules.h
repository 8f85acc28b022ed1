#pragma once
// The other three update modules as the update coordination registers with them: the second
// hot-update form, the zip resources and the file sets. Each exists once per process, keeps its
// listeners and fans every report out to them (UpdateListeners). Their flows are not part of
// this build: the operations the coordination forwards write an SDK warning and report nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "Root/sdk/Update/UpdateListeners.h"

namespace VornSpace {

// The six reports of the first form, in the same order (the fifth spelled as the form has it).
class GamePatchListener2 {
public:
    virtual ~GamePatchListener2() = default;
    virtual void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                       int64_t totalCount) = 0;
    virtual void OnGetGamePatchDownloadListFail(const std::string& msg) = 0;
    virtual void OnGetGamePatchInfoFail(const std::string& msg) = 0;
    virtual void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) = 0;
    virtual void OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                        int64_t downloadCount, int64_t totalCount, int64_t speed) = 0;
    virtual void OnDownloadGamePatchFail(const std::string& msg) = 0;
};

class GameZipListener {
public:
    virtual ~GameZipListener() = default;
    virtual void OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) = 0;
    virtual void OnGameZipGetInfoFail(const std::string& msg) = 0;
    virtual void OnGameZipDownloadListFail(const std::string& msg) = 0;
    virtual void OnGameZipDownloadSuc(const std::string& path) = 0;
    virtual void OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                      int64_t speed) = 0;
    virtual void OnGameZipDownloadFail(const std::string& msg) = 0;
    virtual void OnResStartDecompress() = 0;
    virtual void OnResDecompressIng(int64_t decomSize, int64_t totalSize) = 0;
    virtual void OnResDecompressSuc(const std::string& path) = 0;
    virtual void OnResDecompressFail(const std::string& msg) = 0;
};

class GameDownloadListener {
public:
    virtual ~GameDownloadListener() = default;
    virtual void OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) = 0;
    virtual void OnGetDownloadListFail(const std::string& msg) = 0;
    virtual void OnGetDownloadInfoFail(const std::string& msg) = 0;
    virtual void OnDownloadSuc(const std::string& path) = 0;
    virtual void OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                               int64_t speed) = 0;
    virtual void OnDownloadFail(const std::string& msg) = 0;
};

class GamePatchSDK2 : public GamePatchListener2 {
public:
    static GamePatchSDK2& GetInstance();
    void SetListener(std::shared_ptr<GamePatchListener2> listener) { listeners_.Set(this, std::move(listener)); }
    void GetGamePatchInfo(const std::string& url);
    void StartHotUpdate();

    void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                               int64_t totalCount) override;
    void OnGetGamePatchDownloadListFail(const std::string& msg) override;
    // Writes msg as an SDK warning first.
    void OnGetGamePatchInfoFail(const std::string& msg) override;
    void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) override;
    void OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize, int64_t downloadCount,
                                int64_t totalCount, int64_t speed) override;
    void OnDownloadGamePatchFail(const std::string& msg) override;

    static void ResetForTests();

private:
    UpdateListeners<GamePatchListener2> listeners_;
};

class GameZipSDK : public GameZipListener {
public:
    static GameZipSDK& GetInstance();
    void SetListener(std::shared_ptr<GameZipListener> listener) { listeners_.Set(this, std::move(listener)); }
    void GetGameZipInfo(const std::string& url, const std::string& version);
    void StartDownloadZip();

    void OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
    // These two write "get GameRes info failed " / "download GameRes zip failed " + msg (info) first.
    void OnGameZipGetInfoFail(const std::string& msg) override;
    void OnGameZipDownloadListFail(const std::string& msg) override;
    void OnGameZipDownloadSuc(const std::string& path) override;
    void OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                              int64_t speed) override;
    void OnGameZipDownloadFail(const std::string& msg) override;
    void OnResStartDecompress() override;
    void OnResDecompressIng(int64_t decomSize, int64_t totalSize) override;
    void OnResDecompressSuc(const std::string& path) override;
    void OnResDecompressFail(const std::string& msg) override;

    static void ResetForTests();

private:
    UpdateListeners<GameZipListener> listeners_;
};

class GameDownloadSDK : public GameDownloadListener {
public:
    static GameDownloadSDK& GetInstance();
    void SetListener(std::shared_ptr<GameDownloadListener> listener) { listeners_.Set(this, std::move(listener)); }
    void GetDownloadInfo(const std::string& cdn, const std::string& dir);
    void StartDownload(int threads);

    void OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
    void OnGetDownloadListFail(const std::string& msg) override;
    void OnGetDownloadInfoFail(const std::string& msg) override;
    void OnDownloadSuc(const std::string& path) override;
    void OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                       int64_t speed) override;
    void OnDownloadFail(const std::string& msg) override;

    static void ResetForTests();

private:
    UpdateListeners<GameDownloadListener> listeners_;
};

// The file sets' folder.
struct GameDownloadUtils {
    static constexpr const char* CACHE_DIR = "VornGameDownload";
    // Persistent data folder + "/" + "VornGameDownload" + "/", created when missing, "\" as "/".
    static std::string GetCacheDir();
};

}  // namespace VornSpace
