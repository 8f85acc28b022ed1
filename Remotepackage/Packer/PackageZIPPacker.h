#pragma once
// The zip container: one plain file entry per file, named by its name in the container. An
// unpack refuses folder and link entries and trusts no declared size (the cap counts bytes read).
#include <cstdint>
#include <mutex>
#include <vector>

#include "Remotepackage/Packer/IPackagePacker.h"

namespace Remotepackage {

class PackageZIPPacker : public IPackagePacker {
public:
    static constexpr size_t kBufferSize = 102400;
    static constexpr int64_t kDefaultMaxUnpackBytes = int64_t{4} << 30;

    // The archive is built in memory and written whole to the output at the end.
    void Pack(const PackFileList& files, Platform::Stream& output) override;
    void Unpack(Platform::Stream& input, const std::string& outputDir, std::vector<std::string>& outputFiles) override;

    int64_t MaxUnpackBytes = kDefaultMaxUnpackBytes;

private:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferSize);
    std::mutex bufferLock;  // held for a whole unpack
};

}  // namespace Remotepackage
