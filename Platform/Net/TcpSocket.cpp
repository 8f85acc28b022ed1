/*
 * Wraps a non-blocking TCP socket whose connects finish on one shared background thread.
 * ConnectAsync starts the connect and hands the socket's shared state to the watcher; the thread
 * polls it, records the outcome and posts the callback to the main thread's queue. Reads return at
 * once with what is there, while SendAll waits for room up to a deadline. Each socket's state has
 * its own lock, and a failed operation moves it to Ended, with the descriptor staying open until
 * Close. The fault injector acts on the watcher and so on all sockets of the process.
 */
#include "Platform/Net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Threads/MainThreadQueue.h"

namespace Platform {

namespace detail {
// Shared between the TcpSocket and the watcher, so a pending connect still has valid state after
// its TcpSocket is destroyed.
struct SocketState {
    // A socket goes from Idle to Connecting, then to Connected or Ended. Close leads to Closed
    // from any of them, and there is no way back to Idle.
    enum class Phase { Idle, Connecting, Connected, Ended, Closed };
    std::mutex m;
    // Becomes -1 on Close; methods test it under the lock before using the descriptor.
    int fd = -1;
    Phase phase = Phase::Idle;
    int error = 0;
    std::function<void()> onComplete;
    double sendTimeout = TcpSocket::DEFAULT_SEND_TIMEOUT;
};
}  // namespace detail

namespace {

using State = detail::SocketState;
using Phase = State::Phase;

std::string ErrnoText(int e) { return std::strerror(e); }

// The one socket thread: it waits for pending connects to become writable and posts their
// completions. Lock order: a socket's own lock before the watcher's, never the other way.
struct Watcher {
    std::mutex m;
    std::vector<std::shared_ptr<State>> pending;
    // Connects whose outcome is ready but kept back while holding is set.
    std::vector<std::shared_ptr<State>> held;
    bool holding = false;
    int failErrno = 0;
    int failCount = 0;
    // An eventfd that the thread polls beside the sockets, so that it can be called out of an
    // endless wait.
    int wake = -1;
    bool started = false;

    void Wake() {
        uint64_t one = 1;
        if (wake >= 0 && ::write(wake, &one, sizeof one) < 0) {
            // A full counter already wakes the thread.
        }
    }
    // The caller holds the watcher's lock.
    void Remove(const std::shared_ptr<State>& s) { pending.erase(std::remove(pending.begin(), pending.end(), s), pending.end()); }
};

Watcher& W() {
    static auto* w = new Watcher();  // the detached thread may outlive static destruction
    return *w;
}

// Records how the connect ended and takes its callback. The socket's lock is held.
std::function<void()> Finish(State& s) {
    // A socket closed while it was held is no longer Connecting and has no descriptor to ask; its
    // callback is still handed out.
    if (s.phase == Phase::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        // A connect's result is not in the poll itself: SO_ERROR gives 0 for success or the errno
        // of the failure, such as ECONNREFUSED.
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        s.phase = err == 0 ? Phase::Connected : Phase::Ended;
        s.error = err;
    }
    return std::move(s.onComplete);
}

void Post(std::function<void()> done) {
    if (done) MainThreadQueue::Post(std::move(done));
}

bool Writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    // A failed connect may show as an error or hang-up, and that counts as finished too.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
}

// A pending connect whose socket the poll reported: done, held, or still waiting.
void Check(const std::shared_ptr<State>& s) {
    // Declared outside the locked block so that the callback is posted after the socket's lock is
    // released.
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> g(s->m);
        if (s->phase != Phase::Connecting || !Writable(s->fd)) return;
        {
            std::lock_guard<std::mutex> wg(W().m);
            W().Remove(s);
            if (W().holding) {
                // Finish has not run, so the socket still reports Connecting until
                // ReleaseConnects.
                W().held.push_back(s);
                return;
            }
        }
        done = Finish(*s);
    }
    Post(std::move(done));
}

void Run() {
    pthread_setname_np(pthread_self(), "TcpSocket");
    Watcher& w = W();
    for (;;) {
        std::vector<std::shared_ptr<State>> watch;
        {
            std::lock_guard<std::mutex> g(w.m);
            // A copy, because the socket locks taken below must not be acquired under the
            // watcher's lock.
            watch = w.pending;
        }
        // The wake descriptor takes index 0, so polled[i] belongs to fds[i + 1].
        std::vector<pollfd> fds{{w.wake, POLLIN, 0}};
        std::vector<std::shared_ptr<State>> polled;
        for (auto& s : watch) {
            std::function<void()> done;
            {
                std::lock_guard<std::mutex> g(s->m);
                if (s->phase == Phase::Connecting) {
                    fds.push_back({s->fd, POLLOUT, 0});
                    polled.push_back(s);
                    continue;
                }
                // Closed while connecting: the callback still runs once and finds no link.
                std::lock_guard<std::mutex> wg(w.m);
                w.Remove(s);
                done = std::move(s->onComplete);
            }
            Post(std::move(done));
        }
        // No time-out: only a socket event, a signal or Wake ends this wait. Whoever changes the
        // pending set from outside must therefore call Wake.
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) continue;
        if (fds[0].revents) {
            uint64_t v;
            // Empties the counter; left unread, it would make the next poll return at once, again
            // and again. The descriptor is non-blocking, so the loop ends when nothing is left.
            while (::read(w.wake, &v, sizeof v) > 0) {
            }
        }
        // Results may name an fd already closed and reused: Check looks again under the lock.
        for (size_t i = 0; i < polled.size(); ++i)
            if (fds[i + 1].revents) Check(polled[i]);
    }
}

