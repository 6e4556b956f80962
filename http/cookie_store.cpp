// The process-wide cookie store's interface and bounds, over the backend's
// primitives (cookie_store_backend.h).
#include "http/cookie_store.h"

#include "http/cookie_store_backend.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace tovrel {

namespace {

// When each cookie the store holds was first seen (a count that only grows),
// by domain, path and name: a replaced cookie keeps its age.
struct Ages {
    std::map<std::string, std::uint64_t> byCookie;
    std::uint64_t next = 0;
};

// Held while the ages are read or written and the store is rebuilt from
// them: exchanges on several threads end at once.
std::mutex& boundsLock() {
    static std::mutex lock;
    return lock;
}

Ages& ages() {
    static Ages table;
    return table;
}

std::string ageKey(const StoredCookie& cookie) {
    return cookie.domain + '\t' + cookie.path + '\t' + cookie.name;
}

// The ages of cookies, oldest first as indexes into cookies; cookies not
// seen before are newer than all others, in the store's order (which is the
// order they were added in within one domain). Forgets cookies gone.
std::vector<std::size_t> oldestFirst(const std::vector<StoredCookie>& cookies) {
    Ages& table = ages();
    std::map<std::string, std::uint64_t> current;
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(cookies.size());
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const std::string key = ageKey(cookies[i]);
        const auto known = table.byCookie.find(key);
        const std::uint64_t age = known != table.byCookie.end() ? known->second : table.next++;
        current.emplace(key, age);
        order.emplace_back(age, i);
    }
    table.byCookie.swap(current);
    std::sort(order.begin(), order.end());
    std::vector<std::size_t> indexes;
    indexes.reserve(order.size());
    for (const auto& [age, index] : order) indexes.push_back(index);
    return indexes;
}

}  // namespace

std::vector<StoredCookie> listStoredCookies() {
    return net::storedCookies();
}

void clearStoredCookies() {
    const std::lock_guard lock(boundsLock());
    net::replaceStoredCookies({});
    ages() = Ages{};
}

void keepStoreWithinBounds() {
    const std::lock_guard lock(boundsLock());
    const std::vector<StoredCookie> cookies = listStoredCookies();
    const std::vector<std::size_t> order = oldestFirst(cookies);
    if (cookies.size() <= kMostCookiesPerDomain) return;
    // The newest ones stay: at most so many per domain and in all.
    std::vector<bool> keep(cookies.size(), false);
    std::map<std::string, std::size_t> perDomain;
    std::size_t kept = 0;
    for (auto at = order.rbegin(); at != order.rend() && kept < kMostStoredCookies; ++at) {
        std::size_t& count = perDomain[cookies[*at].domain];
        if (count == kMostCookiesPerDomain) continue;
        ++count;
        ++kept;
        keep[*at] = true;
    }
    if (kept == cookies.size()) return;
    // The store is built again from the kept ones, oldest first, so that it
    // keeps its order.
    std::vector<StoredCookie> keptInOrder;
    keptInOrder.reserve(kept);
    for (const std::size_t index : order) {
        if (keep[index]) keptInOrder.push_back(cookies[index]);
    }
    net::replaceStoredCookies(keptInOrder);
}

}  // namespace tovrel
