/*
 * Downloads listed files into a local folder on pool threads, with one transfer counted in flight
 * at a time. createURLAssetManager sets the paths and blocks while the two lists load; later
 * requests enter through LoadAssetPath, which answers from disk, queues a background transfer or
 * waits for one. A transfer passes through Begin, Run and Finish, and Complete then answers the
 * commands queued for its name. Whichever step claims a transfer first decides its outcome. Update
 * starts the oldest queued command or the next auto-load entry. AsyncLock guards the queue and
 * lists, streamLock_ the temporary file.
 */
#include "OrvaneClient/WebAssets/URLAssetManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>

#include "OrvaneClient/WebAssets/AssetLists.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Threads/Log.h"

namespace OrvaneURLAssetManager {

namespace fs = std::filesystem;
using Platform::Files;
using Platform::Log;
using Platform::SafePath;

namespace {

constexpr size_t kReceiveBytes = 5 * 1024 * 1024;  // min(20, 5) MiB
constexpr size_t kUnpackBytes = 1024 * 1024;
// The client's own time-outs lie above the transfer's limit, so that limit decides.
constexpr std::chrono::milliseconds kClientTimeout{URLAssetManager::DefaultTimeout + 5000};

// These three are read at the moment of use: the transfer limit when a transfer begins, the
// blocking limit when a wait starts, the pause after each chunk. A change therefore leaves a limit
// already running as it was.
std::atomic<int> g_transferMs{URLAssetManager::DefaultTimeout};
std::atomic<int> g_blockingMs{URLAssetManager::HttpDownTimeout};
std::atomic<int> g_sleepMs{RequestState::SLEEP_TIME};
std::mutex g_hookLock;
std::function<void()> g_bodyEndHook;
std::atomic<int> g_nextHash{1};

std::string InitialAppPath() {
    return Platform::Application::persistentDataPath() + "/" + Platform::Application::identifier() + "webstreamingassets";
}

// A callback's failure is logged; the downloader goes on with the others.
template <typename D, typename... V>
void SafeCall(const D& call, const V&... values) {
    // Callback types that convert to bool are skipped when empty. MultiDelegate has no such
    // conversion, so it is called as it is and simply runs no handler when its list is empty.
    if constexpr (std::is_constructible_v<bool, const D&>)
        if (!static_cast<bool>(call)) return;
    try {
        call(values...);
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("URLAssetManager: a callback threw a value that is not an exception");
    }
}

// The shared buffer in `slot`, or a fresh one in its place when it is gone (the auto-load
// dropped it) or still held by a transfer that was closed and may read into it. Under AsyncLock.
std::shared_ptr<std::vector<uint8_t>> TakeBuffer(std::shared_ptr<std::vector<uint8_t>>& slot, size_t size) {
    // A count of 1 means the slot alone holds the buffer. A higher count means a reader still has
    // it, and sharing it would mix the bytes of two transfers.
    if (!slot || slot.use_count() > 1) slot = std::make_shared<std::vector<uint8_t>>(size);
    return slot;
}

// Takes over the descriptor `dir`: closedir closes it at the end, or close does when fdopendir
// fails. Files are deleted at every depth that can be opened, while the folders themselves stay.
void DeleteFilesIn(int dir) {
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    // Names are collected before anything is deleted, because whether readdir still reports
    // entries removed during the scan is unspecified.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    for (const auto& name : names) {
        struct stat st {};
        // The link itself is examined, not what it points to, so a symbolic link to a folder is
        // unlinked and its target is left alone.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the folder has been replaced by a link since the
            // check. The recursive call closes `sub`.
            int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) DeleteFilesIn(sub);
        } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
            Log::Warning("URLAssetManager: could not delete " + SafePath::Printable(name) + ": " + std::strerror(errno));
        }
    }
    ::closedir(d);
}

}  // namespace

// ---- the state pool items share

namespace detail {

// Pool items hold this by shared_ptr, so it can outlive the component. They test `alive` instead
// of touching the component.
struct Shared : URLAssetManagerFields {
    std::atomic<bool> alive{true};
    std::string appPath;

    // The running transfer and the client that serves consecutive transfers.
    std::mutex transferLock;
    // The transfer begun last, until Release clears it. Abandon uses it to cancel the time limit
    // when the component goes.
    std::shared_ptr<RequestState> current;
    std::shared_ptr<Platform::HttpClient> client;

    // Blocking downloads, numbered: only the newest request's result ends the wait.
    std::mutex blockLock;
    std::condition_variable blockWake;
    // Raised by each blocking request. A result carrying an older number belongs to a wait that
    // has already given up.
    uint64_t blockSerial = 0;
    bool blockDone = false;
    LoadStatus::state blockState = LoadStatus::LOADING;

    // Both must hold: isLoading is the switch shared by the whole class, `alive` belongs to this
    // one downloader.
    bool Running() const { return URLAssetManager::isLoading.load() && alive.load(); }

    void RecordBlocking(uint64_t serial, LoadStatus::state state) {
        std::lock_guard<std::mutex> l(blockLock);
        // With blockSerial at 4, a late answer to request 3 is dropped here instead of ending the
        // wait of request 4.
        if (serial != blockSerial) return;
        blockState = state;
        blockDone = true;
        blockWake.notify_all();
    }
};

}  // namespace detail

using detail::Shared;

