#pragma once
// A sequence of bytes read, written and moved in: the common face of an open file (FileStream)
// and a growable block of memory (MemoryStream), so savers and binary readers take either.
// Failures throw IoError: a closed stream (EBADF), an operation the stream does not support
// (ENOTSUP), a position before the start (EINVAL), and whatever the file itself reports.
#include <cstddef>
#include <cstdint>

#include "Platform/IO/Files.h"

namespace Platform {

enum class SeekOrigin { Begin, Current, End };

class Stream {
public:
    virtual ~Stream() = default;

    // False once closed.
    virtual bool CanRead() const = 0;
    virtual bool CanSeek() const = 0;
    virtual bool CanWrite() const = 0;

    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
    // Past the end is allowed: a later write fills the gap with zeros.
    virtual void Position(int64_t position) = 0;

    // Up to `count` bytes from the position; 0 at the end.
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Every byte at the position, the length growing as needed; a short write throws (the bytes
    // before it stay).
    virtual void Write(const void* data, size_t count) = 0;
    // The new position.
    virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
    // Cuts or extends (with zeros); a position past the new end moves to it.
    virtual void SetLength(int64_t length) = 0;
    virtual void Flush() = 0;
    // Nothing once closed; every other operation then throws.
    virtual void Close() = 0;
};

}  // namespace Platform
