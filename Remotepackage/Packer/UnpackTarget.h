#pragma once
// Where an unpack writes: each file under the output folder by a name from the container (joined
// through SafePath, opened without following links), written beside its target and renamed over
// it once whole; the bytes of one unpack are counted against a cap.
#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform/IO/Files.h"

namespace Remotepackage {

class UnpackTarget {
public:
    UnpackTarget(const std::string& outputDir, int64_t maxBytes);
    // Drops a file left unfinished.
    ~UnpackTarget();
    UnpackTarget(const UnpackTarget&) = delete;
    UnpackTarget& operator=(const UnpackTarget&) = delete;

    // Starts the file `name` (a refused name: Platform::UnsafePathError).
    void Begin(const std::string& name);
    // Past the cap: RemotePackageException, nothing of the chunk written.
    void Write(const void* data, size_t size);
    // The file whole: flushed, renamed over its target.
    void Commit();

private:
    std::filesystem::path root_;
    int64_t left_;
    Platform::FileHandle file_;
    std::string name_;
};

}  // namespace Remotepackage
