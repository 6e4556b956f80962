/*
 * Turns the program's arguments into a CommandLineOutcome. The items from readArguments are taken
 * in order, and the first help, version or faulty item decides the outcome at once. So with
 * '--help --service-host x' the help is printed, while '--service-host x --help' ends in a usage
 * error if x is refused. Each accepted --service-host is applied through setServiceHost as it is
 * met, and the window opens only when every item passes.
 */
#include "window/command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "cli/options.h"
#include "links/exchange.h"

namespace tovrel {

namespace {

constexpr const char* kUsage =
    "usage: tovrel [--service-host HOST[:PORT]]\n"
    "       tovrel --help | --version\n";

// %s: the built-in service address.
constexpr const char* kHelp =
    "\n"
    "Opens the Tovrel window: paste a share page's address, press Get, type the\n"
    "captcha shown in the pane, press Enter, and Copy puts the download address\n"
    "on the clipboard.\n"
    "\n"
    "  --service-host HOST[:PORT]\n"
    "             use this file-sharing service host for this run instead of\n"
    "             the built-in one (%s)\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

// Writes the problem on its own line after the program's name, then the usage lines, and gives
// status 2 without opening the window.
CommandLineOutcome usageError(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "tovrel: %s\n%s", problem.c_str(), kUsage);
    return {false, 2};
}

// Flushes the printed help or version, since the outcome ends the program with status 0.
CommandLineOutcome finish(std::FILE* out) {
    std::fflush(out);
    return {false, 0};
}

}  // namespace

CommandLineOutcome readCommandLine(int argc, const char* const* argv, std::FILE* out,
                                   std::FILE* err) {
    using Kind = CommandLineItem::Kind;
    // The help names the built-in host even after a --service-host before it.
    const Text builtIn = serviceBaseAddress();
    // With dashDashEndsOptions off, "--" is not read as the end of the options.
    const CommandLineRules rules{.options = {{"--help"}, {"--version"}, kServiceHostOption},
                                 .dashDashEndsOptions = false};
    const std::vector<std::string> arguments(argv, argv + argc);
    for (const CommandLineItem& item : readArguments(arguments, rules)) {
        // The window takes no operands, so a plain argument is refused just like an unknown
        // option.
        if (item.kind == Kind::argument || item.kind == Kind::unknown)
            return usageError(err, "unknown argument '" + item.value + "'");
        if (item.kind == Kind::missingValue)
            return usageError(err, "--service-host needs HOST[:PORT]");
        if (item.name == "--help") {
            std::fprintf(out, "%s", kUsage);
            std::fprintf(out, kHelp, builtIn.c_str());
            return finish(out);
        }
        if (item.name == "--version") {
            std::fprintf(out, "tovrel %s\n", kVersion);
            return finish(out);
        }
        // The empty text would silently mean the built-in host: refuse it too.
        const std::string& host = item.value;
        if (host.empty() || !setServiceHost(host))
            return usageError(err,
                              "not a host name or address with an optional port from 1 "
                              "to 65535: '" +
                                  host + "'");
    }
    return {};
}

}  // namespace tovrel
