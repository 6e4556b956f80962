/*
 * Checks the cookie jar's free functions against fixed inputs. parseHttpDate turns each of the
 * three HTTP date forms into seconds since the epoch, or -1 when it cannot read the text.
 * takeSetCookie files each Set-Cookie value sent from one page into a vector of StoredCookie.
 * cookieLineFor then builds the Cookie line that a later request would carry. Every call takes the
 * same clock value kNow, so expiry results never depend on when the tests run.
 */
#include "http/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrel::net {
namespace {

// The current time handed to every jar call; expiry is judged against this value, never against
// the real clock.
constexpr std::int64_t kNow = 1800000000;  // 2027-01-15

TEST(CookieJar, ReadsHttpDates) {
    struct Row {
        const char* date;
        std::int64_t seconds;
    };
    // The first three rows give one instant in the three accepted forms and must agree. The
    // year-9999 row needs more than 32 bits of seconds. The -1 rows cover an empty string, a plain
    // word, day 32 and hour 24.
    const Row rows[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Fri, 31 Dec 9999 23:59:59 GMT", 253402300799},
        {"", -1},
        {"tomorrow", -1},
        {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
    };
    for (const Row& row : rows) {
        // Names the date in any failure message, so one bad row is identified while the loop goes
        // on through the rest.
        SCOPED_TRACE(row.date);
        EXPECT_EQ(parseHttpDate(row.date), row.seconds);
    }
}

// Each row sets cookies from one origin, then asks for the Cookie line of
// another request.
TEST(CookieJar, SetsAndSendsCookiesAsABrowserDoes) {
    struct Row {
        const char* name;
        std::vector<std::string> set;  // from http://www.example.com/dir/page
        CookieOrigin asked;
        std::string line;
    };
    // Every row's cookies come from this page. The query is not part of the path, and /dir is the
    // default cookie path, so /dir/x matches it and /other does not.
    const CookieOrigin page{"www.example.com", "/dir/page?q=1", false};
    // Domain=.example.com and Domain=example.com name the same cookie, so the second replaces the
    // first and only a=2 goes out. In the path-order row the /dir cookie precedes the / cookie in
    // the line.
    const Row rows[] = {
        {"host only", {"a=1"}, {"www.example.com", "/dir/", false}, "a=1"},
        {"host only not for a subdomain", {"a=1"}, {"x.www.example.com", "/dir/", false}, ""},
        {"domain for subdomains",
         {"a=1; Domain=.example.com"},
         {"x.example.com", "/dir/", false},
         "a=1"},
        {"domain without its leading dot",
         {"a=1; Domain=example.com"},
         {"x.example.com", "/dir/", false},
         "a=1"},
        {"either form, one cookie",
         {"a=1; Domain=.example.com", "a=2; Domain=example.com"},
         {"example.com", "/dir/", false},
         "a=2"},
        {"a dot alone is no domain: host only",
         {"a=1; Domain=."},
         {"x.www.example.com", "/dir/", false},
         ""},
        {"domain of another site is refused",
         {"a=1; Domain=other.com"},
         {"other.com", "/", false},
         ""},
        {"a suffix is no domain match", {"a=1; Domain=ample.com"}, {"ample.com", "/", false}, ""},
        {"default path is the directory", {"a=1"}, {"www.example.com", "/dir/x", false}, "a=1"},
        {"not outside the directory", {"a=1"}, {"www.example.com", "/other", false}, ""},
        {"path prefix only at a slash", {"a=1; Path=/di"}, {"www.example.com", "/dir", false}, ""},
        {"longer paths first",
         {"a=1; Path=/", "b=2; Path=/dir"},
         {"www.example.com", "/dir/x", false},
         "b=2; a=1"},
        {"replaced by name, domain and path",
         {"a=1", "a=2"},
         {"www.example.com", "/dir/", false},
         "a=2"},
        {"secure only over https",
         {"a=1; Secure", "b=2"},
         {"www.example.com", "/dir/", false},
         "b=2"},
        {"secure over https", {"a=1; Secure"}, {"www.example.com", "/dir/", true}, "a=1"},
        {"max-age 0 deletes", {"a=1", "a=x; Max-Age=0"}, {"www.example.com", "/dir/", false}, ""},
        {"past expiry deletes",
         {"a=1", "a=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"},
         {"www.example.com", "/dir/", false},
         ""},
        {"max-age wins over expires",
         {"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60"},
         {"www.example.com", "/dir/", false},
         "a=1"},
        {"no name is no cookie", {"=1", "novalue"}, {"www.example.com", "/dir/", false}, ""},
        {"control bytes are no cookie",
         {"a=1\rX: y", "b\n=2", "c=\x7f"},
         {"www.example.com", "/dir/", false},
         ""},
        {"blanks around the pair", {"  a = 1 ; Path=/"}, {"www.example.com", "/", false}, "a=1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh jar for each row, so no row sees cookies left by another.
        std::vector<StoredCookie> jar;
        for (const std::string& value : row.set) takeSetCookie(jar, page, value, kNow);
        EXPECT_EQ(cookieLineFor(jar, row.asked, kNow), row.line);
    }
}

TEST(CookieJar, ExpiresWithTime) {
    std::vector<StoredCookie> jar;
    takeSetCookie(jar, {"h", "/", false}, "a=1; Max-Age=60", kNow);
    ASSERT_EQ(jar.size(), 1u);
    // Max-Age is counted from the now passed in: 60 gives kNow+60. The two lines after this show
    // that a cookie is sent at kNow+59 but not once the clock equals its expiry.
    EXPECT_EQ(jar[0].expiry, kNow + 60);
    EXPECT_EQ(cookieLineFor(jar, {"h", "/", false}, kNow + 59), "a=1");
    EXPECT_EQ(cookieLineFor(jar, {"h", "/", false}, kNow + 60), "");
}

}  // namespace
}  // namespace tovrel::net
