// The transport over WinINet. WinINet's calls block, so each request runs its
// calls (open, connect, send, read) on a worker thread of its own while the
// caller's thread waits in slices of at most 40 ms, giving whileWaiting its
// turn and watching the limits; the caller's thread alone writes failure
// lines. Redirects are followed here rather than by WinINet, so that each one
// obeys redirectAllowed and the redirect limit and carries the cookies of the
// process-wide store (the project's own jar: WinINet's cookie handling and
// its cache are off, so nothing reaches the disk).
#include "http/platform.h"

#include "base/storage.h"
#include "http/answer.h"
#include "http/cookie_jar.h"
#include "http/cookie_store.h"
#include "http/cookie_store_backend.h"
#include "http/platform_common.h"
#include "http/urls.h"
#include "text/text.h"

// windows.h first: the others build on its types.
#include <windows.h>

#include <wininet.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace tovrel::net {

namespace {

// The raw header text is kept only up to this size: the routine takes at
// most 4999 bytes of it.
constexpr DWORD kMostHeaderBytes = 64 * 1024;
// The worker reads ahead at most this much body before the caller takes it
// (kMostHeldBytes for a request of a group).
constexpr std::size_t kMostPending = std::size_t{1} << 20;
constexpr DWORD kReadSize = 64 * 1024;

using Clock = std::chrono::steady_clock;

// What wakes the thread that waits for a group: a count of the changes in
// any of its requests. Held by each worker too, which may outlive the group.
struct GroupSignal {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t changes = 0;
};

// What the worker and the caller share, under the mutex.
struct Exchange {
    std::mutex mutex;
    std::condition_variable changed;
    // The group's signal, for a request of a group.
    std::shared_ptr<GroupSignal> group;
    std::size_t mostPending = kMostPending;
    // The session handle. Once the worker has started, only the worker
    // closes it and the handles under it: a handle closed from another
    // thread could be given to the next request while the worker still
    // names it. A cancelled worker stops as soon as its call returns (within
    // WinINet's own timeouts, set from the same limits); nobody waits for it.
    HINTERNET session = nullptr;

