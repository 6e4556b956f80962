// The transport over libcurl: one easy handle in a multi handle per request,
// driven from the caller's thread in slices so that whileWaiting gets its
// turns; the cookie store is a libcurl share handle (cookie_store_curl.cpp).
#include "http/platform.h"

#include "base/codepage.h"
#include "base/printable.h"
#include "base/storage.h"
#include "http/answer.h"
#include "http/cookie_store.h"
#include "http/platform_common.h"
#include "http/platform_curl.h"
#include "http/urls.h"
#include "text/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace tovrel::net {

namespace {

// The raw header text is kept only up to this size: the routine takes at
// most 4999 bytes of it.
constexpr std::size_t kMostHeaderBytes = std::size_t{64} * 1024;
// libcurl's receive buffer for a download.
constexpr long kDownloadBuffer = 128L * 1024;

}  // namespace

bool libcurlReady() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

namespace {

bool hasHeaderNamed(std::string_view line, std::string_view lowerName) {
    return startsWithIgnoringCase(line, lowerName) && line.size() > lowerName.size() &&
           line[lowerName.size()] == ':';
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

struct RequestState {
    ~RequestState() {
        if (attached) curl_multi_remove_handle(multiHandle(), easy.get());
    }

    // The multi handle the easy one runs in: its own, or its group's.
    CURLM* multiHandle() const { return groupMulti != nullptr ? groupMulti : multi.get(); }

    // Declared in the order they may be freed last: the header list outlives
    // the easy handle that points at it, the easy handle the multi handle.
    std::unique_ptr<curl_slist, ListFree> headerList;
    std::unique_ptr<CURLM, MultiCleanup> multi;
    std::unique_ptr<CURL, EasyCleanup> easy;
    CURLM* groupMulti = nullptr;
    GroupState* group = nullptr;
    bool attached = false;
    std::string address;
    std::string verb;
    std::uint32_t flags = 0;
    Waiting waiting;
    bool done = false;
    Outcome outcome = Outcome::complete;
    bool givenUp = false;
    std::int64_t received = 0;
    bool overLimit = false;
    // Body bytes received and not read yet; the transfer is driven only
    // while this is empty, so it holds at most what one step delivers.
    std::string pending;
    std::size_t pendingOffset = 0;
    // The transfer paused because pending held enough; it goes on once the
    // reader has taken it.
    bool paused = false;
    std::string rawHeaders;
    bool haveHeaders = false;
    bool headersTooLong = false;
    // Why a redirect the answer asks for was refused (redirectAllowed, hop
    // by hop); empty while none was.
    std::string refusal;
    char error[CURL_ERROR_SIZE] = {};
};

struct GroupState {
    std::unique_ptr<CURLM, MultiCleanup> multi;
    // Body bytes came, or a transfer ended, since the group last waited:
    // the next wait hands them on before it waits for the network.
    bool delivered = false;
};

void RequestClose::operator()(RequestState* state) const {
    delete state;
}

namespace {

std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<RequestState*>(user);
    const std::size_t n = size * count;
    // Body bytes held for the reader at most before the transfer pauses: one
    // step of libcurl reads as long as the socket has bytes, which on a fast
    // link is many buffers.
    const std::size_t unread = r->pending.size() - r->pendingOffset;
    if (unread > 0 && unread + n > kMostHeldBytes) {
        r->paused = true;
        return CURL_WRITEFUNC_PAUSE;  // the same bytes come again on resuming
    }
    r->received += static_cast<std::int64_t>(n);
    if (!r->waiting.anyBodySize && r->received > settings().bodyBytes) {
        r->overLimit = true;
        return 0;  // ends the transfer with a write error
    }
    if (r->pendingOffset == r->pending.size()) {
        r->pending.clear();
        r->pendingOffset = 0;
    }
    reserveStorage(r->pending, r->pending.size() + n);
    r->pending.append(bytes, n);
    if (r->group != nullptr) r->group->delivered = true;
    return n;
}

// At the empty line that ends an answer's header block: why libcurl may not
// follow the redirect it is about to follow, or "" when it may. libcurl's own
// protocol list holds for the whole chain; this holds for each hop (an http
// address that leads to https may not lead back to http), through the one
// redirect rule. A header text over the limit may hold a Location that was
// not kept, so its redirect cannot be checked and is refused.
std::string refusedRedirect(const RequestState& r) {
    if ((r.flags & kFlagNoAutoRedirect) != 0) return {};
    const Answer answer = readAnswer(r.rawHeaders);
    if (!isRedirectStatus(answer.status)) return {};
    if (r.headersTooLong) return "a redirect whose header text is too long to check refused";
    char* answering = nullptr;
    if (curl_easy_getinfo(r.easy.get(), CURLINFO_EFFECTIVE_URL, &answering) != CURLE_OK ||
        answering == nullptr) {
        return {};
    }
    const auto isSecure = [](std::string_view address) {
        return toLowerCase(address.substr(0, 8)) == "https://";
    };
    const std::uint32_t hopFlags =
        (r.flags & ~kFlagSecure) | (isSecure(answering) ? kFlagSecure : 0u);
    for (const std::string_view location : answer.values("location")) {
        if (!location.empty() &&
            !redirectAllowed(hopFlags, isSecure(resolveAddress(answering, location)))) {
            return "redirect from https to http refused";
        }
    }
    return {};
}

// Keeps the headers of the latest response only (an automatic redirect or an
// interim 1xx answer starts a new set), each line ended by CR LF.
std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<RequestState*>(user);
    std::string_view line(bytes, size * count);
    if (line.substr(0, 5) == "HTTP/") {
        r->rawHeaders.clear();
        r->headersTooLong = false;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    r->haveHeaders = true;
    if (r->headersTooLong || r->rawHeaders.size() + line.size() + 2 > kMostHeaderBytes) {
        r->headersTooLong = true;
    } else {
        r->rawHeaders.append(line);
        r->rawHeaders.append("\r\n");
    }
    if (line.empty()) r->refusal = refusedRedirect(*r);
    // An empty count ends the transfer with a write error.
    return r->refusal.empty() ? size * count : 0;
}

void detach(RequestState& r) {
    r.done = true;
    if (r.group != nullptr) r.group->delivered = true;
    if (r.attached) {
        curl_multi_remove_handle(r.multiHandle(), r.easy.get());
        r.attached = false;
    }
}

void abandon(RequestState& r, std::string_view reason) {
    detach(r);
    r.outcome = Outcome::abandoned;
    r.pending.clear();
    r.pendingOffset = 0;
    if (!reason.empty()) reportRequestFailure(r.address, reason);
}

// Ends the transfer with result. A failure is reported; the body bytes not
// read yet stay readable unless a limit was reached.
void finish(RequestState& r, CURLcode result) {
    detach(r);
    if ((r.flags & kFlagNoCookies) == 0) keepStoreWithinBounds();
    if (result == CURLE_OK) return;
    if (r.overLimit) {
        abandon(r, bodyTooLargeReason());
        return;
    }
    if (!r.refusal.empty()) {
        r.outcome = Outcome::cutShort;
        reportRequestFailure(r.address, r.refusal);
        return;
    }
    const std::string_view reason = r.error[0] != '\0' ? r.error : curl_easy_strerror(result);
    if (result == CURLE_TOO_MANY_REDIRECTS) {
        abandon(r, reason);
        return;
    }
    r.outcome = Outcome::cutShort;
    reportRequestFailure(r.address, reason);
}

// Whether the transfer may wait on: the deadline has not passed and the
// caller's whileWaiting has not given up. Otherwise it is abandoned.
bool mayWait(RequestState& r) {
    if (std::chrono::steady_clock::now() >= r.waiting.deadline) {
        abandon(r, timeInAllReason());
        return false;
    }
    if (r.waiting.whileWaiting && !r.waiting.whileWaiting()) {
        r.givenUp = true;
        abandon(r, {});
        return false;
    }
    return true;
}

// Goes on with a transfer that paused because the body bytes held were
// enough, now that they have all been taken: resuming hands the bytes held
// back to onBody at once.
void resume(RequestState& r) {
    r.paused = false;
    curl_easy_pause(r.easy.get(), CURLPAUSE_CONT);
}

// Copies up to capacity of the body bytes held into buffer; how many.
int handOn(RequestState& r, char* buffer, int capacity) {
    const std::size_t left = r.pending.size() - r.pendingOffset;
    const std::size_t count = std::min(left, static_cast<std::size_t>(capacity));
    if (count == 0) return 0;
    std::memcpy(buffer, r.pending.data() + r.pendingOffset, count);
    r.pendingOffset += count;
    return static_cast<int>(count);
}

// Drives the transfer until body bytes are waiting to be read or it is over.
void drive(RequestState& r) {
    while (!r.done && r.pendingOffset == r.pending.size()) {
        if (r.paused) {
            resume(r);
            if (r.pendingOffset != r.pending.size()) break;
        }
        int running = 0;
        if (curl_multi_perform(r.multi.get(), &running) != CURLM_OK) {
            finish(r, CURLE_FAILED_INIT);
            break;
        }
        if (running == 0) {
            CURLcode result = CURLE_FAILED_INIT;
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(r.multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE) result = message->data.result;
            }
            finish(r, result);
            break;
        }
        if (r.pendingOffset != r.pending.size()) break;
        if (!mayWait(r)) break;
        curl_multi_poll(r.multi.get(), nullptr, 0, kWaitSliceMs, nullptr);
    }
}

// Sets an option that security rests on; false, with the line written, when
// libcurl refuses it.
template <class Value>
bool setGuarded(RequestState& r, CURLoption option, const char* name, Value value) {
    const CURLcode result = curl_easy_setopt(r.easy.get(), option, value);
    if (result == CURLE_OK) return true;
    reportRequestFailure(
        r.address, std::string("libcurl refused ") + name + ": " + curl_easy_strerror(result));
    return false;
}

// Only http and https, from http to https only when the flags allow it and
// never from https back; certificates and host names verified.
bool setSecurityOptions(RequestState& r) {
    // The one redirect rule (redirectAllowed) as the schemes libcurl may follow.
    std::string redirects;
    for (const bool toSecure : {false, true}) {
        if (!redirectAllowed(r.flags, toSecure)) continue;
        if (!redirects.empty()) redirects += ',';
        redirects += toSecure ? "https" : "http";
    }
    const std::string& caFile = settings().caFile;
    return setGuarded(r, CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", "http,https") &&
           setGuarded(r, CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR",
                      redirects.c_str()) &&
           setGuarded(r, CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L) &&
           setGuarded(r, CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L) &&
           (caFile.empty() || setGuarded(r, CURLOPT_CAINFO, "CURLOPT_CAINFO", caFile.c_str()));
}

void appendHeaderLine(RequestState& r, const char* line) {
    curl_slist* longer = curl_slist_append(r.headerList.get(), line);
    if (longer == nullptr) reportAllocationFailure(std::strlen(line) + sizeof(curl_slist));
    // The old list is the head of the longer one now, owned through it.
    static_cast<void>(r.headerList.release());
    r.headerList.reset(longer);
}

void setTransferOptions(RequestState& r, const Target& target) {
    CURL* easy = r.easy.get();
    const bool secure = (r.flags & kFlagSecure) != 0;
    const Settings& s = settings();
    // A header value ends at the first line break.
    const std::string agent(target.agent.substr(0, target.agent.find_first_of("\r\n")));
    // An empty proxy means direct, whatever the environment says.
    const std::string proxy = proxyFor(target.proxyList, secure ? "https" : "http");
    curl_easy_setopt(easy, CURLOPT_URL, r.address.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, (r.flags & kFlagNoAutoRedirect) ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, std::max(0L, r.waiting.redirects));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // The requests of a group go to one server one after another: a
    // connection whose answer is over serves the next, so that a server that
    // counts connections sees no more than are in use.
    if ((r.flags & kFlagReload) != 0 && r.groupMulti == nullptr) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    if ((r.flags & kFlagNoCookies) == 0) {
        curl_easy_setopt(easy, CURLOPT_SHARE, cookieShareHandle());
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.idleTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.error);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
    // A download reads in large blocks: fewer calls for each byte.
    if (r.waiting.anyBodySize) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kDownloadBuffer);
    if (!proxy.empty()) {
        appendHeaderLine(r, "Proxy-Connection:");
    }
}

}  // namespace

