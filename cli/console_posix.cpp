#include "cli/console.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace tovrel {

namespace {

volatile std::sig_atomic_t interruptSeen = 0;

void onInterrupt(int) {
    interruptSeen = 1;
}

}  // namespace

bool isTerminal(int fd) {
    return isatty(fd) == 1;
}

void useBinaryStandardStreams() {}

bool readLine(std::FILE* file, std::string& line) {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t length = getline(&buffer, &capacity, file);
    if (length >= 0) line.assign(buffer, static_cast<std::size_t>(length));
    std::free(buffer);
    return length >= 0;
}

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART, so that a read waiting for the code returns at once;
    // SA_RESETHAND, so that a second Ctrl-C ends the process.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() {
    return interruptSeen != 0;
}

}  // namespace tovrel
