// The term decoder on outside bytes: the first byte picks the nested reader (natureAnalyse) or
// the message value reader (simpleAnalyse after a u16 length); every text of the result is made.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvaneClient/Net/ErlTerms.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"

using namespace OrvaneClient;

namespace {
// Decodes one term with the reader the first byte selects, then passes it to Texts, which runs the
// conversions of its concrete type. Texts calls itself only for the elements of an ErlArray, and a
// null term ends that branch.
void Texts(const ErlTypePtr& term) {
    if (!term) return;
    term->getValueString();
    term->getString(std::nullopt);
    if (auto tuple = std::dynamic_pointer_cast<ErlArray>(term)) {
        ErlArray::erlArrToStr(tuple->_value);
        // Caught here so that a tuple refusing this conversion still has its elements visited
        // below.
        try {
            tuple->getListArray();
        } catch (const OrvaneEngineCore::InvalidOperationException&) {
        }
        for (auto& e : tuple->_value) Texts(e);
    } else if (auto list = std::dynamic_pointer_cast<ErlList>(term)) {
        list->ToBytes();
        list->getListString();
    } else if (auto binary = std::dynamic_pointer_cast<ErlByteArray>(term)) {
        try {
            binary->toArray();
            binary->toUTFString();
        } catch (const OrvaneEngineCore::Exception&) {
        }
    } else if (auto string = std::dynamic_pointer_cast<ErlString>(term)) {
        string->getASCII();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    OrvaneEngineCore::ByteBuffer b(std::vector<uint8_t>(data + 1, data + size));
    try {
        ErlTypePtr term;
        if (data[0] & 1) {
            if (b.length() < 2) return 0;
            // The length is read only to move the cursor and its value is dropped: for input 01 00
            // 05 followed by a term, simpleAnalyse starts after the 05, whatever number of bytes
            // remains.
            b.readUnsignedShort();
            term = OrvaneCoreByteKit::simpleAnalyse(b);
        } else {
            term = OrvaneCoreByteKit::natureAnalyse(b);
        }
        Texts(term);
    } catch (const OrvaneEngineCore::BrokenDataException&) {
    }
    return 0;
}
