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
    switch (b) {
        case 100: case 104: case 105: case 106: case 108: case 109:
            return complexAnalyse(data);
        default:
            return natureSampleAnalyse(data);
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
