#include "OrvaneClient/Net/ErlConnect.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneEngineCore/Compress/ChecksumUtil.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "OrvaneEngineCore/Utils/OVRandom.h"
#include "Platform/App/Application.h"
#include "Platform/Reflect/Json.h"

namespace OrvaneClient {

using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::BrokenDataException;
using OrvaneEngineCore::ChecksumUtil;
using OrvaneEngineCore::FormatException;
using OrvaneEngineCore::InvalidOperationException;
using OrvaneEngineCore::Log;
using OrvaneEngineCore::ZIPUtil;

namespace {
int32_t wrapping(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

std::mutex offsetsLock;
std::optional<std::array<int32_t, 8>> offsets;

std::array<int32_t, 8> readOffsets(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw InvalidOperationException("ErlConnect, key-stream offsets file missing: " + path);
    Platform::Json json;
    try {
        json = Platform::Json::parse(in);
    } catch (const std::exception& e) {
        throw FormatException("ErlConnect, key-stream offsets file unreadable: " + path + ", " + e.what());
    }
    const auto& list = json.contains("offsets") ? json["offsets"] : Platform::Json();
    if (!list.is_array() || list.size() != 8)
        throw FormatException("ErlConnect, key-stream offsets file needs eight \"offsets\": " + path);
    std::array<int32_t, 8> result{};
    for (size_t i = 0; i < 8; ++i) {
        if (!list[i].is_number_integer() || list[i].get<int64_t>() < 1 || list[i].get<int64_t>() > 65535)
            throw FormatException("ErlConnect, key-stream offset " + std::to_string(i + 1) +
                                  " is not a small positive integer: " + path);
        result[i] = list[i].get<int32_t>();
    }
    return result;
}

[[noreturn]] void refuseBody(size_t body, size_t plain) {
    throw ArgumentException("ErlConnect sendErl, frame body too long:" + std::to_string(body) + ", cmd bytes=" + std::to_string(plain));
}

// Puts the four send flags back to 1 however the send ends.
struct FlagReset {
    ErlConnect& c;
    ~FlagReset() { c._encryption = c._crc = c._compress = c._kv = 1; }
};
}  // namespace

std::array<int32_t, 8> ErlConnect::keyStreamOffsets() {
    std::lock_guard lock(offsetsLock);
    if (!offsets) {
        std::filesystem::path file(KEYSTREAM_FILE);
        if (file.is_relative()) file = std::filesystem::path(Platform::Application::dataPath()) / file;
        offsets = readOffsets(file.string());
    }
    return *offsets;
}

void ErlConnect::loadKeyStreamOffsets(const std::string& path) {
    auto read = readOffsets(path);
    std::lock_guard lock(offsetsLock);
    offsets = read;
}

// The step is the core generator's: masked on the way in, one Schrage step, never unmasked.
static_assert(ErlConnect::RAND_MASK == OrvaneEngineCore::OVRandom::MASK && ErlConnect::RAND_A == OrvaneEngineCore::OVRandom::A &&
              ErlConnect::RAND_Q == OrvaneEngineCore::OVRandom::Q && ErlConnect::RAND_R == OrvaneEngineCore::OVRandom::R &&
              ErlConnect::RAND_M == OrvaneEngineCore::OVRandom::M);

int32_t ErlConnect::getRandome(int32_t x) {
    OrvaneEngineCore::OVRandom step(x);
    return step.randomInt();
}

ErlConnect::KeyState ErlConnect::getPK(int32_t seed) {
    auto o = keyStreamOffsets();
    KeyState state{};
    int32_t previous = seed;
    for (size_t k = 0; k < state.size(); ++k) {
        state[k] = getRandome(wrapping(int64_t(previous) + o[k]));
        previous = state[k];
    }
    return state;
}

ErlConnect::KeyBlock ErlConnect::toPK(const KeyState& state) {
    KeyBlock block{};
    for (size_t k = 0; k < state.size(); ++k) {
        auto w = static_cast<uint32_t>(state[k]);
        block[4 * k] = static_cast<uint8_t>(w >> 24);
        block[4 * k + 1] = static_cast<uint8_t>(w >> 16);
        block[4 * k + 2] = static_cast<uint8_t>(w >> 8);
        block[4 * k + 3] = static_cast<uint8_t>(w);
    }
    return block;
}

ErlConnect::KeyBlock ErlConnect::nextPK(KeyState& state) {
    for (auto& word : state) word = getRandome(word);
    return toPK(state);
}

namespace {
// out[i] = in[i] ^ block[i mod 32], whole blocks first so the compiler can vectorise them.
void xorWithBlock(const uint8_t* in, uint8_t* out, size_t n, const ErlConnect::KeyBlock& key) {
    const ErlConnect::KeyBlock block = key;
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (size_t k = 0; k < 32; ++k) out[i + k] = static_cast<uint8_t>(in[i + k] ^ block[k]);
    for (; i < n; ++i) out[i] = static_cast<uint8_t>(in[i] ^ block[i & 31]);
}
}  // namespace

void ErlConnect::encodeXor(std::span<uint8_t> bytes, const KeyBlock& block) {
    xorWithBlock(bytes.data(), bytes.data(), bytes.size(), block);
}

ByteBuffer ErlConnect::encryptionCode(const ByteBuffer& data, KeyState& state) {
    KeyBlock block = nextPK(state);
    size_t n = static_cast<size_t>(std::max(0, data.length()));
    const uint8_t* in = data.getArray().data() + data.position();
    std::vector<uint8_t> bytes(n);
    xorWithBlock(in, bytes.data(), n, block);
    return ByteBuffer(std::move(bytes));
}

void ErlConnect::initChallengeCodes(int32_t sendSeed, int32_t receiveSeed) {
    _sendChallengeCode = getPK(sendSeed);
    _receiveChallengeCode = getPK(receiveSeed);
}

void ErlConnect::sendErl(ByteBuffer& message, int encryption, int crc, int compress, int kv) {
    if (!_sendChallengeCode) return;
    _encryption = encryption;
    _crc = crc;
    _compress = compress;
    _kv = kv;
    FlagReset reset{*this};

    std::span<const uint8_t> plain(message.getArray().data() + message.position(),
                                   static_cast<size_t>(std::max(0, message.length())));
    bool compressed = (compress & 1) && plain.size() >= static_cast<size_t>(COMPRESS_MIN);
    bool checksum = (crc & 1) && !compressed;
    if (!compressed) _compress = 0;
    if (!checksum) _crc = 0;
    // Framed in place in the connection's scratch: one buffer from the message to the socket.
    std::vector<uint8_t> frame = std::move(_frameScratch);
    std::vector<uint8_t> packed;
    if (compressed) packed = ZIPUtil::Compress(plain);
    size_t bodyLength = compressed ? packed.size() : plain.size() + (checksum ? 4 : 0);
    // A longer body would wrap the u16 length and desynchronise the stream.
    if (bodyLength > static_cast<size_t>(MAX_BODY_LENGTH)) refuseBody(bodyLength, plain.size());
    frame.resize(3 + bodyLength);
    uint8_t* body = frame.data() + 3;
    if (compressed) {
        std::memcpy(body, packed.data(), bodyLength);
    } else {
        uint8_t* at = body;
        if (checksum) {
            auto sum = static_cast<uint32_t>(ChecksumUtil::Adler32(message));
            *at++ = static_cast<uint8_t>(sum >> 24);
            *at++ = static_cast<uint8_t>(sum >> 16);
            *at++ = static_cast<uint8_t>(sum >> 8);
            *at++ = static_cast<uint8_t>(sum);
        }
        if (!plain.empty()) std::memcpy(at, plain.data(), plain.size());
    }
    // The body is this send's own scratch: scrambled in place, the same bytes encryptionCode gives.
    if (encryption & 1) encodeXor(std::span<uint8_t>(body, bodyLength), nextPK(*_sendChallengeCode));
    frame[0] = static_cast<uint8_t>((bodyLength + 1) >> 8);
    frame[1] = static_cast<uint8_t>(bodyLength + 1);
    frame[2] = static_cast<uint8_t>(flagByte());
    // Send's rule for a framed body: nothing when not active.
    if (_active) send(frame, 0, static_cast<int>(frame.size()));
    if (frame.capacity() <= 3 + static_cast<size_t>(MAX_BODY_LENGTH)) _frameScratch = std::move(frame);
}

void ErlConnect::checkBodyLength(const ByteBuffer& message) {
    size_t n = static_cast<size_t>(std::max(0, message.length()));
    if (n < static_cast<size_t>(COMPRESS_MIN)) return;
    // Stored blocks add a few bytes per block: only a message near the limit needs the real size.
    if (n + 1024 <= static_cast<size_t>(MAX_BODY_LENGTH)) return;
    if (n > static_cast<size_t>(MAX_BODY_LENGTH)) refuseBody(n, n);
    size_t body = ZIPUtil::Compress(std::span<const uint8_t>(message.getArray().data() + message.position(), n)).size();
    if (body > static_cast<size_t>(MAX_BODY_LENGTH)) refuseBody(body, n);
}

ByteBuffer ErlConnect::createDataByHead(ByteBuffer& body) {
    int n = std::max(0, body.length());
    ByteBuffer frame(n + 3);
    frame.writeShort(n + 1);
    frame.writeByte(flagByte());
    frame.writeBytes(body, 0, static_cast<uint32_t>(n));
    return frame;
}

void ErlConnect::receive() {
    if (!_active || !socketConnected()) return;
    _activeTime = OrvaneEngineCore::TimeKit::CurrentTimeMillis();
    fill();
    if (waiting() == 0) return;
    if (!_isConnectReady) {
        // The seeds are read only once all ten bytes have come, however they were split.
        if (waiting() < static_cast<size_t>(HANDSHAKE_LENGTH)) return;
        ByteBuffer hello = take(HANDSHAKE_LENGTH);
        hello.readUnsignedByte();
        hello.readUnsignedByte();
        int32_t sendSeed = hello.readInt();
        int32_t receiveSeed = hello.readInt();
        initChallengeCodes(sendSeed, receiveSeed);
        _isConnectReady = true;
        if (auto callback = _callback) callback();
        ConnectManager::Raise(eOVNetEvent::ConnectSuccessComplete);
        return;
    }
    if (length <= 0) {
        if (waiting() < 2) return;
        length = takeU16();
    }
    for (int frames = 0; _active && length >= 1 && frames < MAX_FRAMES_PER_POLL; ++frames) {
        if (waiting() < static_cast<size_t>(length)) fill();
        if (waiting() < static_cast<size_t>(length)) break;
        // Decoded straight from the receive buffer: its bytes are copied once, into the body.
        const uint8_t* frame = received();
        skip(static_cast<size_t>(length));
        decodeFrame(frame, static_cast<size_t>(length));
    }
}

int ErlConnect::nextFrameLength() {
    if (waiting() < 2) fill();
    return waiting() < 2 ? 0 : takeU16();
}

void ErlConnect::parseMessage(ByteBuffer& frame) {
    size_t n = static_cast<size_t>(std::max(0, frame.length()));
    int at = frame.position();
    decodeFrame(frame.getArray().data() + at, n);
    if (n >= 1) frame.position(at + 1);
}

void ErlConnect::decodeFrame(const uint8_t* frame, size_t n) {
    // The body goes into the connection's scratch first: the frame's bytes may be overwritten by
    // the read of the next length below.
    std::vector<uint8_t> bytes = std::move(_bodyScratch);
    int flag = n >= 1 ? frame[0] : -1;
    size_t bodyLength = n >= 1 ? n - 1 : 0;
    bytes.assign(frame + (n >= 1 ? 1 : 0), frame + (n >= 1 ? 1 : 0) + bodyLength);
    // The next length first, so a broken frame still leaves the stream at the following frame.
    length = nextFrameLength();
    // Back to the scratch however the decode ends, unless it grew beyond one largest frame.
    struct Keep {
        ErlConnect& c;
        ByteBuffer body;
        ~Keep() {
            if (body.getArray().capacity() <= 65536) c._bodyScratch = std::move(body.getArray());
        }
    } keep{*this, ByteBuffer(std::move(bytes))};
    ByteBuffer& body = keep.body;
    if (flag < 0) body.readUnsignedByte();  // an empty frame raises the usual broken-data error
    if (bodyLength == 0) {
        // A flag and no body: nothing to decode, and no key-stream block is spent on it.
        Log::Warning("ErlConnect parseMessage, frame without a body skipped, flag=", flag);
        return;
    }
    if (flag & 8) {
        if (!_receiveChallengeCode) throw InvalidOperationException("ErlConnect parseMessage, scrambled frame before the handshake");
        encodeXor(std::span<uint8_t>(body.getArray().data(), bodyLength), nextPK(*_receiveChallengeCode));
    }
    if (flag & 2) {
        std::span<const uint8_t> packed(body.getArray().data() + body.position(), static_cast<size_t>(body.length()));
        ByteBuffer inflated(ZIPUtil::Decompress(packed, maxInflateLength));
        std::swap(body, inflated);
    }
    if (flag & 4) {
        if (body.length() < 4)
            throw BrokenDataException(body.ToString() + " ErlConnect parseMessage, no room for the checksum");
        int32_t crcValue = body.readInt();
        auto nowCrc = static_cast<int32_t>(ChecksumUtil::Adler32(body));
        if (crcValue != nowCrc) {
            Log::Error("crc is err,crcValue", crcValue, ",nowCrc=", nowCrc);
            return;
        }
    }
    auto message = std::make_shared<ErlKVMessage>();
    message->bytesRead(body);
    // Held here: the handler may dispose this connection, which drops its handler.
    if (auto handler = _portHandler) handler->erlReceive(*this, message);
}

std::string ErlConnect::toString() const {
    auto type = [](const std::optional<KeyState>& s) { return s ? std::string("Int32[]") : std::string(); };
    return "[_sendChallengeCode=" + type(_sendChallengeCode) + ",_receiveChallengeCode=" + type(_receiveChallengeCode) + "]";
}

}  // namespace OrvaneClient