namespace {

// The completion of a transfer of `name`: every queued command for it, newest first, taken off
// the list and answered under AsyncLock; then the transfer no longer counts as in flight.
void Complete(Shared& sh, const std::string& name, const LoadResult& result) {
    // The callbacks below run with this lock held and may request another file, which locks it
    // again on the same thread; hence a recursive mutex.
    std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
    if (sh.alive) {
        std::vector<LoadCommand> taken;
        auto& list = sh.AsyncLoadList;
        // Walking from the back means an erase does not shift the positions still to be visited.
        // For [A, B, A] and the name A, positions 2 and 0 are taken and B stays.
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].path == name) {
                taken.push_back(std::move(list[i]));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
        // The commands have left the list before they are answered, so a callback can queue the
        // same name anew. The transfer is still counted here, so such a request waits in the list
        // until Update picks it up.
        for (const auto& c : taken) SafeCall(c.call, result);
    }
    // Lowered even when the downloader is gone and nobody was answered. The test keeps the count
    // from going below zero.
    if (sh.isLoadinglength > 0) --sh.isLoadinglength;
}

}  // namespace

// The transfer's steps, on pool threads.
struct TransferAccess {
    // exchange returns the previous value, so just the first caller sees false and wins. Later
    // callers must leave the result and the clean-up to it.
    static bool Claim(RequestState& rs) { return !rs.claimed_.exchange(true); }

    // A failed delete becomes a warning, so clean-up cannot throw into the step that reports the
    // result.
    static void DeleteQuietly(Shared& sh, const std::string& relative) {
        try {
            Files::DeleteBeneath(sh.appPath, relative);
        } catch (const std::exception& e) {
            Log::Warning(std::string("URLAssetManager: ") + e.what());
        }
    }

    // Marks the transfer closed, drops its temporary file and aborts its request; a chunk that
    // arrives afterwards is written nowhere.
    static void Close(Shared& sh, RequestState& rs) {
        {
            // ReadBody writes under this same lock after testing isClose. Once the lock is free
            // again, a late chunk finds the flag set and cannot write to the file deleted here.
            std::lock_guard<std::mutex> l(rs.streamLock_);
            rs.isClose = true;
            try {
                rs.fileStream.Close();
            } catch (const std::exception&) {
                // The file goes anyway.
            }
            if (rs.tempStream.isOpen()) rs.tempStream.Close();
            DeleteQuietly(sh, rs.name_ + ".temp");
        }
        // Aborted after streamLock_ is released, so the reading thread can take the lock and
        // notice the close.
        if (rs.Request) rs.Request->Abort();
    }

    static void Release(Shared& sh, const std::shared_ptr<RequestState>& rs) {
        rs->wait_.Unregister();
        std::lock_guard<std::mutex> l(sh.transferLock);
        // Cleared only if it is still this transfer; a newer one may have taken the place.
        if (sh.current == rs) sh.current.reset();
    }

    static void Deliver(Shared& sh, const std::shared_ptr<RequestState>& rs, LoadStatus::state state) {
        // Released before the callback runs: the callback lowers the in-flight count, after which
        // the next transfer may begin and set `current`.
        Release(sh, rs);
        SafeCall(rs->action, LoadResult{state, rs->SavePath});
    }

    // A stop without result (the downloader is gone or `isLoading` was cleared): the transfer
    // is closed and no longer counts as in flight.
    static void Stop(Shared& sh, const std::shared_ptr<RequestState>& rs) {
        if (!Claim(*rs)) return;
        Close(sh, *rs);
        Release(sh, rs);
        // A stopped transfer never reaches Complete, so the count that RequestBackground raised is
        // lowered here.
        std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
        if (sh.isLoadinglength > 0) --sh.isLoadinglength;
    }

    // Once the downloader has stopped, an error is expected noise: the transfer ends silently
    // through Stop. Otherwise only the claim's winner logs, so a request broken off by its time
    // limit does not add a second error.
    static void Fail(Shared& sh, const std::shared_ptr<RequestState>& rs, const std::string& line) {
        if (!sh.Running()) return Stop(sh, rs);
        if (!Claim(*rs)) return;
        Log::Error(line);
        Close(sh, *rs);
        Deliver(sh, rs, LoadStatus::ERROR);
    }

    static void TimedOut(const std::shared_ptr<Shared>& sh, const std::shared_ptr<RequestState>& rs) {
        // Either is null when its weak reference had expired by the time the limit fired; then
        // nothing is left to close.
        if (!sh || !rs) return;
        if (!sh->Running()) return Stop(*sh, rs);
        if (!Claim(*rs)) return;
        Log::Error("异步超时" + rs->SavePath);
        Close(*sh, *rs);
        Deliver(*sh, rs, LoadStatus::AsyncTIMEOUT);
    }

    // A pack's entries: each name beneath AppPath, each size plain digits; folders made.
    static bool PreparePack(Shared& sh, RequestState& rs, std::string& why) {
        // Stops at the first bad entry. Folders made for the entries before it remain, but nothing
        // has been downloaded yet.
        for (const auto& text : rs.entries_) {
            std::string reason;
            auto entry = ParsePackEntry(text, &reason);
            if (!entry) {
                why = "the entry '" + SafePath::Printable(text) + "' has " + reason;
                return false;
            }
            if (!SafePath::Join(sh.appPath, entry->name, &reason)) {
                why = "the entry '" + SafePath::Printable(entry->name) + "' is refused: " + reason;
                return false;
            }
            URLAssetManager::CreateFullPathFolder(sh.appPath, entry->name);
            // The three lists grow together, so one index names the same entry in each; Unpack
            // relies on that.
            rs.filePathArr.push_back(sh.appPath + "/" + entry->name);
            rs.fileSizeArr.push_back(entry->size);
            rs.entryNames_.push_back(entry->name);
        }
        return true;
    }