    bool cancelled = false;
    bool connected = false;
    bool headersReady = false;
    bool finished = false;
    Clock::time_point lastActivity = Clock::now();
    std::string rawHeaders;
    bool haveHeaders = false;
    bool headersTooLong = false;
    std::int64_t contentLength = -1;
    std::string pending;
    std::int64_t received = 0;
    int redirects = 0;
    Outcome outcome = Outcome::complete;
    std::string failure;  // the reason to be written, once
};

// Tells the waiting side (under the exchange's lock) that the exchange moved
// on.
void wake(Exchange& x) {
    x.changed.notify_all();
    if (x.group) {
        const std::lock_guard lock(x.group->mutex);
        ++x.group->changes;
        x.group->changed.notify_all();
    }
}

void closeSession(Exchange& x) {
    if (x.session != nullptr) InternetCloseHandle(x.session);
    x.session = nullptr;
}

struct HandleClose {
    void operator()(void* handle) const {
        if (handle != nullptr) InternetCloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleClose>;

// What the worker needs to make the exchange, copied from the caller.
struct Plan {
    std::string agent;
    std::optional<std::string> proxyList;
    std::string address;  // http(s)://host:port/object, for redirects
    std::string host;
    int port = 0;
    std::string verb;
    std::string object;
    std::uint32_t flags = 0;
    long redirects = kMaxRedirects;
    std::string headers;
    std::optional<std::string> body;
    Settings settings;
    // A download: the body may have any size.
    bool anyBodySize = false;
};

std::string winInetReason(DWORD error, const std::string& host, int port) {
    switch (error) {
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return "Could not resolve host: " + host;
        case ERROR_INTERNET_CANNOT_CONNECT:
            return "Failed to connect to " + host + " port " + std::to_string(port) +
                   ": Could not connect to server";
        case ERROR_INTERNET_TIMEOUT:
            return "Operation too slow: the server did not answer in time";
        case ERROR_INTERNET_CONNECTION_ABORTED:
        case ERROR_INTERNET_CONNECTION_RESET:
            return "the connection was closed before the answer was complete";
        case ERROR_INTERNET_INVALID_CA:
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        case ERROR_INTERNET_SEC_CERT_ERRORS:
        case ERROR_INTERNET_SEC_CERT_REV_FAILED:
        case ERROR_INTERNET_SEC_INVALID_CERT:
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return "the server's certificate is not trusted (WinINet error " +
                   std::to_string(error) + ")";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "the server sent no valid HTTP answer";
        default:
            return "WinINet error " + std::to_string(error);
    }
}

// Ends the exchange (under the lock): outcome, and the reason to write.
void end(Exchange& x, Outcome outcome, std::string reason) {
    if (x.finished) return;
    x.finished = true;
    x.outcome = outcome;
    x.failure = std::move(reason);
    if (outcome == Outcome::abandoned) x.pending.clear();
    wake(x);
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
    auto* x = reinterpret_cast<Exchange*>(context);
    if (x == nullptr) return;
    if (status == INTERNET_STATUS_CONNECTED_TO_SERVER || status == INTERNET_STATUS_REQUEST_SENT ||
        status == INTERNET_STATUS_RESPONSE_RECEIVED) {
        const std::lock_guard lock(x->mutex);
        if (status == INTERNET_STATUS_CONNECTED_TO_SERVER) x->connected = true;
        x->lastActivity = Clock::now();
    }
}

// The whole header text; false when there is none. tooLong says whether it
// is over the limit of what is kept.
bool queryHeaders(HINTERNET request, std::string& text, bool& tooLong) {
    DWORD size = 0;
    tooLong = false;
    if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &size, nullptr) == FALSE &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return false;
    }
    tooLong = size > kMostHeaderBytes;
    text.assign(size + 1, '\0');
    if (HttpQueryInfoA(request, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &size, nullptr) == FALSE)
        return false;
    text.resize(size);
    return true;
}

// The process-wide store's Cookie line for the request, and the cookies its
// answer sets.
std::string storedCookieLine(const Plan& plan) {
    return cookieLineForStore(
        {.host = plan.host, .path = plan.object, .secure = (plan.flags & kFlagSecure) != 0},
        secondsNow());
}

void keepSetCookies(const Plan& plan, const Answer& answer) {
    const CookieOrigin origin{
        .host = plan.host, .path = plan.object, .secure = (plan.flags & kFlagSecure) != 0};
    for (const std::string_view value : answer.values("set-cookie"))
        takeSetCookieIntoStore(origin, value, secondsNow());
}

// Points plan at target (an absolute http or https address). False when it is
// neither.
bool retarget(Plan& plan, const std::string& target) {
    const Text lower = toLowerCase(leftText(target, 8));
    const bool secure = lower.starts_with("https://");
    if (!secure && !lower.starts_with("http://")) return false;
    plan.host = urlHost(target);
    plan.port = urlPort(target);
    plan.object = escapedObject(urlPath(target));
    plan.flags &= ~(kFlagSecure | kFlagIgnoreRedirectToHttps);
    plan.flags |= secure ? kFlagSecure : kFlagIgnoreRedirectToHttps;
    plan.address = std::string(secure ? "https://" : "http://") + plan.host + ":" +
                   std::to_string(plan.port) + plan.object;
    return isHostName(plan.host) && plan.port > 0 && plan.port <= 65535;
}

// Reads the body into the shared buffer until its end, a failure or a
// cancel.
void readBody(Exchange& x, HINTERNET request, const Plan& plan) {
    std::string block(kReadSize, '\0');
    for (;;) {
        // A synchronous read waits until the whole block has come, so the
        // read asks for what is there (waiting until something is).
        DWORD available = 0;
        BOOL ok = InternetQueryDataAvailable(request, &available, 0, 0);
        DWORD count = 0;
        if (ok) {
            ok = InternetReadFile(request, block.data(), std::clamp<DWORD>(available, 1, kReadSize),
                                  &count);
        }
        const DWORD error = ok ? 0 : GetLastError();
        std::unique_lock lock(x.mutex);
        if (x.cancelled || x.finished) return;
        if (!ok) {
            end(x, Outcome::cutShort, winInetReason(error, plan.host, plan.port));
            return;
        }
        if (count == 0) {
            if (x.contentLength >= 0 && x.received < x.contentLength) {
                end(x, Outcome::cutShort,
                    "transfer closed with " + std::to_string(x.contentLength - x.received) +
                        " bytes remaining to read");
            } else {
                end(x, Outcome::complete, {});
            }
            return;
        }
        x.received += count;
        x.lastActivity = Clock::now();
        if (!plan.anyBodySize && x.received > plan.settings.bodyBytes) {
            end(x, Outcome::abandoned, bodyTooLargeReason());
            return;
        }
        reserveStorage(x.pending, x.pending.size() + count);
        x.pending.append(block.data(), count);
        wake(x);
        x.changed.wait(
            lock, [&] { return x.cancelled || x.pending.size() + kReadSize <= x.mostPending; });
        if (x.cancelled) return;
    }
}

// The worker: the whole exchange, redirects included.
void run(const std::shared_ptr<Exchange>& shared, Plan plan) {
    Exchange& x = *shared;
    const bool useStore = (plan.flags & kFlagNoCookies) == 0;
    HINTERNET session = x.session;
    const auto fail = [&](Outcome outcome, std::string reason) {
        const std::lock_guard lock(x.mutex);
        if (!x.cancelled) end(x, outcome, std::move(reason));
    };
    for (;;) {
        const Handle connection(InternetConnectA(
            session, plan.host.c_str(), static_cast<INTERNET_PORT>(plan.port), nullptr, nullptr,
            INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(&x)));
        if (!connection) {
            fail(Outcome::cutShort, winInetReason(GetLastError(), plan.host, plan.port));
            break;
        }
        // Never WinINet's cookies, cache or redirects; never a file.
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                      INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                      INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH;
        if ((plan.flags & kFlagSecure) != 0) flags |= INTERNET_FLAG_SECURE;
        const Handle request(HttpOpenRequestA(connection.get(), plan.verb.c_str(),
                                              plan.object.c_str(), "HTTP/1.1", nullptr, nullptr,
                                              flags, reinterpret_cast<DWORD_PTR>(&x)));
        if (!request) {
            fail(Outcome::cutShort, winInetReason(GetLastError(), plan.host, plan.port));
            break;
        }
        std::string headers = plan.headers;
        if (useStore) {
            const std::string cookies = storedCookieLine(plan);
            if (!cookies.empty()) headers += "\r\nCookie: " + cookies;
        }
        while (!headers.empty() && (headers.front() == '\r' || headers.front() == '\n'))
            headers.erase(0, 1);
        // WinINet may have kept the connection of an earlier exchange with the
        // same server, which the server has closed since: a send that fails
        // with a closed connection is made once more, on a fresh one.
        BOOL sent = FALSE;
        DWORD sendError = 0;
        for (int attempt = 0; attempt < 2 && sent == FALSE; ++attempt) {
            sent = HttpSendRequestA(request.get(), headers.empty() ? nullptr : headers.c_str(),
                                    static_cast<DWORD>(headers.size()),
                                    plan.body && !plan.body->empty() ? plan.body->data() : nullptr,
                                    plan.body ? static_cast<DWORD>(plan.body->size()) : 0);
            sendError = sent ? 0 : GetLastError();
            if (sendError != ERROR_INTERNET_CONNECTION_RESET &&
                sendError != ERROR_INTERNET_CONNECTION_ABORTED)
                break;
        }
        if (sent == FALSE) {
            fail(Outcome::cutShort, winInetReason(sendError, plan.host, plan.port));
            break;
        }
        std::string raw;
        bool tooLong = false;
        const bool haveRaw = queryHeaders(request.get(), raw, tooLong);
        // The answer read once. A header text over the limit gives its status
        // and length only: neither its cookies nor its Location are taken.
        const Answer answer = readAnswer(raw);
        const bool whole = haveRaw && !tooLong;
        if (useStore && whole) keepSetCookies(plan, answer);
        const std::optional<std::string_view> location =
            whole ? answer.lastValue("location") : std::nullopt;
        const bool follow = (plan.flags & kFlagNoAutoRedirect) == 0 &&
                            isRedirectStatus(answer.status) && location && !location->empty();
        {
            const std::lock_guard lock(x.mutex);
            if (x.cancelled) break;
            x.lastActivity = Clock::now();
            x.connected = true;
            x.haveHeaders = haveRaw;
            x.headersTooLong = tooLong;
            if (whole) x.rawHeaders = raw;
            if (!follow) {
                x.contentLength = answer.contentLength;
                x.headersReady = true;
                wake(x);
            }
        }
        if (!follow) {
            readBody(x, request.get(), plan);
            break;
        }
        if (x.redirects >= plan.redirects) {
            fail(Outcome::abandoned,
                 "Maximum (" + std::to_string(plan.redirects) + ") redirects followed");
            break;
        }
        const std::string target = resolveAddress(plan.address, *location);
        const bool toSecure = toLowerCase(leftText(target, 8)).starts_with("https://");
        if (!redirectAllowed(plan.flags, toSecure)) {
            fail(Outcome::cutShort, "redirect from https to http refused");
            break;
        }
        if (!retarget(plan, target)) {
            fail(Outcome::cutShort, "cannot follow the redirect to " + target);
            break;
        }
        {
            const std::lock_guard lock(x.mutex);
            ++x.redirects;
        }
        // 303, and 301 or 302 after a POST, go on as a GET without the body.
        const int status = answer.status;
        if (status == 303 || ((status == 301 || status == 302) && plan.verb == "POST")) {
            plan.verb = "GET";
            plan.body.reset();
        }
    }
    closeSession(x);
    const std::lock_guard lock(x.mutex);
    if (!x.finished && !x.cancelled) end(x, Outcome::complete, {});
    x.finished = true;
    wake(x);
}

// What a worker thread is started with.
struct WorkerStart {
    std::shared_ptr<Exchange> shared;
    Plan plan;
};

DWORD WINAPI workerThread(LPVOID parameter) {
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    run(start->shared, std::move(start->plan));
    return 0;
}

// Starts the worker as a thread of Windows' own that nobody joins (the
// caller never waits for a worker it has told to stop). False when no thread
// could be started.
bool startWorker(const std::shared_ptr<Exchange>& shared, const Plan& plan) {
    auto start = std::make_unique<WorkerStart>(WorkerStart{shared, plan});
    HANDLE thread = CreateThread(nullptr, 0, workerThread, start.get(), 0, nullptr);
    if (thread == nullptr) return false;
    static_cast<void>(start.release());
    CloseHandle(thread);
    return true;
}

}  // namespace

