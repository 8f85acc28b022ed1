/*
 * Passes the reports of three update modules on to the listeners registered with each. A module is
 * a process-wide object made by its first GetInstance, and its On... methods hand their arguments
 * unchanged to the listener method of the same name through FanOut. A few failure reports are also
 * logged, before the listeners hear them. The operations that ask for information or start a
 * download only write a warning here, so they set no report in motion themselves.
 */
#include "Root/sdk/Update/UpdateModules.h"

#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {
namespace {

// Holds the one instance of T. The static is local to the template, so each T gets its own slot,
// and it comes back by reference so that Single can fill it and ResetForTests can empty it.
template <typename T>
std::unique_ptr<T>& Slot() {
    static std::unique_ptr<T> instance;
    return instance;
}

template <typename T>
T& Single() {
    auto& slot = Slot<T>();
    // Made on first use, and again on the first use after a reset. The new object starts without
    // the earlier one's listeners, and a reference kept from before the reset dangles.
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

// Writes the warning and returns. The caller gets neither an exception nor a listener call, so the
// log is the one sign that the operation did nothing.
void NotAvailable(const std::string& operation) { Log::w(operation + ": not available in this build"); }

}  // namespace

// ---- Second hot-update form

GamePatchSDK2& GamePatchSDK2::GetInstance() { return Single<GamePatchSDK2>(); }
// Destroys the module; the next GetInstance makes a fresh one.
void GamePatchSDK2::ResetForTests() { Slot<GamePatchSDK2>().reset(); }
void GamePatchSDK2::GetGamePatchInfo(const std::string&) { NotAvailable("GamePatchSDK2.GetGamePatchInfo"); }
void GamePatchSDK2::StartHotUpdate() { NotAvailable("GamePatchSDK2.StartHotUpdate"); }

void GamePatchSDK2::OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                          int64_t totalCount) {
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchInfoSuc, hotVer, path, totalSize, totalCount);
}
void GamePatchSDK2::OnGetGamePatchDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchDownloadListFail, msg);
}
void GamePatchSDK2::OnGetGamePatchInfoFail(const std::string& msg) {
    // Logged first, so the message is written before a listener can react to it.
    Log::w(msg);
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchInfoFail, msg);
}
void GamePatchSDK2::OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) {
    listeners_.FanOut(&GamePatchListener2::OnDownloadGamePatchSuc, hotVer, path);
}
void GamePatchSDK2::OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                           int64_t downloadCount, int64_t totalCount, int64_t speed) {
    // Five of these arguments share one type, so the compiler cannot catch a swap. The order is
    // the two sizes, the two counts, then the speed, as in the listener's own signature.
    listeners_.FanOut(&GamePatchListener2::OnDownloadgamePatching, hotVer, downloadSize, totalSize, downloadCount,
                      totalCount, speed);
}
void GamePatchSDK2::OnDownloadGamePatchFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener2::OnDownloadGamePatchFail, msg);
}

// ---- Zip resources

GameZipSDK& GameZipSDK::GetInstance() { return Single<GameZipSDK>(); }
void GameZipSDK::ResetForTests() { Slot<GameZipSDK>().reset(); }
void GameZipSDK::GetGameZipInfo(const std::string&, const std::string&) { NotAvailable("GameZipSDK.GetGameZipInfo"); }
void GameZipSDK::StartDownloadZip() { NotAvailable("GameZipSDK.StartDownloadZip"); }

void GameZipSDK::OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) {
    listeners_.FanOut(&GameZipListener::OnGameZipGetInfoSuc, path, totalSize, totalCount);
}
void GameZipSDK::OnGameZipGetInfoFail(const std::string& msg) {
    // Logged with a prefix, while listeners get the bare message.
    Log::i("get GameRes info failed " + msg);
    listeners_.FanOut(&GameZipListener::OnGameZipGetInfoFail, msg);
}
void GameZipSDK::OnGameZipDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadListFail, msg);
}
void GameZipSDK::OnGameZipDownloadSuc(const std::string& path) {
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadSuc, path);
}
void GameZipSDK::OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount,
                                      int64_t totalCount, int64_t speed) {
    // No fraction is worked out here: listeners get done and total for both bytes and files, and
    // must allow for a total of 0 before dividing.
    listeners_.FanOut(&GameZipListener::OnGameZipDownloading, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void GameZipSDK::OnGameZipDownloadFail(const std::string& msg) {
    Log::i("download GameRes zip failed " + msg);
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadFail, msg);
}
void GameZipSDK::OnResStartDecompress() { listeners_.FanOut(&GameZipListener::OnResStartDecompress); }
void GameZipSDK::OnResDecompressIng(int64_t decomSize, int64_t totalSize) {
    listeners_.FanOut(&GameZipListener::OnResDecompressIng, decomSize, totalSize);
}
void GameZipSDK::OnResDecompressSuc(const std::string& path) {
    listeners_.FanOut(&GameZipListener::OnResDecompressSuc, path);
}
void GameZipSDK::OnResDecompressFail(const std::string& msg) {
    listeners_.FanOut(&GameZipListener::OnResDecompressFail, msg);
}

// ---- File sets

GameDownloadSDK& GameDownloadSDK::GetInstance() { return Single<GameDownloadSDK>(); }
void GameDownloadSDK::ResetForTests() { Slot<GameDownloadSDK>().reset(); }
void GameDownloadSDK::GetDownloadInfo(const std::string&, const std::string&) {
    NotAvailable("GameDownloadSDK.GetDownloadInfo");
}
void GameDownloadSDK::StartDownload(int) { NotAvailable("GameDownloadSDK.StartDownload"); }

void GameDownloadSDK::OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadInfoSuc, path, totalSize, totalCount);
}
void GameDownloadSDK::OnGetDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadListFail, msg);
}
void GameDownloadSDK::OnGetDownloadInfoFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadInfoFail, msg);
}
void GameDownloadSDK::OnDownloadSuc(const std::string& path) {
    listeners_.FanOut(&GameDownloadListener::OnDownloadSuc, path);
}
void GameDownloadSDK::OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                    int64_t speed) {
    listeners_.FanOut(&GameDownloadListener::OnDownloading, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void GameDownloadSDK::OnDownloadFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnDownloadFail, msg);
}

// Not a plain getter: CacheDir creates the folder when it is missing. The result ends in "/", so a
// file name can be appended directly.
std::string GameDownloadUtils::GetCacheDir() { return UpdateLists::CacheDir(CACHE_DIR); }

}  // namespace VornSpace
