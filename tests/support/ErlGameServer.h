#pragma once
// The escript game server (tests/peers/erl_peer.escript server or rawecho) as a child process:
// started on a free loopback port with a script, its standard output kept line by line, ended
// by closing its standard input and SIGTERM to its pid.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OrvaneTest {

class ErlGameServer {
public:
    struct Options {
        std::string mode = "server";  // or "rawecho"
        std::string script;           // file:consult terms, each ending with "."
        int32_t seed1 = 1001;         // the client's send seed on connection 1
        int32_t seed2 = 2002;         // its receive seed
        bool quiet = false;           // no "req" line per frame (benchmarks)
    };

    ErlGameServer(std::string escript, std::string peerScript, Options options)
        : escript_(std::move(escript)), peer_(std::move(peerScript)), options_(std::move(options)) {}
    ~ErlGameServer() { Stop(); }
    ErlGameServer(const ErlGameServer&) = delete;
    ErlGameServer& operator=(const ErlGameServer&) = delete;

    // Starts it and waits for "listening PORT" (the escript's start-up takes a moment).
    bool Start(double seconds = 60) {
        namespace fs = std::filesystem;
        static int counter = 0;
        dir_ = fs::temp_directory_path() / ("erl-server-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
        std::vector<std::string> args{escript_, peer_, options_.mode};
        if (options_.mode == "server") {
            std::ofstream(dir_ / "script.txt") << options_.script;
            args.insert(args.end(), {"--script", (dir_ / "script.txt").string(), "--seeds", std::to_string(options_.seed1),
                                     std::to_string(options_.seed2)});
            if (options_.quiet) args.push_back("--quiet");
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return false;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid_ < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return false;
        }
        stdin_ = in[1];
        reader_ = std::thread([this, fd = out[0]] { ReadLines(fd); });
        std::string listening;
        if (!WaitFor([&](const std::vector<std::string>& lines) {
                for (auto& l : lines)
                    if (l.rfind("listening ", 0) == 0) return listening = l, true;
                return false;
            },
                     seconds))
            return false;
        port_ = std::stoi(listening.substr(10));
        return true;
    }

    void Stop() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (reader_.joinable()) reader_.join();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    int Port() const { return port_; }

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> g(m_);
        return lines_;
    }
    // The lines that start with the prefix ("req ", "conn 2 ").
    std::vector<std::string> LinesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (auto& l : Lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // Waits (real time) until the predicate holds over the lines so far.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& holds, double seconds = 30) const {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return holds(lines_); });
    }
    // Waits until at least n lines start with the prefix.
    bool WaitLines(const std::string& prefix, size_t n = 1, double seconds = 30) const {
        return WaitFor(
            [&](const std::vector<std::string>& lines) {
                size_t k = 0;
                for (auto& l : lines) k += l.rfind(prefix, 0) == 0;
                return k >= n;
            },
            seconds);
    }

private:
    void ReadLines(int fd) {
        std::string partial;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            partial.append(buf, static_cast<size_t>(n));
            size_t at;
            while ((at = partial.find('\n')) != std::string::npos) {
                {
                    std::lock_guard<std::mutex> g(m_);
                    lines_.push_back(partial.substr(0, at));
                }
                cv_.notify_all();
                partial.erase(0, at + 1);
            }
        }
        ::close(fd);
        cv_.notify_all();
    }

    std::string escript_, peer_;
    Options options_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
    std::thread reader_;
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    std::vector<std::string> lines_;
};

}  // namespace OrvaneTest