void Watch(const std::shared_ptr<State>& s) {
    Watcher& w = W();
    std::lock_guard<std::mutex> g(w.m);
    // The thread starts with the first connect and serves all later ones.
    if (!w.started) {
        w.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (w.wake < 0) throw SocketError("TcpSocket, no socket thread: " + ErrnoText(errno), errno);
        std::thread(Run).detach();
        w.started = true;
    }
    // Added before the wake-up, so the thread's next copy of the list contains it.
    w.pending.push_back(s);
    w.Wake();
}

// Ends the link after a failed operation. The socket's lock is held.
void End(State& s, int err) {
    // Closed and Idle stay as they are; only a live or starting link can end.
    if (s.phase == Phase::Connected || s.phase == Phase::Connecting) s.phase = Phase::Ended;
    s.error = err;
}

}  // namespace

int Endpoint::port() const {
    // Ports are stored in network byte order, hence the conversion.
    if (family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

std::string Endpoint::ToString() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (family() == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(port());
    }
    if (family() == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
        // The brackets keep the port apart from the colons of the address, as in "[::1]:80".
        return "[" + std::string(text) + "]:" + std::to_string(port());
    }
    return "?";
}

Endpoint TcpSocket::Resolve(const std::string& host, int port, int family) {
    if (port < 0 || port > 65535) throw SocketError("TcpSocket, invalid port: " + std::to_string(port), EINVAL);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || !found) {
        if (found) ::freeaddrinfo(found);
        // The code passed on here is getaddrinfo's own, not an errno.
        throw SocketError("TcpSocket, name lookup failed: " + host + ", " + ::gai_strerror(rc), rc);
    }
    Endpoint e;
    // Only the first address found is used.
    std::memcpy(&e.address, found->ai_addr, found->ai_addrlen);
    e.length = found->ai_addrlen;
    ::freeaddrinfo(found);
    return e;
}

TcpSocket::TcpSocket(int family) : s_(std::make_shared<State>()) {
    // Non-blocking from the start, so connect returns at once and its outcome is awaited by the
    // watcher.
    s_->fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s_->fd < 0) throw SocketError("TcpSocket, socket failed: " + ErrnoText(errno), errno);
}

TcpSocket::~TcpSocket() { Close(); }

void TcpSocket::ConnectAsync(const Endpoint& endpoint, std::function<void()> onComplete) {
    {
        std::lock_guard<std::mutex> g(s_->m);
        // One connect per socket: after a failure or a close, a new TcpSocket is needed.
        if (s_->phase != Phase::Idle || s_->fd < 0)
            throw SocketError("TcpSocket, connect on a socket already used or closed", EISCONN);
        s_->onComplete = std::move(onComplete);
        s_->phase = Phase::Connecting;
        int rc = ::connect(s_->fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length);
        // EINPROGRESS is the normal case and means the connect is under way.
        if (rc != 0 && errno != EINPROGRESS) {
            End(*s_, errno);
            // An immediate failure never reaches the watcher, so its callback is posted from here,
            // with the errno already recorded.
            Post(std::move(s_->onComplete));
            return;
        }
    }
    // An immediate success is found by the thread too, so the callback always comes the same way.
    Watch(s_);
}

bool TcpSocket::Connecting() const {
    std::lock_guard<std::mutex> g(s_->m);
    return s_->phase == Phase::Connecting;
}

bool TcpSocket::Connected() const {
    std::lock_guard<std::mutex> g(s_->m);
    return s_->phase == Phase::Connected;
}

bool TcpSocket::IsOpen() const {
    std::lock_guard<std::mutex> g(s_->m);
    return s_->fd >= 0;
}

int TcpSocket::LastError() const {
    std::lock_guard<std::mutex> g(s_->m);
    return s_->error;
}

