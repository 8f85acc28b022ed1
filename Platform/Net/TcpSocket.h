#pragma once
// A TCP stream socket for the main thread. Name lookup takes the first address; the connect is
// non-blocking and its completion is found by one socket thread, which posts the caller's
// callback to the MainThreadQueue (exactly once per connect: success, failure, or a socket closed
// while connecting). Reads take only what is waiting; SendAll writes everything, waiting for room
// up to the send time-out. Connected() is the state the last operation saw: false after EOF, a
// reset, a failed or timed-out send, or Close. Close may race the socket thread safely.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Platform {

// A failed lookup, socket call or send; errorNumber() is the errno (or the lookup's EAI code).
class SocketError : public std::runtime_error {
public:
    SocketError(const std::string& message, int errorNumber) : std::runtime_error(message), errorNumber_(errorNumber) {}
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;

    int family() const { return address.ss_family; }
    int port() const;
    // "127.0.0.1:8000", "[::1]:8000".
    std::string ToString() const;
};

namespace detail {
struct SocketState;
}

class TcpSocket {
public:
    static constexpr double DEFAULT_SEND_TIMEOUT = 5.0;

    // The first address the lookup gives for host, with the port. SocketError when none.
    static Endpoint Resolve(const std::string& host, int port, int family = AF_UNSPEC);

    // A non-blocking stream socket of the family. SocketError when it cannot be made.
    explicit TcpSocket(int family = AF_INET);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Starts the connect; onComplete runs on the main thread once it has ended either way.
    void ConnectAsync(const Endpoint& endpoint, std::function<void()> onComplete);
    bool Connecting() const;
    bool Connected() const;
    bool IsOpen() const;
    // errno of the failed connect or of what ended the link; 0 otherwise.
    int LastError() const;

    void ReceiveBufferSize(int bytes);
    int ReceiveBufferSize() const;
    // Bytes waiting in the kernel's receive buffer.
    size_t Available() const;
    // Up to n waiting bytes, never blocking; 0 when none wait (or at EOF, which ends the link).
    size_t Read(uint8_t* out, size_t n);
    // All n bytes or a SocketError (not connected, reset, gone peer, or the time-out passed with
    // bytes still unsent); a failure ends the link, since part of the data may have gone out.
    void SendAll(const uint8_t* data, size_t n);
    double SendTimeout() const;
    void SendTimeout(double seconds);

    // Stops both directions (the peer sees EOF); the socket stays open until Close.
    void Shutdown();
    void Close();

    // Faults for tests, process-wide.
    class FaultInjector {
    public:
        // Completions found from now on wait (the connect "never completes") until released.
        static void HoldConnects();
        // Posts every held completion (a "late" one) and stops holding.
        static void ReleaseConnects();
        static size_t HeldConnects();
        // The next `count` SendAll calls fail with this errno, writing nothing.
        static void FailSends(int errorNumber, int count = 1);
        // Stops holding and forgets held completions and failing sends.
        static void Reset();
    };

private:
    std::shared_ptr<detail::SocketState> s_;
};

}  // namespace Platform
