#pragma once
// Zip archives over libzip: read one from a file or from memory (entries in stored order, an
// entry whole or in chunks, its CRC always checked) and write one (entries in the order added,
// stored or deflated, with fixed times and modes, so equal input packs to equal bytes).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// libzip's, kept out of this header.
struct zip_source;
struct zip_error;

namespace Platform {

class Stream;

// A damaged or unreadable archive, an entry over its cap, a CRC mismatch.
class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ZipEntryKind { File, Folder, Link };
const char* ZipEntryKindName(ZipEntryKind kind);

struct ZipEntry {
    std::string name;  // as stored, no re-encoding
    uint64_t size = 0;  // uncompressed, from the central directory
    uint64_t compressedSize = 0;
    uint32_t crc32 = 0;
    bool stored = false;  // no compression
    ZipEntryKind kind = ZipEntryKind::File;
};

class ZipArchive;

// One file entry read piece by piece, for callers that must pause between pieces (a routine
// that yields to the frame loop). Reading past the entry's size is a ZipError at once; the end
// (Read giving 0) checks the size and the CRC. Valid while its archive lives.
class ZipEntryReader {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
    ~ZipEntryReader();
    // Up to out.size() bytes; 0 at the end, once the size and CRC were found right.
    size_t Read(std::span<uint8_t> out);
    uint64_t bytesRead() const;

private:
    friend class ZipArchive;
    struct Impl;
    explicit ZipEntryReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class ZipArchive {
public:
    // Throws ZipError naming what is wrong.
    static ZipArchive OpenFile(const std::filesystem::path& path);
    static ZipArchive OpenMemory(std::vector<uint8_t> bytes);
    // Read mode over a seekable stream, from its start; the stream is read as entries are, so it
    // must outlive the archive (the caller closes it).
    static ZipArchive OpenStream(Stream& input);

    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;
    ~ZipArchive();

    const std::vector<ZipEntry>& entries() const;

    // The entry's bytes; ZipError when its size is over maxSize (before anything is allocated),
    // when it is no file, or when the bytes read do not match its size and CRC.
    std::vector<uint8_t> Read(size_t index, uint64_t maxSize) const;
    // The entry in chunks of at most chunkSize bytes; the size and CRC are checked at the end,
    // so a sink sees every chunk of a damaged entry before the ZipError.
    void ReadChunks(size_t index, const std::function<void(std::span<const uint8_t>)>& sink,
                    size_t chunkSize = 64 * 1024) const;
    // The entry for reading piece by piece; ZipError when it is no file or cannot be opened.
    ZipEntryReader OpenEntry(size_t index) const;

private:
    struct Impl;
    explicit ZipArchive(std::unique_ptr<Impl> impl);
    static ZipArchive OpenSource(std::unique_ptr<Impl> impl, ::zip_source* src, ::zip_error& error);
    std::unique_ptr<Impl> impl_;
};

// Before anything of an unpack is written: the archives' declared total (the sum of their entry
// sizes) may not exceed maxRatio times their own size (`archiveBytes`: a zip bomb) nor the free
// space of the filesystem holding `target` (its nearest existing folder). Either is a ZipError
// naming the numbers. The readers stop an entry at its declared size, so the check holds for
// what is really written.
void CheckZipExpansion(uint64_t declaredTotal, uint64_t archiveBytes, const std::filesystem::path& target,
                       uint64_t maxRatio);

class ZipWriter {
public:
    enum class Method { Stored, Deflated };

    ZipWriter();
    ZipWriter(ZipWriter&&) noexcept;
    ~ZipWriter();

    // Entries keep the order added; a name twice is a ZipError.
    void Add(const std::string& name, std::vector<uint8_t> bytes, Method method);
    // The whole archive. The writer is spent afterwards.
    std::vector<uint8_t> Finish();
    // Create mode over an output stream: the whole archive written at its position; the stream
    // stays open.
    void Finish(Stream& output);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Platform