struct GroupState {
    std::shared_ptr<GroupSignal> signal = std::make_shared<GroupSignal>();
    // The changes the waiting thread has seen.
    std::uint64_t seen = 0;
};

struct RequestState {
    ~RequestState() {
        if (!workerStarted) {
            // Never sent: the session is this side's to close.
            closeSession(*shared);
            return;
        }
        const std::lock_guard lock(shared->mutex);
        shared->cancelled = true;
        wake(*shared);
    }

    std::shared_ptr<Exchange> shared = std::make_shared<Exchange>();
    Plan plan;
    Waiting waiting;
    bool workerStarted = false;
    Clock::time_point started;
    bool sent = false;
    bool reported = false;
    bool bounded = false;
    bool givenUp = false;
};

void RequestClose::operator()(RequestState* state) const {
    delete state;
}

namespace {

// Ends the exchange from the caller's side (under the lock) and tells the
// worker to stop.
void stop(RequestState& r, Outcome outcome, std::string reason) {
    end(*r.shared, outcome, std::move(reason));
    r.shared->cancelled = true;
    wake(*r.shared);
}

// Once the exchange is over, on the caller's thread: brings the cookie store
// within its bounds when the exchange used it, and writes the failure line.
void reportOnce(RequestState& r, std::unique_lock<std::mutex>& lock) {
    Exchange& x = *r.shared;
    if (!x.finished) return;
    if (!r.bounded && (r.plan.flags & kFlagNoCookies) == 0) {
        r.bounded = true;
        lock.unlock();
        keepStoreWithinBounds();
        lock.lock();
    }
    if (r.reported || x.failure.empty()) return;
    r.reported = true;
    const std::string reason = x.failure;
    lock.unlock();
    reportRequestFailure(r.plan.address, reason);
    lock.lock();
}

// Whether the exchange keeps the limits of every exchange (60 s to connect,
// 30 s without a byte); stopped when it does not. Under the lock.
bool withinLimits(RequestState& r) {
    const Exchange& x = *r.shared;
    const Settings& s = r.plan.settings;
    const Clock::time_point now = Clock::now();
    if (!x.connected && now - r.started >= s.connectTimeout) {
        stop(r, Outcome::cutShort,
             "Failed to connect to " + r.plan.host + " port " + std::to_string(r.plan.port) +
                 ": Connection timed out");
        return false;
    }
    if (x.connected && now - x.lastActivity >= s.idleTimeout) {
        stop(r, Outcome::cutShort,
             "Operation too slow: nothing received for " + std::to_string(s.idleTimeout.count()) +
                 " s");
        return false;
    }
    return true;
}

// Waits on the caller's thread until ready() holds or the exchange is over,
// giving whileWaiting its turns and enforcing the limits.
template <class Ready>
void waitFor(RequestState& r, Ready ready) {
    Exchange& x = *r.shared;
    std::unique_lock lock(x.mutex);
    while (!x.finished && !ready()) {
        if (Clock::now() >= r.waiting.deadline) {
            stop(r, Outcome::abandoned, timeInAllReason());
            break;
        }
        if (!withinLimits(r)) break;
        if (r.waiting.whileWaiting) {
            lock.unlock();
            const bool goOn = r.waiting.whileWaiting();
            lock.lock();
            if (!goOn) {
                r.givenUp = true;
                stop(r, Outcome::abandoned, {});
                break;
            }
            if (x.finished || ready()) break;
        }
        x.changed.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
    }
    reportOnce(r, lock);
}

}  // namespace

