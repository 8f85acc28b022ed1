#pragma once
// The frame codec of a game-server connection: [u16 body length + 1][flag][body], flag bits
// 3 scrambled, 2 checksum, 1 compressed, 0 key/value. Bodies of 64 bytes or more go out as a
// zlib stream, shorter ones behind their Adler-32; every body is XORed with the next 32-byte
// block of its direction's key stream.
//
// Over the plain connection it adds the handshake (10 bytes: two ignored, then the send and
// the receive seed) and the poll that decodes at most 20 waiting frames. The codec reaches the
// socket through send(ByteBuffer) (frame and write one body) with the byte writer
// send(bytes, offset, length) below it, and nextFrameLength() (the next frame's length when 2
// bytes are waiting). Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OrvaneClient/Net/Connect.h"
#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/PortHandler.h"
#include "OrvaneEngineCore/Compress/ZIPUtil.h"

namespace OrvaneClient {

class ErlConnect : public Connect {
public:
    static constexpr int VERSION = 0;
    static constexpr int ENCRYPTION = 1;
    static constexpr int CRC = 1;
    static constexpr int COMPRESS = 1;
    static constexpr int KV = 1;
    // Key-stream generator: the ran0 mask, then one Park-Miller step by Schrage's method.
    static constexpr int32_t RAND_MASK = 123459876;
    static constexpr int32_t RAND_A = 16807;
    static constexpr int32_t RAND_Q = 127773;
    static constexpr int32_t RAND_R = 2836;
    static constexpr int32_t RAND_M = 2147483647;
    // Messages this long or longer are compressed.
    static constexpr int COMPRESS_MIN = 64;
    // The u16 length field holds body + 1.
    static constexpr int MAX_BODY_LENGTH = 65534;
    static constexpr int HANDSHAKE_LENGTH = 10;
    // Frames decoded by one poll, at most.
    static constexpr int MAX_FRAMES_PER_POLL = 20;

    using KeyState = std::array<int32_t, 8>;
    using KeyBlock = std::array<uint8_t, 32>;

    // Where the offsets o1..o8 of the key states are read from, once: a relative path lies under
    // the content folder (Application::dataPath(), the player's --content), not the working folder.
    static inline std::string KEYSTREAM_FILE = "net/keystream.json";

    std::optional<KeyState> _sendChallengeCode;
    std::optional<KeyState> _receiveChallengeCode;
    bool _isConnectReady = false;
    // Flags of the frame being sent; back to 1 after every send.
    int _encryption = 1;
    int _crc = 1;
    int _compress = 1;
    int _kv = 1;
    // Length of the next frame to receive; 0 when not yet read.
    int length = 0;
    // Largest inflated body; a frame beyond it is broken.
    size_t maxInflateLength = OrvaneEngineCore::ZIPUtil::DEFAULT_MAX_DECOMPRESS_SIZE;

    // Room for one header and one largest frame.
    ErlConnect() : Connect(2 + 65535) {}

    // Active and the handshake done.
    bool isActive() const { return Active() && _isConnectReady; }
    void close() { Dispose(); }
    // One poll: the handshake once all its bytes have come, else up to 20 whole frames.
    using Connect::receive;
    void receive() override;

    // The key states of both directions from the handshake's two seeds.
    void initChallengeCodes(int32_t sendSeed, int32_t receiveSeed);

    // Frames and sends a serialised message (left unread as it was, so it can be resent).
    // Nothing happens before the handshake. ArgumentException for a body above 65,534 bytes,
    // raised before the send key stream advances.
    void sendErl(ByteBuffer& message, int encryption, int crc, int compress, int kv);
    // The refusal sendErl would raise for this message (every flag 1), without sending.
    static void checkBodyLength(const ByteBuffer& message);
    // [u16 body length + 1][flag from the four send flags][body].
    ByteBuffer createDataByHead(ByteBuffer& body) override;
    // One received frame: the flag and the body after its length field. Unscrambles, inflates,
    // checks and reads it, then hands the message to the port handler.
    void parseMessage(ByteBuffer& frame);

    // Key streams
    // XOR with the next block of the state; a new buffer positioned at its start.
    ByteBuffer encryptionCode(const ByteBuffer& data, KeyState& state);
    static KeyState getPK(int32_t seed);
    static KeyBlock nextPK(KeyState& state);
    static int32_t getRandome(int32_t x);
    static KeyBlock toPK(const KeyState& state);
    static void encodeXor(std::span<uint8_t> bytes, const KeyBlock& block);
    // The offsets, read from KEYSTREAM_FILE on first use; loadKeyStreamOffsets reads another file.
    static std::array<int32_t, 8> keyStreamOffsets();
    static void loadKeyStreamOffsets(const std::string& path);

    // Never shows the key words.
    std::string toString() const override;
    std::string_view className() const override { return "ErlConnect"; }

    // The next frame's u16 length when at least 2 bytes are waiting, else 0.
    virtual int nextFrameLength();

private:
    int flagByte() const { return ((_encryption & 1) << 3) | ((_crc & 1) << 2) | ((_compress & 1) << 1) | (_kv & 1); }
    // parseMessage over the frame's bytes (flag, then body), wherever they lie.
    void decodeFrame(const uint8_t* frame, size_t n);

    // Reused by every received frame, so a small frame costs no allocation.
    std::vector<uint8_t> _bodyScratch;
    // Reused by every sent frame.
    std::vector<uint8_t> _frameScratch;
};

}  // namespace OrvaneClient
