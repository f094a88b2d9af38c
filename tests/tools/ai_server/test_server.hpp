// Starts tests/tools/ai_server/ai_server.py (the local HTTPS stand-in for the AI providers) on a
// free 127.0.0.1 port for one test, and reads back its request log. Under Wine the server runs
// on the Linux side through the host bridge (tests/windows/host_bridge.py).
#pragma once

#ifdef _WIN32
#include "support/host_bridge.hpp"
#include "support/posix.hpp"
#else
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/json.hpp"

#ifndef LINGWELL_AI_SERVER_SCRIPT
#define LINGWELL_AI_SERVER_SCRIPT LINGWELL_SOURCE_DIR "/tests/tools/ai_server/ai_server.py"
#endif

namespace lingwell::test {

class AiTestServer {
public:
    struct Options {
        // The one DNS name on the server certificate; empty: IP 127.0.0.1 and DNS localhost.
        std::string host_name;
        // Folder of the CA that signs the certificate (made there when missing); empty: the
        // server's own. Use another server's ca_dir() to share a CA.
        std::filesystem::path ca_dir;
    };

    AiTestServer() : AiTestServer(Options{}) {}

    explicit AiTestServer(Options options) {
#ifdef _WIN32
        tmpl_ = (std::filesystem::temp_directory_path() / "lingwell-ai-server-XXXXXX").string();
#else
        const char* tmp = std::getenv("TMPDIR");
        tmpl_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lingwell-ai-server-XXXXXX";
#endif
        if (!mkdtemp(tmpl_.data())) throw std::runtime_error("ai test server: mkdtemp failed");
        workdir_ = tmpl_;
        try {
            start(options);
        } catch (...) {
            stop();
            std::error_code ec;
            std::filesystem::remove_all(workdir_, ec);
            throw;
        }
    }

    ~AiTestServer() {
        stop();
        std::error_code ec;
        std::filesystem::remove_all(workdir_, ec);
    }

    AiTestServer(const AiTestServer&) = delete;
    AiTestServer& operator=(const AiTestServer&) = delete;

    int port() const { return port_; }
#ifdef _WIN32
    // Schannel matches the certificate by its DNS name (localhost, the loopback address too).
    std::string url() const { return "https://localhost:" + std::to_string(port_); }
#else
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }
#endif
    const std::filesystem::path& ca_file() const { return ca_file_; }
    std::filesystem::path ca_dir() const { return ca_file_.parent_path(); }
    const std::filesystem::path& workdir() const { return workdir_; }

    // Replaces the reply script (see ai_server.py for its form); written atomically.
    void set_script(const json::Value& script) const {
        auto tmp = workdir_ / "script.json.tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << json::dump(script);
        }
        std::filesystem::rename(tmp, script_);
    }

    // One reply for one path (or path prefix ending in "*").
    void reply(const std::string& path, json::Value reply) const {
        json::Object script;
        script[path] = std::move(reply);
        set_script(json::Value(std::move(script)));
    }

    // The requests logged so far, each {"method", "path", "version", "headers", "body"}.
    std::vector<json::Value> requests() const {
        std::ifstream in(log_, std::ios::binary);
        std::vector<json::Value> out;
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(json::parse(line));
        return out;
    }

    void clear_requests() const { std::ofstream(log_, std::ios::binary | std::ios::trunc); }

    // Points a test-seam build of the program at this server through the environment, for
    // every provider, with `timeout_ms` for connecting and for each wait for data.
    void export_environment(int timeout_ms = 5000) const {
        setenv("LINGWELL_TEST_OPENAI_URL", url().c_str(), 1);
        setenv("LINGWELL_TEST_GEMINI_URL", url().c_str(), 1);
        setenv("LINGWELL_TEST_OPENROUTER_URL", url().c_str(), 1);
        setenv("LINGWELL_TEST_CA_FILE", ca_file_.string().c_str(), 1);
        setenv("LINGWELL_TEST_HTTP_TIMEOUT_MS", std::to_string(timeout_ms).c_str(), 1);
    }

    static void clear_environment() {
        for (const char* name : {"LINGWELL_TEST_OPENAI_URL", "LINGWELL_TEST_GEMINI_URL",
                                 "LINGWELL_TEST_OPENROUTER_URL", "LINGWELL_TEST_CA_FILE",
                                 "LINGWELL_TEST_HTTP_TIMEOUT_MS"})
            unsetenv(name);
    }

    // A 127.0.0.1 port that nothing listens on (just released by the kernel).
    static int closed_port() {
#ifdef _WIN32
        ::lingwell_host_bridge::start_winsock();
        SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int len = sizeof addr;
        if (fd == INVALID_SOCKET || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (fd != INVALID_SOCKET) ::closesocket(fd);
            throw std::runtime_error("ai test server: no free port");
        }
        ::closesocket(fd);
        return ntohs(addr.sin_port);
#else
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (fd >= 0) ::close(fd);
            throw std::runtime_error("ai test server: no free port");
        }
        ::close(fd);
        return ntohs(addr.sin_port);
