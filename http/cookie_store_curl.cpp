// The process-wide cookie store as libcurl holds it: one share handle that
// every request not given cookies of its own is attached to.
#include "http/cookie_store_backend.h"
#include "http/platform_curl.h"

#include <curl/curl.h>

#include <array>
#include <mutex>
#include <string_view>

namespace tovrel::net {

namespace {

// One lock for each kind of data a share handle holds: the window's
// exchanges and a download on a thread of its own use the jar at once.
std::array<std::mutex, CURL_LOCK_DATA_LAST>& shareLocks() {
    static std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    return locks;
}

void lockShare(CURL* /*handle*/, curl_lock_data data, curl_lock_access /*access*/, void* /*user*/) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) shareLocks()[data].lock();
}

void unlockShare(CURL* /*handle*/, curl_lock_data data, void* /*user*/) {
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) shareLocks()[data].unlock();
}

// The share handle holding the process's cookie jar, made on first use and
// cleaned up at exit (after every request handle has gone). Its lock
// functions make it safe to use from several threads.
class CookieShare {
  public:
    CookieShare() {
        if (!libcurlReady()) return;
        share_ = curl_share_init();
        if (share_ == nullptr) return;
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ~CookieShare() {
        if (share_ != nullptr) curl_share_cleanup(share_);
    }
    CookieShare(const CookieShare&) = delete;
    CookieShare& operator=(const CookieShare&) = delete;
    CURLSH* get() const { return share_; }

  private:
    CURLSH* share_ = nullptr;
};

CookieShare& share() {
    static CookieShare instance;
    return instance;
}

// An easy handle attached to the store, for reading and writing the jar.
class StoreHandle {
  public:
    StoreHandle() : easy_(curl_easy_init()) {
        if (easy_ == nullptr) return;
        curl_easy_setopt(easy_, CURLOPT_SHARE, share().get());
        curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
    }
    ~StoreHandle() {
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
    }
    StoreHandle(const StoreHandle&) = delete;
    StoreHandle& operator=(const StoreHandle&) = delete;
    CURL* get() const { return easy_; }

  private:
    CURL* easy_;
};

std::string_view nextField(std::string_view& rest) {
    const std::size_t tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
    return field;
}

// One cookie in the tab-separated form libcurl lists and accepts: domain,
// subdomains flag, path, secure flag, expiry, name, value.
bool parseCookieLine(std::string_view line, StoredCookie& cookie) {
    constexpr std::string_view kHttpOnly = "#HttpOnly_";
    std::string_view rest = line;
    std::string_view domain = nextField(rest);
    cookie.httpOnly = domain.substr(0, kHttpOnly.size()) == kHttpOnly;
    if (cookie.httpOnly) domain.remove_prefix(kHttpOnly.size());
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    cookie.domain = std::string(domain);
    cookie.includeSubdomains = nextField(rest) == "TRUE";
    cookie.path = std::string(nextField(rest));
    cookie.secure = nextField(rest) == "TRUE";
    const std::string expiry(nextField(rest));
    cookie.expiry = 0;
    for (const char c : expiry) {
        if (c < '0' || c > '9') return false;
        cookie.expiry = cookie.expiry * 10 + (c - '0');
    }
    cookie.name = std::string(nextField(rest));
    cookie.value = std::string(rest);
    return !cookie.domain.empty();
}

// Adds cookie through handle, in the tab-separated form.
void addCookieLine(CURL* handle, const StoredCookie& cookie) {
    const std::string line =
        (cookie.httpOnly ? "#HttpOnly_" : "") + std::string(cookie.includeSubdomains ? "." : "") +
        cookie.domain + "\t" + (cookie.includeSubdomains ? "TRUE" : "FALSE") + "\t" +
        (cookie.path.empty() ? "/" : cookie.path) + "\t" + (cookie.secure ? "TRUE" : "FALSE") +
        "\t" + std::to_string(cookie.expiry) + "\t" + cookie.name + "\t" + cookie.value;
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
}

}  // namespace

void* cookieShareHandle() {
    return share().get();
}

std::vector<StoredCookie> storedCookies() {
    std::vector<StoredCookie> cookies;
    StoreHandle handle;
    if (handle.get() == nullptr) return cookies;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return cookies;
    for (const curl_slist* item = list; item != nullptr; item = item->next) {
        StoredCookie cookie;
        if (parseCookieLine(item->data, cookie)) cookies.push_back(std::move(cookie));
    }
    curl_slist_free_all(list);
    return cookies;
}

void storeCookie(const StoredCookie& cookie) {
    StoreHandle handle;
    if (handle.get() != nullptr) addCookieLine(handle.get(), cookie);
}

void replaceStoredCookies(const std::vector<StoredCookie>& cookies) {
    StoreHandle handle;
    if (handle.get() == nullptr) return;
    curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
    for (const StoredCookie& cookie : cookies) addCookieLine(handle.get(), cookie);
}

}  // namespace tovrel::net
