/*
 * Runs a single TCP connection on the main thread: it opens the socket, gathers received bytes in
 * its own buffer, cuts them into bodies and writes framed bodies out. A connection goes from open
 * to suceess, or to connectFail when the timer fires first, and ends in Dispose. Each poll enters
 * at receive(), which fills the buffer, reads a length count, waits until that many bytes are
 * there and hands the body to the port handler. Between polls, the buffer and len hold a frame
 * that has arrived only in part.
 */
#include "OrvaneClient/Net/Connect.h"

#include <algorithm>
#include <cstring>

#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Buffer/ByteKit.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneClient {

using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::BrokenDataException;
using OrvaneEngineCore::ByteKit;
using OrvaneEngineCore::InvalidOperationException;
using OrvaneEngineCore::Log;
using OrvaneEngineCore::TimeKit;
using OrvaneEngineCore::TimerManager;

Connect::Connect(size_t receiveCapacity) : _inCapacity(receiveCapacity) {}

Connect::~Connect() {
    // The time-out's action points at this object.
    TimerManager::RemoveTimer(connectFailAction());
    if (socket) socket->Close();
}

void Connect::init(const std::string& address, int port) {
    _localAddress = address;
    _localPort = port;
}

bool Connect::isSameConnect(const std::string& address, int port) const { return _localAddress == address && _localPort == port; }

// Adding and removing the time-out both build their action here, so the two carry the same owner
// and name.
OrvaneEngineCore::Action Connect::connectFailAction() {
    return OrvaneEngineCore::Action(this, "connectFail", [this] { connectFail(); });
}

void Connect::open(const std::string& address, int port, int timeOut) {
    // Raised ahead of the checks below, so listeners hear ConnectStart even when this call then
    // throws.
    ConnectManager::Raise(eOVNetEvent::ConnectStart, {std::any(this)});
    // Checked before the address is stored, so an active connection keeps naming its own peer.
    if (Active()) throw InvalidOperationException(std::string(className()) + ", open, connect is active");
    init(address, port);
    // The completion holds the connection weakly, so a connect still under way does not keep a
    // dropped connection alive.
    std::weak_ptr<Connect> self = weak_from_this();
    if (self.expired()) throw InvalidOperationException(std::string(className()) + ", open, the connection is not shared");
    GameNetBase::Ip = address;
    GameNetBase::Port = port;
    Platform::Endpoint endpoint = Platform::TcpSocket::Resolve(address, port);
    // The old socket is closed only once the lookup and the new socket have succeeded; if either
    // throws, it stays in place.
    auto opened = std::make_shared<Platform::TcpSocket>(endpoint.family());
    if (socket) socket->Close();
    socket = opened;
    // Bytes left from the previous socket would otherwise be read as the start of the new stream.
    clearReceived();
    opened->ConnectAsync(endpoint, [self, opened] {
        if (auto c = self.lock()) c->suceess(opened);
    });
    TimerManager::AddTimer(static_cast<float>(timeOut), connectFailAction(), true, true);
}

void Connect::suceess(const std::shared_ptr<Platform::TcpSocket>& opened) {
    // A newer open has replaced the socket when the two differ, and this late completion must not
    // activate the connection.
    if (opened != socket || !opened->Connected()) return;
    _active = true;
    opened->ReceiveBufferSize(RECEIVE_BUFFER_SIZE);
    _startTime = _activeTime = Platform::WallClock::FileTime();
    // Left running, the time-out would close the socket that has just connected.
    TimerManager::RemoveTimer(connectFailAction());
    ConnectManager::Raise(eOVNetEvent::ConnectSuccessPre, {std::any(this)});
}

void Connect::connectFail() {
    if (socket) socket->Close();
    TimerManager::RemoveTimer(connectFailAction());
}

bool Connect::socketConnected() const { return socket && socket->Connected(); }

size_t Connect::socketRead(uint8_t* out, size_t n) { return socket ? socket->Read(out, n) : 0; }

// Data lies between _inHead and _inTail. When the tail reaches the end, the unread part moves to
// the front: with 129028 bytes of storage and the head at 100000, 29028 bytes move and 100000
// become free. If the head is already 0, the buffer is full and the rest waits in the socket.
void Connect::fill() {
    if (_in.empty()) _in.resize(_inCapacity);
    for (;;) {
        if (_inHead == _inTail) _inHead = _inTail = 0;
        if (_inTail == _in.size()) {
            if (_inHead == 0) return;
            std::memmove(_in.data(), _in.data() + _inHead, waiting());
            _inTail -= _inHead;
            _inHead = 0;
        }
        size_t room = _in.size() - _inTail;
        size_t n = socketRead(_in.data() + _inTail, room);
        if (n == 0) return;
        // The clamp keeps the tail inside the buffer even if an overridden socketRead reports more
        // than it was offered.
        _inTail += std::min(n, room);
        // A short read took all that was waiting: asking again would only cost a refused call.
        if (n < room) return;
    }
}

