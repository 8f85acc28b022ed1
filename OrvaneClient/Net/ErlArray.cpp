/*
 * Turns tuple terms into bytes and back, and renders them as text. Reading takes the element count
 * from the header and lets natureAnalyse build that many nested terms into _value; writing picks
 * the shortest header for the count and hands the elements to ErlWrite. Of the text forms,
 * getListArray tries checkSample first and falls back to key and value pairs.
 */
#include "OrvaneClient/Net/ErlArray.h"

#include "OrvaneClient/Net/ErlAtom.h"
#include "OrvaneClient/Net/ErlInt.h"
#include "OrvaneClient/Net/ErlList.h"
#include "OrvaneClient/Net/ErlNullList.h"
#include "OrvaneClient/Net/ErlString.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"

namespace OrvaneClient {

namespace {
// Compares the dynamic type itself, so a class derived from T does not match, though
// dynamic_pointer_cast would accept it.
template <typename T>
bool isExactly(const ErlType& term) {
    return typeid(term) == typeid(T);
}
}  // namespace

void ErlArray::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int64_t n = _tag == TAG[0] ? data.readUnsignedByte() : data.readInt();
    // Built before the reserve, because n comes from the wire, and kept alive through the loop,
    // where natureAnalyse may meet further tuples.
    ErlNestingGuard guard(data, n, "ErlArray bytesRead,");
    _value.clear();
    _value.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) _value.push_back(OrvaneCoreByteKit::natureAnalyse(data));
}

void ErlArray::bytesWrite(ByteBuffer& data) {
    if (_value.empty()) {
        data.writeByte(ErlNullList::TAG);
        return;
    }
    if (_value.size() < 256) {
        // Both branches give the same bytes, for example 104, 3 for three elements; with room the
        // two are stored directly and wrote() then accounts for them.
        if (uint8_t* p = ErlWrite::room(data, 2)) {
            p[0] = static_cast<uint8_t>(TAG[0]);
            p[1] = static_cast<uint8_t>(_value.size());
            ErlWrite::wrote(data, 2);
        } else {
            data.writeByte(TAG[0]);
            data.writeByte(static_cast<int>(_value.size()));
        }
    } else {
        data.writeByte(TAG[1]);
        data.writeInt(static_cast<int32_t>(_value.size()));
    }
    ErlWrite::elements(data, _value);
}

std::string ErlArray::getValueString() const { return ErlText::joinValueTexts(_value, '{', '}'); }

std::optional<std::string> ErlArray::checkSample() const {
    if (_value.size() != 3) return std::nullopt;
    auto atom = std::dynamic_pointer_cast<ErlAtom>(_value[0]);
    auto number = std::dynamic_pointer_cast<ErlInt>(_value[1]);
    if (!atom || atom->_value != "sid" || !number || !_value[2]) return std::nullopt;
    std::string third;
    // A null list leaves the third part empty, so {sid, 7, nil} becomes "[sid,7,]".
    if (std::dynamic_pointer_cast<ErlNullList>(_value[2])) {
    } else if (auto list = std::dynamic_pointer_cast<ErlList>(_value[2])) {
        third = list->getListString();
    } else if (auto string = std::dynamic_pointer_cast<ErlString>(_value[2])) {
        third = string->getASCII();
    } else {
        return std::nullopt;
    }
    return "[sid," + std::to_string(number->_value) + "," + third + "]";
}

// A tuple holding the atom ok gives [["ErlAtom",ok]]; an absent element gives ["null",].
std::string ErlArray::erlArrToStr(const ErlTypeArray& array) {
    std::string text = "[";
    for (size_t i = 0; i < array.size(); ++i) {
        if (i) text.push_back(',');
        const auto& element = array[i];
        text += "[\"";
        text += element ? element->className() : "null";
        text += "\",";
        if (auto tuple = std::dynamic_pointer_cast<ErlArray>(element)) text += erlArrToStr(tuple->_value);
        else if (element) text += element->getValueString();
        text.push_back(']');
    }
    text.push_back(']');
    return text;
}

std::string ErlArray::getListArray() const {
    if (auto sample = checkSample()) return *sample;
    // Has to precede the pair loop, which would otherwise print this two-element tuple as one key
    // and value.
    if (_value.size() == 2 && _value[0] && isExactly<ErlByte>(*_value[0]) &&
        std::static_pointer_cast<ErlByte>(_value[0])->_value == 1) {
        auto string = std::dynamic_pointer_cast<ErlString>(_value[1]);
        if (string && string->_value == "nil") return "[]";
    }
    // The loop reads i and i + 1 together, so an odd count would run past the end. An empty tuple
    // passes and gives "{}".
    if (_value.size() % 2 != 0)
        throw OrvaneEngineCore::InvalidOperationException("ErlArray function:getListArray len=" + std::to_string(_value.size()));
    std::string text = "{";
    for (size_t i = 0; i < _value.size(); i += 2) {
        if (i) text.push_back(',');
        text += _value[i] ? _value[i]->getValueString() : std::string();
        text.push_back(':');
        text += _value[i + 1] ? _value[i + 1]->getValueString() : std::string("null");
    }
    text.push_back('}');
    return text;
}

}  // namespace OrvaneClient