Request openRequest(const Target& target, Waiting waiting) {
    std::optional<std::string> address = checkedAddress(target);
    if (!address) return nullptr;
    const bool secure = (target.flags & kFlagSecure) != 0;
    const int port = portOf(target);
    Request request(new RequestState);
    RequestState& r = *request;
    Plan& plan = r.plan;
    // A header value ends at the first line break.
    plan.agent = std::string(target.agent.substr(0, target.agent.find_first_of("\r\n")));
    const std::string proxy = proxyFor(target.proxyList, secure ? "https" : "http");
    plan.address = std::move(*address);
    plan.host = std::string(target.host);
    plan.port = port;
    plan.verb = std::string(target.verb);
    plan.object = escapedObject(target.object);
    plan.flags = target.flags;
    plan.redirects = std::max(0L, waiting.redirects);
    plan.settings = settings();
    plan.anyBodySize = waiting.anyBodySize;
    if (waiting.group != nullptr) {
        r.shared->group = waiting.group->signal;
        r.shared->mostPending = kMostHeldBytes;
    }
    r.waiting = std::move(waiting);

    const std::string proxyList = "http=" + proxy;
    HINTERNET session =
        proxy.empty()
            ? InternetOpenA(plan.agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0)
            : InternetOpenA(plan.agent.c_str(), INTERNET_OPEN_TYPE_PROXY, proxyList.c_str(), "", 0);
    if (session == nullptr) {
        reportRequestFailure(
            plan.address, "WinINet gave no session (error " + std::to_string(GetLastError()) + ")");
        return nullptr;
    }
    r.shared->session = session;
    // WinINet's own timeouts stand behind the ones the caller's thread keeps.
    const Settings& s = plan.settings;
    DWORD connectMs = static_cast<DWORD>(s.connectTimeout.count());
    DWORD idleMs = static_cast<DWORD>(std::chrono::milliseconds(s.idleTimeout).count()) + 1000;
    InternetSetOptionA(session, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionA(session, INTERNET_OPTION_RECEIVE_TIMEOUT, &idleMs, sizeof idleMs);
    InternetSetOptionA(session, INTERNET_OPTION_SEND_TIMEOUT, &idleMs, sizeof idleMs);
    InternetSetStatusCallbackA(session, onStatus);
    return request;
}

namespace {

// Hands the exchange to its worker.
void send(RequestState& r, std::string_view headers, std::optional<std::string_view> body) {
    r.sent = true;
    r.plan.headers = std::string(headers);
    if (body) r.plan.body = std::string(*body);
    r.started = Clock::now();
    {
        const std::lock_guard lock(r.shared->mutex);
        r.shared->lastActivity = r.started;
    }
    r.workerStarted = startWorker(r.shared, r.plan);
    if (!r.workerStarted) {
        const std::lock_guard lock(r.shared->mutex);
        end(*r.shared, Outcome::cutShort, "no thread could be started for the request");
    }
}

}  // namespace

bool sendRequest(const Request& request, std::string_view headers,
                 std::optional<std::string_view> body) {
    if (!request || request->sent || request->shared->group) return false;
    RequestState& r = *request;
    send(r, headers, body);
    waitFor(r, [&] { return r.shared->headersReady; });
    const std::lock_guard lock(r.shared->mutex);
    return !r.shared->finished || r.shared->outcome == Outcome::complete;
}

namespace {

// Moves up to capacity of the body bytes held into buffer and tells the
// worker, which waits for room; how many. Under the lock.
int handOn(Exchange& x, char* buffer, int capacity) {
    const std::size_t count = std::min(x.pending.size(), static_cast<std::size_t>(capacity));
    if (count == 0) return 0;
    std::copy_n(x.pending.data(), count, buffer);
    x.pending.erase(0, count);
    x.changed.notify_all();
    return static_cast<int>(count);
}

}  // namespace

int readBlock(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0 || !request->sent) return 0;
    RequestState& r = *request;
    Exchange& x = *r.shared;
    waitFor(r, [&] { return !x.pending.empty(); });
    const std::lock_guard lock(x.mutex);
    return handOn(x, buffer, capacity);
}