// High byte first: 1 then 2 gives 258. The caller must have checked that two bytes are waiting.
int Connect::takeU16() {
    int v = (received()[0] << 8) | received()[1];
    skip(2);
    return v;
}

// Copies the bytes out, so the body stays valid when the buffer is refilled. At least n bytes must
// be waiting.
ByteBuffer Connect::take(size_t n) {
    ByteBuffer data(std::vector<uint8_t>(received(), received() + n));
    skip(n);
    return data;
}

void Connect::send(ByteBuffer& data) {
    if (!_active) return;
    ByteBuffer frame = createDataByHead(data);
    send(frame.getArray(), 0, frame.top());
}

void Connect::send(const std::vector<uint8_t>& bytes, int offset, int count) {
    if (count > MAX_DATA_LENGTH)
        throw ArgumentException(std::string(className()) + ", send, data overflow:" + std::to_string(count) + ", " + toString());
    // Negative values are refused before the casts matter, since they would turn into huge sizes;
    // offset 10 with count 5 fails on 12 bytes.
    if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > bytes.size())
        throw ArgumentException(std::string(className()) + ", send, range outside the data:" + std::to_string(offset) + "+" +
                                std::to_string(count) + " of " + std::to_string(bytes.size()) + ", " + toString());
    try {
        if (!socket) throw InvalidOperationException("no socket");
        socket->SendAll(bytes.data() + offset, static_cast<size_t>(count));
    } catch (const Platform::SocketError&) {
        ConnectManager::Raise(eOVNetEvent::ConnectedDis);
    } catch (const std::exception& e) {
        Log::Error(e, std::string(className()), ", send error, ", toString());
    }
}

ByteBuffer Connect::createDataByHead(ByteBuffer& data) {
    int n = std::max(0, data.length());
    // Four extra bytes leave room for the longest count that receive() understands.
    ByteBuffer frame(n + 4);
    ByteKit::writeLength(frame, n);
    frame.writeBytes(data, static_cast<uint32_t>(data.position()), static_cast<uint32_t>(n));
    return frame;
}

// Delivers at most one body per call. A len of 0 means the next bytes are a count; a positive len
// means its body is still awaited.
void Connect::receive() {
    if (!_active || !socketConnected()) return;
    fill();
    if (waiting() == 0) return;
    if (len <= 0) {
        uint8_t first = received()[0];
        // The first byte tells the size of the count: 133 means one byte, 65 two, 32 four, and
        // anything below 32 is invalid.
        size_t size = first >= 128 ? 1 : first >= 64 ? 2 : first >= 32 ? 4 : 0;
        if (size == 0) {
            // Steps past the bad byte, so the next poll does not fail on the same one.
            skip(1);
            throw BrokenDataException(std::string(className()) + ", readLength, invalid number:" + std::to_string(first) + ", " +
                                      toString());
        }
        // Nothing has been consumed yet, so the next poll starts again from the first byte.
        if (waiting() < size) return;
        len = ByteKit::readLength(std::span<const uint8_t>(received(), size), 0);
        skip(size);
        // The buffer holds one count and one largest body; a longer one could never be read.
        if (len > MAX_DATA_LENGTH) {
            int n = len;
            len = 0;
            throw BrokenDataException(std::string(className()) + ", receive, data overflow:" + std::to_string(n) + ", " + toString());
        }
    }
    if (waiting() < static_cast<size_t>(len)) return;
    ByteBuffer data = take(static_cast<size_t>(len));
    // Cleared before the handler runs, so a poll made from inside it begins at a count.
    len = 0;
    receive(data);
}

void Connect::receive(ByteBuffer& data) {
    _activeTime = TimeKit::CurrentTimeMillis();
    try {
        // The local copy keeps the handler alive if it disposes this connection, which clears the
        // member.
        if (auto handler = _portHandler) handler->receive(*this, data);
    } catch (const std::exception& e) {
        Log::Error(e, std::string(className()), ", receive error, ", toString());
    }
}

void Connect::Dispose() {
    std::lock_guard<std::mutex> g(_lock);
    _active = false;
    _callback = nullptr;
    _portHandler = nullptr;
    TimerManager::RemoveTimer(connectFailAction());
    if (socket) {
        if (socket->Connected()) {
            uint8_t junk[32];
            // What waits now, not what keeps coming.
            size_t left = socket->Available();
            // Bounded by the amount seen at the start: 70 waiting bytes go in reads of 32, 32 and
            // 6. Closing with unread data can make TCP send a reset instead of an orderly end.
            while (left > 0) {
                size_t n = socket->Read(junk, std::min(left, sizeof junk));
                if (n == 0) break;
                left -= std::min(n, left);
            }
            socket->Shutdown();
        }
        // A socket still connecting is closed too, so its late completion finds nothing.
        socket->Close();
    }
    clearReceived();
}

}  // namespace OrvaneClient
