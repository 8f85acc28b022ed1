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

}  // namespace

size_t ZIPUtil::MaxDecompressSize() { return g_maxDecompress.load(std::memory_order_relaxed); }
void ZIPUtil::SetMaxDecompressSize(size_t bytes) { g_maxDecompress.store(bytes, std::memory_order_relaxed); }

std::vector<uint8_t> ZIPUtil::Compress(std::span<const uint8_t> inputBytes) {
    z_stream zs{};
    if (deflateInit(&zs, 0) != Z_OK) throw InvalidOperationException("ZIPUtil.Compress: deflateInit failed");
    std::vector<uint8_t> out;
    try {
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
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
    return out;
}

std::vector<uint8_t> ZIPUtil::Decompress(std::span<const uint8_t> inputBytes) {
    return Decompress(inputBytes, MaxDecompressSize());
}

std::vector<uint8_t> ZIPUtil::Decompress(std::span<const uint8_t> inputBytes, size_t maxOutputSize) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw InvalidOperationException("ZIPUtil.Decompress: inflateInit failed");
    std::vector<uint8_t> out;
    try {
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
    } catch (...) {
        inflateEnd(&zs);
        throw;
    }
    inflateEnd(&zs);
    return out;
}

}  // namespace OrvaneEngineCore
