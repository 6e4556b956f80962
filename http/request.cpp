#include "http/request.h"

#include "base/codepage.h"
#include "base/storage.h"
#include "http/answer.h"
#include "http/cookies.h"
#include "http/platform.h"
#include "http/urls.h"
#include "text/markers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

namespace tovrel {

namespace {

constexpr int kReadBlock = 1024;
// A streamed body is handed on in blocks of up to this size.
constexpr int kStreamBlock = 64 * 1024;
constexpr int kRawHeaderCapacity = 5000;
constexpr int kUtf8Window = 500;

constexpr std::size_t kFirstCapacity = std::size_t{16} * 1024;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} * 1024 * 1024;
constexpr std::size_t kHugePageAdviceFrom = std::size_t{4} * 1024 * 1024;
// One call of the routine: the options it writes back as it goes, the result
// taking shape, and what is left of the call's time and redirects.
struct Call {
    HttpOptions& options;
    HttpResult& result;
    std::chrono::steady_clock::time_point deadline;
    int redirectsLeft = net::kMaxRedirects;
    // The Cookie line the last exchange appended to the header text, which a
    // repeat after a 301 replaces.
    Text cookieLine{};
};

Text agentFor(TextView extraHeaders) {
    if (findText(extraHeaders, "User-Agent:", 0, true) == -1) return Text(kDefaultAgent);
    Text agent = trimBothEnds(textBetween(extraHeaders, "User-Agent:", "\r\n"));
    if (agent.empty()) agent = valueAfterColon(extraHeaders);
    return agent;
}

// Completes the options' header text for a request to url; cookieLine is the
// Cookie line the last exchange appended, which a repeat replaces.
void appendDefaultHeaders(HttpOptions& options, Text& cookieLine, TextView url) {
    Text& headers = options.extraHeaders;
    if (findText(headers, "Referer:") == -1) {
        headers = headers.empty() ? concatText("Referer: ", url)
                                  : concatText(headers, "\r\nReferer: ", url);
    }
    if (findText(headers, "Accept:") == -1) headers.append("\r\nAccept: */*");
    if (findText(headers, "Accept-Language:") == -1) headers.append("\r\nAccept-Language: zh-cn");
    if (findText(headers, "Content-Type:") == -1) {
        headers.append("\r\nContent-Type: application/x-www-form-urlencoded");
    }
    if (!cookieLine.empty() && TextView(headers).ends_with(cookieLine)) {
        headers.resize(headers.size() - cookieLine.size());
    }
    cookieLine.clear();
    if (options.cookies && !options.cookies->empty()) {
        cookieLine = concatText("\r\nCookie: ", *options.cookies);
        headers.append(cookieLine);
    }
}

// Gives body room for capacity bytes in a fresh buffer. A large buffer is
// asked to be backed by huge pages where the system allows it: filling tens of
// MiB of small pages costs more than receiving the bytes.
void growBody(std::string& body, std::size_t capacity) {
    std::string grown = newStorage(capacity);
    if (capacity >= kHugePageAdviceFrom) {
        const auto start = reinterpret_cast<std::uintptr_t>(grown.data());
        const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (start + capacity) & ~(kHugePage - 1);
        if (last > first) {
            net::adviseHugePages(reinterpret_cast<void*>(first), last - first);
        }
    }
    grown.append(body);
    body.swap(grown);
}

void reserveBody(std::string& body, std::int64_t expected) {
    // A length the server announces is trusted only up to the body limit.
    if (expected > 0 && expected <= net::mostBodyBytes()) {
        growBody(body, static_cast<std::size_t>(expected));
    }
}

void appendBlock(std::string& body, const char* block, std::size_t count) {
    if (body.size() + count > body.capacity()) {
        growBody(body, std::max({body.capacity() * 2, body.size() + count, kFirstCapacity}));
    }
    body.append(block, count);
}

// The body in blocks, until its end or the exchange's.
ByteSet readBody(const net::Request& request) {
    // The body grows by appending each block in place, so reading it takes
    // time in proportion to its length.
    ByteSet body;
    reserveBody(body.bytes, net::expectedBodyLength(request));
    char block[kReadBlock];
    for (;;) {
        const int count = net::readBlock(request, block, kReadBlock);
        if (count == 0) break;
        appendBlock(body.bytes, block, static_cast<std::size_t>(count));
    }
    return body;
}

std::uint32_t flagsFor(TextView url, const HttpOptions& options) {
    std::uint32_t flags = net::kFlagReload;
    if (options.cookies) flags |= net::kFlagNoCookies;
    if (options.noAutoRedirect) flags |= net::kFlagNoAutoRedirect;
    flags |= toLowerCase(leftText(url, 5)) == "https" ? net::kFlagSecure
                                                      : net::kFlagIgnoreRedirectToHttps;
    return flags;
}

struct Exchanged {
    ByteSet body;
    // The final answer's header text, read.
    Answer answer;
    net::Outcome outcome = net::Outcome::complete;
    int redirects = 0;
    // The options' headersArrived or bodySink ended the request.
    bool stopped = false;
};

// The final answer's header text, or 5000 blanks when none was received or it
// does not fit; whether it is an answer's (not those blanks, not empty).
bool readRawHeaders(const net::Request& request, Text& raw) {
    raw = blankText(kRawHeaderCapacity);
    net::queryRawHeaders(request, raw.data(), kRawHeaderCapacity);
    raw.resize(std::strlen(raw.c_str()));
    return !raw.empty() && raw.front() != ' ';
}

// Hands the body to the options' sink block by block, after the answer it
// belongs to; false when either receiver ends the request.
bool streamBody(const net::Request& request, const HttpOptions& o, const Answer& answer) {
    if (o.headersArrived && !o.headersArrived(answer)) return false;
    std::string block(kStreamBlock, '\0');
    for (;;) {
        const int count = net::readBlock(request, block.data(), kStreamBlock);
        if (count == 0) return true;
        if (!o.bodySink(std::string_view(block.data(), static_cast<std::size_t>(count)))) {
            return false;
        }
    }
}

// Whether the status line reads "HTTP/1.1 301 Moved...", in any letter case.
bool movedPermanently(const Answer& answer) {
    return startsWithIgnoringCase(answer.statusLine, "HTTP/1.1 301 Moved");
}

// The last Location header with a value, or null.
const Header* lastLocation(const Answer& answer) {
    const Header* found = nullptr;
    for (const Header& header : answer.headers) {
        if (header.is("location") && !header.rawValue.empty()) found = &header;
    }
    return found;
}

// Whether the answer is a 301 that the routine follows itself.
bool followsItself(const Answer& answer) {
    return movedPermanently(answer) && lastLocation(answer) != nullptr;
}

// collectResponseHeaders over an answer read from rawHeaders: the Location
// value and the Set-Cookie pairs cut out of what follows each colon as sent.
bool collectFromAnswer(const Answer& answer, TextView rawHeaders, Text& returnedCookies,
                       Text& redirectLocation, Text* cookies) {
    returnedCookies.clear();
    const Header* location = lastLocation(answer);
    if (location != nullptr) redirectLocation = trimBothEnds(location->rawValue);
    for (const Header& header : answer.headers) {
        if (!header.is("set-cookie") || header.rawValue.empty()) continue;
        // The pair runs from the colon to the first ";"; without one it
        // collects as empty.
        const std::size_t end = header.rawValue.find(';');
        if (end != std::string::npos) {
            returnedCookies.append(trimBothEnds(TextView(header.rawValue).substr(0, end)));
        }
        returnedCookies.append("; ");
    }
    returnedCookies = leftText(returnedCookies, textLength(returnedCookies) - 2);
    if (cookies != nullptr) mergeCookies(*cookies, returnedCookies);
    if (redirectLocation.empty()) redirectLocation = Text(rawHeaders);
    return location != nullptr;
}

// Opens the request for url that the options describe.
net::Request openFor(const Text& url, const HttpOptions& o, net::Waiting waiting) {
    const Text agent = agentFor(o.extraHeaders);
    const std::optional<std::string> proxyList =
        o.proxy ? std::optional<std::string>(concatText("http=", *o.proxy)) : std::nullopt;
    const Text host = urlHost(url);
    const Text object = urlPath(url);
    return net::openRequest({.url = url,
                             .agent = agent,
                             .proxyList = proxyList,
                             .host = host,
                             .port = urlPort(url),
                             .verb = o.method == Verb::post ? "POST" : "GET",
                             .object = object,
                             .version = "HTTP/1.1",
                             .flags = flagsFor(url, o)},
                            std::move(waiting));
}

// Opens, sends and reads one request; the options and the result's raw
// headers are written as the exchange goes. Nothing when the request cannot
// be opened, in which case nothing is written.
std::optional<Exchanged> exchangeOnce(const Text& url, Call& c) {
    HttpOptions& o = c.options;
    const net::Request request = openFor(url, o,
                                         {.deadline = c.deadline,
                                          .redirects = c.redirectsLeft,
                                          .whileWaiting = o.whileWaiting,
                                          .anyBodySize = o.download});
    if (!request) return std::nullopt;

    appendDefaultHeaders(o, c.cookieLine, url);
    if (o.method == Verb::get) {
        net::sendRequest(request, o.extraHeaders, std::nullopt);
    } else {
        if (byteSetLength(o.postBytes) == 0) o.postBytes = toByteSet(o.postText);
        net::sendRequest(request, o.extraHeaders, std::string_view(o.postBytes.bytes));
    }

    Text& raw = c.result.rawHeaders;
    Exchanged e;
    if (o.bodySink) {
        // Streamed: the headers come first, and a 301 that is followed sends
        // nothing on.
        const bool answered = readRawHeaders(request, raw);
        e.answer = readAnswer(raw);
        if (answered && !followsItself(e.answer)) e.stopped = !streamBody(request, o, e.answer);
    } else {
        e.body = readBody(request);
    }
    e.outcome = net::requestOutcome(request);
    e.redirects = net::redirectsFollowed(request);
    // An abandoned request gives no body at all; one cut short what came.
    if (e.outcome == net::Outcome::abandoned) e.body = ByteSet{};
    if (!o.bodySink) {
        readRawHeaders(request, raw);
        e.answer = readAnswer(raw);
    }
    return e;
}

// Whether a 301 answer from current may be followed to next (not empty):
// the same rule as for the transport's automatic redirects, and one redirect
// fewer left. The line that says why not is written (unless the transport
// has said why already: tell false).
bool mayFollow(TextView current, TextView next, const HttpOptions& options, int& redirectsLeft,
               bool tell) {
    const bool toSecure = (flagsFor(next, options) & net::kFlagSecure) != 0;
    if (!net::redirectAllowed(flagsFor(current, options), toSecure)) {
        if (tell) net::reportRequestFailure(current, "redirect from https to http refused");
        return false;
    }
    if (redirectsLeft <= 0) {
        net::reportRequestFailure(current,
                                  "more than " + std::to_string(net::kMaxRedirects) + " redirects");
        return false;
    }
    --redirectsLeft;
    return true;
}

// The body as the caller gets it: converted when it declares UTF-8.
ByteSet finalBody(ByteSet body, TextView rawHeaders) {
    if (!declaresUtf8(body, rawHeaders)) return body;
    try {
        return ByteSet{utf8ToAnsi(body.bytes)};
    } catch (const std::bad_alloc&) {
        reportAllocationFailure(body.bytes.size());
    }
}

// Hands the options' written-back values to the result, with body.
HttpResult& done(Call& c, ByteSet body) {
    c.result.body = std::move(body);
    c.result.cookies = std::move(c.options.cookies);
    c.result.extraHeaders = std::move(c.options.extraHeaders);
    c.result.postBytes = std::move(c.options.postBytes);
    return c.result;
}

}  // namespace