    // Ended goes on to the check, Closed means another step has claimed the transfer and answers
    // for it, Stopped ends without a result, and Failed reports an error.
    enum class Body { Ended, Closed, Stopped, Failed };

    // The reader lets go of the shared buffer as soon as it no longer reads, so the next transfer
    // can share it. Only the reader's thread touches BufferRead once the transfer has begun.
    struct DropBuffer {
        RequestState& rs;
        ~DropBuffer() { rs.BufferRead.reset(); }
    };

    // Chunks of the body into the temporary file. The buffer is held here while the client may
    // write into it: a transfer closed by its limit may still be inside Read.
    static Body ReadBody(Shared& sh, RequestState& rs, Platform::HttpClient& client, std::string& failure) {
        std::shared_ptr<std::vector<uint8_t>> buffer = rs.BufferRead;
        DropBuffer drop{rs};
        try {
            for (;;) {
                size_t n = client.Read(reinterpret_cast<char*>(buffer->data()), buffer->size());
                if (n == 0) return Body::Ended;
                {
                    std::lock_guard<std::mutex> l(rs.streamLock_);
                    // Tested under the lock that Close holds, so the file cannot be closed between
                    // this test and the write.
                    if (rs.isClose) return Body::Closed;
                    rs.fileStream.Write(buffer->data(), n);
                }
                // += on an atomic yields the new total, so `done` includes this chunk.
                int64_t done = rs.currentBytes += static_cast<int64_t>(n);
                rs.speed = static_cast<int64_t>(n);
                // With 512 of 2048 bytes received, progress is 0.25. When the length is unknown or
                // zero it keeps its 0, which also avoids a division by zero.
                if (int64_t total = rs.totalBytes; total > 0) rs.progress = static_cast<float>(done) / static_cast<float>(total);
                if (URLAssetManager::isShowProgress) sh.progress(rs);
                // The pause limits the rate: at most 5 MiB every 20 ms, so no more than 250 MiB a
                // second with the default settings.
                if (int ms = g_sleepMs; ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                if (!sh.Running()) return Body::Stopped;
                if (rs.isClose) return Body::Closed;
            }
        } catch (const std::exception& e) {
            failure = std::to_string(rs.GetHashCode()) + "\n" + e.what();
            return Body::Failed;
        }
    }

    // Each way out either goes through Stop, Fail or Finish, or returns because another step holds
    // the claim and answers. A new exit must do the same, or the in-flight count stays raised and
    // no further transfer begins.
    static void Run(const std::shared_ptr<Shared>& sh, const std::shared_ptr<RequestState>& rs) {
        // Failing before the body, the transfer lets go of the buffer first; ReadBody does after it.
        if (rs->isZipFile) {
            std::string why;
            if (!PreparePack(*sh, *rs, why)) {
                rs->BufferRead.reset();
                return Fail(*sh, rs, "URLAssetManager: the pack " + rs->SavePath + " " + why);
            }
        }
        if (!sh->Running()) {
            rs->BufferRead.reset();
            return Stop(*sh, rs);
        }
        Platform::HttpClient& client = *rs->Request;
        try {
            client.Open(Platform::HttpGet(sh->severUrl + rs->name_));
            rs->totalBytes = client.ContentLength();
            std::lock_guard<std::mutex> l(rs->streamLock_);
            // The limit may have fired while Open was waiting. Creating the temporary file now
            // would bring back what Close has just deleted.
            if (rs->isClose) return;
            rs->fileStream = Platform::FileWriter(sh->appPath, rs->name_ + ".temp");
        } catch (const std::exception& e) {
            rs->BufferRead.reset();
            return Fail(*sh, rs, rs->SavePath + "\n" + e.what());
        }
        std::string failure;
        switch (ReadBody(*sh, *rs, client, failure)) {
            case Body::Ended: break;
            // Whoever closed the transfer has claimed it and delivers, so a result from here would
            // be a second one.
            case Body::Closed: return;
            case Body::Stopped: return Stop(*sh, rs);
            case Body::Failed: return Fail(*sh, rs, failure);
        }
        client.Close();
        if (!sh->Running()) return Stop(*sh, rs);
        // Copied under the lock and run outside it, so the hook may itself call SetBodyEndHook
        // without a deadlock.
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> l(g_hookLock);
            hook = g_bodyEndHook;
        }
        if (hook) hook();
        if (!Claim(*rs)) return;  // the limit came first and answered
        rs->wait_.Unregister();    // no pool item for a wait that can no longer matter
        rs->AsyncWaitHandle.Set();
        // From here on the transfer is claimed, so the time spent on the digest, the unpacking and
        // the move does not count against its limit.
        Finish(*sh, rs);
    }

