#pragma once
// A plain TCP listener on 127.0.0.1 (a free port) for tests that need the other end of a raw
// socket: accepts on demand (blocking), drops accepted sockets by FIN or RST, reads exactly.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace OrvaneTest {

class LoopbackListener {
public:
    LoopbackListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 64) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() {
        for (int c : accepted_) ::close(c);
        if (fd_ >= 0) ::close(fd_);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    // The next connection's socket, owned by the listener; -1 once StopAccepting was called.
    int Accept() {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> g(m_);
        if (c >= 0) accepted_.push_back(c);
        return c;
    }
    // Closes an accepted socket now; with reset, by RST.
    void Drop(int c, bool reset) {
        if (reset) {
            linger l{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c);
        std::lock_guard<std::mutex> g(m_);
        std::erase(accepted_, c);
    }
    // A blocked Accept returns -1.
    void StopAccepting() { ::shutdown(fd_, SHUT_RDWR); }
    // Later connects are refused.
    void CloseListening() {
        ::close(fd_);
        fd_ = -1;
    }

    // Exactly n bytes from c (blocking); fewer when the peer closes first.
    static std::vector<uint8_t> ReadExactly(int c, size_t n) {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::recv(c, out.data() + got, n - got, 0);
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::mutex m_;
    std::vector<int> accepted_;
};

}  // namespace OrvaneTest
