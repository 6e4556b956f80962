// tovrel-get: the whole exchange with the file-sharing service in a terminal.
// For each share page it does what the window's Get does, draws the captcha
// image inline (or writes it to a file), reads the code from standard input,
// does what the window's Enter does and prints the download address.
//
//   tovrel-get [--service-host HOST[:PORT]] [--captcha-file FILE] [--tries N] [--text]
//              [--download DIR] SHARE_URL...
//
// An address is printed in the form a downloader fetches byte for byte (the
// window's Copy gives the same), or with --text as the window shows it, in
// UTF-8. With --download the file itself is fetched from that form into DIR,
// through the same session, and the saved file's path is printed instead. Typed codes are UTF-8 on
// the terminal and code page 936 inside the core. The exit status is 0 when every share page gave
// an address, 1 when at least one gave none, 2 on a usage error and 130 after Ctrl-C.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "base/printable.h"
#include "base/version.h"
#include "cli/console.h"
#include "cli/options.h"
#include "download/download.h"
#include "download/file_name.h"
#include "download/range_plan.h"
#include "http/platform.h"
#include "links/captcha_image.h"
#include "links/exchange.h"
#include "links/screen.h"
#include "tools/captcha_view.h"
#include "tools/progress_line.h"
#include "tools/terminal_screen.h"

