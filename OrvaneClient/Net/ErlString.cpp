/*
 * Reads string bytes in two framings and writes one of them. Both readers keep the raw bytes and
 * decode those same bytes into the text, as UTF-8 or as one character per byte. Writing uses the
 * text alone and ignores the raw bytes.
 */
#include "OrvaneClient/Net/ErlString.h"

namespace OrvaneClient {

namespace {
// Takes n checked bytes at the position into the raw bytes; returns where they start.
const uint8_t* takeRaw(ByteBuffer& data, int n, ErlRawBytes& raw) {
    // The caller must have checked n against the bytes left, because this copies through a bare
    // pointer.
    const uint8_t* p = data.getArray().data() + data.position();
    raw.assign(p, p + n);
    data.position(data.position() + n);
    return raw.data();
}
}  // namespace

void ErlString::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = readValueLength(data, "ErlString bytesRead,");
    const uint8_t* p = takeRaw(data, n, _byteArray);
    _value = ErlText::fromUtf8(p, static_cast<size_t>(n));
}

void ErlString::sampleBytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = data.readUnsignedShort();
    if (n > data.length()) broken(data, "ErlString sampleBytesRead,", " data overflow:", n);
    const uint8_t* p = takeRaw(data, n, _byteArray);
    _value = ErlText::fromLatin1(p, static_cast<size_t>(n));
}

void ErlString::bytesWrite(ByteBuffer& data) {
    size_t n = _value.size();
    if (n > MAX_LENGTH)
        throw OrvaneEngineCore::ArgumentException("ErlString bytesWrite, string of 65535 bytes or more:" + std::to_string(n));
    std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(_value.data()), n);
    // The length counts the tag too: three text bytes give 0, 4, 107, then the text. Without room,
    // the single writes below produce the same bytes.
    if (uint8_t* p = ErlWrite::room(data, 3 + n)) {
        p[0] = static_cast<uint8_t>((n + 1) >> 8);
        p[1] = static_cast<uint8_t>(n + 1);
        p[2] = static_cast<uint8_t>(TAG);
        if (n) std::memcpy(p + 3, text.data(), n);
        ErlWrite::wrote(data, 3 + n);
        return;
    }
    data.writeShort(static_cast<int>(n) + 1);
    data.writeByte(TAG);
    if (n) data.writeBytes(text);
}

std::string ErlString::getASCII() const { return ErlText::joinBytes(_byteArray.data(), _byteArray.size()); }

std::string ErlString::getValueString() const {
    // A leading zero byte selects the decimal form, so raw bytes 0 and 5 show as "[0,5]".
    if (!_byteArray.empty() && _byteArray[0] == 0) return getASCII();
    return _value;
}

}  // namespace OrvaneClient
