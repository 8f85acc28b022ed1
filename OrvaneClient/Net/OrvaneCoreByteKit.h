#pragma once
// Term decoder: picks the term class from the tag byte. Each returns one term, or nullptr for a
// tag it does not know (the tag itself is not consumed, but a 131 before it is), leaving the
// position after what it read.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class OrvaneCoreByteKit {
public:
    static constexpr int VERSION_TAG = 131;

    // A nested term, or a composite behind the version byte 131.
    static ErlTypePtr natureAnalyse(ByteBuffer& data);
    // Tuples, atoms, nil, standard strings, lists, binaries and longs.
    static ErlTypePtr complexAnalyse(ByteBuffer& data);
    // A message value not led by 131: integers, value-form strings, binaries and longs.
    static ErlTypePtr simpleAnalyse(ByteBuffer& data);
    // Nested simple values: integers, standard strings, binaries and longs.
    static ErlTypePtr natureSampleAnalyse(ByteBuffer& data);

    // The byte at the position, not consumed (broken data at the end of the buffer).
    static int peekTag(ByteBuffer& data);
};

}  // namespace OrvaneClient
