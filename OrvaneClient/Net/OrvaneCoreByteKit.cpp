#include "OrvaneClient/Net/OrvaneCoreByteKit.h"

#include "OrvaneClient/Net/ErlTerms.h"

namespace OrvaneClient {

namespace {
template <typename T>
ErlTypePtr readTerm(ByteBuffer& data) {
    auto term = std::make_shared<T>();
    term->bytesRead(data);
    return term;
}

ErlTypePtr readStandardString(ByteBuffer& data) {
    auto term = std::make_shared<ErlString>();
    term->sampleBytesRead(data);
    return term;
}
}  // namespace

int OrvaneCoreByteKit::peekTag(ByteBuffer& data) {
    int tag = data.readUnsignedByte();
    data.position(data.position() - 1);
    return tag;
}

ErlTypePtr OrvaneCoreByteKit::natureAnalyse(ByteBuffer& data) {
    int b = data.readUnsignedByte();
    if (b == VERSION_TAG) return complexAnalyse(data);
    data.position(data.position() - 1);
    // 100, 104, 105, 106, 108 and 109 are the composite dispatch, every other tag the nested
    // simple one; switched here in one step since this runs once per nested term.
    switch (b) {
        case 104: case 105: return readTerm<ErlArray>(data);
        case 100: return readTerm<ErlAtom>(data);
        case 106: return readTerm<ErlNullList>(data);
        case 108: return readTerm<ErlList>(data);
        case 109: return readTerm<ErlByteArray>(data);
        case 97: return readTerm<ErlByte>(data);
        case 98: return readTerm<ErlInt>(data);
        case 107: return readStandardString(data);
        case 110: return readTerm<ErlLong>(data);
        default: return nullptr;
    }
}

ErlTypePtr OrvaneCoreByteKit::complexAnalyse(ByteBuffer& data) {
    switch (peekTag(data)) {
        case 104: case 105: return readTerm<ErlArray>(data);
        case 100: return readTerm<ErlAtom>(data);
        case 106: return readTerm<ErlNullList>(data);
        case 107: return readStandardString(data);
        case 108: return readTerm<ErlList>(data);
        case 109: return readTerm<ErlByteArray>(data);
        case 110: return readTerm<ErlLong>(data);
        default: return nullptr;
    }
}

ErlTypePtr OrvaneCoreByteKit::simpleAnalyse(ByteBuffer& data) {
    switch (peekTag(data)) {
        case 97: return readTerm<ErlByte>(data);
        case 98: return readTerm<ErlInt>(data);
        case 107: return readTerm<ErlString>(data);
        case 109: return readTerm<ErlByteArray>(data);
        case 110: return readTerm<ErlLong>(data);
        default: return nullptr;
    }
}

ErlTypePtr OrvaneCoreByteKit::natureSampleAnalyse(ByteBuffer& data) {
    switch (peekTag(data)) {
        case 97: return readTerm<ErlByte>(data);
        case 98: return readTerm<ErlInt>(data);
        case 107: return readStandardString(data);
        case 109: return readTerm<ErlByteArray>(data);
        case 110: return readTerm<ErlLong>(data);
        default: return nullptr;
    }
}

}  // namespace OrvaneClient
