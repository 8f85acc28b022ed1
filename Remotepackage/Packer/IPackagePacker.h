#pragma once
// A container format of packed packages: several bundle files in one file.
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

}  // namespace Remotepackage
