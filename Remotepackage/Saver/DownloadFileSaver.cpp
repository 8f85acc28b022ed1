/*
 * Rejects a slice that does not lie within its buffer; an empty slice at the very end passes.
 */
#include "Remotepackage/Saver/DownloadFileSaver.h"

#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

void DownloadFileSaver::CheckRange(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) {
    if (position < 0) throw ArgumentOutOfRangeException("position", "Non-negative number required.");
    if (length < 0) throw ArgumentOutOfRangeException("length", "Non-negative number required.");
    // Added in 64 bits, as the int32_t sum could overflow. Position 8 and length 3 in 10 bytes
    // give 11 and throw.
    if (static_cast<uint64_t>(position) + static_cast<uint64_t>(length) > buffer.size())
        throw ArgumentOutOfRangeException("length", "Offset and length were out of bounds for the array.");
}

}  // namespace Remotepackage
