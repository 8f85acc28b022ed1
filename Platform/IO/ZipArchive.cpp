/*
 * Reads and writes zip archives through libzip, reporting its failures as ZipError. The open
 * functions differ only in where the bytes come from; the constructor then copies the archive's
 * directory into a list, and an index into that list selects the entry to read. Entry contents
 * pass through ZipEntryReader::Read, which compares length and CRC at the end of the data, so an
 * entry is verified only once read to its end. A writer collects entries with Add and packs them
 * in Finish, after which it takes no more. CheckZipExpansion stands apart, weighing declared sizes
 * against archive size and disk space.
 */
#include "Platform/IO/ZipArchive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <deque>

#include "Platform/IO/Stream.h"

namespace Platform {

namespace {

// For zip_open, which reports a bare code. The text is copied out before the error is finished,
// since the error owns the string.
std::string ZipErrorText(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

// Discarding closes the archive without writing anything back.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Fixed entry time (1980-01-01 00:00, the earliest the format holds) and mode (a plain 0644
// file), so the same entries always pack to the same bytes.
constexpr zip_uint16_t kDosTime = 0;
// The DOS date packs years since 1980 from bit 9, the month from bit 5 and the day in the low five
// bits: 0, 1, 1 gives 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// The Unix mode sits in the upper 16 bits of the external attributes, the same place ReadEntries
// looks for a link.
constexpr zip_uint32_t kFileMode = (S_IFREG | 0644u) << 16;

}  // namespace

const char* ZipEntryKindName(ZipEntryKind kind) {
    switch (kind) {
        case ZipEntryKind::File: return "file";
        case ZipEntryKind::Folder: return "folder";
        case ZipEntryKind::Link: return "link";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

struct ZipArchive::Impl {
    std::string label;           // for messages: the path or "memory"
    std::vector<uint8_t> bytes;  // what a memory archive reads from; kept while open
    // Declared after bytes, so it is destroyed first: the archive closes while the buffer it reads
    // from still exists.
    std::unique_ptr<zip_t, ZipDiscard> zip;
    std::vector<ZipEntry> entries;

    void ReadEntries() {
        zip_int64_t n = zip_get_num_entries(zip.get(), 0);
        if (n < 0) throw ZipError("zip " + label + ": no central directory");
        entries.reserve(static_cast<size_t>(n));
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_stat_t st;
            // Names are taken as raw bytes, with no conversion of their encoding. Size and CRC are
            // required because ZipEntryReader::Read later checks the contents against them.
            if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 ||
                !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_CRC))
                throw ZipError("zip " + label + ": entry " + std::to_string(i) + " unreadable: " + zip_strerror(zip.get()));
            ZipEntry e;
            e.name = st.name;
            e.size = st.size;
            // Not needed for reading, so its absence is recorded as 0 and does not refuse the
            // archive.
            e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
            e.crc32 = st.crc;
            e.stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            // The upper half holds a file mode only when the entry says it was made on Unix; for
            // other systems those bits are not taken as a link.
            bool link = zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
                        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
            // The trailing slash is tested first, so "a/" is a folder even when its mode says
            // link.
            if (!e.name.empty() && e.name.back() == '/') e.kind = ZipEntryKind::Folder;
            else if (link) e.kind = ZipEntryKind::Link;
            entries.push_back(std::move(e));
        }
    }

    // Valid indexes end one short of the count: with 3 entries, index 3 throws.
    const ZipEntry& Entry(size_t index) const {
        if (index >= entries.size())
            throw ZipError("zip " + label + ": no entry " + std::to_string(index) + " (" + std::to_string(entries.size()) + " entries)");
        return entries[index];
    }
};

// If ReadEntries throws, impl_ is already built and its destruction closes the archive.
ZipArchive::ZipArchive(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->ReadEntries(); }
// The moves and the destructor are defaulted here because unique_ptr needs the complete Impl to
// destroy it. Moving hands over the pointer alone, so addresses libzip holds into Impl stay valid.
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

ZipArchive ZipArchive::OpenFile(const std::filesystem::path& path) {
    auto impl = std::make_unique<Impl>();
    impl->label = path.string();
    int code = 0;
    // ZIP_CHECKCONS adds libzip's consistency checks and fails the open when the archive's records
    // disagree.
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) throw ZipError("zip " + impl->label + ": " + ZipErrorText(code));
    impl->zip.reset(z);
    return ZipArchive(std::move(impl));
}

