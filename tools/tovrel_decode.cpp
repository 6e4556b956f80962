// tovrel-decode: prints the plain address behind each download-manager link
// given on the command line, or read from standard input one per line.
//
//   tovrel-decode [--raw] [--uri] [LINK ...]
//   tovrel-decode --help | --version
//
// Links and results are UTF-8 on the terminal and code page 936 inside the
// decoder, and a result is what the window would show (downloadAddress).
// --raw passes the bytes through unchanged both ways and prints the decoded
// bytes as they are; --uri prints the address in the form a downloader
// fetches byte for byte, the form the window copies and tovrel-get prints.
// The exit status is 0 when every link gave an address, 1 when at least one
// gave none, 2 on a usage error.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "base/uri.h"
#include "base/version.h"
#include "cli/console.h"
#include "cli/options.h"
#include "links/address.h"
#include "links/decode.h"

namespace {

constexpr std::string_view kUsage = "usage: tovrel-decode [--raw] [--uri] [LINK ...]\n";

constexpr std::string_view kHelp =
    "Prints the plain address behind each thunder://, flashget:// or qqdl:// link\n"
    "(a plain http address is printed unchanged), one line per link; an empty line\n"
    "stands for a link that gives no address. An address with control characters,\n"
    "or a decoded one that is not http, https, ftp, ed2k or magnet, is not printed:\n"
    "its line is empty and standard error says why. With no LINK, links are read\n"
    "from standard input, one per line.\n"
    "\n"
    "  --raw   pass the bytes through unchanged instead of converting UTF-8 to\n"
    "          code page 936 on the way in and back on the way out, and print the\n"
    "          decoded address as it is, without the checks above\n"
    "  --uri   print the address as a download command requests it byte for\n"
    "          byte: the bytes the link named (a decoded address in UTF-8 or code\n"
    "          page 936 as it decoded, before any conversion for showing) with\n"
    "          every byte at or above 0x80, every control byte, the space and\n"
    "          \" < > \\ ^ ` { | } percent-encoded; the form the window's Copy\n"
    "          and tovrel-get give\n"
    "  --help  print this help and exit\n"
    "  --version\n"
    "          print the version and exit\n"
    "\n"
    "Exit status: 0 when every link gave an address, 1 when at least one gave\n"
    "none, 2 on a usage error.\n";

void write(std::string_view text, std::FILE* to) {
    std::fwrite(text.data(), 1, text.size(), to);
}

struct Options {
    bool raw = false;
    bool uri = false;
};

class Decoder {
  public:
    explicit Decoder(Options options) : options_(options) {}

    // Decodes one link and prints its line.
    void run(std::string_view link) {
        const std::string printed = options_.raw ? rawLine(link) : checkedLine(link);
        if (printed.empty()) allGaveAddresses_ = false;
        write(printed, stdout);
        write("\n", stdout);
        std::fflush(stdout);
    }

    bool allGaveAddresses() const { return allGaveAddresses_; }

  private:
    // The decoded bytes as they are, without the checks.
    std::string rawLine(std::string_view link) const {
        const std::string address = tovrel::decodeDownloadLink(link);
        return options_.uri ? tovrel::uriEncoded(address) : address;
    }

    // What the window shows, in UTF-8, or what it copies.
    std::string checkedLine(std::string_view link) const {
        const tovrel::DownloadAddress address = tovrel::downloadAddress(tovrel::utf8ToAnsi(link));
        return options_.uri ? address.fetchable : tovrel::ansiToUtf8(address.shown);
    }

    Options options_;
    bool allGaveAddresses_ = true;
};

int run(const std::vector<std::string>& arguments) {
    using Kind = tovrel::CommandLineItem::Kind;
    tovrel::useBinaryStandardStreams();
    Options options;
    std::vector<std::string> links;
    const tovrel::CommandLineRules rules{
        .options = {{"--help"}, {"--version"}, {"--raw"}, {"--uri"}}, .dashDashEndsOptions = false};
    for (const tovrel::CommandLineItem& item : tovrel::readArguments(arguments, rules)) {
        if (item.kind == Kind::argument) {
            links.push_back(item.value);
        } else if (item.kind != Kind::option) {
            write(kUsage, stderr);
            return 2;
        } else if (item.name == "--help") {
            write(kUsage, stdout);
            write("\n", stdout);
            write(kHelp, stdout);
            return 0;
        } else if (item.name == "--version") {
            std::printf("tovrel-decode %s\n", tovrel::kVersion);
            return 0;
        } else if (item.name == "--raw") {
            options.raw = true;
        } else if (item.name == "--uri") {
            options.uri = true;
        }
    }

    Decoder decoder(options);
    if (!links.empty()) {
        for (const std::string& link : links) decoder.run(link);
    } else {
        std::ios::sync_with_stdio(false);
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            decoder.run(line);
        }
    }
    return decoder.allGaveAddresses() ? 0 : 1;
}

}  // namespace

TOVREL_COMMAND_MAIN(run)
