#pragma once
// Unpacks zip archives into the folder beside them on the main thread, a piece per frame: the
// SDK object "vorn_zipHelper" runs one unpacking at a time; a run asked for while one is going
// waits and starts when it ends, in call order. Each finished archive's file name is appended
// to the persistent record "decompressed_files" ("|" before each).
//
// Entry names are outside input: "\" is read as "/", a name must pass SafePath below the
// extraction folder, links are never created (a failed entry), an entry may not yield more than
// its declared size, and the declared sizes of a run are capped (maxTotalSize, maxExpansionRatio,
// the free space) before anything is written. Each file is written beside its target, its length checked, then renamed into
// place, so an interrupted run never leaves a half file under a final name.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/IO/ZipArchive.h"
#include "Platform/Time/Routine.h"
#include "Root/sdk/Kit/VornSingleUI.h"

namespace VornSpace {

struct UnzipCallbacks {
    std::function<void(int64_t decomSize, int64_t totalSize)> onIng;
    std::function<void(const std::string& path)> onCompleted;
    std::function<void(const std::string& msg)> onException;
};

// One unpacking run as a step machine: Run works until the next pause point (more than
// 260,000 bytes written since the last) or the end. The helper's routine drives it a step per
// frame; tests and fuzzing may drive it directly.
class UnzipJob {
public:
    enum class Step { Yield, Completed, Failed };
    static constexpr size_t BUFFER_SIZE = 262144;
    static constexpr int64_t YIELD_BYTES = 260000;
    static constexpr const char* SUFFIX = ".vornunzip";  // the file being written beside its target

    UnzipJob(std::vector<std::string> filePaths, bool unzipToTopDir, UnzipCallbacks callbacks, int64_t maxTotalSize);
    ~UnzipJob();
    Step Run();
    // What made the run fail, for the log ("" while none).
    const std::string& error() const { return error_; }
    int64_t totalSize() const { return totalSize_; }
    int64_t decomSize() const { return decomSize_; }

private:
    void Size();
    bool OpenArchive();
    // Starts entry entry_; false when it needed no reading (a folder).
    bool StartEntry();
    void FinishEntry();
    void RecordArchive();
    void Progress(bool fractionTest);
    void Discard();

    std::vector<std::string> filePaths_;
    bool unzipToTopDir_;
    UnzipCallbacks callbacks_;
    int64_t maxTotalSize_;
    std::string extractPath_;
    int64_t totalSize_ = 0, decomSize_ = 0;
    float percent_ = 0;
    bool sized_ = false;
    size_t archive_ = 0;
    std::optional<Platform::ZipArchive> zip_;
    size_t entry_ = 0;
    std::optional<Platform::ZipEntryReader> reader_;
    int64_t fileSize_ = 0;
    int64_t entryWritten_ = 0;
    Platform::FileHandle out_;
    std::string relative_;  // the entry's name below extractPath_
    std::vector<uint8_t> buffer_;
    std::string error_;
};

class VornZipHelper : public VornSingleUI<VornZipHelper> {
public:
    static constexpr VornResPathAttr ResPath{"vorn_zipHelper"};
    static constexpr VornResTypeAttr ResType{VornResType::SceneObject};
    static constexpr const char* DECOMPRESSED_FILES_TAG = "decompressed_files";
    static constexpr const char* UNZIP_FAILED = "解压文件出错！";

    using OnIng = std::function<void(int64_t decomSize, int64_t totalSize)>;
    using OnCompleted = std::function<void(const std::string& path)>;
    using OnException = std::function<void(const std::string& msg)>;

    // Cap on the sum of the declared entry sizes of one run (a setting; 8 GiB by default).
    static inline int64_t maxTotalSize = int64_t{8} << 30;
    // Cap on how far a run's archives may expand: declared total over their size (a setting;
    // 200 by default). A run past it, or past the free space of the folder, writes nothing.
    static inline uint64_t maxExpansionRatio = 200;

    // Unpacks the archives in order into each one's folder (or, with unzipToTopDir, into the
    // archive's path up to its last "."). Any callback may be empty. onCompleted gets the last
    // extraction folder; a failure ends the run with onException("解压文件出错！").
    void UnZipFiles(std::vector<std::string> filePaths, bool unzipToTopDir, OnIng onIng, OnCompleted onCompleted,
                    OnException onException);
    // A run is going or waiting.
    bool IsBusy() const { return pumping_ || !pending_.empty(); }

private:
    struct Pending {
        std::vector<std::string> filePaths;
        bool unzipToTopDir;
        UnzipCallbacks callbacks;
    };
    Platform::Routine Pump();
    std::deque<Pending> pending_;
    bool pumping_ = false;
};

}  // namespace VornSpace
