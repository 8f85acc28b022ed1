/*
 * Collects chunks in a memory stream that Release replaces with a plain byte copy, so saved bytes
 * can be continued only by an Initialize with no Release before it; after one, even readCache
 * finds no stream and reports 0.
 */
#include "Remotepackage/Saver/MemorySaver.h"

#include "Platform/Text/Utf.h"

namespace Remotepackage {

void MemorySaver::Initialize(bool readCache, int64_t& cacheLength) {
    released.clear();
    released.shrink_to_fit();
    if (!memoryStream) {
        memoryStream = std::make_unique<Platform::MemoryStream>();
        cacheLength = 0;
    } else if (readCache) {
        cacheLength = memoryStream->Length();
        // Writes go in at the stream's position, so it must stand at the end for the next chunk to
        // append.
        memoryStream->Seek(0, Platform::SeekOrigin::End);
    } else {
        memoryStream->SetLength(0);
        cacheLength = 0;
    }
}

void MemorySaver::Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) {
    CheckRange(buffer, position, length);
    // With no stream, before Initialize or after Release, a chunk is range-checked and then
    // dropped.
    if (memoryStream) memoryStream->Write(buffer.data() + position, static_cast<size_t>(length));
}

void MemorySaver::DownloadCompleted(bool isSuccess) {
    if (!isSuccess && memoryStream) memoryStream->SetLength(0);
}

void MemorySaver::Release() {
    if (!memoryStream) return;
    memoryStream->Close();
    released = memoryStream->ToArray();
    memoryStream.reset();
}

std::vector<uint8_t> MemorySaver::Bytes() const { return memoryStream ? memoryStream->ToArray() : released; }

std::string MemorySaver::Text() const {
    const std::vector<uint8_t>& bytes = memoryStream ? memoryStream->Bytes() : released;
    return Platform::Utf16ToUtf8(Platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

}  // namespace Remotepackage
