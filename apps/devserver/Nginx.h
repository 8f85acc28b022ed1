#pragma once
// nginx as the independent byte-range server for tests and benchmarks: started as a child on
// 127.0.0.1 with a generated configuration whose pid file, logs and temp paths all live in its
// own temp folder (so it runs without root), serving one folder, and stopped again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace DevServer {

class Nginx {
public:
    // `program`: the nginx binary; `root`: the folder served at "/".
    Nginx(std::string program, std::string root) : program_(std::move(program)), root_(std::move(root)) {}
    ~Nginx() { Stop(); }

    // Serves HTTPS instead, with this certificate and key (PEM files).
    void UseTls(std::string certFile, std::string keyFile) {
        cert_ = std::move(certFile);
        key_ = std::move(keyFile);
    }
    // Sends each answer at most this fast (nginx's limit_rate), so that little of a body waits in
    // socket buffers when the server goes; before Start. 0: no limit.
    void LimitRate(int64_t bytesPerSecond) { limitRate_ = bytesPerSecond; }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Start() {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() / ("nginx-" + std::to_string(::getpid()) + "-" + std::to_string(Counter()++));
        fs::create_directories(dir_ / "tmp");
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            if (port_ <= 0) continue;
            WriteConfig();
            pid_ = ::fork();
            if (pid_ == 0) {
                std::string conf = (dir_ / "nginx.conf").string(), prefix = dir_.string() + "/";
                ::execl(program_.c_str(), "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (pid_ < 0) break;
            if (WaitReady()) return true;
            // Another port next time, in the same folder (the configuration is rewritten).
            Kill();
        }
        std::fprintf(stderr, "nginx: not serving on 127.0.0.1 after 5 attempts (10 s each); its error log:\n%s\n",
                     ErrorLog().c_str());
        Stop();
        return false;
    }

    // Ends the server as Stop does (its connections close with it) but keeps its folder and port,
    // so that StartAgain brings the same address back.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // After Kill: the same configuration on the same port; false when it did not come up (the
    // port taken meanwhile).
    bool StartAgain() {
        if (pid_ > 0 || dir_.empty()) return false;
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string conf = (dir_ / "nginx.conf").string(), prefix = dir_.string() + "/";
            ::execl(program_.c_str(), "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid_ > 0 && WaitReady();
    }

    void Stop() {
        Kill();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
            dir_.clear();
        }
    }

    int Port() const { return port_; }
    std::string BaseUrl() const { return (cert_.empty() ? "http://" : "https://") + std::string("127.0.0.1:") + std::to_string(port_); }
    // One line per request: "<request line> <status> <Range header or -> <body bytes>".
    std::string AccessLog() const {
        std::ifstream in(dir_ / "access.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string ErrorLog() const {
        std::ifstream in(dir_ / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static int& Counter() {
        static int n = 0;
        return n;
    }

    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        int port = -1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        ::close(fd);
        return port;
    }

    void WriteConfig() {
        std::string d = dir_.string();
        std::ofstream conf(dir_ / "nginx.conf");
        conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log warn;\n"
             << "events { worker_connections 1024; }\n"
             << "http {\n"
             << "  log_format ranges '$request $status $http_range $body_bytes_sent';\n"
             << "  access_log " << d << "/access.log ranges;\n"
             << "  client_body_temp_path " << d << "/tmp/body;\n  proxy_temp_path " << d << "/tmp/proxy;\n"
             << "  fastcgi_temp_path " << d << "/tmp/fastcgi;\n  uwsgi_temp_path " << d << "/tmp/uwsgi;\n"
             << "  scgi_temp_path " << d << "/tmp/scgi;\n"
             << "  default_type application/octet-stream;\n  sendfile on;\n  tcp_nopush on;\n"
             << "  keepalive_requests 100000;\n  keepalive_timeout 30s;\n"
             << (limitRate_ > 0 ? "  limit_rate " + std::to_string(limitRate_) + ";\n" : std::string())
             << "  server {\n    listen 127.0.0.1:" << port_ << (cert_.empty() ? "" : " ssl") << ";\n";
        if (!cert_.empty()) conf << "    ssl_certificate " << cert_ << ";\n    ssl_certificate_key " << key_ << ";\n";
        conf << "    root " << root_ << ";\n  }\n"
             << "}\n";
    }

    bool WaitReady() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;  // it exited: most likely the port was taken meanwhile
            }
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port_));
            bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
            ::close(fd);
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::string program_, root_, cert_, key_;
    std::filesystem::path dir_;
    int port_ = -1;
    pid_t pid_ = -1;
    int64_t limitRate_ = 0;
};

}  // namespace DevServer