    // The body is in the temporary file: check it, then put it in place.
    static void Finish(Shared& sh, const std::shared_ptr<RequestState>& rs) {
        const std::string temp = rs->name_ + ".temp";
        try {
            {
                std::lock_guard<std::mutex> l(rs->streamLock_);
                // A plain file's temporary becomes the final file, so it is flushed. A pack's
                // temporary is just read back and then deleted.
                if (!rs->isZipFile) rs->fileStream.Flush();
                rs->fileStream.Close();
            }
            // The digest is taken from the file read back, so it covers what reached the disk and
            // not merely what was received.
            rs->tempStream = Platform::FileReader(sh.appPath, temp);
            std::string digest = URLAssetManager::GetMD5(rs->tempStream);
            rs->tempStream.Close();
            // Compared as text, so upper and lower case count: a listed "AB" does not match a
            // computed "ab".
            if (rs->md5 && digest != *rs->md5) {
                Log::Error("MD5验证失败" + rs->SavePath + digest);
                DeleteQuietly(sh, temp);
                return Deliver(sh, rs, LoadStatus::ERROR);
            }
            // Without a digest the length is all there is to tell a cut body (a pack's listed
            // sizes are checked as it is unpacked).
            if (const int64_t announced = rs->totalBytes; !rs->md5 && announced >= 0 && rs->currentBytes != announced) {
                Log::Error("URLAssetManager: " + rs->SavePath + " ended after " + std::to_string(rs->currentBytes.load()) +
                           " of the " + std::to_string(announced) + " bytes announced");
                DeleteQuietly(sh, temp);
                return Deliver(sh, rs, LoadStatus::ERROR);
            }
            if (rs->isZipFile) {
                if (!Unpack(sh, *rs)) {
                    DeleteQuietly(sh, temp);
                    return Deliver(sh, rs, LoadStatus::ERROR);
                }
                // The pack's contents are in place by now, and the empty mark written by Unpack
                // stands for the pack itself.
                DeleteQuietly(sh, temp);
            } else {
                Files::Move(SafePath::JoinOrThrow(sh.appPath, temp), SafePath::JoinOrThrow(sh.appPath, rs->name_));
            }
        } catch (const std::exception& e) {
            // Catches a failed read, write or move, and also Unpack's exceptions from opening the
            // pack or writing the mark. The temporary file goes, and the commands still get their
            // answer.
            Log::Error(std::to_string(rs->GetHashCode()) + "\n" + e.what());
            if (rs->tempStream.isOpen()) rs->tempStream.Close();
            DeleteQuietly(sh, temp);
            return Deliver(sh, rs, LoadStatus::ERROR);
        }
        Deliver(sh, rs, LoadStatus::OK);
    }

    // Each entry is written beside its target and renamed over it, so a target is always whole
    // (old or new); the mark comes last. False (with its error line) when nothing or not all
    // could be written; no mark then.
    static bool Unpack(Shared& sh, RequestState& rs) {
        int64_t sum = 0;
        for (int64_t size : rs.fileSizeArr) sum += size;
        // Entries listed with 300 and 200 bytes need a body of exactly 500. Checking this before
        // the first write means a cut or padded pack replaces no file.
        if (sum != rs.currentBytes) {
            Log::Error("URLAssetManager: the pack " + rs.SavePath + " lists " + std::to_string(sum) + " bytes but has " +
                       std::to_string(rs.currentBytes.load()));
            return false;
        }
        std::shared_ptr<std::vector<uint8_t>> buffer;
        {
            // The slot is shared with other threads, so it is read and perhaps refilled under
            // AsyncLock. The local reference then keeps the buffer in use after the lock is gone.
            std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
            buffer = TakeBuffer(URLAssetManager::staticZipBytes, kUnpackBytes);
        }
        Platform::FileReader pack(sh.appPath, rs.name_ + ".temp");
        // An older mark goes first: the pack counts as present only once every entry is in place.
        DeleteQuietly(sh, rs.name_);
        // A pack is its entries end to end in listed order, with no header. Each read goes on
        // where the last one stopped: sizes 300 and 200 take bytes 0 to 299, then 300 to 499.
        for (size_t i = 0; i < rs.entryNames_.size(); ++i) {
            const std::string& name = rs.entryNames_[i];
            const std::string temp = name + ".temp";
            try {
                Platform::FileWriter out(sh.appPath, temp);
                pack.ReadChunks(*buffer, rs.fileSizeArr[i], [&](const uint8_t* data, size_t n) { out.Write(data, n); });
                out.Flush();
                out.Close();
                Files::Move(SafePath::JoinOrThrow(sh.appPath, temp), SafePath::JoinOrThrow(sh.appPath, name));
            } catch (const std::exception& e) {
                Log::Error(std::to_string(rs.GetHashCode()) + "\n" + e.what());
                DeleteQuietly(sh, temp);
                // Entries already moved stay in their new form. With no mark written, the pack
                // still counts as absent and a later request fetches it again.
                return false;
            }
        }
        // An empty file under the pack's own name. LoadAssetPath finds it as a local copy and does
        // not download the pack again.
        Platform::FileWriter mark(sh.appPath, rs.name_);
        mark.Close();
        return true;
    }