// One request of a stream group.
struct Stream {
    HttpOptions options;
    Text current;
    int redirectsLeft = net::kMaxRedirects;
    Text cookieLine{};
    net::Request request;
    StreamGroup::End end{};
};

struct StreamGroup::State {
    net::Group group = net::openGroup();
    // A deque: a receiver may start requests while another is handed on.
    std::deque<Stream> streams;
    // The one block every request's body passes through on its way on.
    std::string block = std::string(kStreamBlock, '\0');

    // Opens and sends the stream's request to its current address; ends the
    // stream when it cannot.
    void send(Stream& s) {
        s.request = nullptr;
        if (group) {
            s.request = openFor(s.current, s.options,
                                {.deadline = std::chrono::steady_clock::time_point::max(),
                                 .redirects = s.redirectsLeft,
                                 .anyBodySize = true,
                                 .group = group.get()});
        }
        if (!s.request) {
            s.end.over = true;
            return;
        }
        appendDefaultHeaders(s.options, s.cookieLine, s.current);
        net::startRequest(s.request, s.options.extraHeaders);
    }

    // Whether the stream's answer was a 301 it follows itself (sent again).
    bool followed(Stream& s, const Answer& answer) {
        if (!followsItself(answer)) return false;
        const Text next = redirectTarget(s.current, trimBothEnds(lastLocation(answer)->rawValue));
        if (next.empty()) return false;
        s.redirectsLeft -= net::redirectsFollowed(s.request);
        // The transport has said why already when the answer's body was cut
        // short; gone at once, its transfer says nothing after the refusal.
        const bool tell = net::requestOutcome(s.request) == net::Outcome::complete;
        if (!mayFollow(s.current, next, s.options, s.redirectsLeft, tell)) {
            s.end.over = true;
            s.request = nullptr;
            return true;
        }
        s.current = next;
        send(s);
        return true;
    }

