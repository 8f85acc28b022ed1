#pragma once
// The zip container: one plain file entry per file, named by its name in the container. An
// unpack refuses folder and link entries and trusts no declared size (the cap counts bytes
// written); it holds the buffer's lock throughout. Pack builds the archive in memory and writes
// it whole to the output at the end.
#include "Remotepackage/Packer/IPackagePacker.h"

namespace Remotepackage {

class PackageZIPPacker : public BufferedPackagePacker {
public:
    void Pack(const PackFileList& files, Platform::Stream& output) override;
    void Unpack(Platform::Stream& input, const std::string& outputDir, std::vector<std::string>& outputFiles) override;
};

}  // namespace Remotepackage