    // Under AsyncLock, with the transfer counted in flight.
    static void Begin(const std::shared_ptr<Shared>& sh, const std::string& name, int id) {
        auto rs = std::make_shared<RequestState>();
        rs->name_ = name;
        rs->SavePath = sh->saveUrl + name;
        rs->tempPath = rs->SavePath + ".temp";
        rs->currentCount = id;
        rs->totalCount = static_cast<int>(sh->ManifestList.size());
        // A name missing from the list leaves md5 unset, and Finish then falls back to comparing
        // lengths.
        if (auto it = sh->Manifest.find(name); it != sh->Manifest.end()) rs->md5 = it->second;
        if (auto it = sh->zipDic.find(name); it != sh->zipDic.end()) {
            rs->isZipFile = true;
            // Copied, so the pool thread can read the entries without holding AsyncLock.
            rs->entries_ = it->second;
        }
        rs->BufferRead = TakeBuffer(URLAssetManager::staticBytes, kReceiveBytes);
        std::weak_ptr<Shared> weak = sh;
        // Held weakly, so a transfer's callback does not keep the shared state alive by itself.
        rs->action = LoadCallback(sh.get(), "URLAssetManager.complete", [weak, name](const LoadResult& r) {
            if (auto s = weak.lock()) Complete(*s, name, r);
        });
        {
            std::lock_guard<std::mutex> l(sh->transferLock);
            // A client aborted with a closed transfer refuses requests: the next one makes another.
            if (!sh->client || sh->client->IsAborted())
                sh->client = std::make_shared<Platform::HttpClient>(Platform::HttpClient::Timeouts{kClientTimeout, kClientTimeout});
            rs->Request = sh->client;
            sh->current = rs;
        }
        auto& pool = Platform::ThreadPool::Global();
        // The transfer stores the wait handle, so a strong reference inside the wait's callback
        // could keep the transfer alive through itself.
        std::weak_ptr<RequestState> weakRs = rs;
        rs->wait_ = pool.RegisterWait(
            rs->AsyncWaitHandle, g_transferMs,
            [weak, weakRs](bool timedOut) {
                if (timedOut) TimedOut(weak.lock(), weakRs.lock());
            },
            true);
        // Queued after the wait is registered: Run uses wait_, and the time spent waiting for a
        // free pool thread counts against the limit.
        pool.Queue([sh, rs] { Run(sh, rs); });
    }

    // The downloader goes: no limit fires, the request ends.
    static void Abandon(Shared& sh) {
        // Nothing is claimed here. Both callers clear `alive` first, so the pool thread finds
        // Running() false and ends the transfer through Stop.
        std::lock_guard<std::mutex> l(sh.transferLock);
        if (sh.current) sh.current->wait_.Unregister();
        if (sh.client) sh.client->Abort();
    }
};


namespace {

// Background request (under AsyncLock): queued once per path and callback; begun when nothing
// is in flight.
void RequestBackground(const std::shared_ptr<Shared>& sh, const std::string& path, const LoadCallback& call, int id) {
    std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
    auto& list = sh->AsyncLoadList;
    bool queued = false;
    // The same path with a different callback gets its own command, and one transfer answers both.
    // The same pair is not added twice, which lets Update pass in a command that is still in the
    // list.
    for (const auto& c : list)
        if (c.path == path && c.call == call) queued = true;
    if (!queued) list.push_back(LoadCommand{path, call});
    // If a transfer is in flight, the command just stays queued and Update begins it later.
    if (sh->isLoadinglength <= 0 && sh->alive) {
        ++sh->isLoadinglength;
        TransferAccess::Begin(sh, path, id);
    }
}

// A local copy answers the caller and every command queued for the path, each once.
void AnswerLocal(Shared& sh, const std::string& path, const LoadCallback& call, const LoadResult& result) {
    // Commands are taken off under the lock but answered outside it, so a slow callback does not
    // hold up the pool threads.
    std::vector<LoadCommand> taken;
    {
        std::lock_guard<std::recursive_mutex> l(URLAssetManager::AsyncLock);
        auto& list = sh.AsyncLoadList;
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].path == path) {
                taken.push_back(std::move(list[i]));
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            }
    }
    // The caller's own callback may be among those taken, as when Update hands in a queued
    // command. It is called separately only if it was not.
    bool included = false;
    for (const auto& c : taken) included = included || c.call == call;
    if (!included) SafeCall(call, result);
    for (const auto& c : taken) SafeCall(c.call, result);
}

// The blocking download: a worker issues the background request, this thread waits for that
// request's result or the limit.
LoadResult Blocking(const std::shared_ptr<Shared>& sh, const std::string& path) {
    uint64_t serial;
    {
        std::lock_guard<std::mutex> l(sh->blockLock);
        serial = ++sh->blockSerial;
        sh->blockDone = false;
        sh->blockState = LoadStatus::LOADING;
    }
    sh->httpLoadPath = path;
    sh->httpLoadState = LoadStatus::LOADING;
    std::weak_ptr<Shared> weak = sh;
    // The serial in the name tells this recorder apart from earlier ones, since RequestBackground
    // compares callbacks when it looks for duplicates.
    LoadCallback record(sh.get(), "URLAssetManager.blocking" + std::to_string(serial), [weak, serial](const LoadResult& r) {
        if (auto s = weak.lock()) s->RecordBlocking(serial, r.state);
    });
    // Issued from a worker so that time spent waiting for AsyncLock falls within this thread's
    // limit.
    Platform::ThreadPool::Global().Queue([sh, path, record] { RequestBackground(sh, path, record, 0); });
    LoadStatus::state state;
    {
        std::unique_lock<std::mutex> l(sh->blockLock);
        // The predicate covers both a wake-up without a result and a result recorded before the
        // wait began.
        bool done = sh->blockWake.wait_for(l, std::chrono::milliseconds(g_blockingMs.load()), [&] { return sh->blockDone; });
        state = done ? sh->blockState : LoadStatus::SyncTIMEOUT;
    }
    if (state == LoadStatus::SyncTIMEOUT) Log::Error("同步超时" + path);
    sh->httpLoadState = state;
    return LoadResult{state, sh->saveUrl + path};
}

}  // namespace