void TcpSocket::ReceiveBufferSize(int bytes) {
    std::lock_guard<std::mutex> g(s_->m);
    if (s_->fd >= 0) ::setsockopt(s_->fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int TcpSocket::ReceiveBufferSize() const {
    std::lock_guard<std::mutex> g(s_->m);
    int v = 0;
    socklen_t len = sizeof v;
    // Linux doubles the size that was set to cover its own bookkeeping, so this may return more
    // than was asked for.
    if (s_->fd >= 0) ::getsockopt(s_->fd, SOL_SOCKET, SO_RCVBUF, &v, &len);
    return v;
}

size_t TcpSocket::Available() const {
    std::lock_guard<std::mutex> g(s_->m);
    int n = 0;
    if (s_->fd < 0 || ::ioctl(s_->fd, FIONREAD, &n) != 0 || n < 0) return 0;
    return static_cast<size_t>(n);
}

// Never waits. A return of 0 means either that no data is there yet or that the link is over;
// Connected() tells the two apart, and LastError() gives the cause.
size_t TcpSocket::Read(uint8_t* out, size_t n) {
    std::lock_guard<std::mutex> g(s_->m);
    if (s_->phase != Phase::Connected || n == 0) return 0;
    for (;;) {
        ssize_t r = ::recv(s_->fd, out, n, MSG_DONTWAIT);
        if (r > 0) return static_cast<size_t>(r);
        if (r == 0) {
            // The peer finished sending: an orderly end, recorded as error 0.
            End(*s_, 0);
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) End(*s_, errno);
        return 0;
    }
}

// Returns only when all bytes are handed to the kernel, and throws otherwise. The socket's lock is
// held throughout, so two callers cannot mix their bytes.
void TcpSocket::SendAll(const uint8_t* data, size_t n) {
    std::lock_guard<std::mutex> g(s_->m);
    if (s_->phase != Phase::Connected) throw SocketError("TcpSocket, send: not connected", ENOTCONN);
    {
        std::lock_guard<std::mutex> wg(W().m);
        if (W().failCount > 0) {
            // Each send on a connected socket uses up one injected failure: with a count of 2, the
            // next two calls fail, whichever sockets make them, and the third goes through.
            --W().failCount;
            int e = W().failErrno;
            End(*s_, e);
            throw SocketError("TcpSocket, send failed: " + ErrnoText(e), e);
        }
    }
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole block; partial progress does not extend it.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s_->sendTimeout));
    size_t sent = 0;
    while (sent < n) {
        // MSG_NOSIGNAL turns a broken link into an EPIPE error; the SIGPIPE sent otherwise would
        // end the process by default.
        ssize_t r = ::send(s_->fd, data + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                End(*s_, ETIMEDOUT);
                throw SocketError("TcpSocket, send timed out with " + std::to_string(sent) + " of " + std::to_string(n) +
                                      " bytes written",
                                  ETIMEDOUT);
            }
            // Waits at most a second at a time and then tries again: 2500 ms left means waits of
            // up to 1000, 1000 and 500.
            pollfd p{s_->fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
            continue;
        }
        int e = r < 0 ? errno : EPIPE;
        End(*s_, e);
        throw SocketError("TcpSocket, send failed: " + ErrnoText(e), e);
    }
}

double TcpSocket::SendTimeout() const {
    std::lock_guard<std::mutex> g(s_->m);
    return s_->sendTimeout;
}

void TcpSocket::SendTimeout(double seconds) {
    std::lock_guard<std::mutex> g(s_->m);
    s_->sendTimeout = seconds;
}

void TcpSocket::Shutdown() {
    std::lock_guard<std::mutex> g(s_->m);
    // The descriptor and the phase stay as they are; a later Read finds the end once the received
    // data is used up.
    if (s_->fd >= 0) ::shutdown(s_->fd, SHUT_RDWR);
}

void TcpSocket::Close() {
    bool connecting;
    {
        std::lock_guard<std::mutex> g(s_->m);
        // A second Close does nothing, so the destructor may follow an explicit one.
        if (s_->fd < 0) return;
        // Noted before the phase is overwritten, since the wake-up below depends on it.
        connecting = s_->phase == Phase::Connecting;
        ::close(s_->fd);
        s_->fd = -1;
        s_->phase = Phase::Closed;
    }
    // The thread may be waiting without limit; woken, it drops the closed socket from its list and
    // posts the callback.
    if (connecting) W().Wake();
}

void TcpSocket::FaultInjector::HoldConnects() {
    std::lock_guard<std::mutex> g(W().m);
    W().holding = true;
}

void TcpSocket::FaultInjector::ReleaseConnects() {
    std::vector<std::shared_ptr<State>> held;
    {
        std::lock_guard<std::mutex> g(W().m);
        W().holding = false;
        // Taken out under the watcher's lock and finished after it is released, because the socket
        // locks must not be acquired inside it.
        held.swap(W().held);
    }
    for (auto& s : held) {
        std::function<void()> done;
        {
            std::lock_guard<std::mutex> g(s->m);
            done = Finish(*s);
        }
        Post(std::move(done));
    }
}

size_t TcpSocket::FaultInjector::HeldConnects() {
    std::lock_guard<std::mutex> g(W().m);
    return W().held.size();
}

void TcpSocket::FaultInjector::FailSends(int errorNumber, int count) {
    std::lock_guard<std::mutex> g(W().m);
    W().failErrno = errorNumber;
    W().failCount = count;
}

void TcpSocket::FaultInjector::Reset() {
    std::lock_guard<std::mutex> g(W().m);
    W().holding = false;
    W().held.clear();
    W().failErrno = 0;
    W().failCount = 0;
}

}  // namespace Platform