Request openRequest(const Target& target, Waiting waiting) {
    if (!libcurlReady()) {
        reportRequestFailure(target.url, "libcurl could not be initialised");
        return nullptr;
    }
    std::optional<std::string> address = checkedAddress(target);
    if (!address) return nullptr;
    Request request(new RequestState);
    RequestState& r = *request;
    r.easy.reset(curl_easy_init());
    if (waiting.group != nullptr) {
        r.groupMulti = waiting.group->multi.get();
        r.group = waiting.group;
    } else {
        r.multi.reset(curl_multi_init());
    }
    r.address = std::move(*address);
    if (!r.easy || r.multiHandle() == nullptr) {
        reportRequestFailure(r.address, "libcurl gave no handle");
        return nullptr;
    }
    r.verb = std::string(target.verb);
    r.flags = target.flags;
    r.waiting = std::move(waiting);
    if (!setSecurityOptions(r)) return nullptr;
    setTransferOptions(r, target);
    curl_easy_setopt(r.easy.get(), CURLOPT_PRIVATE, &r);
    return request;
}

namespace {

void setHeaderLines(RequestState& r, std::string_view headers) {
    // The caller's lines, in order. libcurl's own Accept, Content-Type and
    // Expect lines are switched off unless the caller sends one.
    bool hasAccept = false;
    bool hasContentType = false;
    std::string_view rest = headers;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        if (line.empty()) continue;
        hasAccept = hasAccept || hasHeaderNamed(line, "accept");
        hasContentType = hasContentType || hasHeaderNamed(line, "content-type");
        appendHeaderLine(r, line.c_str());
    }
    if (!hasAccept) appendHeaderLine(r, "Accept:");
    if (!hasContentType) appendHeaderLine(r, "Content-Type:");
    appendHeaderLine(r, "Expect:");
    curl_easy_setopt(r.easy.get(), CURLOPT_HTTPHEADER, r.headerList.get());
}

}  // namespace

