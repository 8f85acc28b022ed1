#include "OrvaneClient/Net/OrvaneCoreByteKit.h"

#include "OrvaneClient/Net/ErlTermPool.h"
#include "OrvaneClient/Net/ErlTerms.h"

namespace OrvaneClient {

namespace {
template <typename T>
std::shared_ptr<T> newTerm() {
    return std::allocate_shared<T>(ErlTermPool::Allocator<T>());
}

// The term was just made as a T: its reader is called directly, not through the table.
template <typename T>
ErlTypePtr readTerm(ByteBuffer& data) {
    auto term = newTerm<T>();
    term->T::bytesRead(data);
    return term;
}

ErlTypePtr readStandardString(ByteBuffer& data) {
    auto term = newTerm<ErlString>();
    term->sampleBytesRead(data);
    return term;
}

// The simple values; a string in the value form or the standard one.
ErlTypePtr readSimple(ByteBuffer& data, int tag, bool valueForm) {
    switch (tag) {
        case 97: return readTerm<ErlByte>(data);
        case 98: return readTerm<ErlInt>(data);
        case 107: return valueForm ? readTerm<ErlString>(data) : readStandardString(data);
        case 109: return readTerm<ErlByteArray>(data);
        case 110: return readTerm<ErlLong>(data);
        default: return nullptr;
    }
}
}  // namespace

int OrvaneCoreByteKit::peekTag(ByteBuffer& data) {
    int tag = data.readUnsignedByte();
    data.position(data.position() - 1);
    return tag;
}

ErlTypePtr OrvaneCoreByteKit::natureAnalyse(ByteBuffer& data) {
    // Looks at the tag without moving the cursor; at the end of the buffer the read raises the
    // usual broken-data error.
    int at = data.position();
    int b = at >= 0 && data.top() <= data.capacity() && data.length() >= 1 ? data.getArray()[static_cast<size_t>(at)]
                                                                           : data.readUnsignedByte();
    if (b == VERSION_TAG) {
        data.position(at + 1);
        return complexAnalyse(data);
    }
    // The composite tags here, the rest as nested simple values (109 reads the same binary in
    // both); one switch, since this runs once per nested term.
    switch (b) {
        case 104: case 105: return readTerm<ErlArray>(data);
        case 100: return readTerm<ErlAtom>(data);
        case 106: return readTerm<ErlNullList>(data);
        case 108: return readTerm<ErlList>(data);
        default: return readSimple(data, b, false);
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

ErlTypePtr OrvaneCoreByteKit::simpleAnalyse(ByteBuffer& data) { return readSimple(data, peekTag(data), true); }

ErlTypePtr OrvaneCoreByteKit::natureSampleAnalyse(ByteBuffer& data) { return readSimple(data, peekTag(data), false); }

}  // namespace OrvaneClient
