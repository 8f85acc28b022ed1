/*
 * Keeps a byte vector and one cursor behind the Stream interface: Read copies out from the cursor,
 * Write copies in and lengthens the vector when needed, and both advance the cursor. The cursor
 * may stand past the end, where a read gives 0 and a write fills the gap with zeros. Once closed,
 * the operations here throw IoError with EBADF.
 */
#include "Platform/IO/MemoryStream.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace Platform {

namespace {
// The most a vector of bytes is asked to hold; past it a write is refused rather than tried.
constexpr uint64_t kMaxLength = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() / 2);
}  // namespace

void MemoryStream::Check() const {
    if (!open_) throw IoError(EBADF, "", "the memory stream is closed");
}

void MemoryStream::Grow(uint64_t length) {
    if (length > kMaxLength || length > bytes_.max_size()) throw IoError(EFBIG, "", "the memory stream cannot grow that far");
    if (length > bytes_.size()) bytes_.resize(static_cast<size_t>(length));
}

int64_t MemoryStream::Length() const {
    Check();
    return static_cast<int64_t>(bytes_.size());
}

int64_t MemoryStream::Position() const {
    Check();
    return position_;
}

void MemoryStream::Position(int64_t position) { Seek(position, SeekOrigin::Begin); }

size_t MemoryStream::Read(void* buffer, size_t count) {
    Check();
    int64_t length = static_cast<int64_t>(bytes_.size());
    if (position_ >= length || count == 0) return 0;
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(std::min<size_t>(count, kMaxLength)), length - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return n;
}

void MemoryStream::Write(const void* data, size_t count) {
    Check();
    if (count == 0) return;
    uint64_t end = static_cast<uint64_t>(position_) + count;
    // `end` can wrap around for a huge count, so count is also tested by itself.
    if (count > kMaxLength || end > kMaxLength) throw IoError(EFBIG, "", "the memory stream cannot grow that far");
    // With 4 bytes held and the cursor at 10, writing 3 makes the length 13 and bytes 4 to 9 zero.
    Grow(end);
    std::memcpy(bytes_.data() + position_, data, count);
    position_ = static_cast<int64_t>(end);
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    Check();
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : static_cast<int64_t>(bytes_.size());
    // A positive offset is compared before adding, since signed overflow is undefined; base is
    // never negative, so a negative offset cannot overflow.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw IoError(EINVAL, "", "seek in a memory stream: before the start or out of range");
    position_ = base + offset;
    return position_;
}

void MemoryStream::SetLength(int64_t length) {
    Check();
    if (length < 0) throw IoError(EINVAL, "", "set length of a memory stream: negative");
    Grow(static_cast<uint64_t>(length));
    // Grow has checked the limit and only lengthens; this resize does the shrinking.
    bytes_.resize(static_cast<size_t>(length));
    if (position_ > length) position_ = length;
}

void MemoryStream::Flush() { Check(); }

}  // namespace Platform
