/*
 * Converts atom names between _value, where a character above 127 takes several bytes, and the
 * wire, where each character is one byte. Reading checks the count against the bytes left before
 * converting; writing copies a plain ASCII name directly and converts others first.
 */
#include "OrvaneClient/Net/ErlAtom.h"

namespace OrvaneClient {

void ErlAtom::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = data.readShort();
    if (n < 1) {
        _value.clear();
        return;
    }
    // Must come before the raw pointer is used, since the conversion takes n bytes straight from
    // the array.
    if (n > data.length()) broken(data, "ErlAtom bytesRead,", " data overflow:", n);
    const uint8_t* p = data.getArray().data() + data.position();
    _value = ErlText::fromLatin1(p, static_cast<size_t>(n));
    // Reading through the pointer does not move the buffer, so the name is stepped over here;
    // otherwise the next term would start inside it.
    data.position(data.position() + n);
}

void ErlAtom::bytesWrite(ByteBuffer& data) {
    if (_value.empty()) {
        data.writeByte(106);
        return;
    }
    // An ASCII name is its own bytes: no copy needed.
    bool ascii = true;
    for (char ch : _value) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    if (ascii) {
        if (_value.size() > MAX_LENGTH)
            throw OrvaneEngineCore::ArgumentException("ErlAtom bytesWrite, atom longer than 255 characters:" +
                                                      std::to_string(_value.size()));
        std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(_value.data()), _value.size());
        // The limit of 255 lets the high length byte be a constant 0: "ok" becomes 100, 0, 2, 111,
        // 107.
        if (uint8_t* p = ErlWrite::room(data, 3 + name.size())) {
            p[0] = static_cast<uint8_t>(TAG);
            p[1] = 0;
            p[2] = static_cast<uint8_t>(name.size());
            std::memcpy(p + 3, name.data(), name.size());
            ErlWrite::wrote(data, 3 + name.size());
            return;
        }
        data.writeByte(TAG);
        data.writeShort(static_cast<int>(_value.size()));
        data.writeBytes(name);
        return;
    }
    auto bytes = ErlText::toLatin1(_value);
    if (!bytes) throw OrvaneEngineCore::ArgumentException("ErlAtom bytesWrite, a character above 255 in atom " + _value);
    // Measured after conversion, because the limit counts characters: 200 accented letters can
    // fill 400 bytes in _value yet only 200 here.
    if (bytes->size() > MAX_LENGTH)
        throw OrvaneEngineCore::ArgumentException("ErlAtom bytesWrite, atom longer than 255 characters:" +
                                                  std::to_string(bytes->size()));
    data.writeByte(TAG);
    data.writeShort(static_cast<int>(bytes->size()));
    data.writeBytes(*bytes);
}

}  // namespace OrvaneClient
