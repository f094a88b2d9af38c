// The Windows tests' way to this machine's programs under Wine (tests/windows/host_bridge.py):
// one request per TCP connection to 127.0.0.1:LINGWELL_TEST_HOST_BRIDGE. Without the bridge
// every request fails as a missing program would, so a test that needs a peer skips or fails
// as it does on a machine without that peer. host_path is there on every platform.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lingwell_host_bridge {

inline std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2 + 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;  // "-" keeps an empty field a field
}

inline std::string from_hex(const std::string& hex) {
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1]));
    return out;
}

inline bool start_winsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// One open connection: the request is sent at once; `answer` reads the one reply line.
class Connection {
public:
    explicit Connection(const std::vector<std::string>& fields) {
        const char* port = std::getenv("LINGWELL_TEST_HOST_BRIDGE");
        if (port == nullptr || *port == '\0') return;
        if (!start_winsock()) return;
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close();
            return;
        }
        std::string line;
        for (const auto& f : fields) line += (line.empty() ? "" : "\t") + to_hex(f);
        line += '\n';
        for (std::size_t sent = 0; sent < line.size();) {
            const int n = ::send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
            if (n <= 0) {
                close();
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
    }
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return socket_ != INVALID_SOCKET; }

    // The status and data of the reply; status -1 when there was none. A reply may be hundreds
    // of megabytes: only what each read added is searched for the line end.
    std::pair<int, std::string> answer() {
        std::string line;
        char buf[65536];
        std::size_t end = std::string::npos;
        while (open() && end == std::string::npos) {
            const int n = ::recv(socket_, buf, sizeof buf, 0);
            if (n <= 0) break;
            const std::size_t searched = line.size();
            line.append(buf, static_cast<std::size_t>(n));
            end = line.find('\n', searched);
        }
        const auto space = line.find(' ');
        if (space == std::string::npos || end == std::string::npos) return {-1, {}};
        return {std::atoi(line.substr(0, space).c_str()), from_hex(line.substr(space + 1, end - space - 1))};
    }

    void close() {
        if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// A POSIX shell command run on this machine: its exit status and standard output. A missing
// bridge answers as a shell answers for a missing program (127).
inline std::pair<int, std::string> run(const std::string& command) {
    char cwd[4096] = "";
    std::string dir = _getcwd(cwd, sizeof cwd) ? cwd : "";
    Connection c({"run", command, dir});
    if (!c.open()) return {127, {}};
    auto [status, output] = c.answer();
    return {status < 0 ? 127 : status, output};
}

// The path on this machine that `path` stands for, as UTF-8: what a program run through the
// bridge names the same file by (the Linux path of the Wine drive's folder, with "/"). A test
// puts it where the bridge cannot translate (inside a file, a Python literal) and compares it
// with the paths such a program prints. Without the bridge: the path itself.
inline std::string host_path(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    const std::string text(utf8.begin(), utf8.end());
    Connection c({"path", text});
    if (!c.open()) return text;
    auto [status, output] = c.answer();
    return status == 0 ? output : text;
}

}  // namespace lingwell_host_bridge

#else

namespace lingwell_host_bridge {

// Programs run here see the test's own paths.
inline std::string host_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace lingwell_host_bridge

#endif  // _WIN32
