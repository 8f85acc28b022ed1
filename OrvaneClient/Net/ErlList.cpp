/*
 * Reads and writes a list as tag, 32-bit count, elements and a closing nil, and renders it as
 * text. Reading also notes whether the elements are all integers; getValueString uses that flag to
 * choose between a character string, built through ToBytes, and a bracketed list.
 */
#include "OrvaneClient/Net/ErlList.h"

#include "OrvaneClient/Net/ErlInt.h"
#include "OrvaneClient/Net/ErlNullList.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"
#include "Platform/Text/Utf.h"

namespace OrvaneClient {

void ErlList::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int64_t n = data.readInt();
    {
        // The guard gets the count before reserve uses it, and its scope closes before the tail is
        // read.
        ErlNestingGuard guard(data, n, "ErlList bytesRead,");
        _value.clear();
        _value.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            _value.push_back(OrvaneCoreByteKit::natureAnalyse(data));
            // A decoded element with tag 97 or 98 is an ErlByte or an ErlInt.
            const ErlType* element = _value.back().get();
            // Reading can clear the flag but does not set it, so a single null or non-integer
            // element turns the whole list into a bracketed one.
            if (!element || (element->_tag != ErlByte::TAG && element->_tag != ErlInt::TAG)) isString = false;
        }
    }
    // A tail other than nil is a whole term of its own; reading one byte of it would misread
    // everything after the list.
    int tail = data.readUnsignedByte();
    if (tail != ErlNullList::TAG) broken(data, "ErlList bytesRead,", " improper tail tag:", tail);
}

void ErlList::bytesWrite(ByteBuffer& data) {
    // An empty list is the nil byte alone, with no count. One element gives the tag, 0 0 0 1, the
    // element and then nil.
    if (_value.empty()) {
        data.writeByte(ErlNullList::TAG);
        return;
    }
    if (uint8_t* p = ErlWrite::room(data, 5)) {
        auto n = static_cast<uint32_t>(_value.size());
        p[0] = static_cast<uint8_t>(TAG);
        p[1] = static_cast<uint8_t>(n >> 24);
        p[2] = static_cast<uint8_t>(n >> 16);
        p[3] = static_cast<uint8_t>(n >> 8);
        p[4] = static_cast<uint8_t>(n);
        ErlWrite::wrote(data, 5);
    } else {
        data.writeByte(TAG);
        data.writeInt(static_cast<int32_t>(_value.size()));
    }
    ErlWrite::elements(data, _value);
    data.writeByte(ErlNullList::TAG);
}

std::vector<uint8_t> ErlList::ToBytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(_value.size() * 2);
    for (auto& element : _value) {
        auto number = std::dynamic_pointer_cast<ErlInt>(element);
        if (!number) continue;
        auto v = static_cast<uint32_t>(number->_value);
        // Low byte first, the order getValueString joins them in: 0x4E2D is stored as 2D 4E and
        // becomes one unit again.
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        if (number->_value >= 65536) {
            bytes.push_back(static_cast<uint8_t>(v >> 16));
            bytes.push_back(static_cast<uint8_t>(v >> 24));
        }
    }
    return bytes;
}

std::string ErlList::getValueString() const {
    if (!isString) return getListString();
    std::vector<uint8_t> bytes = ToBytes();
    // ToBytes adds two or four bytes for an integer, so the size is even and the halving drops
    // nothing.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return Platform::Utf16ToUtf8(units);
}

std::string ErlList::getListString() const { return ErlText::joinValueTexts(_value, '[', ']'); }

}  // namespace OrvaneClient