    // Hands on what the stream's request has: its answer, then its body.
    void advance(Stream& s) {
        if (s.end.over) return;
        if (!s.end.answered) {
            if (!net::answerBegun(s.request)) return;
            Text raw;
            if (!readRawHeaders(s.request, raw)) {
                s.end.over = true;
                return;
            }
            const Answer answer = readAnswer(raw);
            if (followed(s, answer)) return;
            s.end.answered = true;
            if (s.options.headersArrived && !s.options.headersArrived(answer)) {
                stop(s);
                return;
            }
        }
        for (;;) {
            const int count = net::takeBlock(s.request, block.data(), kStreamBlock);
            if (count == 0) break;
            if (!s.options.bodySink(
                    std::string_view(block.data(), static_cast<std::size_t>(count)))) {
                stop(s);
                return;
            }
        }
        if (net::exchangeOver(s.request)) {
            s.end.over = true;
            s.end.complete = net::requestOutcome(s.request) == net::Outcome::complete;
            s.request = nullptr;
        }
    }

    static void stop(Stream& s) {
        s.end.over = true;
        s.end.stopped = true;
        s.request = nullptr;
    }
};

StreamGroup::StreamGroup() : state_(std::make_unique<State>()) {}
StreamGroup::~StreamGroup() {
    // Every request goes before the group it runs in.
    for (Stream& s : state_->streams) s.request = nullptr;
}