#endif
    }

    void stop() {
#ifdef _WIN32
        server_.reset();  // the bridge stops the server when its connection closes
#else
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_fd_ >= 0) {
            ::close(out_fd_);
            out_fd_ = -1;
        }
#endif
    }

private:
    static std::string python() {
        if (const char* p = std::getenv("LINGWELL_TEST_PYTHON"); p && *p) return p;
#ifdef _WIN32
        return "/usr/bin/python3";  // run by the bridge, on the Linux side
#endif
        if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
        return "python3";
    }

    void start(const Options& options) {
        // Requests to 127.0.0.1 must never go through a proxy from the environment.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);

        std::vector<std::string> args{python(), LINGWELL_AI_SERVER_SCRIPT, "--workdir", workdir_.string()};
        if (!options.host_name.empty()) args.insert(args.end(), {"--host-name", options.host_name});
        if (!options.ca_dir.empty()) args.insert(args.end(), {"--ca-dir", options.ca_dir.string()});
#ifdef _WIN32
        // The script's path is this machine's: it goes to the bridge as it is.
        args.insert(args.begin(), "spawn");
        server_ = std::make_unique<::lingwell_host_bridge::Connection>(args);
        auto [status, line] = server_->answer();
        if (status != 0 || line.find('\n') == std::string::npos) {
            stop();
            throw std::runtime_error("ai test server: not started (is the host bridge running?)");
        }
        // Its paths are the Linux ones: the same files on Wine's Z: drive.
        auto windows_path = [](const std::string& p) { return std::filesystem::path("Z:" + p); };
#else
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("ai test server: pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("ai test server: fork failed");
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out_fd_ = fds[0];

        // The server prints one JSON line once it listens.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd p{out_fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                stop();
                throw std::runtime_error("ai test server: no start-up line within 30 s");
            }
            char buf[512];
            ssize_t n = ::read(out_fd_, buf, sizeof buf);
            if (n <= 0) {
                stop();
                throw std::runtime_error("ai test server: exited before it listened (see stderr)");
            }
            line.append(buf, static_cast<std::size_t>(n));
        }
        auto windows_path = [](const std::string& p) { return std::filesystem::path(p); };
#endif
        json::Value ready = json::parse(line.substr(0, line.find('\n')));
        const auto& o = ready.as_object();
        port_ = static_cast<int>(o.at("port").as_int());
        ca_file_ = windows_path(o.at("ca_file").as_string());
        script_ = windows_path(o.at("script").as_string());
        log_ = windows_path(o.at("log").as_string());
    }

    std::string tmpl_;
    std::filesystem::path workdir_;
    std::filesystem::path ca_file_;
    std::filesystem::path script_;
    std::filesystem::path log_;
    int port_ = 0;
#ifdef _WIN32
    std::unique_ptr<::lingwell_host_bridge::Connection> server_;
#else
    pid_t pid_ = -1;
    int out_fd_ = -1;
#endif
};

}  // namespace lingwell::test