// ---- RequestState

RequestState::RequestState() : hashCode_(g_nextHash.fetch_add(1)) {}

// ---- statics

std::recursive_mutex& URLAssetManager::AsyncLock = *new std::recursive_mutex;
std::atomic<float> URLAssetManager::speedLimit{1000};
std::atomic<bool> URLAssetManager::waitMainLoading{false};
std::atomic<bool> URLAssetManager::isShowProgress{false};
std::atomic<bool> URLAssetManager::isShowTipView{false};
std::atomic<bool> URLAssetManager::isLoading{false};
std::atomic<bool> URLAssetManager::autoLoad{false};
std::shared_ptr<std::vector<uint8_t>> URLAssetManager::staticBytes = std::make_shared<std::vector<uint8_t>>(kReceiveBytes);
std::shared_ptr<std::vector<uint8_t>> URLAssetManager::staticZipBytes = std::make_shared<std::vector<uint8_t>>(kUnpackBytes);
std::atomic<int> URLAssetManager::LOAD_ASSET_MAX_COUNT{20};
Platform::Ref<URLAssetManager> URLAssetManager::instens;
// Copied into the shared state when the downloader is created, so a later change does not move the
// files of one already running.
std::string URLAssetManager::AppPath = InitialAppPath();

void URLAssetManager::SetLimits(Limits limits) {
    g_transferMs = limits.transferMs;
    g_blockingMs = limits.blockingMs;
    g_sleepMs = limits.sleepMs;
}

URLAssetManager::Limits URLAssetManager::GetLimits() { return Limits{g_transferMs, g_blockingMs, g_sleepMs}; }

void URLAssetManager::SetBodyEndHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> l(g_hookLock);
    g_bodyEndHook = std::move(hook);
}

void URLAssetManager::ResetStatics() {
    SetLimits(Limits{});
    SetBodyEndHook(nullptr);
    speedLimit = 1000;
    waitMainLoading = false;
    isShowProgress = false;
    isShowTipView = false;
    isLoading = false;
    autoLoad = false;
    {
        // A transfer still reading keeps its old buffer through its own reference; the slots get
        // fresh ones.
        std::lock_guard<std::recursive_mutex> l(AsyncLock);
        staticBytes = std::make_shared<std::vector<uint8_t>>(kReceiveBytes);
        staticZipBytes = std::make_shared<std::vector<uint8_t>>(kUnpackBytes);
    }
    LOAD_ASSET_MAX_COUNT = 20;
    instens = nullptr;
    AppPath = InitialAppPath();
}

// ---- the component

URLAssetManager::URLAssetManager()
    : shared_(std::make_shared<Shared>()), AsyncLoadList(shared_->AsyncLoadList), progress(shared_->progress),
      loadAssetCount(shared_->loadAssetCount), loadAssetEvent(shared_->loadAssetEvent),
      isLoadinglength(shared_->isLoadinglength), Manifest(shared_->Manifest), ManifestList(shared_->ManifestList),
      zipDic(shared_->zipDic), severUrl(shared_->severUrl), saveUrl(shared_->saveUrl), index(shared_->index),
      httpLoadState(shared_->httpLoadState), httpLoadPath(shared_->httpLoadPath) {}

URLAssetManager::~URLAssetManager() {
    // A component that never woke (or was never destroyed through the scene) still lets go.
    shared_->alive = false;
    TransferAccess::Abandon(*shared_);
}

// Returns only when both lists are loaded or one has failed, and `call` has run by then. If a
// downloader already exists, nothing happens and `call` is not invoked.
void URLAssetManager::createURLAssetManager(const std::string& url, const std::string& ResousNumber, CreateCallback call) {
    if (instens) return;
    auto object = Platform::SceneObject::Create("URLAssetManager");
    Platform::DontDestroyOnLoad(object);
    auto manager = object->AddComponent<URLAssetManager>();
    instens = manager;
    Shared& sh = *manager->shared_;
    sh.appPath = AppPath;
    sh.severUrl = url;
    sh.saveUrl = AppPath + "/";
    if (!Files::DirectoryExists(sh.saveUrl)) CreateFolder(sh.saveUrl);
    else Log::Info("web资源下载路径" + sh.saveUrl);
    // Must be set before the lists are fetched: while it is false, a transfer stops without a
    // result and the blocking wait would run to its limit.
    isLoading = true;
    manager->LoadLists(ResousNumber, call);
}

