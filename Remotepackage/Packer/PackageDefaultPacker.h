#pragma once
// The default container: u16 count, then per file its name (7-bit length, UTF-8), i32 length and
// content. Refuses to pack more than 65,535 files or a file of 2 GiB or more; an unpack fails on a
// container that ends early (the reader's end-of-data error).
#include <cstdint>
#include <mutex>
#include <vector>

#include "Remotepackage/Packer/IPackagePacker.h"

namespace Remotepackage {

class PackageDefaultPacker : public IPackagePacker {
public:
    static constexpr size_t kBufferSize = 102400;
    static constexpr int64_t kDefaultMaxUnpackBytes = int64_t{4} << 30;

    void Pack(const PackFileList& files, Platform::Stream& output) override;
    void Unpack(Platform::Stream& input, const std::string& outputDir, std::vector<std::string>& outputFiles) override;

    // The most bytes one unpack writes.
    int64_t MaxUnpackBytes = kDefaultMaxUnpackBytes;

private:
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferSize);
    std::mutex bufferLock;  // held while one file is copied
};

}  // namespace Remotepackage