ZipArchive ZipArchive::OpenMemory(std::vector<uint8_t> bytes) {
    auto impl = std::make_unique<Impl>();
    impl->label = "in memory";
    impl->bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    // The source refers to the buffer without copying it, hence the move into impl beforehand. The
    // 0 tells libzip not to free it.
    zip_source_t* src = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &error);
    return OpenSource(std::move(impl), src, error);
}

// Takes the source (null: the error says why) and the error, which it finishes.
ZipArchive ZipArchive::OpenSource(std::unique_ptr<Impl> impl, zip_source_t* src, zip_error_t& error) {
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!z) {
        // zip_open_from_source takes over the source only on success; after a failure it is still
        // ours. For a stream, this release also deletes the callback's state.
        if (src) zip_source_free(src);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("zip " + impl->label + ": " + text);
    }
    zip_error_fini(&error);
    impl->zip.reset(z);
    return ZipArchive(std::move(impl));
}

namespace {

// The stream is borrowed and must outlive the archive. The state belongs to the libzip source and
// goes with it at ZIP_SOURCE_FREE.
struct StreamSourceState {
    Stream* stream;
    zip_error_t error;
};

// libzip's reading side of a Platform::Stream: the archive seeks and reads it in place.
zip_int64_t StreamSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* state = static_cast<StreamSourceState*>(userdata);
    // No exception may pass through libzip's C code, so whatever the stream throws becomes a read
    // error and -1. The stream's own message is lost on the way.
    try {
        switch (cmd) {
            // Opening rewinds to the start, so the archive must begin at position 0 of the stream.
            // Closing leaves the stream open, as it belongs to the caller.
            case ZIP_SOURCE_OPEN: state->stream->Position(0); return 0;
            case ZIP_SOURCE_READ: return static_cast<zip_int64_t>(state->stream->Read(data, static_cast<size_t>(len)));
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = static_cast<zip_uint64_t>(state->stream->Length());
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&state->error, data, len);
            case ZIP_SOURCE_FREE:
                zip_error_fini(&state->error);
                delete state;
                return 0;
            case ZIP_SOURCE_SEEK: {
                // Decodes the offset and origin in data and checks the range: with length 100, -22
                // from the end gives 78, while a target outside the stream gives a negative
                // result.
                zip_int64_t to = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(state->stream->Position()),
                                                                static_cast<zip_uint64_t>(state->stream->Length()),
                                                                data, len, &state->error);
                if (to < 0) return -1;
                state->stream->Position(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return state->stream->Position();
            case ZIP_SOURCE_SUPPORTS:
                // Seek and tell are listed because libzip must jump to the directory near the end
                // of an archive. No write command is listed, and -1 ends the list.
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                      ZIP_SOURCE_SUPPORTS, -1);
            default: zip_error_set(&state->error, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    } catch (const std::exception&) {
        zip_error_set(&state->error, ZIP_ER_READ, 0);
        return -1;
    }
}

}  // namespace

ZipArchive ZipArchive::OpenStream(Stream& input) {
    auto impl = std::make_unique<Impl>();
    impl->label = "stream";
    auto* state = new StreamSourceState{&input, {}};
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_function_create(StreamSourceCallback, state, &error);
    // With no source made, ZIP_SOURCE_FREE will never arrive, so the state is released here.
    // OpenSource then turns the null source and the error into the exception.
    if (!src) {
        zip_error_fini(&state->error);
        delete state;
    }
    return OpenSource(std::move(impl), src, error);
}

const std::vector<ZipEntry>& ZipArchive::entries() const { return impl_->entries; }

// State of one entry being read: what the directory declares, and the running total and CRC to
// hold against it. The file handle reads through the archive, which must stay open meanwhile.
struct ZipEntryReader::Impl {
    std::string what;  // "zip <label>: <name>: "
    uint64_t size = 0;
    uint32_t crc32 = 0;
    std::unique_ptr<zip_file_t, ZipFileClose> file;
    uint64_t total = 0;
    uLong crc = crc32_z(0L, Z_NULL, 0);
    bool ended = false;
};

ZipEntryReader::ZipEntryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;
uint64_t ZipEntryReader::bytesRead() const { return impl_->total; }

