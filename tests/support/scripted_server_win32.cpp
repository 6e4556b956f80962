// The scripted server for a Windows test program under Wine: a session of the
// server that the test run started on the Linux side (wine_session.sh), over
// a loopback connection; its port is in TOVREL_SCRIPTED_SERVER_PORT_FILE.
#include "tests/support/scripted_server.h"

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace tovrel::fakes {

namespace {

// Winsock is started once, on the first call, and the result is kept; a failed start is not tried
// again.
bool winsockReady() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Gives INVALID_SOCKET when Winsock is not up, when port is not positive (as when the port file
// could not be read), or when the connection fails; the socket is closed in that last case.
SOCKET connectToLoopback(int port) {
    if (!winsockReady() || port <= 0) return INVALID_SOCKET;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The first integer in the file; 0 when the file is missing or does not start with a number.
int sessionPort() {
    std::ifstream file(TOVREL_SCRIPTED_SERVER_PORT_FILE);
    int port = 0;
    file >> port;
    return port;
}

// Owns the socket and closes it on destruction; copying is deleted so it is closed only once.
class SocketChannel final : public LineChannel {
  public:
    explicit SocketChannel(SOCKET s) : socket_(s) {}
    ~SocketChannel() override {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    SocketChannel(const SocketChannel&) = delete;
    SocketChannel& operator=(const SocketChannel&) = delete;

    // send may take only part of the text, so the rest is sent until all of it has gone; an error
    // or a zero count gives false.
    bool write(const std::string& text) override {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const int n =
                send(socket_, text.data() + sent, static_cast<int>(text.size() - sent), 0);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // pending_ holds bytes received after the last returned line, so a buffered line is returned
    // before any wait. A '\r' before the '\n' stays in the line. The time left becomes a timeval,
    // 1500 ms as {1, 500000}; a passed deadline gives a zero wait, a single poll. On timeout or a
    // closed connection, a partial line stays in pending_.
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) override {
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(socket_, &readable);
            const long ms = std::max<long>(0, static_cast<long>(left.count()));
            timeval wait{ms / 1000, (ms % 1000) * 1000};
            if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return std::nullopt;
            char buffer[65536];
            const int n = recv(socket_, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

  private:
    SOCKET socket_;
    std::string pending_;
};

// A control connection to the session server, or null.
std::unique_ptr<SocketChannel> openSession() {
    const SOCKET s = connectToLoopback(sessionPort());
    if (s == INVALID_SOCKET) return nullptr;
    return std::make_unique<SocketChannel>(s);
}

}  // namespace

// The server is asked to start with a "start" line, with the certificate and key appended when
// given; on a failed write the session is closed and channel_ is left unchanged.
bool ScriptedServer::start(const std::string& certFile, const std::string& keyFile) {
    auto session = openSession();
    if (!session) return false;
    if (!session->write(certFile.empty() ? "start\n" : "start " + certFile + " " + keyFile + "\n"))
        return false;
    channel_ = std::move(session);
    return readPorts();
}

// A session of its own, closed on return; the server must answer with the line "ok" within 30
// seconds.
bool makeTestCertificates(const std::string& directory) {
    auto session = openSession();
    if (!session || !session->write("certificates " + directory + "\n")) return false;
    const auto answer =
        session->readLine(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    return answer && *answer == "ok";
}

// Binding to port 0 gets a free port from the system, and closing the socket leaves it refusing
// connections; 0 when Winsock is not up.
int refusedPort() {
    if (!winsockReady()) return 0;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// Process id, tick count and counter make each name distinct; create_directory gives false for an
// existing path, so the next name is tried, up to 100 times, then an empty string.
std::string makeTemporaryDirectory(const std::string& prefix) {
    // "/tmp/..." is Z:\tmp\... under Wine, the same folder on the Linux side.
    static std::atomic<int> count{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = "/tmp/" + prefix + "-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(GetTickCount64()) + "-" +
                                 std::to_string(count++);
        std::error_code error;
        if (std::filesystem::create_directory(path, error)) return path;
    }
    return {};
}

}  // namespace tovrel::fakes
