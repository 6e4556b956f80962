// The scripted server as a child process, spoken to over pipes.
#include "tests/support/child_process.h"
#include "tests/support/scripted_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tovrel::fakes {

namespace {

// Owns the piped child process and forwards each write and each deadline-bound line read to it, so
// the server process lives exactly as long as the channel held in channel_.
class ChildChannel final : public LineChannel {
  public:
    explicit ChildChannel(std::unique_ptr<ChildProcess> process) : process_(std::move(process)) {}
    bool write(const std::string& text) override { return process_->write(text); }
    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) override {
        return process_->readLine(deadline);
    }

  private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace

// With a certificate file, the certificate and key are passed to the script as two more arguments.
// If the child is not running, channel_ is left as it was and false comes back; otherwise the
// result is whether the first "ports" line could be read.
bool ScriptedServer::start(const std::string& certFile, const std::string& keyFile) {
    std::vector<std::string> argv = {"python3", TOVREL_SCRIPTED_SERVER};
    if (!certFile.empty()) {
        argv.push_back(certFile);
        argv.push_back(keyFile);
    }
    auto process = std::make_unique<ChildProcess>(
        argv, ChildProcess::Options{.pipeInput = true, .output = ChildProcess::Output::piped});
    if (!process->running()) return false;
    channel_ = std::make_unique<ChildChannel>(std::move(process));
    return readPorts();
}

// The script makes the files itself; its output is thrown away, and success means only that the
// shell command exited with status 0.
bool makeTestCertificates(const std::string& directory) {
    const std::string command = std::string("python3 '") + TOVREL_SCRIPTED_SERVER +
                                "' --certificates '" + directory + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Binding to port 0 lets the system pick a free loopback port, getsockname reads back which one,
// and closing the socket leaves nothing listening there.
int refusedPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    close(s);
    return ntohs(address.sin_port);
}

// mkdtemp replaces the trailing XXXXXX in place and creates the directory; an empty string means
// it could not.
std::string makeTemporaryDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

}  // namespace tovrel::fakes
