/*
 * Both directions work on an unsigned magnitude with the sign kept apart, so the lowest int64
 * value converts without signed overflow.
 */
#include "OrvaneClient/Net/ErlLong.h"

namespace OrvaneClient {

void ErlLong::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = data.readUnsignedByte();
    int sign = data.readUnsignedByte();
    // Checked before the loop, since a ninth byte would shift a 64-bit value by 64, which is
    // undefined.
    if (n > 8) broken(data, "ErlLong bytesRead,", " magnitude wider than 8 bytes:", n);
    if (n > data.length()) broken(data, "ErlLong bytesRead,", " data overflow:", n);
    const uint8_t* p = data.getArray().data() + data.position();
    uint64_t magnitude = 0;
    for (int i = 0; i < n; ++i) magnitude |= static_cast<uint64_t>(p[i]) << (8 * i);
    data.position(data.position() + n);
    constexpr uint64_t limit = uint64_t(1) << 63;
    // Only a negative value may have magnitude 2^63, which becomes the lowest int64. Any sign byte
    // other than 1 counts as positive.
    if (sign == 1) {
        if (magnitude > limit) broken(data, "ErlLong bytesRead,", " magnitude beyond 64 bits, bytes:", n);
        _value = static_cast<int64_t>(uint64_t(0) - magnitude);
    } else {
        if (magnitude >= limit) broken(data, "ErlLong bytesRead,", " magnitude beyond 64 bits, bytes:", n);
        _value = static_cast<int64_t>(magnitude);
    }
}

void ErlLong::bytesWrite(ByteBuffer& data) {
    uint64_t magnitude = _value < 0 ? uint64_t(0) - static_cast<uint64_t>(_value) : static_cast<uint64_t>(_value);
    // Zero still takes one byte. For 300, n is 2, the bytes are 44 and 1, and the length is 5.
    int n = 1;
    while (n < 8 && (magnitude >> (8 * n)) != 0) ++n;
    data.writeShort(n + 3);
    data.writeByte(TAG);
    data.writeByte(n);
    data.writeByte(_value < 0 ? 1 : 0);
    for (int i = 0; i < n; ++i) data.writeByte(static_cast<int>((magnitude >> (8 * i)) & 0xFF));
}

}  // namespace OrvaneClient
