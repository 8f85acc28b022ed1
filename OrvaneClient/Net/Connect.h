#pragma once
// One TCP connection to the game server at (address, port): opening with a time-out on the
// timer service, the poll, sending, disposal. The plain connection frames with the core's
// variable-length count; ErlConnect (the one the system uses) adds the handshake and the frame
// codec.
//
// Main thread only. The connect completion comes back to the main thread through the
// MainThreadQueue; it does nothing when the time-out (or a newer open) has closed its socket.
// Received bytes move from the socket into the connection's own buffer, which holds at most one
// header and one maximal frame, so a frame larger than the socket's buffer still arrives.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneClient/Net/NetDef.h"
#include "OrvaneClient/Net/PortHandler.h"
#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "Platform/Net/TcpSocket.h"

namespace OrvaneClient {

using OrvaneEngineCore::ByteBuffer;

class Connect : public std::enable_shared_from_this<Connect> {
public:
    static constexpr int TIMEOUT = 180000;
    // Largest frame send accepts, and largest body the plain poll keeps.
    static constexpr int MAX_DATA_LENGTH = 129024;
    static constexpr int RECEIVE_BUFFER_SIZE = 20480;

    std::string _localAddress;
    int _localPort = 0;
    std::atomic<bool> _active{false};
    // File time (100 ns since 1601-01-01 UTC).
    int64_t _startTime = 0;
    // A file time when connected, then TimeKit milliseconds at each poll.
    int64_t _activeTime = 0;
    int64_t _ping = -1;
    int _timeout = TIMEOUT;
    int64_t _pingTime = 0;
    CallBackHandle _callback;
    std::shared_ptr<Platform::TcpSocket> socket;
    // Pending body length of the plain connection.
    int len = 0;

    Connect() : Connect(4 + MAX_DATA_LENGTH) {}
    virtual ~Connect();
    Connect(const Connect&) = delete;
    Connect& operator=(const Connect&) = delete;

    const std::string& LocalAddress() const { return _localAddress; }
    int LocalPort() const { return _localPort; }
    int64_t StartTime() const { return _startTime; }
    int64_t ActiveTime() const { return _activeTime; }
    void ActiveTime(int64_t v) { _activeTime = v; }
    int64_t ping() const { return _ping; }
    void ping(int64_t v) { _ping = v; }
    int TimeOut() const { return _timeout; }
    void TimeOut(int v) { _timeout = v; }
    int64_t PingTime() const { return _pingTime; }
    void PingTime(int64_t v) { _pingTime = v; }
    const std::shared_ptr<PortHandler>& portHandler() const { return _portHandler; }
    void portHandler(std::shared_ptr<PortHandler> handler) { _portHandler = std::move(handler); }
    const CallBackHandle& CallBack() const { return _callback; }
    void CallBack(CallBackHandle callback) { _callback = std::move(callback); }

    // Connected and not disposed.
    bool Active() const { return _active && socketConnected(); }

    void init(const std::string& address, int port);
    bool isSameConnect(const std::string& address, int port) const;
    // Raises ConnectStart, then starts the connect; the time-out (seconds, real time) closes a
    // socket still connecting. InvalidOperationException when already active (the address
    // stays), SocketError when the lookup fails or no socket can be made. The connection must be
    // owned by a std::shared_ptr.
    void open(const std::string& address, int port, int timeOut);

    // Frames the body (createDataByHead) and writes it; nothing when not active.
    void send(ByteBuffer& data);
    // Writes exactly count bytes from offset. ArgumentException above MAX_DATA_LENGTH or outside
    // the array; a socket error raises ConnectedDis, any other failure is logged.
    virtual void send(const std::vector<uint8_t>& bytes, int offset, int count);
    // [length count][body].
    virtual ByteBuffer createDataByHead(ByteBuffer& data);
    // One poll.
    virtual void receive();
    // Hands one body to the port handler; its failure is logged.
    virtual void receive(ByteBuffer& data);
    virtual void Dispose();

    // The connection's text in error lines.
    virtual std::string toString() const { return std::string(className()); }
    virtual std::string_view className() const { return "Connect"; }

    // The socket exists and its last operation left it connected. A seam for fake sockets.
    virtual bool socketConnected() const;

protected:
    explicit Connect(size_t receiveCapacity);

    // Reads waiting socket bytes without blocking; 0 when none. A seam for fake sockets.
    virtual size_t socketRead(uint8_t* out, size_t n);

    // The connection's own buffer of received bytes.
    size_t waiting() const { return _inTail - _inHead; }
    size_t receiveCapacity() const { return _inCapacity; }
    // Moves waiting socket bytes in until the buffer is full or a read finds fewer than it had room for.
    void fill();
    const uint8_t* received() const { return _in.data() + _inHead; }
    void skip(size_t n) { _inHead += n; }
    int takeU16();
    ByteBuffer take(size_t n);
    void clearReceived() { _inHead = _inTail = 0; }

    std::shared_ptr<PortHandler> _portHandler;
    // Held during disposal.
    std::mutex _lock;

private:
    void suceess(const std::shared_ptr<Platform::TcpSocket>& opened);
    void connectFail();
    OrvaneEngineCore::Action connectFailAction();

    std::vector<uint8_t> _in;
    size_t _inHead = 0;
    size_t _inTail = 0;
    size_t _inCapacity;
};

}  // namespace OrvaneClient
