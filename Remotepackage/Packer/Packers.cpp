/*
 * Packs files into two container formats, a plain sequential one and a zip, and unpacks them
 * again. Both unpacks pass each file through an UnpackTarget in the order Begin, Write, Commit,
 * and close the input on success and failure alike. A name joins outputFiles once Begin accepts
 * it, before its content is written, so after a failure the last name may belong to an unfinished
 * file. Files committed before a failure stay on disk.
 */
#include <algorithm>
#include <limits>

#include "Platform/IO/BinaryReader.h"
#include "Platform/IO/BinaryWriter.h"
#include "Platform/IO/FileStream.h"
#include "Platform/IO/ZipArchive.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "Remotepackage/Packer/UnpackTarget.h"

namespace Remotepackage {

namespace {

// Closes the input however the unpack ends.
struct CloseAtEnd {
    Platform::Stream& stream;
    ~CloseAtEnd() {
        // An exception leaving a destructor would end the program, so a failed close is dropped.
        try {
            stream.Close();
        } catch (...) {
        }
    }
};

// Every byte of `source` through `buffer` into `sink`.
template <typename Sink>
void CopyFile(const std::string& path, std::vector<uint8_t>& buffer, Sink&& sink) {
    Platform::FileStream in(path, Platform::FileStreamMode::Read);
    for (;;) {
        size_t n = in.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        sink(buffer.data(), n);
    }
    in.Close();
}

}  // namespace

void PackageDefaultPacker::Pack(const PackFileList& files, Platform::Stream& output) {
    if (files.size() > 0xFFFF)
        throw InvalidOperationException("file count " + std::to_string(files.size()) + " does not fit 16 bits");
    // All sizes are checked before the first byte is written, so a file found too large here
    // leaves the output untouched.
    for (const auto& [name, path] : files) {
        int64_t size = Platform::Files::Size(path);
        if (size > std::numeric_limits<int32_t>::max())
            throw InvalidOperationException("file " + path + " of " + std::to_string(size) + " bytes does not fit 31 bits");
    }
    Platform::BinaryWriter writer(output);
    writer.Write(static_cast<uint16_t>(files.size()));
    for (const auto& [name, path] : files) {
        Platform::FileStream in(path, Platform::FileStreamMode::Read);
        // Measured again on the open file, as it may have changed since the first check; the
        // header and the copy both use this length.
        const int64_t size = in.Length();
        if (size > std::numeric_limits<int32_t>::max())
            throw InvalidOperationException("file " + path + " of " + std::to_string(size) + " bytes does not fit 31 bits");
        writer.Write(std::string_view(name));
        writer.Write(static_cast<int32_t>(size));
        int64_t left = size;
        while (left > 0) {
            // Never asks for more than the announced length, so bytes appended meanwhile cannot
            // shift the next file's header.
            size_t n = in.Read(buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
            if (n == 0) throw Platform::IoError(EIO, path, "file " + path + " shrank while it was packed");
            writer.WriteBytes(buffer.data(), n);
            left -= static_cast<int64_t>(n);
        }
        in.Close();
    }
}

void PackageDefaultPacker::Unpack(Platform::Stream& input, const std::string& outputDir,
                                  std::vector<std::string>& outputFiles) {
    // Declared before target and so destroyed after it: an unfinished file is dropped first, then
    // the input is closed.
    CloseAtEnd closing{input};
    input.Position(0);
    Platform::BinaryReader reader(input);
    UnpackTarget target(outputDir, MaxUnpackBytes);
    const uint16_t count = reader.ReadUInt16();
    for (uint16_t i = 0; i < count; ++i) {
        std::string name = reader.ReadString();
        int32_t length = reader.ReadInt32();
        // A negative length would skip the copy loop below and commit an empty file.
        if (length < 0) throw Platform::BinaryFormatError("file " + Platform::SafePath::Printable(name) + ": length " +
                                                          std::to_string(length));
        target.Begin(name);
        outputFiles.push_back(name);
        // Taken anew for each file, so unpacks sharing this packer can alternate between files.
        std::lock_guard<std::mutex> hold(bufferLock);
        int64_t left = length;
        while (left > 0) {
            size_t n = static_cast<size_t>(std::min<int64_t>(left, buffer.size()));
            reader.ReadExactly(buffer.data(), n);
            target.Write(buffer.data(), n);
            left -= static_cast<int64_t>(n);
        }
        target.Commit();
    }
}

void PackageZIPPacker::Pack(const PackFileList& files, Platform::Stream& output) {
    Platform::ZipWriter zip;
    for (const auto& [name, path] : files) {
        std::vector<uint8_t> content;
        CopyFile(path, buffer, [&](const uint8_t* p, size_t n) { content.insert(content.end(), p, p + n); });
        zip.Add(name, std::move(content), Platform::ZipWriter::Method::Deflated);
    }
    // Nothing reaches the output before this point, so a source that cannot be read leaves it
    // unchanged.
    zip.Finish(output);
}

void PackageZIPPacker::Unpack(Platform::Stream& input, const std::string& outputDir,
                              std::vector<std::string>& outputFiles) {
    CloseAtEnd closing{input};
    std::lock_guard<std::mutex> hold(bufferLock);
    Platform::ZipArchive zip = Platform::ZipArchive::OpenStream(input);
    UnpackTarget target(outputDir, MaxUnpackBytes);
    const auto& entries = zip.entries();
    uint64_t declared = 0;
    for (const auto& e : entries) {
        // The sum is at most the cap, below 2^63, before each addition, and the clamp adds at most
        // 2^62, so 64 bits suffice. With the default cap of 4 GiB, entries of 3 and 2 GiB stop the
        // loop at 5 GiB.
        declared += std::min<uint64_t>(e.size, uint64_t{1} << 62);
        if (declared > static_cast<uint64_t>(MaxUnpackBytes)) break;  // no overflow past the cap
    }
    if (declared > static_cast<uint64_t>(MaxUnpackBytes))
        throw RemotePackageException("the zip container declares " + std::to_string(declared) +
                                     " bytes, past the cap on unpacked bytes");
    try {
        // With the default ratio of 200, a container of 1 MiB may declare about 200 MiB. A
        // negative length is taken as 0 so that the cast cannot make it huge.
        Platform::CheckZipExpansion(declared, static_cast<uint64_t>(std::max<int64_t>(0, input.Length())), outputDir,
                                    MaxExpansionRatio);
    } catch (const Platform::ZipError& e) {
        throw RemotePackageException(std::string("the zip container is refused: ") + e.what());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const Platform::ZipEntry& e = entries[i];
        // Tested as each entry's turn comes, so files ahead of a refused entry are already in
        // place.
        if (e.kind != Platform::ZipEntryKind::File)
            throw RemotePackageException("zip entry " + Platform::SafePath::Printable(e.name) + " is a " +
                                         Platform::ZipEntryKindName(e.kind) + ", not a file");
        target.Begin(e.name);
        outputFiles.push_back(e.name);
        // Write counts the bytes actually produced, so an entry that yields more than it declared
        // still meets the cap.
        zip.ReadChunks(i, [&](std::span<const uint8_t> chunk) { target.Write(chunk.data(), chunk.size()); }, buffer.size());
        target.Commit();
    }
}

}  // namespace Remotepackage