namespace {

using namespace tovrel;

constexpr std::string_view kUsage =
    "usage: tovrel-get [--service-host HOST[:PORT]] [--captcha-file FILE] [--tries N] [--text] "
    "[--download DIR [--connections N]] SHARE_URL...";

// The help text. The numbers it gives of downloads are the downloader's own:
// the checks after it keep them so.
constexpr std::string_view kHelp =
    "Fetches each share page, shows its captcha, reads the code from standard\n"
    "input and prints the file's download address on standard output, one line\n"
    "per SHARE_URL (an empty line where none came). The address is printed as a\n"
    "downloader requests it byte for byte: the bytes the service's link named,\n"
    "with every byte at or above 0x80, every control byte, the space and\n"
    "\" < > \\ ^ ` { | } percent-encoded, ready for curl or wget. When standard\n"
    "error is a terminal the captcha is drawn in it; the prompt is written there\n"
    "too.\n"
    "\n"
    "  --service-host HOST[:PORT]  talk to this host instead of the built-in one\n"
    "  --captcha-file FILE         also write each captcha image to FILE; needed\n"
    "                              when standard error is no terminal, and on\n"
    "                              Windows, where the captcha is not drawn\n"
    "  --tries N                   from a terminal, fetch a fresh captcha after a\n"
    "                              wrong code, up to N tries in all (default 3)\n"
    "  --text                      print the address readably, in UTF-8, as the\n"
    "                              window shows it (a downloader may then fetch\n"
    "                              another name)\n"
    "  --download DIR              download each file into the folder DIR and\n"
    "                              print the saved file's path instead (see below)\n"
    "  --connections N             with --download, fetch over at most N\n"
    "                              connections at once, 1 to 16 (default 4)\n"
    "  --help                      print this help and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "With --download DIR each file is fetched from the printed form of its\n"
    "address, with the same cookies and agent string and the share page as\n"
    "referrer, and streamed to DIR/NAME.part, renamed to NAME when complete.\n"
    "NAME comes from the answer's Content-Disposition (filename*=UTF-8'' first,\n"
    "then filename=, code page 936 unless UTF-8), else from the address's last\n"
    "path segment; only what follows its last / or \\, control characters made\n"
    "_, at most 243 bytes; a name that is taken gets \" (1)\", \" (2)\"... before\n"
    "its extension. Nothing is overwritten and nothing is written outside DIR.\n"
    "When the server takes ranges (and names an ETag or Last-Modified), the\n"
    "file is fetched over up to N connections at once, in ranges of 1 MiB at\n"
    "least, each written at its place in the part and asked with If-Range; a\n"
    "connection that frees up takes what is left or half of the largest range\n"
    "another has left. A server that refuses a connection (503, 429, refused,\n"
    "reset) while others fetch keeps the download at the number that worked; a\n"
    "server without ranges gets one connection. The file is flushed to the disk\n"
    "before it takes its name. A second run for the same address into the same\n"
    "DIR while the first writes its part says so and does nothing.\n"
    "A cut or 30 s without a byte is resumed with a Range request, up to 3\n"
    "times; a part left by an earlier run (a cut, Ctrl-C, a full disk) is\n"
    "resumed by the next run for the same address. What resuming needs (the\n"
    "address, the ETag or Last-Modified validator, the length, the finished\n"
    "ranges) is kept in NAME.part.tovrel beside the part; a file that changed\n"
    "starts over, and a part whose server gave no validator is fetched again\n"
    "from its start. On a terminal a progress line is drawn; at the end one\n"
    "summary line is written on standard error. An HTTP error status leaves\n"
    "nothing; a full disk, no permission or a cut after the retries keeps the\n"
    "part; each says why in one line and makes the exit status 1. Ctrl-C keeps\n"
    "the part.\n"
    "\n"
    "Exit status: 0 when every SHARE_URL gave an address (with --download: a\n"
    "saved file), 1 when at least one did not, 2 on a usage error, 130 after\n"
    "Ctrl-C.\n";
static_assert(kDefaultRetries == 3, "the help says a cut is resumed up to 3 times");
static_assert(kFewestConnections == 1 && kMostConnections == 16 && kDefaultConnections == 4,
              "the help says --connections takes 1 to 16, 4 by default");
static_assert(kLeastRange == std::int64_t{1} << 20, "the help says ranges of 1 MiB at least");
static_assert(kMostNameBytes == 243, "the help says a name has at most 243 bytes");

constexpr std::string_view kPrompt = "验证码: ";
constexpr int kMaxTries = 100;
constexpr int kInterruptedStatus = 130;

void write(std::string_view text, std::FILE* to) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// One line on standard error that says what went wrong. It may quote what a
// server sent (an image address, a failure's reason), so it stays one line.
void say(std::string_view why) {
    write("tovrel-get: " + printable(why) + "\n", stderr);
}

// --- the command line ---------------------------------------------------------

struct Options {
    std::string captchaFile;
    int tries = 3;
    bool readable = false;
    std::string downloadDir;
    int connections = kDefaultConnections;
    std::vector<std::string> shareUrls;
};

struct Parsed {
    enum class Action { run, help, version, usage } action = Action::run;
    std::string why;  // for a usage error
    Options options;
};

// A number of digits from 1 to most (at most three digits).
bool parseCount(std::string_view text, int most, int& count) {
    if (text.empty() || text.size() > 3) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > most) return false;
    count = value;
    return true;
}

Parsed usageError(std::string why) {
    Parsed parsed;
    parsed.action = Parsed::Action::usage;
    parsed.why = std::move(why);
    return parsed;
}