int StreamGroup::start(HttpOptions options) {
    Stream& s = state_->streams.emplace_back();
    s.current = options.url;
    s.options = std::move(options);
    s.options.method = Verb::get;
    s.options.download = true;
    state_->send(s);
    return static_cast<int>(state_->streams.size()) - 1;
}

void StreamGroup::run(std::chrono::milliseconds most) {
    net::waitGroup(state_->group, most);
    // A receiver may start requests: the list may grow meanwhile.
    for (std::size_t i = 0; i < state_->streams.size(); ++i) state_->advance(state_->streams[i]);
}

void StreamGroup::stop(int id) {
    Stream& s = state_->streams.at(static_cast<std::size_t>(id));
    if (!s.end.over) State::stop(s);
}

StreamGroup::End StreamGroup::end(int id) const {
    return state_->streams.at(static_cast<std::size_t>(id)).end;
}

bool collectResponseHeaders(TextView rawHeaders, Text& returnedCookies, Text& redirectLocation,
                            Text* cookies) {
    return collectFromAnswer(readAnswer(rawHeaders), rawHeaders, returnedCookies, redirectLocation,
                             cookies);
}

Text redirectTarget(TextView currentUrl, TextView location) {
    // Relative: resolved against the current address, read as http:// when
    // it has no scheme, as the URL operations read it.
    Text target = resolveAddress(currentUrl, location);
    // Absolute with only a host: the current object path goes on it.
    if (!target.empty() && target == location &&
        location.substr(location.find("://") + 3).find_first_of("/?#") == TextView::npos) {
        return concatText(location, urlPath(currentUrl));
    }
    return target;
}

bool declaresUtf8(const ByteSet& body, TextView rawHeaders) {
    const int at = findBytes(body, toByteSet("utf-8"));
    if (at >= 1 && at < kUtf8Window) return true;
    return findText(rawHeaders, "utf-8", 0, true) != -1;
}

HttpResult httpRequest(HttpOptions options) {
    HttpResult result;
    result.redirectLocation = options.redirectLocation;
    // A download has no time in all: it takes as long as the file needs.
    const auto deadline = options.download
                              ? std::chrono::steady_clock::time_point::max()
                              : std::chrono::steady_clock::now() + net::mostTimeInAll();
    Call c{options, result, deadline};
    Text current = options.url;
    for (;;) {
        std::optional<Exchanged> e = exchangeOnce(current, c);
        if (!e) return std::move(done(c, {}));
        const bool sawLocation = collectFromAnswer(e->answer, result.rawHeaders,
                                                   result.returnedCookies, result.redirectLocation,
                                                   options.cookies ? &*options.cookies : nullptr);
        if (e->outcome == net::Outcome::abandoned || e->stopped) return std::move(done(c, {}));
        result.cutShort = e->outcome == net::Outcome::cutShort;
        c.redirectsLeft -= e->redirects;

        // A 301 answer is followed by repeating the request at its Location,
        // with every other parameter as it now stands.
        if (movedPermanently(e->answer) && sawLocation) {
            Text next = redirectTarget(current, result.redirectLocation);
            if (!next.empty()) {
                if (!mayFollow(current, next, options, c.redirectsLeft,
                               e->outcome == net::Outcome::complete)) {
                    return std::move(done(c, {}));
                }
                current = std::move(next);
                result.redirectLocation.clear();
                continue;
            }
        }
        if (options.bodyAsSent) return std::move(done(c, std::move(e->body)));
        return std::move(done(c, finalBody(std::move(e->body), result.rawHeaders)));
    }
}

}  // namespace tovrel