bool sendRequest(const Request& request, std::string_view headers,
                 std::optional<std::string_view> body) {
    if (!request || request->groupMulti != nullptr) return false;
    RequestState& r = *request;
    CURL* easy = r.easy.get();
    setHeaderLines(r, headers);

    if (body) {
        // POST, or another verb with a body. A POST answered by 301, 302 or
        // 303 goes on as a GET without the body.
        if (r.verb == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
        }
        // libcurl keeps its own copy: the transfer outlives this call.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body->empty() ? "" : body->data());
    } else if (r.verb == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
    }

    // The exchange runs until the answer's body begins (or it ends); the
    // rest arrives as the body is read.
    if (curl_multi_add_handle(r.multi.get(), easy) != CURLM_OK) {
        finish(r, CURLE_OUT_OF_MEMORY);
        return false;
    }
    r.attached = true;
    drive(r);
    return r.outcome == Outcome::complete;
}

int readBlock(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0) return 0;
    RequestState& r = *request;
    if (!r.attached && !r.done) return 0;
    drive(r);
    return handOn(r, buffer, capacity);
}

std::int64_t expectedBodyLength(const Request& request) {
    if (!request) return -1;
    curl_off_t length = -1;
    if (curl_easy_getinfo(request->easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
        CURLE_OK) {
        return -1;
    }
    return length;
}

Outcome requestOutcome(const Request& request) {
    return request ? request->outcome : Outcome::abandoned;
}

bool givenUp(const Request& request) {
    return request && request->givenUp;
}

int redirectsFollowed(const Request& request) {
    long count = 0;
    if (!request ||
        curl_easy_getinfo(request->easy.get(), CURLINFO_REDIRECT_COUNT, &count) != CURLE_OK) {
        return 0;
    }
    return static_cast<int>(count);
}

bool queryRawHeaders(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0) return false;
    const RequestState& r = *request;
    if (!r.haveHeaders || r.headersTooLong ||
        r.rawHeaders.size() + 1 > static_cast<std::size_t>(capacity)) {
        return false;
    }
    std::memcpy(buffer, r.rawHeaders.data(), r.rawHeaders.size());
    buffer[r.rawHeaders.size()] = '\0';
    return true;
}