std::int64_t expectedBodyLength(const Request& request) {
    if (!request) return -1;
    const std::lock_guard lock(request->shared->mutex);
    return request->shared->headersReady ? request->shared->contentLength : -1;
}

Outcome requestOutcome(const Request& request) {
    if (!request) return Outcome::abandoned;
    // The worker ends the exchange; its line is written here, on the
    // caller's thread, if no wait has written it yet.
    std::unique_lock lock(request->shared->mutex);
    reportOnce(*request, lock);
    return request->shared->outcome;
}

bool givenUp(const Request& request) {
    return request && request->givenUp;
}

int redirectsFollowed(const Request& request) {
    if (!request) return 0;
    const std::lock_guard lock(request->shared->mutex);
    return request->shared->redirects;
}

bool queryRawHeaders(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0) return false;
    const std::lock_guard lock(request->shared->mutex);
    const Exchange& x = *request->shared;
    if (!x.haveHeaders || x.headersTooLong ||
        x.rawHeaders.size() + 1 > static_cast<std::size_t>(capacity)) {
        return false;
    }
    std::memcpy(buffer, x.rawHeaders.data(), x.rawHeaders.size());
    buffer[x.rawHeaders.size()] = '\0';
    return true;
}

void GroupClose::operator()(GroupState* state) const {
    delete state;
}