// Hands out the next bytes, at most out.size(), and 0 at the end. Bytes are returned before the
// CRC can be known, so a caller who stops early has unchecked data.
size_t ZipEntryReader::Read(std::span<uint8_t> out) {
    Impl& r = *impl_;
    // An empty span must return here: a zero-byte read would look like the end of the data and
    // fail the size check halfway through.
    if (r.ended || out.empty()) return 0;
    zip_int64_t n = zip_fread(r.file.get(), out.data(), out.size());
    if (n < 0) throw ZipError(r.what + zip_error_strerror(zip_file_get_error(r.file.get())));
    if (n == 0) {
        // An entry declared as 10 bytes that ends after 7 throws here.
        if (r.total != r.size)
            throw ZipError(r.what + std::to_string(r.total) + " bytes read, its size is " + std::to_string(r.size));
        if (static_cast<uint32_t>(r.crc) != r.crc32) throw ZipError(r.what + "CRC mismatch");
        r.ended = true;
        return 0;
    }
    r.total += static_cast<uint64_t>(n);
    // Stops an entry that unpacks to more than it declares: with size 10 and 8 bytes read, 4 more
    // make 12 and throw. Read's maxSize relies on this.
    if (r.total > r.size) throw ZipError(r.what + "more bytes than its size " + std::to_string(r.size));
    r.crc = crc32_z(r.crc, out.data(), static_cast<size_t>(n));
    return static_cast<size_t>(n);
}

ZipEntryReader ZipArchive::OpenEntry(size_t index) const {
    const ZipEntry& e = impl_->Entry(index);
    auto r = std::make_unique<ZipEntryReader::Impl>();
    r->what = "zip " + impl_->label + ": " + e.name + ": ";
    // A link's contents are its target path, so reading it as a file would give a path in place of
    // data.
    if (e.kind != ZipEntryKind::File) throw ZipError(r->what + "a " + ZipEntryKindName(e.kind) + ", not a file");
    r->file.reset(zip_fopen_index(impl_->zip.get(), index, 0));
    if (!r->file) throw ZipError(r->what + zip_strerror(impl_->zip.get()));
    r->size = e.size;
    r->crc32 = e.crc32;
    return ZipEntryReader(std::move(r));
}

// The sink receives each chunk before the final checks, so a CRC mismatch throws after it has
// already seen the bytes. Callers must treat them as provisional until this returns.
void ZipArchive::ReadChunks(size_t index, const std::function<void(std::span<const uint8_t>)>& sink, size_t chunkSize) const {
    ZipEntryReader reader = OpenEntry(index);
    const uint64_t size = entries()[index].size;
    // No larger than the entry needs: 300 bytes for a 300-byte entry with 1 MiB chunks. At least
    // 1, even for an empty entry or a chunk size of 0, since an empty buffer would skip the end
    // checks.
    std::vector<uint8_t> buf(std::max<size_t>(1, std::min<uint64_t>(chunkSize, std::max<uint64_t>(size, 1))));
    while (size_t n = reader.Read(buf)) sink(std::span<const uint8_t>(buf.data(), n));
}

std::vector<uint8_t> ZipArchive::Read(size_t index, uint64_t maxSize) const {
    const ZipEntry& e = impl_->Entry(index);
    // Only the declared size is compared, before anything is unpacked. That is enough, because the
    // reader throws once the contents exceed it; a size equal to the cap passes.
    if (e.size > maxSize)
        throw ZipError("zip " + impl_->label + ": " + e.name + ": " + std::to_string(e.size) + " bytes, over the cap of " +
                       std::to_string(maxSize));
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(std::min<uint64_t>(e.size, 16u << 20)));  // the directory may claim more than is there
    ReadChunks(index, [&](std::span<const uint8_t> chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); },
               1 << 20);
    return out;
}

// ---- writing

struct ZipWriter::Impl {
    zip_source_t* target = nullptr;  // the memory the archive is written into; kept past zip_close
    zip_t* zip = nullptr;
    std::deque<std::vector<uint8_t>> data;  // libzip reads the entries' bytes at zip_close

    // Without a successful Finish the archive is still open and is discarded unwritten. This body
    // runs before data is destroyed, so the entries' bytes outlast the archive.
    ~Impl() {
        if (zip) zip_discard(zip);
        if (target) zip_source_free(target);
    }
};

ZipWriter::ZipWriter() : impl_(std::make_unique<Impl>()) {
    zip_error_t error;
    zip_error_init(&error);
    impl_->target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (impl_->target) {
        // The archive drops its own reference in zip_close; this second one keeps the finished
        // bytes for Finish to read.
        zip_source_keep(impl_->target);
        impl_->zip = zip_open_from_source(impl_->target, ZIP_TRUNCATE, &error);
    }
    // Copied before the error is finished, whichever of the two steps failed, so one throw serves
    // both.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (!impl_->zip) throw ZipError("zip writer: " + text);
}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

