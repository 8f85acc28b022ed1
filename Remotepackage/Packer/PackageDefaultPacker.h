#pragma once
// The default container: u16 count, then per file its name (7-bit length, UTF-8), i32 length and
// content. Refuses to pack more than 65,535 files or a file of 2 GiB or more; an unpack fails on a
// container that ends early (the reader's end-of-data error). The buffer's lock is held while one
// file is copied.
#include "Remotepackage/Packer/IPackagePacker.h"

namespace Remotepackage {

class PackageDefaultPacker : public BufferedPackagePacker {
public:
    void Pack(const PackFileList& files, Platform::Stream& output) override;
    void Unpack(Platform::Stream& input, const std::string& outputDir, std::vector<std::string>& outputFiles) override;
};

}  // namespace Remotepackage
