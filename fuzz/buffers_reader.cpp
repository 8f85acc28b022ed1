// Every ByteBuffer and ByteKit reader on arbitrary bytes. The first byte gives the length of a
// script of operations; the rest is the buffer's content. Errors of the core's hierarchy are the
// expected outcome of bad bytes; anything else (a crash, an out-of-bounds access under ASan, a
// cursor past top after a successful read) is a finding.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "OrvaneEngineCore/Compress/ChecksumUtil.h"

using namespace OrvaneEngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t scriptLen = std::min<size_t>(data[0], size - 1);
    const uint8_t* script = data + 1;
    std::vector<uint8_t> content(data + 1 + scriptLen, data + size);
    ByteBuffer b(content);
    ByteBuffer other(4);
    std::vector<uint8_t> out(64);
    bool moved = false;
    for (size_t i = 0; i < scriptLen; ++i) {
        uint8_t op = script[i];
        uint8_t arg = i + 1 < scriptLen ? script[i + 1] : 0;
        try {
            switch (op % 32) {
                case 0: b.readBoolean(); break;
                case 1: b.readByte(); break;
                case 2: b.readUnsignedByte(); break;
                case 3: b.readShort(); break;
                case 4: b.readUnsignedShort(); break;
                case 5: b.readChar(); break;
                case 6: b.readInt(); break;
                case 7: b.readUInt(); break;
                case 8: b.readLong(); break;
                case 9: b.readULong(); break;
                case 10: b.readFloat(); break;
                case 11: b.readDouble(); break;
                case 12: b.readLength(); break;
                case 13: b.readData(); break;
                case 14: b.readString(); break;
                case 15: b.readString(std::string("latin1")); break;
                case 16: b.readUTF(); break;
                case 17: b.readUTFBytes(arg - 16); break;
                case 18: b.readBytes(out, arg % 70, arg % 9); break;
                case 19: b.readBytes(other, arg % 50, arg % 7); break;
                case 20: other.bytesRead(b); break;
                case 21: b.position(static_cast<int8_t>(arg)); ++i; break;  // unchecked cursor
                case 22: b.top(static_cast<int>(content.size()) + static_cast<int8_t>(arg)); ++i; break;
                case 23: b.setOffset(arg); break;
                case 24: b.zeroOffset(); break;
                case 25: (void)b.toArray(); (void)b.getHashCode(); (void)b.Clone(); break;
                case 26: ChecksumUtil::Adler32(b, arg, arg / 3); ChecksumUtil::CRC32(b, arg, arg / 2); break;
                case 27: ByteKit::readLength(content, arg); break;
                case 28: ByteKit::readUTF(content, arg % 8, static_cast<int>(content.size()) - arg % 8); break;
                case 29: ByteKit::readInt(content, arg); ByteKit::readDouble(content, arg); break;
                case 30: b.writeBytes(other, arg % 4, arg % 3); break;
                default: b.read(arg); break;
            }
        } catch (const Exception&) {
        }
        // A read never leaves the cursor past top unless the script moved an end by hand.
        if (op % 32 == 21 || op % 32 == 22) moved = true;
        if (!moved && b.position() > b.top()) std::abort();
    }
    return 0;
}