Parsed parseArguments(const std::vector<std::string>& arguments) {
    using Kind = CommandLineItem::Kind;
    const CommandLineRules rules{.options = {{"--help"},
                                             {"--version"},
                                             kServiceHostOption,
                                             {"--captcha-file", true},
                                             {"--tries", true},
                                             {"--text"},
                                             {"--download", true},
                                             {"--connections", true}}};
    Parsed parsed;
    for (const CommandLineItem& item : readArguments(arguments, rules)) {
        const std::string& value = item.value;
        if (item.kind == Kind::argument) {
            parsed.options.shareUrls.push_back(value);
        } else if (item.kind == Kind::unknown) {
            return usageError("unknown option " + value);
        } else if (item.name == "--help") {
            parsed.action = Parsed::Action::help;
            return parsed;
        } else if (item.name == "--version") {
            parsed.action = Parsed::Action::version;
            return parsed;
        } else if (item.name == "--text") {
            parsed.options.readable = true;
        } else if (item.name == kServiceHostOption.name) {
            if (item.kind == Kind::missingValue || value.empty() || !setServiceHost(value))
                return usageError("--service-host needs a HOST or HOST:PORT");
        } else if (item.name == "--captcha-file") {
            if (item.kind == Kind::missingValue || value.empty())
                return usageError("--captcha-file needs a FILE");
            parsed.options.captchaFile = value;
        } else if (item.name == "--download") {
            if (item.kind == Kind::missingValue || value.empty())
                return usageError("--download needs a DIR");
            parsed.options.downloadDir = value;
        } else if (item.name == "--connections") {
            if (item.kind == Kind::missingValue ||
                !parseCount(value, kMostConnections, parsed.options.connections))
                return usageError("--connections needs a number from 1 to " +
                                  std::to_string(kMostConnections));
        } else if (item.name == "--tries") {
            if (item.kind == Kind::missingValue ||
                !parseCount(value, kMaxTries, parsed.options.tries))
                return usageError("--tries needs a number from 1 to " + std::to_string(kMaxTries));
        }
    }
    if (parsed.options.shareUrls.empty()) return usageError("no SHARE_URL given");
    return parsed;
}

// --- requests -----------------------------------------------------------------

// Why the last request failed since the last clearFailure(); the core's
// request routine hands its failures here instead of writing them out, so that
// each failure is told in one line of this command's own.
std::string lastFailure;

void receiveFailure(std::string_view, std::string_view reason) {
    lastFailure = std::string(reason);
}

bool writeFile(const std::string& path, std::string_view bytes, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) why = std::strerror(written ? errno : writeError);
    return written && closed;
}

// --- one share page -----------------------------------------------------------

class Session {
  public:
    Session(const Options& options, TerminalScreen& screen)
        : options_(options),
          screen_(screen),
          drawInline_(isTerminal(2) && drawsInline()),
          typedAtTerminal_(isTerminal(0)) {}

    // The download address behind shareUrl (UTF-8), or the empty text.
    std::string run(const std::string& shareUrl);
    // The form of the last address run gave that is fetched byte for byte.
    const std::string& fetchable() const { return fetchable_; }

    bool stopped() const { return interruptRequested(); }

  private:
    enum class Outcome { address, noLink, failed };

    Outcome attempt(const std::string& shareUrl, std::string& address);
    bool get(const std::string& shareUrl);
    bool showCaptcha();
    bool readCode(const std::string& shareUrl, std::string& code);
    Outcome enter(const std::string& code, std::string& address);

    const Options& options_;
    TerminalScreen& screen_;
    bool drawInline_;
    bool typedAtTerminal_;
    bool inputEnded_ = false;
    std::string fetchable_;
};

std::string Session::run(const std::string& shareUrl) {
    for (int tryNumber = 1; tryNumber <= options_.tries; ++tryNumber) {
        std::string address;
        const Outcome outcome = attempt(shareUrl, address);
        if (outcome == Outcome::address) return address;
        if (outcome == Outcome::failed || stopped()) return {};
        if (!typedAtTerminal_ || tryNumber == options_.tries) {
            say("no download link in the answer for " + shareUrl + " (wrong code?)");
            return {};
        }
        say("no download link in the answer (wrong code?); fresh captcha, try " +
            std::to_string(tryNumber + 1) + " of " + std::to_string(options_.tries));
    }
    return {};
}

Session::Outcome Session::attempt(const std::string& shareUrl, std::string& address) {
    std::string code;
    if (inputEnded_ || !get(shareUrl) || !showCaptcha() || !readCode(shareUrl, code))
        return Outcome::failed;
    return enter(code, address);
}

// The window's Get, with the page address in the page-address box.
bool Session::get(const std::string& shareUrl) {
    screen_.setControlText(Control::pageAddressBox, utf8ToAnsi(shareUrl));
    lastFailure.clear();
    fetchSharePage();
    // Ctrl-C abandons the request without a failure: nothing to say here.
    if (stopped()) return false;
    if (!lastFailure.empty()) {
        say("share page unreachable: " + shareUrl + " (" + lastFailure + ")");
        return false;
    }
    if (currentFileId.empty()) {
        say("no captcha on the share page " + shareUrl);
        return false;
    }
    return true;
}

