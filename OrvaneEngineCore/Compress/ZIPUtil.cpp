#include "OrvaneEngineCore/Compress/ZIPUtil.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

namespace {

std::atomic<size_t> g_maxDecompress{ZIPUtil::DEFAULT_MAX_DECOMPRESS_SIZE};

std::string zlibText(const z_stream& zs, int rc) {
    return std::to_string(rc) + (zs.msg ? std::string(" ") + zs.msg : std::string());
}

// zlib allocates a deflate state of about 256 KB and an inflate window of 32 KB per stream; for
// the small frames of the game connection that setup costs more than the data. Each thread keeps
// one stream of each kind and resets it per call, which leaves the output bytes those of a fresh
// stream with the same settings. A call that throws leaves its stream mid-way; the next call
// resets it first.
struct ThreadStream {
    z_stream zs{};
    bool ready = false;
};

struct ThreadStreams {
    ThreadStream deflater, inflater;
    ~ThreadStreams();
};

// Trivially destructible, so a late caller during thread exit can still see that the kept
// streams are gone and use a stream of its own.
thread_local bool threadStreamsGone = false;
thread_local ThreadStreams threadStreams;

ThreadStreams::~ThreadStreams() {
    threadStreamsGone = true;
    if (deflater.ready) deflateEnd(&deflater.zs);
    if (inflater.ready) inflateEnd(&inflater.zs);
}

// One stream for one call: the thread's kept one, reset, or a private one ended on release.
class Lease {
public:
    explicit Lease(bool deflating) : deflating_(deflating) {
        if (!threadStreamsGone) kept_ = deflating ? &threadStreams.deflater : &threadStreams.inflater;
        ThreadStream& s = kept_ ? *kept_ : own_;
        int rc;
        if (!s.ready) {
            s.zs = z_stream{};
            rc = deflating ? deflateInit(&s.zs, 0) : inflateInit(&s.zs);
            s.ready = rc == Z_OK;
        } else {
            rc = deflating ? deflateReset(&s.zs) : inflateReset(&s.zs);
            if (rc != Z_OK) {
                // Not expected of a valid stream; start over with a new one.
                deflating ? deflateEnd(&s.zs) : inflateEnd(&s.zs);
                s.zs = z_stream{};
                rc = deflating ? deflateInit(&s.zs, 0) : inflateInit(&s.zs);
                s.ready = rc == Z_OK;
            }
        }
        if (rc != Z_OK)
            throw InvalidOperationException(deflating ? "ZIPUtil.Compress: deflateInit failed"
                                                      : "ZIPUtil.Decompress: inflateInit failed");
        // A reset keeps the buffer pointers of the last call.
        s.zs.next_in = nullptr;
        s.zs.avail_in = 0;
        s.zs.next_out = nullptr;
        s.zs.avail_out = 0;
        stream_ = &s.zs;
    }
    ~Lease() {
        if (!kept_ && own_.ready) deflating_ ? deflateEnd(&own_.zs) : inflateEnd(&own_.zs);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    z_stream& stream() { return *stream_; }

private:
    bool deflating_;
    ThreadStream* kept_ = nullptr;
    ThreadStream own_;
    z_stream* stream_ = nullptr;
};

}  // namespace

size_t ZIPUtil::MaxDecompressSize() { return g_maxDecompress.load(std::memory_order_relaxed); }
void ZIPUtil::SetMaxDecompressSize(size_t bytes) { g_maxDecompress.store(bytes, std::memory_order_relaxed); }

std::vector<uint8_t> ZIPUtil::Compress(std::span<const uint8_t> inputBytes) {
    Lease lease(true);
    z_stream& zs = lease.stream();
    std::vector<uint8_t> out;
    out.resize(deflateBound(&zs, static_cast<uLong>(inputBytes.size())));
    const uint8_t* in = inputBytes.data();
    size_t left = inputBytes.size();
    zs.next_out = out.data();
    int rc = Z_OK;
    do {
        size_t chunk = std::min<size_t>(left, UINT_MAX);
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = static_cast<uInt>(chunk);
        in += chunk;
        left -= chunk;
        // The bound covers the whole stream; grow defensively should it not.
        for (;;) {
            size_t used = zs.next_out - out.data();
            if (used == out.size()) out.resize(out.size() * 2 + 64);
            zs.next_out = out.data() + used;
            zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - used, UINT_MAX));
            rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) throw InvalidOperationException("ZIPUtil.Compress: " + zlibText(zs, rc));
            if (rc == Z_STREAM_END || (zs.avail_in == 0 && left != 0)) break;
        }
    } while (rc != Z_STREAM_END);
    out.resize(zs.total_out);
    return out;
}

std::vector<uint8_t> ZIPUtil::Decompress(std::span<const uint8_t> inputBytes) {
    return Decompress(inputBytes, MaxDecompressSize());
}

std::vector<uint8_t> ZIPUtil::Decompress(std::span<const uint8_t> inputBytes, size_t maxOutputSize) {
    Lease lease(false);
    z_stream& zs = lease.stream();
    std::vector<uint8_t> out;
    const uint8_t* in = inputBytes.data();
    size_t left = inputBytes.size();
    size_t used = 0;
    // Start near the usual ratio; never allocate beyond the cap plus one probe byte.
    out.resize(std::min(std::max<size_t>(inputBytes.size() * 4, 256), maxOutputSize + 1));
    for (;;) {
        if (zs.avail_in == 0 && left > 0) {
            size_t chunk = std::min<size_t>(left, UINT_MAX);
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = static_cast<uInt>(chunk);
            in += chunk;
            left -= chunk;
        }
        if (used == out.size()) {
            if (out.size() > maxOutputSize)
                throw BrokenDataException("ZIPUtil.Decompress: output exceeds " + std::to_string(maxOutputSize) + " bytes");
            out.resize(std::min(out.size() * 2, maxOutputSize + 1));
        }
        zs.next_out = out.data() + used;
        zs.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - used, UINT_MAX));
        int rc = inflate(&zs, Z_NO_FLUSH);
        used = zs.next_out - out.data();
        if (used > maxOutputSize)
            throw BrokenDataException("ZIPUtil.Decompress: output exceeds " + std::to_string(maxOutputSize) + " bytes");
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
            throw BrokenDataException("ZIPUtil.Decompress: broken stream " + zlibText(zs, rc));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && left == 0)
            throw BrokenDataException("ZIPUtil.Decompress: incomplete stream");
    }
    out.resize(used);
    return out;
}

}  // namespace OrvaneEngineCore
