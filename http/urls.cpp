/*
 * Takes addresses apart by plain text search. urlHost cuts the lower-cased host between a scheme
 * prefix and the next "/". urlPort reads the digits after that host's last colon, and urlPath
 * finds the host again in the original address so that the path keeps its case. Positions from
 * findText are 1-based, with -1 for not found. resolveAddress works on byte offsets instead: it
 * splits base into origin, path and the rest, merges in the reference's path and removes dot
 * segments through withoutDotSegments.
 */
#include "http/urls.h"

#include "text/markers.h"

#include <algorithm>

namespace tovrel {

Text urlHost(TextView url, bool domainOnly, bool keepPort) {
    Text s = toLowerCase(url);
    // The added "/" gives textBetween an end marker when the address has no path, so "ex.com"
    // still yields "ex.com".
    if (rightText(s, 1) != "/") s = concatText(s, "/");
    if (leftText(s, 8) == "https://") {
        s = textBetween(s, "https://", "/");
    } else {
        // The prefix may stand anywhere in the address, not only at its start.
        if (findText(s, "http://") == -1) s = concatText("http://", s);
        s = textBetween(s, "http://", "/");
    }
    if (domainOnly) {
        const TextArray parts = splitText(s, ".");
        const int size = arraySize(parts);
        if (size > 1) s = concatText(parts.member(size - 1), ".", parts.member(size));
    }
    if (!keepPort) {
        const int colon = findText(s, ":");
        // findText counts from 1, so for "host:8080" the colon is at 5 and the four characters
        // before it remain.
        if (colon != -1) s = leftText(s, colon - 1);
    }
    return s;
}

int urlPort(TextView url) {
    const Text host = urlHost(url, false, true);
    const int colon = findTextReverse(host, ":");
    if (colon == -1) return toLowerCase(leftText(url, 5)) == "https" ? 443 : 80;
    return toInteger(rightText(host, textLength(host) - colon));
}

bool isHostName(TextView host) {
    if (host.empty() || host.size() > 253) return false;
    for (const char c : host) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

Text urlPath(TextView url) {
    const Text host = urlHost(url);
    // The host is lower-case; the address may not be.
    const int hostAt = findText(url, host, 1, true);
    // The search starts at the host, so the scheme's slashes and any ":port" are passed over.
    const int slash = findText(url, "/", hostAt, true);
    if (slash <= 0) return "/";
    return rightText(url, textLength(url) - slash + 1);
}

namespace {

bool hasScheme(TextView address) {
    const std::size_t mark = address.find("://");
    if (mark == TextView::npos || mark == 0) return false;
    for (std::size_t i = 0; i < mark; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

// The path with its "." and ".." segments removed (RFC 3986, 5.2.4).
std::string withoutDotSegments(std::string_view path) {
    std::string out;
    // Each pass either moves one segment, with its leading "/", to out or consumes a dot segment;
    // "/../" also drops out's last segment. For "/a/b/../c", out becomes "/a", then "/a/b", back
    // to "/a", then "/a/c".
    while (!path.empty()) {
        if (path.starts_with("../")) {
            path.remove_prefix(3);
        } else if (path.starts_with("./") || path.starts_with("/./")) {
            path.remove_prefix(2);
        } else if (path == "/.") {
            path = "/";
        } else if (path.starts_with("/../") || path == "/..") {
            path = path.size() == 3 ? std::string_view("/") : path.substr(3);
            const std::size_t last = out.rfind('/');
            out.resize(last == std::string::npos ? 0 : last);
        } else if (path == "." || path == "..") {
            path = {};
        } else {
            const std::size_t next = path.find('/', 1);
            out.append(path.substr(0, next));
            path = next == std::string_view::npos ? std::string_view{} : path.substr(next);
        }
    }
    return out;
}

}  // namespace

Text resolveAddress(TextView base, TextView reference) {
    if (reference.empty()) return {};
    if (hasScheme(reference)) return Text(reference);
    const Text absolute = hasScheme(base) ? Text(base) : concatText("http://", base);
    const TextView whole = absolute;
    const std::size_t authorityStart = whole.find("://") + 3;
    const TextView scheme = whole.substr(0, authorityStart - 2);  // "http:"
    if (reference.starts_with("//")) return concatText(scheme, reference);
    const std::size_t pathStart =
        std::min(whole.find_first_of("/?#", authorityStart), whole.size());
    const TextView origin = whole.substr(0, pathStart);
    const TextView rest = whole.substr(pathStart);
    const std::size_t queryStart = std::min(rest.find_first_of("?#"), rest.size());
    const TextView path = rest.substr(0, queryStart);
    if (reference.front() == '#') {
        return concatText(whole.substr(0, std::min(whole.find('#', authorityStart), whole.size())),
                          reference);
    }
    if (reference.front() == '?') {
        return concatText(origin, path.empty() ? TextView("/") : path, reference);
    }
    // A reference that reaches here begins with neither "?" nor "#", so refPath holds at least one
    // character and front() is defined.
    const std::size_t refQuery = std::min(reference.find_first_of("?#"), reference.size());
    const TextView refPath = reference.substr(0, refQuery);
    std::string merged;
    if (refPath.front() == '/') {
        merged = std::string(refPath);
    } else {
        const std::size_t slash = path.rfind('/');
        merged = slash == TextView::npos
                     ? "/" + std::string(refPath)
                     : std::string(path.substr(0, slash + 1)) + std::string(refPath);
    }
    return concatText(origin, withoutDotSegments(merged), reference.substr(refQuery));
}

}  // namespace tovrel
