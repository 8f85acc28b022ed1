#pragma once
// A container format of packed packages: several bundle files in one file.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/IO/Stream.h"

namespace Remotepackage {

// (name inside the container: the bundle path, "/"-separated; path of the source file).
using PackFileList = std::vector<std::pair<std::string, std::string>>;

class IPackagePacker {
public:
    virtual ~IPackagePacker() = default;
    // Writes the files at the output's position; the output stays open.
    virtual void Pack(const PackFileList& files, Platform::Stream& output) = 0;
    // Writes each file under outputDir (names joined through SafePath; refused names fail the
    // unpack), appends the names in container order and closes the input. Each file is written
    // beside its target and renamed over it once whole. Safe beside other unpacks on one packer.
    virtual void Unpack(Platform::Stream& input, const std::string& outputDir, std::vector<std::string>& outputFiles) = 0;
};

// The state both packers keep: one copy buffer of 100 KiB for every copy, its lock, and the cap
// on the bytes one unpack writes.
class BufferedPackagePacker : public IPackagePacker {
public:
    static constexpr size_t kBufferSize = 102400;
    static constexpr int64_t kDefaultMaxUnpackBytes = int64_t{4} << 30;

    int64_t MaxUnpackBytes = kDefaultMaxUnpackBytes;
    // How far a zip container may expand: its declared total over its own size (also refused
    // past the free space of the output folder) before anything is written.
    uint64_t MaxExpansionRatio = 200;

protected:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferSize);
    std::mutex bufferLock;
};

}  // namespace Remotepackage