// Loads the image the pane was asked to show as the window's pane loads it
// (through the process-wide cookie store, checked to be an image), writes it
// to the captcha file and draws it.
bool Session::showCaptcha() {
    const std::string imageAddress = screen_.takeImageAddress();
    const std::string imageUrl = ansiToUtf8(imageAddress);
    lastFailure.clear();
    std::string why;
    const ByteSet image = loadCaptchaImage(imageAddress, &why);
    if (stopped()) return false;
    if (!lastFailure.empty()) {
        say("captcha image unreachable: " + imageUrl + " (" + lastFailure + ")");
        return false;
    }
    Picture picture;
    if (!why.empty() || !decodePicture(image.bytes, picture, why)) {
        say("captcha image " + imageUrl + " is " + why);
        return false;
    }
    if (!options_.captchaFile.empty() && !writeFile(options_.captchaFile, image.bytes, why)) {
        say("cannot write the captcha image to " + options_.captchaFile + ": " + why);
        return false;
    }
    if (drawInline_) write(drawForTerminal(picture, terminalSize(2)), stderr);
    return true;
}

// Prompts and reads one line: what the person typed into the captcha box.
bool Session::readCode(const std::string& shareUrl, std::string& code) {
    write(kPrompt, stderr);
    const bool gotLine = readLine(stdin, code);
    if (stopped()) return false;
    if (!gotLine) {
        inputEnded_ = true;
        write("\n", stderr);
        say("no code read for " + shareUrl + ": standard input ended");
        return false;
    }
    // Typed at a terminal, the line ended there; from a pipe, end the prompt's.
    if (!typedAtTerminal_) write("\n", stderr);
    // The line without its end; the core's texts hold no zero bytes.
    code = code.substr(0, code.find('\0'));
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
    return true;
}

// The window's Enter, with the code in the captcha box.
Session::Outcome Session::enter(const std::string& code, std::string& address) {
    screen_.setControlText(Control::captchaBox, utf8ToAnsi(code));
    lastFailure.clear();
    submitCaptcha();
    screen_.setControlText(Control::captchaBox, "");
    if (!lastFailure.empty()) {
        say("guest login unreachable: " + ansiToUtf8(serviceBaseAddress()) + " (" + lastFailure +
            ")");
        return Outcome::failed;
    }
    const std::string shown = screen_.getControlText(Control::downloadAddressBox);
    fetchable_ = fetchableAddress(shown);
    address = options_.readable ? ansiToUtf8(shown) : fetchable_;
    return address.empty() ? Outcome::noLink : Outcome::address;
}

// --- downloading ----------------------------------------------------------------

// What the person sees of a download on standard error: on a terminal one
// progress line redrawn in place at most 10 times a second, and at the end
// the summary line in its place (the only line from a pipe).
class DownloadView {
  public:
    explicit DownloadView(bool terminal)
        : terminal_(terminal), started_(std::chrono::steady_clock::now()) {}

    void show(const DownloadProgress& progress) {
        last_ = progress;
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
        lastDrawn_ = now;
        drawn_ = true;
        const int columns = terminalSize(2).columns;
        write("\r" + progressLine(progress, seconds(), columns) + "\x1b[K", stderr);
    }

    // Takes the progress line away, before a line of another kind.
    void clear() {
        if (drawn_) write("\r\x1b[K", stderr);
        drawn_ = false;
    }

    void summarise(const std::string& path) {
        clear();
        write(summaryLine(path, last_, seconds()) + "\n", stderr);
    }

  private:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    }

    bool terminal_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_{};
    bool drawn_ = false;
    DownloadProgress last_;
};