void URLAssetManager::LoadLists(const std::string& ResousNumber, const CreateCallback& call) {
    Shared& sh = *shared_;
    Platform::Ref<Platform::SceneObject> object = gameObject();
    // Capturing `got` by reference works because the final false asks for a blocking load, so the
    // callback has run before LoadAssetBytes returns. The first false lets a local copy serve.
    auto get = [&](const std::string& name) {
        LoadBytesResult got;
        LoadAssetBytes(name, LoadBytesCallback([&got](const LoadBytesResult& r) { got = r; }), false, false);
        return got;
    };
    // A version still different after the wipe would wipe and fetch for ever: once is enough.
    for (bool wiped = false;;) {
        // The first round may read a copy left from an earlier run. If that says "41" and "42" is
        // wanted, the files are wiped and the second round has to ask the server.
        LoadBytesResult list = get("assetList.txt");
        if (list.state != LoadStatus::OK || !list.bytes) return SafeCall(call, LoadStatus::ERROR, object);
        AssetList parsed = ParseAssetList(std::string_view(reinterpret_cast<const char*>(list.bytes->data()), list.bytes->size()));
        if (parsed.version != ResousNumber) {
            if (wiped) {
                Log::Error("URLAssetManager: assetList.txt from the server has the version '" +
                           SafePath::Printable(parsed.version) + "', not '" + SafePath::Printable(ResousNumber) + "'");
                return SafeCall(call, LoadStatus::ERROR, object);
            }
            deleteFile(sh.appPath);
            wiped = true;
            continue;
        }
        for (const auto& w : parsed.warnings) Log::Warning("URLAssetManager: " + w);
        std::lock_guard<std::recursive_mutex> l(AsyncLock);
        // The downloader may already be serving other threads, so the lists are filled under
        // AsyncLock. emplace keeps an existing digest.
        for (auto& [name, digest] : parsed.entries) sh.Manifest.emplace(name, digest);
        break;
    }
    LoadBytesResult zip = get("zip/zipList.txt");
    if (zip.state != LoadStatus::OK || !zip.bytes) return SafeCall(call, LoadStatus::ERROR, object);
    ZipList parsed = ParseZipList(std::string_view(reinterpret_cast<const char*>(zip.bytes->data()), zip.bytes->size()));
    for (const auto& w : parsed.warnings) Log::Warning("URLAssetManager: " + w);
    {
        std::lock_guard<std::recursive_mutex> l(AsyncLock);
        for (auto& name : parsed.order) sh.ManifestList.push_back(name);
        for (auto& [name, entries] : parsed.packs) sh.zipDic.emplace(name, entries);
        // The auto-load resumes at the last present entry of the leading run.
        for (size_t i = 0; i < sh.ManifestList.size(); ++i) {
            auto local = SafePath::Join(sh.appPath, sh.ManifestList[i]);
            // With entries 0 to 2 on disk and 3 missing, index becomes 2. The auto-load then asks
            // for entry 2 again, gets it from disk and goes on to 3.
            if (!local || !Files::FileExists(*local)) break;
            sh.index = static_cast<int>(i);
        }
    }
    SafeCall(call, LoadStatus::OK, object);
}

void URLAssetManager::LoadAssetPath(const std::string& path, LoadCallback call, bool laodFramWeb, bool isAsync, int id) {
    Shared& sh = *shared_;
    LoadResult local{LoadStatus::OK, sh.saveUrl + path};
    std::string why;
    auto joined = SafePath::Join(sh.appPath, path, &why);
    // A name that does not stay beneath appPath is answered with an error before any disk check,
    // folder or request.
    if (!joined) {
        Log::Error("URLAssetManager: refused the name '" + SafePath::Printable(path) + "': " + why);
        return SafeCall(call, LoadResult{LoadStatus::ERROR, local.url});
    }
    if (!laodFramWeb && Files::FileExists(*joined)) return AnswerLocal(sh, path, call, local);
    // The temporary file is written beside its target, so the folders have to exist before the
    // transfer opens it.
    CreateFullPathFolder(sh.appPath, path);
    if (isAsync) return RequestBackground(shared_, path, call, id);

    // While this is set, Update starts no auto-load entry. The queued commands are not affected.
    waitMainLoading = true;
    LoadResult result = Blocking(shared_, path);
    SafeCall(call, result);
    // With the threshold at 20, the 21st blocking load raises WARNING, doubles the threshold to 40
    // and restarts the count, so the next warning needs 41 more. While progress or the tip view is
    // shown, the count grows but nothing is raised.
    if (++sh.loadAssetCount > LOAD_ASSET_MAX_COUNT && !isShowProgress && !isShowTipView) {
        SafeCall(sh.loadAssetEvent, static_cast<int>(LoadStatus::WARNING));
        LOAD_ASSET_MAX_COUNT = LOAD_ASSET_MAX_COUNT * 2;
        sh.loadAssetCount = 0;
    }
    waitMainLoading = false;
}

void URLAssetManager::LoadAssetBytes(const std::string& path, LoadBytesCallback call, bool loadFramWeb, bool isAutoLoad) {
    // Copied, along with the path and callback, because the answer can arrive on a pool thread
    // after the component is gone.
    std::string root = shared_->appPath;
    LoadAssetPath(
        path,
        LoadCallback([call, root, path](const LoadResult& r) {
            if (r.state != LoadStatus::OK) return SafeCall(call, LoadBytesResult{r.state, std::nullopt});
            std::vector<uint8_t> bytes;
            try {
                // An OK result means the file is in place, so it is read back from disk. If that
                // read fails, the caller gets ERROR instead of OK.
                Platform::FileReader file(root, path);
                bytes = file.ReadToEnd();
            } catch (const std::exception& e) {
                Log::Error(std::string("URLAssetManager: ") + e.what());
                return SafeCall(call, LoadBytesResult{LoadStatus::ERROR, std::nullopt});
            }
            SafeCall(call, LoadBytesResult{LoadStatus::OK, std::move(bytes)});
        }),
        loadFramWeb, isAutoLoad, 0);
}