void ZipWriter::Add(const std::string& name, std::vector<uint8_t> bytes, Method method) {
    if (!impl_ || !impl_->zip) throw ZipError("zip writer: already finished");
    // The bytes move into the writer first, because the source made next holds only a pointer to
    // them.
    auto& kept = impl_->data.emplace_back(std::move(bytes));
    zip_source_t* s = zip_source_buffer(impl_->zip, kept.data(), kept.size(), 0);
    if (!s) throw ZipError("zip writer: " + name + ": " + zip_strerror(impl_->zip));
    // On success the archive owns the source; on failure it has to be freed here. Without an
    // overwrite flag, a name already present is refused, so duplicates throw.
    zip_int64_t index = zip_file_add(impl_->zip, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(s);
        throw ZipError("zip writer: " + name + ": " + zip_strerror(impl_->zip));
    }
    auto i = static_cast<zip_uint64_t>(index);
    // Deflate runs at level 9, the strongest; a stored entry has no level and passes 0.
    if (zip_set_file_compression(impl_->zip, i, method == Method::Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 method == Method::Stored ? 0 : 9) != 0 ||
        zip_file_set_dostime(impl_->zip, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_external_attributes(impl_->zip, i, 0, ZIP_OPSYS_UNIX, kFileMode) != 0)
        throw ZipError("zip writer: " + name + ": " + zip_strerror(impl_->zip));
}

std::vector<uint8_t> ZipWriter::Finish() {
    if (!impl_ || !impl_->zip) throw ZipError("zip writer: already finished");
    // A successful close frees the archive, so the pointer is cleared below and later calls report
    // the writer as finished. A failed close leaves it open for the destructor to discard.
    if (zip_close(impl_->zip) != 0) {
        std::string text = zip_strerror(impl_->zip);
        throw ZipError("zip writer: " + text);
    }
    impl_->zip = nullptr;
    // The close has read the entries' bytes, so they can go before the archive is copied out.
    impl_->data.clear();
    zip_source_t* src = impl_->target;
    std::vector<uint8_t> out;
    zip_stat_t st;
    if (zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(src) != 0)
        throw ZipError(std::string("zip writer: ") + zip_error_strerror(zip_source_error(src)));
    out.resize(static_cast<size_t>(st.size));
    zip_int64_t n = out.empty() ? 0 : zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    // The source is plain memory, so one read must yield the whole size; anything less is an
    // error.
    if (n < 0 || static_cast<uint64_t>(n) != st.size) throw ZipError("zip writer: the written archive reads back short");
    return out;
}

void ZipWriter::Finish(Stream& output) {
    // The archive is complete in memory before the first byte goes out, so a packing failure
    // leaves the stream untouched. The stream is neither flushed nor closed here.
    std::vector<uint8_t> bytes = Finish();
    output.Write(bytes.data(), bytes.size());
}

void CheckZipExpansion(uint64_t declaredTotal, uint64_t archiveBytes, const std::filesystem::path& target,
                       uint64_t maxRatio) {
    // Dividing avoids overflow in archiveBytes * maxRatio. The division rounds down: for 10
    // archive bytes and a ratio of 100, 1099 passes and 1100 throws. A ratio of 0 turns the check
    // off.
    if (maxRatio > 0 && declaredTotal / maxRatio > archiveBytes)
        throw ZipError("the archives declare " + std::to_string(declaredTotal) + " bytes from " +
                       std::to_string(archiveBytes) + ", more than " + std::to_string(maxRatio) + " times their size");
    // The target may not exist yet, so the walk climbs to a directory that does: /data/a/b becomes
    // /data when only that exists. Its file system is the one asked for space.
    std::filesystem::path at = target.empty() ? std::filesystem::path(".") : target;
    std::error_code ec;
    while (!std::filesystem::is_directory(at, ec) && at.has_parent_path() && at.parent_path() != at) at = at.parent_path();
    struct statvfs vfs {};
    if (::statvfs(at.c_str(), &vfs) != 0) return;  // nothing known: the writes report a full disk
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes make 4096000.
    const uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    if (declaredTotal > available)
        throw ZipError("the archives declare " + std::to_string(declaredTotal) + " bytes, more than the " +
                       std::to_string(available) + " bytes free");
}

}  // namespace Platform