Group openGroup() {
    return Group(new GroupState);
}

bool startRequest(const Request& request, std::string_view headers) {
    if (!request || request->sent || !request->shared->group) return false;
    send(*request, headers, std::nullopt);
    const std::lock_guard lock(request->shared->mutex);
    return !request->shared->finished || request->shared->outcome == Outcome::complete;
}

namespace {

// The limits and the failure line of a request of a group, without waiting.
void look(RequestState& r, std::unique_lock<std::mutex>& lock) {
    if (!r.shared->finished) withinLimits(r);
    reportOnce(r, lock);
}

}  // namespace

bool answerBegun(const Request& request) {
    if (!request || !request->sent) return false;
    std::unique_lock lock(request->shared->mutex);
    look(*request, lock);
    return request->shared->headersReady || request->shared->finished;
}

int takeBlock(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0 || !request->sent) return 0;
    Exchange& x = *request->shared;
    std::unique_lock lock(x.mutex);
    look(*request, lock);
    return handOn(x, buffer, capacity);
}

bool exchangeOver(const Request& request) {
    if (!request || !request->sent) return true;
    std::unique_lock lock(request->shared->mutex);
    look(*request, lock);
    return request->shared->finished && request->shared->pending.empty();
}

void waitGroup(const Group& group, std::chrono::milliseconds most) {
    if (!group) return;
    GroupSignal& signal = *group->signal;
    std::unique_lock lock(signal.mutex);
    signal.changed.wait_for(lock, most, [&] { return signal.changes != group->seen; });
    group->seen = signal.changes;
}

void adviseHugePages(void*, std::size_t) {}

}  // namespace tovrel::net