void GroupClose::operator()(GroupState* state) const {
    delete state;
}

Group openGroup() {
    if (!libcurlReady()) return nullptr;
    Group group(new GroupState);
    group->multi.reset(curl_multi_init());
    if (!group->multi) return nullptr;
    return group;
}

bool startRequest(const Request& request, std::string_view headers) {
    if (!request || request->groupMulti == nullptr || request->attached || request->done) {
        return false;
    }
    RequestState& r = *request;
    setHeaderLines(r, headers);
    curl_easy_setopt(r.easy.get(), CURLOPT_HTTPGET, 1L);
    if (curl_multi_add_handle(r.groupMulti, r.easy.get()) != CURLM_OK) {
        finish(r, CURLE_OUT_OF_MEMORY);
        return false;
    }
    r.attached = true;
    return true;
}

bool answerBegun(const Request& request) {
    return request && (request->done || request->pendingOffset != request->pending.size());
}

int takeBlock(const Request& request, char* buffer, int capacity) {
    if (!request || capacity <= 0) return 0;
    RequestState& r = *request;
    if (r.pendingOffset == r.pending.size() && r.paused && !r.done) resume(r);
    return handOn(r, buffer, capacity);
}

bool exchangeOver(const Request& request) {
    return !request || (request->done && request->pendingOffset == request->pending.size());
}

namespace {

// One step of every transfer of the group, and the end of those that ended.
void performGroup(GroupState& group) {
    int running = 0;
    curl_multi_perform(group.multi.get(), &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(group.multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        char* owner = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
        if (owner != nullptr) finish(*reinterpret_cast<RequestState*>(owner), message->data.result);
    }
}

}  // namespace

void waitGroup(const Group& group, std::chrono::milliseconds most) {
    if (!group) return;
    // What came meanwhile (while the bytes held were taken, say) is handed on
    // at once: the transfers that paused for it have gone on.
    const bool came = std::exchange(group->delivered, false);
    performGroup(*group);
    if (came || group->delivered) return;
    curl_multi_poll(group->multi.get(), nullptr, 0, static_cast<int>(most.count()), nullptr);
    performGroup(*group);
}

void adviseHugePages(void* start, std::size_t size) {
    madvise(start, size, MADV_HUGEPAGE);
}

}  // namespace tovrel::net
