/*
 * Reads Set-Cookie values into a caller-owned vector jar and builds the Cookie line a jar gives a
 * request, with a loose HTTP date reader for Expires. takeSetCookie cuts the name=value pair,
 * starts a host-only cookie with the directory of the request path, applies the attributes, then
 * replaces, adds or removes by name, domain and path. cookieLineFor filters the jar by expiry,
 * https, domain and path, then orders longer paths first. No state is kept between calls.
 */
#include "http/cookie_jar.h"

#include "http/answer.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace tovrel::net {

namespace {

// A control byte (a line break among them) has no place in a Cookie line.
bool hasControlByte(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A host of digits and dots only counts as an address, which matches a cookie domain only exactly.
bool isAddress(std::string_view host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool domainMatches(std::string_view host, const StoredCookie& cookie) {
    if (host == cookie.domain) return true;
    // With domain "b.c", host "a.b.c" matches because the byte before the suffix is a dot, while
    // "xb.c" does not.
    return cookie.includeSubdomains && !isAddress(host) && host.size() > cookie.domain.size() &&
           host.ends_with(cookie.domain) && host[host.size() - cookie.domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    // Indexing at cookiePath.size() stays in range because the paths differ and one starts with
    // the other; "/docs" matches "/docs/a" but not "/docsx".
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

// The directory of a request path, the default path of a cookie.
std::string defaultPath(std::string_view path) {
    // Query and fragment are cut first: "/a/b/c?x" gives "/a/b", "/a" gives "/" (last slash at 0),
    // and "" or "a" give "/".
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path.front() != '/') return "/";
    const std::size_t last = path.rfind('/');
    return last == 0 ? "/" : std::string(path.substr(0, last));
}

bool readNumber(std::string_view text, std::int64_t& value) {
    // At most 18 characters keeps value * 10 + digit below the 64-bit limit; a longer number, such
    // as a huge Max-Age, is treated as unreadable.
    if (text.empty() || text.size() > 18) return false;
    bool negative = false;
    if (text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
        if (text.empty()) return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    return true;
}

// Days from 1970-01-01 to year-month-day (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so the leap day ends the year; tracing 1970-01-01 gives y 1969, era
    // 4, yoe 369, doy 306, doe 135080, so 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t parseHttpDate(std::string_view date) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::int64_t day = -1;
    std::int64_t year = -1;
    int month = -1;
    int hour = -1;
    int minute = 0;
    int second = 0;
    std::size_t i = 0;
    while (i < date.size()) {
        while (i < date.size() && !std::isalnum(static_cast<unsigned char>(date[i]))) ++i;
        std::size_t end = i;
        while (end < date.size() &&
               (std::isalnum(static_cast<unsigned char>(date[end])) || date[end] == ':'))
            ++end;
        const std::string_view token = date.substr(i, end - i);
        i = end;
        if (token.empty()) continue;
        if (token.find(':') != std::string_view::npos) {
            int h = 0, m = 0, s = 0;
            // Hour and minute are both needed; a missing second stays 0.
            if (std::sscanf(std::string(token).c_str(), "%d:%d:%d", &h, &m, &s) >= 2) {
                hour = h;
                minute = m;
                second = s;
            }
            continue;
        }
        // Only the first three letters are compared, so day names and "GMT" set nothing while
        // "November" gives 11; a later month word overrides an earlier one.
        if (std::isalpha(static_cast<unsigned char>(token[0]))) {
            const std::string name = toLowerCase(token.substr(0, 3));
            for (std::size_t k = 0; k < kMonths.size(); ++k)
                if (name == kMonths[k] && token.size() >= 3) month = static_cast<int>(k) + 1;
            continue;
        }
        std::int64_t number = 0;
        if (!readNumber(token, number)) continue;
        // The first number of at most two digits is the day and the next number is the year: "94"
        // gives 1994, "06" gives 2006, and "1994" stays as written even when it comes before the
        // day.
        if (day < 0 && token.size() <= 2) {
            day = number;
        } else if (year < 0) {
            year = number < 70 ? number + 2000 : (number < 100 ? number + 1900 : number);
        }
    }
    if (day < 1 || day > 31 || month < 1 || year < 1601 || year > 9999 || hour < 0 || hour > 23 ||
        minute > 59 || second > 60)
        return -1;
    return daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

void takeSetCookie(std::vector<StoredCookie>& jar, const CookieOrigin& origin,
                   std::string_view value, std::int64_t now) {
    std::string_view rest = value;
    // Everything after the first ';' is attributes; a ';' inside the value is not allowed for.
    const std::size_t semicolon = rest.find(';');
    const std::string_view pair = trimBlanksAndTabs(rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    const std::size_t equals = pair.find('=');
    // A value without '=' sets no cookie at all.
    if (equals == std::string_view::npos) return;
    StoredCookie cookie;
    cookie.name = std::string(trimBlanksAndTabs(pair.substr(0, equals)));
    cookie.value = std::string(trimBlanksAndTabs(pair.substr(equals + 1)));
    if (cookie.name.empty() || hasControlByte(cookie.name) || hasControlByte(cookie.value)) return;
    // Until a Domain attribute says otherwise the cookie is host-only for the request's host.
    cookie.domain = std::string(origin.host);
    cookie.path = defaultPath(origin.path);
    bool expired = false;
    bool haveMaxAge = false;
    while (!rest.empty()) {
        const std::size_t next = rest.find(';');
        const std::string_view attribute = trimBlanksAndTabs(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
        const std::size_t eq = attribute.find('=');
        const std::string name = toLowerCase(trimBlanksAndTabs(attribute.substr(0, eq)));
        const std::string_view argument = eq == std::string_view::npos
                                              ? std::string_view{}
                                              : trimBlanksAndTabs(attribute.substr(eq + 1));
        if (name == "domain" && !argument.empty()) {
            std::string domain = toLowerCase(argument);
            // A leading dot is dropped; a Domain of "." alone leaves nothing and is ignored.
            if (domain.front() == '.') domain.erase(0, 1);
            if (domain.empty()) continue;
            // The probe asks whether the origin host equals the domain or lies under it; if not,
            // the whole Set-Cookie is dropped.
            StoredCookie probe;
            probe.domain = domain;
            probe.includeSubdomains = true;
            // A host may set a cookie for itself or a domain it is in, never
            // for another.
            if (!domainMatches(origin.host, probe)) return;
            cookie.domain = domain;
            cookie.includeSubdomains = !isAddress(domain);
        } else if (name == "path") {
            // A Path not starting with '/' falls back to the request's directory.
            cookie.path = !argument.empty() && argument.front() == '/' ? std::string(argument)
                                                                       : defaultPath(origin.path);
        } else if (name == "max-age") {
            std::int64_t seconds = 0;
            if (!readNumber(argument, seconds)) continue;
            haveMaxAge = true;
            // Max-Age beats Expires in either order: it overwrites an earlier expiry and blocks
            // later Expires; Max-Age=60 at now 1000 gives expiry 1060.
            expired = seconds <= 0;
            cookie.expiry = expired ? 0 : now + seconds;
        } else if (name == "expires" && !haveMaxAge) {
            const std::int64_t when = parseHttpDate(argument);
            // An unreadable Expires is skipped, leaving a session cookie unless another attribute
            // sets an expiry.
            if (when < 0) continue;
            expired = when <= now;
            cookie.expiry = expired ? 0 : when;
        } else if (name == "secure") {
            cookie.secure = true;
        } else if (name == "httponly") {
            cookie.httpOnly = true;
        }
    }
    // The same name, domain and path mean the same cookie; replacing it in place keeps its
    // position in the jar.
    const auto same = std::find_if(jar.begin(), jar.end(), [&](const StoredCookie& held) {
        return held.name == cookie.name && held.domain == cookie.domain && held.path == cookie.path;
    });
    // An expired cookie only deletes its match and is never added.
    if (expired) {
        if (same != jar.end()) jar.erase(same);
        return;
    }
    if (same != jar.end()) {
        *same = std::move(cookie);
    } else {
        jar.push_back(std::move(cookie));
    }
}

std::string cookieLineFor(const std::vector<StoredCookie>& jar, const CookieOrigin& origin,
                          std::int64_t now) {
    // Query and fragment are not part of the path that is matched; an empty path is matched as
    // "/".
    const std::string_view path = origin.path.substr(0, origin.path.find_first_of("?#"));
    std::vector<const StoredCookie*> sent;
    for (const StoredCookie& cookie : jar) {
        // Expiry 0 marks a session cookie, which this check never drops.
        if (cookie.expiry != 0 && cookie.expiry <= now) continue;
        if (cookie.secure && !origin.secure) continue;
        if (!domainMatches(origin.host, cookie) ||
            !pathMatches(path.empty() ? "/" : path, cookie.path))
            continue;
        sent.push_back(&cookie);
    }
    // The stable sort keeps jar order among cookies with paths of equal length.
    std::stable_sort(sent.begin(), sent.end(), [](const StoredCookie* a, const StoredCookie* b) {
        return a->path.size() > b->path.size();
    });
    std::string line;
    for (const StoredCookie* cookie : sent) {
        if (!line.empty()) line += "; ";
        line += cookie->name + "=" + cookie->value;
    }
    return line;
}

}  // namespace tovrel::net
