/*
 * Unpacks queued runs of zip archives in steps spread over frames. UnZipFiles queues a run and
 * Pump drives one UnzipJob at a time, calling Run until it stops yielding. A job first sizes all
 * its archives, then streams each entry into a temporary file that is renamed once its length is
 * right, and records an archive after its last entry. The open archive, entry index, reader and
 * output file live in members, which is how Run picks up where it paused.
 */
#include "Root/sdk/Update/VornZipHelper.h"

#include <algorithm>
#include <filesystem>

#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

namespace fs = std::filesystem;

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

UnzipJob::UnzipJob(std::vector<std::string> filePaths, bool unzipToTopDir, UnzipCallbacks callbacks,
                   int64_t maxTotalSize)
    : filePaths_(std::move(filePaths)),
      unzipToTopDir_(unzipToTopDir),
      callbacks_(std::move(callbacks)),
      maxTotalSize_(maxTotalSize) {}

// A job dropped between two steps still closes its output and removes the temporary file.
UnzipJob::~UnzipJob() { Discard(); }

// The sizing pass: every archive opens and the declared sizes stay under the cap before a
// single byte is written.
void UnzipJob::Size() {
    uint64_t archiveBytes = 0;
    for (const auto& path : filePaths_) {
        auto zip = Platform::ZipArchive::OpenFile(path);
        archiveBytes += static_cast<uint64_t>(std::max<int64_t>(0, Platform::Files::Size(path)));
        for (const auto& e : zip.entries()) {
            // Compares by subtraction so the sum cannot overflow: with a cap of 100 and 70
            // counted, a size of 40 fails because 70 > 60. The first test comes first because it
            // makes the cast to int64_t valid.
            if (e.size > static_cast<uint64_t>(maxTotalSize_) ||
                totalSize_ > maxTotalSize_ - static_cast<int64_t>(e.size))
                throw Platform::ZipError("the archives declare more than " + std::to_string(maxTotalSize_) +
                                         " bytes");
            totalSize_ += static_cast<int64_t>(e.size);
        }
    }
    // One check for the whole run, measured against the first archive's folder. An empty run has
    // no front() to ask.
    if (!filePaths_.empty())
        Platform::CheckZipExpansion(static_cast<uint64_t>(totalSize_), archiveBytes,
                                    fs::absolute(filePaths_.front()).parent_path(), VornZipHelper::maxExpansionRatio);
    sized_ = true;
}

bool UnzipJob::OpenArchive() {
    if (archive_ >= filePaths_.size()) return false;
    const std::string& path = filePaths_[archive_];
    std::string dir;
    if (unzipToTopDir_) {
        // For "/d/a.zip" this gives "/d/a"; the other branch gives "/d".
        const size_t dot = path.rfind('.');
        dir = dot == std::string::npos ? path : path.substr(0, dot);
    } else {
        dir = fs::path(path).parent_path().string();
    }
    // A bare "a.zip" has no parent folder, so "." stands for it. This also keeps dir non-empty for
    // back() below.
    dir = fs::absolute(dir.empty() ? "." : dir).string();
    if (dir.back() != '/') dir += '/';
    extractPath_ = dir;
    Platform::Files::CreateDirectories(extractPath_);
    fileSize_ = 0;
    zip_.emplace(Platform::ZipArchive::OpenFile(path));
    entry_ = 0;
    return true;
}

bool UnzipJob::StartEntry() {
    const Platform::ZipEntry& e = zip_->entries()[entry_];
    std::string name = VornUtils::ToLocalPath(e.name);
    // Refused before any folder or file is made for the entry.
    if (e.kind == Platform::ZipEntryKind::Link)
        throw Platform::ZipError(Platform::SafePath::Printable(e.name) + ": a link entry");
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string why;
    // A name of folders alone ("a/" or "a/./") still must stay below the folder.
    std::string checked = name;
    while (!checked.empty() && checked.back() == '/') checked.pop_back();
    // The check must precede the folder creation below. "a/b/" is checked as "a/b", and a name of
    // slashes alone ends up empty and is refused.
    if (checked.empty() || !Platform::SafePath::IsSafeRelative(checked, &why))
        throw Platform::UnsafePathError(Platform::SafePath::Printable(e.name) + ": " + (why.empty() ? "no name" : why));
    if (!folder.empty()) Platform::Files::CreateDirectories(Platform::SafePath::JoinOrThrow(extractPath_, folder));
    // Tells Run there is nothing to read, so it moves on to the next entry without calling
    // FinishEntry.
    if (file.empty() || e.kind == Platform::ZipEntryKind::Folder) return false;
    // From here until FinishEntry clears it, relative_ marks a temporary file that Discard has to
    // delete.
    relative_ = name;
    // Truncate lets a leftover from an interrupted run be overwritten.
    out_ = Platform::Files::OpenBeneath(extractPath_, relative_ + SUFFIX, Platform::OpenMode::Truncate);
    reader_.emplace(zip_->OpenEntry(entry_));
    if (buffer_.size() != BUFFER_SIZE) buffer_.assign(BUFFER_SIZE, 0);  // a new buffer per file in the original
    entryWritten_ = 0;
    return true;
}