// Answers from the digest list, not from the disk: true means the server lists the file, whether
// or not it has been downloaded.
bool URLAssetManager::haveAsset(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> l(AsyncLock);
    return shared_->Manifest.count(path) > 0;
}

std::string URLAssetManager::GetMD5(Platform::FileReader& stream) {
    return OrvaneEngineCore::MD5Utils::GetMD5([&](uint8_t* out, size_t size) { return stream.Read(out, size); });
}

// Empties a folder of its files, despite the name. If the folder cannot be opened, as when it does
// not exist, nothing happens.
void URLAssetManager::deleteFile(const std::string& assetPath) {
    int dir = ::open(assetPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) DeleteFilesIn(dir);
}

void URLAssetManager::CreateFullPathFolder(const std::string& starPath, const std::string& path) {
    std::string why;
    if (!SafePath::Join(starPath, path, &why)) {
        Log::Error("URLAssetManager: no folders for '" + SafePath::Printable(path) + "': " + why);
        return;
    }
    std::string folder = starPath;
    size_t start = 0;
    // Only parts followed by a slash become folders: "a/b/c.txt" makes "a" and "a/b", and "c.txt"
    // is left for the file. A name without a slash makes none.
    for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
        std::string part = path.substr(start, slash - start);
        // Doubled slashes and "." parts add no level, so "a//b/x" makes the same folders as
        // "a/b/x".
        if (part.empty() || part == ".") continue;
        folder += "/" + part;
        CreateFolder(folder);
    }
}

void URLAssetManager::CreateFolder(const std::string& p1) {
    if (Files::DirectoryExists(p1)) return;
    try {
        // A failure is just logged. The transfer then fails when it cannot open its temporary
        // file, and reports that to the caller.
        Files::CreateDirectories(p1);
    } catch (const std::exception& e) {
        Log::Error(std::string("URLAssetManager: ") + e.what());
    }
}

void URLAssetManager::Update() {
    Shared& sh = *shared_;
    if (sh.isLoadinglength <= 0) {
        std::optional<LoadCommand> oldest;
        {
            std::lock_guard<std::recursive_mutex> l(AsyncLock);
            // New commands are added at the back, so the front is the oldest. It is copied, not
            // removed; Complete or AnswerLocal takes it off when it is answered.
            if (!sh.AsyncLoadList.empty()) oldest = sh.AsyncLoadList.front();
        }
        // Called after the lock is released. Commands that game code queued go ahead of the
        // auto-load, which waits for a later frame.
        if (oldest) return LoadAssetPath(oldest->path, oldest->call, false, true, 0);
    }
    if (!autoLoad || waitMainLoading || sh.isLoadinglength > 0) return;
    // Entries already on disk are answered at once and the loop moves on, so one call can pass
    // many of them. The first entry that needs a transfer raises isLoadinglength, and the next
    // round returns.
    for (;;) {
        std::string name;
        int id;
        {
            std::lock_guard<std::recursive_mutex> l(AsyncLock);
            if (sh.isLoadinglength > 0) return;
            if (sh.index >= static_cast<int>(sh.ManifestList.size())) break;
            id = sh.index++;
            name = sh.ManifestList[static_cast<size_t>(id)];
        }
        std::weak_ptr<Shared> weak = shared_;
        LoadAssetPath(name, LoadCallback(shared_.get(), "URLAssetManager.autoLoad", [weak, name](const LoadResult& r) {
                          auto s = weak.lock();
                          // Just a time-out is retried. An entry that failed with ERROR, such as a
                          // wrong digest, is not queued again here.
                          if (!s || r.state != LoadStatus::AsyncTIMEOUT) return;
                          if (!isShowProgress) s->loadAssetEvent(static_cast<int>(LoadStatus::AsyncTIMEOUT));
                          std::lock_guard<std::recursive_mutex> l(AsyncLock);
                          // Put at the end, so the remaining entries get their turn before the
                          // retry. The longer list also keeps the auto-load from finishing early.
                          s->ManifestList.push_back(name);
                      }),
                      false, true, id);
    }
    autoLoad = false;
    {
        std::lock_guard<std::recursive_mutex> l(AsyncLock);
        // The list is done, so the slots give up their 5 MiB and 1 MiB. TakeBuffer allocates again
        // if a later request needs one.
        staticBytes.reset();
        staticZipBytes.reset();
    }
    SafeCall(sh.loadAssetEvent, static_cast<int>(LoadStatus::OK));
    Platform::Application::CollectGarbage();
}

void URLAssetManager::OnDestroy() {
    isLoading = false;
    {
        // Taking the lock waits for a completion that is still answering callbacks. Afterwards
        // Complete answers no more commands and RequestBackground begins no transfer.
        std::lock_guard<std::recursive_mutex> l(AsyncLock);
        shared_->alive = false;
    }
    TransferAccess::Abandon(*shared_);
    // Cleared only when it names this component or nothing, so a different downloader stays
    // registered.
    if (!instens || instens.get() == this) instens = nullptr;
}

}  // namespace OrvaneURLAssetManager