// Downloads address into folder; the saved file's path (UTF-8), or the empty
// text after a failure, which is told in one line.
std::string download(const std::string& address, const std::string& shareUrl, const Folder& folder,
                     int connections) {
    DownloadView view(isTerminal(2));
    lastFailure.clear();
    const DownloadRequest request{
        .address = address,
        .referrer = utf8ToAnsi(shareUrl),
        .connections = connections,
        .whileWaiting = [] { return !interruptRequested(); },
        .progress = [&view](const DownloadProgress& progress) { view.show(progress); }};
    const DownloadResult result = downloadFile(request, folder);
    const std::string part = folder.pathOf(result.name);
    view.clear();
    switch (result.failure) {
        case DownloadFailure::none:
            view.summarise(folder.pathOf(result.name));
            return folder.pathOf(result.name);
        case DownloadFailure::interrupted:
            break;
        case DownloadFailure::httpStatus:
            say("download of " + address +
                " failed: " + std::string(cutAtCharacter(result.statusLine, kMostQuotedBytes)) +
                "; nothing saved");
            break;
        case DownloadFailure::file:
            say("cannot write " + (result.name.empty() ? folder.path() : part) + ": " +
                result.fileStatus.reason + (result.name.empty() ? "" : "; the part is kept"));
            break;
        case DownloadFailure::noAnswer:
            say("download of " + address +
                " failed: " + (lastFailure.empty() ? std::string("no answer") : lastFailure));
            break;
        case DownloadFailure::inUse:
            say("the part " + part + " is in use by another download; nothing done");
            break;
        case DownloadFailure::cut:
            say("download of " + address + " still cut after " + std::to_string(request.retries) +
                " retries (" +
                (lastFailure.empty() ? std::string("fewer bytes than announced") : lastFailure) +
                "); the part " + part + " is kept");
            break;
    }
    return {};
}

int runAll(const Options& options) {
    std::unique_ptr<Folder> folder;
    if (!options.downloadDir.empty()) {
        folder = std::make_unique<Folder>(options.downloadDir);
        if (!folder->opened()) {
            say("cannot open the folder " + options.downloadDir + ": " + folder->status().reason);
            return 2;
        }
    }
    TerminalScreen screen;
    installScreenPort(&screen);
    net::setRequestFailureReceiver(receiveFailure);
    catchInterrupt();

    Session session(options, screen);
    bool allGaveAddresses = true;
    for (const std::string& shareUrl : options.shareUrls) {
        std::string address = session.run(shareUrl);
        if (session.stopped()) break;
        if (folder && !address.empty()) {
            address = download(session.fetchable(), shareUrl, *folder, options.connections);
            if (session.stopped()) break;
        }
        if (address.empty()) allGaveAddresses = false;
        write(address + "\n", stdout);
    }
    installScreenPort(nullptr);
    if (session.stopped()) {
        write("\n", stderr);
        say("interrupted");
        return kInterruptedStatus;
    }
    return allGaveAddresses ? 0 : 1;
}

int run(const std::vector<std::string>& arguments) {
    registerExitStep();
    useBinaryStandardStreams();
#ifdef SIGXFSZ
    // A file that reaches the size limit the process was given fails its
    // write (the part is kept) rather than ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const Parsed parsed = parseArguments(arguments);
    switch (parsed.action) {
        case Parsed::Action::help:
            write(std::string(kUsage) + "\n\n" + std::string(kHelp), stdout);
            return 0;
        case Parsed::Action::version:
            write(std::string("tovrel-get ") + tovrel::kVersion + "\n", stdout);
            return 0;
        case Parsed::Action::usage:
            say(parsed.why + "; " + std::string(kUsage));
            return 2;
        case Parsed::Action::run:
            break;
    }
    if (parsed.options.captchaFile.empty() && !drawsInline()) {
        say("no inline captcha drawing on this system; give --captcha-file FILE");
        return 2;
    }
    if (parsed.options.captchaFile.empty() && !isTerminal(2)) {
        say("standard error is no terminal to draw the captcha on; give --captcha-file FILE");
        return 2;
    }
    return runAll(parsed.options);
}

}  // namespace

TOVREL_COMMAND_MAIN(run)