void UnzipJob::FinishEntry() {
    const Platform::ZipEntry& e = zip_->entries()[entry_];
    const int64_t length = out_.Size();
    out_.StartWriteback();  // written out while the next entries unpack
    out_.Close();  // the archive's record comes after one sync of all its files (RecordArchive)
    reader_.reset();
    // Checked before the rename, so a file of the wrong length never takes the final name. The
    // throw leaves relative_ set, and Discard then removes the file.
    if (length != static_cast<int64_t>(e.size))
        throw Platform::ZipError(relative_ + ": " + std::to_string(length) + " bytes written, its size is " +
                                 std::to_string(e.size));
    const auto target = Platform::SafePath::JoinOrThrow(extractPath_, relative_);
    Platform::Files::Move(Platform::SafePath::JoinOrThrow(extractPath_, relative_ + SUFFIX), target);
    relative_.clear();
}

void UnzipJob::RecordArchive() {
    // The record vouches for every file of the archive: their data and renames reach the disk first.
    Platform::Files::SyncFileSystem(extractPath_);
    std::string record = Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "");
    // Gives "|a.zip" from an empty record and "|a.zip|b.zip" after the next archive.
    if (record.empty() || record.back() != '|') record += '|';
    record += FileName(filePaths_[archive_]);
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, record);
    Platform::Settings::Save();
}

void UnzipJob::Progress(bool fractionTest) {
    if (!callbacks_.onIng) return;
    if (!fractionTest) {
        callbacks_.onIng(decomSize_, totalSize_);
        return;
    }
    // An empty run has no fraction: its progress is (decomSize, 0).
    if (totalSize_ <= 0) {
        callbacks_.onIng(decomSize_, 0);
        return;
    }
    const float fraction = static_cast<float>(decomSize_) / static_cast<float>(totalSize_);
    // Reports only after a gain of more than 0.01 since the last report. With a total of
    // 100,000,000, a count of 786,432 stays silent and 1,048,576 is reported.
    if (fraction - percent_ > 0.01f) {
        percent_ = fraction;
        callbacks_.onIng(decomSize_, totalSize_);
    }
}

void UnzipJob::Discard() {
    // The reader and the file handle are let go before the file is deleted.
    reader_.reset();
    out_ = Platform::FileHandle();
    if (!relative_.empty() && !extractPath_.empty()) {
        try {
            // A failed delete is swallowed, since this also runs from the destructor, where an
            // exception would end the program.
            Platform::Files::DeleteBeneath(extractPath_, relative_ + SUFFIX);
        } catch (const std::exception&) {
        }
        relative_.clear();
    }
}

UnzipJob::Step UnzipJob::Run() {
    try {
        if (!sized_) Size();
        for (;;) {
            if (!zip_) {
                if (!OpenArchive()) break;
            }
            while (entry_ < zip_->entries().size()) {
                // A reader still set means the last step paused inside this entry, so reading goes
                // on without starting it again.
                if (!reader_ && StartEntry() == false) {
                    ++entry_;
                    continue;
                }
                const size_t n = reader_->Read(buffer_);
                if (n > 0) {
                    out_.Write(buffer_.data(), n);
                    entryWritten_ += static_cast<int64_t>(n);
                    fileSize_ += static_cast<int64_t>(n);
                    if (fileSize_ > YIELD_BYTES) {
                        decomSize_ += fileSize_;
                        fileSize_ = 0;
                        Progress(true);
                        return Step::Yield;
                    }
                    continue;
                }
                FinishEntry();
                ++entry_;
                if (fileSize_ > YIELD_BYTES) {
                    decomSize_ += fileSize_;
                    fileSize_ = 0;
                    Progress(false);
                    return Step::Yield;
                }
            }
            // Reached only when every entry has been handled; a failure earlier throws past it, so
            // the archive is not recorded.
            RecordArchive();
            zip_.reset();
            ++archive_;
        }
    } catch (const std::exception& e) {
        error_ = e.what();
        // Cleans up before the callback runs. The caller gets the fixed message, while the cause
        // stays in error_ and the log.
        Discard();
        zip_.reset();
        Log::e(std::string("unzip failed: ") + Platform::SafePath::Printable(error_));
        if (callbacks_.onException) callbacks_.onException(VornZipHelper::UNZIP_FAILED);
        return Step::Failed;
    }
    // With no archives in the run the path is empty.
    if (callbacks_.onCompleted) callbacks_.onCompleted(extractPath_);
    return Step::Completed;
}

void VornZipHelper::UnZipFiles(std::vector<std::string> filePaths, bool unzipToTopDir, OnIng onIng,
                               OnCompleted onCompleted, OnException onException) {
    pending_.push_back({std::move(filePaths), unzipToTopDir,
                        UnzipCallbacks{std::move(onIng), std::move(onCompleted), std::move(onException)}});
    // While the pump runs, queueing is enough: its loop looks at the queue again after each run,
    // which also covers a call made from a callback.
    if (!pumping_) StartRoutine(Pump());
}

Platform::Routine VornZipHelper::Pump() {
    // Cleared however the routine ends (its frame is destroyed with its host too).
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(pumping_);
    while (!pending_.empty()) {
        // Taken off the queue before it runs, so callbacks can queue more without disturbing it.
        Pending run = std::move(pending_.front());
        pending_.pop_front();
        // The job lives in the routine's frame, so destroying the routine also cleans up a
        // half-written file. The cap is read now, not when the run was asked for.
        UnzipJob job(std::move(run.filePaths), run.unzipToTopDir, std::move(run.callbacks), maxTotalSize);
        while (job.Run() == UnzipJob::Step::Yield) co_await Platform::NextFrame();
    }
}

}  // namespace VornSpace
