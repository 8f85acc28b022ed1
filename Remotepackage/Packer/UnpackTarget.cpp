#include "Remotepackage/Packer/UnpackTarget.h"

#include "Platform/IO/SafePath.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

namespace {
constexpr char kPartSuffix[] = ".unpack";
}

UnpackTarget::UnpackTarget(const std::string& outputDir, int64_t maxBytes) : root_(outputDir), left_(maxBytes) {
    Platform::Files::CreateDirectories(root_);
}

UnpackTarget::~UnpackTarget() {
    if (!file_) return;
    file_ = Platform::FileHandle();
    try {
        Platform::Files::DeleteBeneath(root_, name_ + kPartSuffix);
    } catch (...) {
    }
}

void UnpackTarget::Begin(const std::string& name) {
    // SafePath passes empty segments; a container name with one names no file of the package.
    std::string why;
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find("//") != std::string::npos)
        why = "an empty segment";
    else
        Platform::SafePath::IsSafeRelative(name, &why);
    if (!why.empty()) throw Platform::UnsafePathError("container name " + Platform::SafePath::Printable(name) + ": " + why);
    name_ = name;
    // The walk under the root opens each folder without following a link.
    file_ = Platform::Files::OpenBeneath(root_, name + kPartSuffix, Platform::OpenMode::Truncate);
}

void UnpackTarget::Write(const void* data, size_t size) {
    if (static_cast<int64_t>(size) > left_)
        throw RemotePackageException("unpacking " + Platform::SafePath::Printable(name_) +
                                     " goes past the cap on unpacked bytes");
    left_ -= static_cast<int64_t>(size);
    file_.Write(data, size);
}

void UnpackTarget::Commit() {
    file_.StartWriteback();  // the package's one sync comes after its last bundle
    file_.Close();
    const std::filesystem::path target = root_ / name_;
    Platform::Files::Move(target.string() + kPartSuffix, target);
}

}  // namespace Remotepackage
