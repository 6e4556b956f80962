/*
 * Drives httpRequest and StreamGroup against a ScriptedServer that listens on a plain port and a
 * TLS port, queues whole answers and records the bytes of each request it receives. The fixture
 * creates one server and one certificate directory for the whole suite. Before each test it
 * empties the server, clears the process-wide cookie store, shortens the timeouts and trusts the
 * test CA; TearDown puts the network settings back. Each test queues its answers, makes the
 * request, then takes the recorded requests to check what went out. Standard error is captured
 * around calls that may fail, because each failure writes exactly one line.
 */
#include "http/request.h"
#include "http/cookie_store.h"
#include "http/cookie_store_backend.h"
#include "http/platform.h"
#include "tests/support/scripted_server.h"
#include "tests/support/trusted_ca.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tovrel {
namespace {

using fakes::ReceivedRequest;
using fakes::ScriptedServer;

// A complete answer: status line, the given header lines (each ended by CR
// LF), Content-Length, and the body.
std::string answer(std::string_view status, std::string_view headers = {},
                   std::string_view body = {}) {
    // Content-Length is always written, so the client reads exactly body.size() bytes. With the
    // defaults, answer("200 OK") is "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n".
    return std::string("HTTP/1.1 ") + std::string(status) + "\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The head of a received request, up to the blank line.
std::string headOf(const ReceivedRequest& request) {
    // Keeps the blank line itself, so the expected heads below end in "\r\n\r\n".
    return request.bytes.substr(0, request.bytes.find("\r\n\r\n") + 4);
}

// The head without the lines the transport writes itself and places where it
// likes: Content-Length (WinINet writes it first) and the Cache-Control line
// WinINet adds to a POST.
std::string headWithoutTransportLines(const std::string& head) {
    std::string out;
    std::size_t at = 0;
    while (at < head.size()) {
        // Each line runs to its CR LF, and the min with size()-2 treats any rest as a final line,
        // so at always moves forward. For "A\r\n\r\n" the lines are "A\r\n" and then "\r\n".
        const std::size_t end = std::min(head.find("\r\n", at), head.size() - 2) + 2;
        const std::string_view line(head.data() + at, end - at);
        // Content-Length is dropped whatever its value; Cache-Control is dropped only in this
        // exact form.
        if (!line.starts_with("Content-Length:") && line != "Cache-Control: no-cache\r\n")
            out.append(line);
        at = end;
    }
    return out;
}

// WinINet keeps one line per header name (the last one given).
#ifdef _WIN32
constexpr bool kOneLinePerName = true;
#else
// When true, rows that give two spellings of one header name are skipped, since only one line per
// name would be sent.
constexpr bool kOneLinePerName = false;
#endif

std::string bodyOf(const ReceivedRequest& request) {
    // Everything after the first blank line; a request without a body gives an empty string.
    return request.bytes.substr(request.bytes.find("\r\n\r\n") + 4);
}

class HttpRequestTest : public ::testing::Test {
  protected:
    // The certificates must be written before start reads the server's pem and key files from the
    // same directory.
    static void SetUpTestSuite() {
        // Held on the heap so that both outlive each test. TearDownTestSuite deletes the server
        // before removing the certificate files it was started with.
        directory_ = new std::string(fakes::makeTemporaryDirectory("tovrel-http-test"));
        ASSERT_TRUE(fakes::makeTestCertificates(*directory_));
        server_ = new ScriptedServer;
        ASSERT_TRUE(server_->start(*directory_ + "/server.pem", *directory_ + "/server.key"));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::filesystem::remove_all(*directory_);
        delete directory_;
        directory_ = nullptr;
    }

    void SetUp() override {
        // Drops answers and recorded requests left by the previous test. The cookie store is
        // cleared because httpRequest reads and writes it on every call that leaves .cookies out.
        ASSERT_TRUE(server_->reset());
        clearStoredCookies();
        // Shortened so failing rows end quickly; some tests set their own limits per row, and
        // TearDown restores the defaults.
        net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(1));
        // Repeated before every test because SecureRequests withdraws the test CA near its end.
        fakes::trustTestCa(*directory_ + "/ca.pem");
    }
    void TearDown() override { net::resetSettingsForTesting(); }

    static std::string base() { return "http://127.0.0.1:" + std::to_string(server_->plainPort()); }
    static std::string secureBase() {
        return "https://127.0.0.1:" + std::to_string(server_->tlsPort());
    }
    // The value the Host header must carry: address and port, with no scheme.
    static std::string host() { return "127.0.0.1:" + std::to_string(server_->plainPort()); }

    static ScriptedServer& server() { return *server_; }

    static std::string* directory_;
    static ScriptedServer* server_;
};

// Null outside the suite; set only in SetUpTestSuite.
std::string* HttpRequestTest::directory_ = nullptr;
ScriptedServer* HttpRequestTest::server_ = nullptr;

// The lines added after Referer when the caller gives none of its own. They have no closing CR LF
// because a result's extraHeaders holds them that way.
constexpr std::string_view kDefaultLines =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

TEST_F(HttpRequestTest, SendsTheDefaultRequests) {
    struct Row {
        const char* name;
        Verb method;
        std::string postText;
        std::string postBytes;
        std::string verb;
        std::string body;  // sent body; empty with no Content-Length for method 0
    };
    // GET ignores postText, and getWithBody sends its text under the GET verb. A non-empty
    // postBytes is sent instead of postText, its NUL byte included. An empty POST still carries a
    // body length of zero.
    const Row rows[] = {
        {"get", Verb::get, "ignored", "", "GET", ""},
        {"post", Verb::post, "a=1&b=2", "", "POST", "a=1&b=2"},
        {"get with a body", Verb::getWithBody, "q=1", "", "GET", "q=1"},
        {"post bytes win", Verb::post, "a=1", std::string("x\0y", 3), "POST",
         std::string("x\0y", 3)},
        {"empty post", Verb::post, "", "", "POST", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server().queue(answer("200 OK", "", "fine")));
        const std::string url = base() + "/page?x=1";
        // postBytes is always passed; an empty ByteSet lets postText decide the body.
        const HttpResult result = httpRequest({.url = url,
                                               .method = row.method,
                                               .postText = row.postText,
                                               .postBytes = ByteSet{row.postBytes}});
        EXPECT_EQ(result.body.bytes, "fine");
        // Referer is the full address, query included, and it comes first among the extra lines.
        const std::string lines = "Referer: " + url + "\r\n" + std::string(kDefaultLines);
        EXPECT_EQ(result.extraHeaders, lines);
        // The returned postBytes is not checked for a plain GET, which sends no body.
        if (row.method != Verb::get) {
            EXPECT_EQ(result.postBytes.bytes, row.body);
        }

        const auto requests = server().takeRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        const std::string head = headOf(requests[0]);
        // The expected order is the request line, Host, User-Agent, then the extra lines.
        // Transport-written lines are removed first so the comparison holds on every platform.
        EXPECT_EQ(headWithoutTransportLines(head),
                  row.verb + " /page?x=1 HTTP/1.1\r\nHost: " + host() + "\r\nUser-Agent: " +
                      std::string(kDefaultAgent) + "\r\n" + lines + "\r\n\r\n");
        // A GET has no Content-Length at all, while an empty POST still has Content-Length: 0.
        if (row.method == Verb::get) {
            EXPECT_EQ(head.find("Content-Length:"), std::string::npos) << head;
        } else {
            EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(row.body.size()) + "\r\n"),
                      std::string::npos)
                << head;
        }
        EXPECT_EQ(bodyOf(requests[0]), row.body);
    }
}

TEST_F(HttpRequestTest, TakesTheAgentFromAUserAgentLine) {
    struct Row {
        std::string given;
        std::string sentLines;
    };
    const std::string referer = "Referer: " + base() + "/";
    // Given lines keep their order and are followed by the default lines the caller did not give.
    // A given Accept drops the default Accept. A lower-case accept or referer does not match,
    // because names are compared as written, so both defaults are still added.
    const Row rows[] = {
        {"User-Agent: X", "User-Agent: X\r\n" + referer + "\r\n" + std::string(kDefaultLines)},
        {"User-Agent: X\r\nAccept: text/html",
         "User-Agent: X\r\nAccept: text/html\r\n" + referer +
             "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded"},
        // The header names are tested as they are written.
        {"accept: a\r\nreferer: r",
         "accept: a\r\nreferer: r\r\n" + referer + "\r\n" + std::string(kDefaultLines)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        // Skipped when only one line per name can be sent: that row relies on two spellings of
        // Accept and Referer both going out.
        if (kOneLinePerName && row.given.starts_with("accept: a")) continue;
        ASSERT_TRUE(server().queue(answer("200 OK")));
        EXPECT_EQ(httpRequest({.url = base() + "/", .extraHeaders = row.given}).extraHeaders,
                  row.sentLines);
        const auto requests = server().takeRequests(1);
        ASSERT_EQ(requests.size(), 1u);
        const std::string head = headOf(requests[0]);
        // A caller's User-Agent line replaces the default one and stays among the extra lines,
        // rather than following Host.
        const bool ownAgent = row.given.find("User-Agent") != std::string::npos;
        EXPECT_EQ(head, "GET / HTTP/1.1\r\nHost: " + host() + "\r\n" +
                            (ownAgent ? "" : "User-Agent: " + std::string(kDefaultAgent) + "\r\n") +
                            row.sentLines + "\r\n\r\n");
    }
}

TEST_F(HttpRequestTest, CollectsCookiesLocationAndHeaders) {
    ASSERT_TRUE(server().queue(answer("200 OK",
                                      "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n"
                                      "Location: http://a/1\r\nLocation: http://b/2\r\n",
                                      "x")));
    HttpResult result = httpRequest({.url = base() + "/"});
    // Each Set-Cookie gives its name=value up to the first ";", joined with "; ". Of two Location
    // lines the last wins, and rawHeaders is the whole header text, blank line included.
    EXPECT_EQ(result.returnedCookies, "a=1; b=2");
    EXPECT_EQ(result.redirectLocation, "http://b/2");
    EXPECT_EQ(result.rawHeaders,
              "HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n"
              "Location: http://a/1\r\nLocation: http://b/2\r\nContent-Length: 1\r\n\r\n");

    // No Set-Cookie and no Location: the raw headers stand in for the location,
    // unless the caller's text is already there.
    ASSERT_TRUE(server().queue(answer("404 Not Found", "Set-Cookie: solo\r\n")));
    result = httpRequest({.url = base() + "/"});
    EXPECT_EQ(result.returnedCookies, "");  // a pair without ";" collects as empty
    EXPECT_EQ(result.redirectLocation, result.rawHeaders);
    EXPECT_EQ(result.rawHeaders.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);

    // A redirectLocation given by the caller comes back unchanged when the answer has no Location.
    ASSERT_TRUE(server().queue(answer("200 OK")));
    EXPECT_EQ(httpRequest({.url = base() + "/", .redirectLocation = "kept"}).redirectLocation,
              "kept");
}

TEST_F(HttpRequestTest, GivenCookiesAreMergedAndKeepTheStoreOut) {
    // The store holds a cookie for this host.
    ASSERT_TRUE(server().queue(answer("200 OK", "Set-Cookie: s=1; path=/\r\n")));
    httpRequest({.url = base() + "/set"});

    ASSERT_TRUE(
        server().queue(answer("200 OK", "Set-Cookie: b=3; path=/\r\nSet-Cookie: d=4; path=/\r\n")));
    const HttpResult result = httpRequest({.url = base() + "/given", .cookies = "a=1; b=2"});
    // The answer's pairs come first, then given pairs whose names the answer did not set: b=3
    // replaces b=2, d=4 is new, and a=1 is kept at the end.
    EXPECT_EQ(result.cookies, "b=3; d=4; a=1");
    EXPECT_EQ(result.returnedCookies, "b=3;d=4");  // rewritten without blanks
    auto requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    // Only the caller's cookie line goes out, not the store's.
    EXPECT_NE(headOf(requests[1]).find("\r\nCookie: a=1; b=2\r\n"), std::string::npos);
    // The store's s=1 is for this host, yet it is not sent because the caller gave cookies.
    EXPECT_EQ(headOf(requests[1]).find("s=1"), std::string::npos);

    // Given but empty: no cookie line, and the response's cookie stays out of
    // the store.
    ASSERT_TRUE(server().queue(answer("200 OK", "Set-Cookie: t=2; path=/\r\n")));
    // An empty string still counts as given: no Cookie line is sent, the result holds only t=2,
    // and the store is left alone.
    EXPECT_EQ(httpRequest({.url = base() + "/empty", .cookies = ""}).cookies, "t=2");
    requests = server().takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(headOf(requests[0]).find("Cookie"), std::string::npos);

    // Omitted: the response's cookie goes to the store, and none comes back.
    ASSERT_TRUE(server().queue(answer("200 OK", "Set-Cookie: u=3; path=/\r\n")));
    // Without .cookies the answer's cookies go to the store, and the result's cookies stay empty.
    EXPECT_EQ(httpRequest({.url = base() + "/omitted"}).cookies, std::nullopt);

    // Only s and u reached the store; b, d and t came back in results instead.
    const auto stored = listStoredCookies();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "s");
    EXPECT_EQ(stored[0].value, "1");
    EXPECT_EQ(stored[1].name, "u");
}

TEST_F(HttpRequestTest, TheStoreCarriesCookiesBetweenRequests) {
    ASSERT_TRUE(server().queue(answer("200 OK", "Set-Cookie: s=1; path=/\r\n")));
    httpRequest({.url = base() + "/one"});
    StoredCookie added;
    added.name = "z";
    added.value = "9";
    added.domain = "127.0.0.1";
    added.expiry = 4102444800;  // 2100-01-01
    net::storeCookie(added);
    StoredCookie elsewhere = added;
    elsewhere.name = "w";
    elsewhere.domain = "other.example";
    net::storeCookie(elsewhere);

    ASSERT_TRUE(server().queue(answer("200 OK")));
    httpRequest({.url = base() + "/two"});
    const auto requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(headOf(requests[0]).find("Cookie"), std::string::npos);
    const std::string second = headOf(requests[1]);
    // The order of two store cookies in the line is not fixed, so both orders pass.
    const bool bothSent = second.find("\r\nCookie: s=1; z=9\r\n") != std::string::npos ||
                          second.find("\r\nCookie: z=9; s=1\r\n") != std::string::npos;
    EXPECT_TRUE(bothSent) << second;

    auto stored = listStoredCookies();
    std::sort(stored.begin(), stored.end(),
              [](const StoredCookie& a, const StoredCookie& b) { return a.name < b.name; });
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].name, "s");
    EXPECT_EQ(stored[0].domain, "127.0.0.1");
    // A Set-Cookie without Expires or Max-Age is stored with expiry 0. The other two are compared
    // whole, which shows storeCookie keeps every field.
    EXPECT_EQ(stored[0].expiry, 0);
    EXPECT_EQ(stored[1], elsewhere);
    EXPECT_EQ(stored[2], added);

    clearStoredCookies();
    EXPECT_TRUE(listStoredCookies().empty());
}

TEST_F(HttpRequestTest, FollowsMovedPermanentlyItself) {
    struct Row {
        std::string from;  // path requested first
        std::string location;
        std::string next;  // path requested second
    };
    // The Location is resolved against the address first asked. A bare scheme and host keep the
    // old path and query, a path of its own replaces it, and a relative name replaces the last
    // segment: /a/x with w gives /a/w.
    const Row rows[] = {
        {"/x", base(), "/x"},                  // host only: the old path goes on it
        {"/x?q=1", base(), "/x?q=1"},          //
        {"/x", base() + "/y", "/y"},           // a path of its own is used as it is
        {"/x", base() + "/", "/"},             //
        {"/a/x", "/z?q", "/z?q"},              // relative to the host
        {"/a/x", "w", "/a/w"},                 // relative to the directory
        {"/a/x", "//" + host() + "/s", "/s"},  // without a scheme
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location);
        ASSERT_TRUE(server().queue(
            answer("301 Moved Permanently", "Location: " + row.location + "\r\n", "gone")));
        ASSERT_TRUE(server().queue(answer("200 OK", "", "here")));
        // noAutoRedirect stops the transport from following, yet httpRequest still follows a 301
        // itself, so two requests reach the server.
        const HttpResult result = httpRequest({.url = base() + row.from, .noAutoRedirect = true});
        EXPECT_EQ(result.body.bytes, "here");
        // the last answer had no Location
        EXPECT_EQ(result.redirectLocation, result.rawHeaders);
        const auto requests = server().takeRequests(2);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(headOf(requests[1]).rfind("GET " + row.next + " HTTP/1.1\r\n", 0), 0u)
            << headOf(requests[1]);
    }
}

// A server that misbehaves, one way a row. The limits are shortened for the
// test: 2.5 s in all, 1 MiB of body, and 1 s without a byte; the trickle
// waits up to 5 s for a byte, so that the limit in all is the one it meets,
// and the stall 6 s in all, so that it meets the limit on waiting.
TEST_F(HttpRequestTest, HostileServersCannotHoldTheRequest) {
    using After = ScriptedServer::After;
    // One answer's bytes, and what the server does after sending them.
    struct Queued {
        std::string bytes;
        After after = After::close;
    };
    struct Row {
        const char* name;
        std::vector<Queued> answers;
        bool noAutoRedirect;
        std::string body;
        std::size_t requests;
        const char* said;  // the one line's telling part; nullptr: no line
        // These defaults match the limits described above; only the trickle and stall rows change
        // one.
        int idleSeconds = 1;
        int inAllMs = 2500;
    };
    // Makes links redirects to /c1, /c2 and so on, then a 200 "end". With the limit of 20, 20
    // links end in "end", while 21 or more stop after the 21st request.
    auto chain = [](std::string_view status, int links) {
        std::vector<Queued> answers;
        for (int i = 1; i <= links; ++i) {
            answers.push_back({answer(status, "Location: /c" + std::to_string(i) + "\r\n", "on")});
        }
        answers.push_back({answer("200 OK", "", "end")});
        return answers;
    };
    // 301 and 302 by turns, every hop counted against the one limit.
    auto mixedChain = [](int links) {
        std::vector<Queued> answers;
        for (int i = 1; i <= links; ++i) {
            const char* status = i % 2 == 1 ? "301 Moved Permanently" : "302 Found";
            answers.push_back({answer(status, "Location: /m" + std::to_string(i) + "\r\n", "on")});
        }
        answers.push_back({answer("200 OK", "", "end")});
        return answers;
    };
    // Announces 5000 bytes of body, more than any row sends, so the client keeps waiting for the
    // rest.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n";
    // The endless body is ended by the 1 MiB limit, with no body and the "larger" line. The
    // cut-short answer keeps the 3000 bytes that came and reports what remained. The trickle gives
    // up its body; the stall keeps "abcd".
    const Row rows[] = {
        {"trickle", {{head + std::string(100, 't'), After::trickle}}, false, "", 1, "in all", 5},
        {"stall mid-body", {{head + "abcd", After::stall}}, false, "abcd", 1, "too slow", 1, 6000},
        {"endless body", {{"HTTP/1.1 200 OK\r\n\r\n", After::endless}}, false, "", 1, "larger"},
        {"cut short",
         {{head + std::string(3000, 'x')}},
         false,
         std::string(3000, 'x'),
         1,
         "remaining"},
        {"301 chain of 20, own", chain("301 Moved Permanently", 20), true, "end", 21, nullptr},
        {"301 chain of 25, own", chain("301 Moved Permanently", 25), true, "", 21, "20 redirects"},
        {"301 chain of 20, automatic", chain("301 Moved Permanently", 20), false, "end", 21,
         nullptr},
        {"301 chain of 25, automatic", chain("301 Moved Permanently", 25), false, "", 21,
         "Maximum (20) redirects"},
        {"302 chain of 20", chain("302 Found", 20), false, "end", 21, nullptr},
        {"302 chain of 25", chain("302 Found", 25), false, "", 21, "Maximum (20) redirects"},
        // The limit exactly reached, and passed by one.
        {"301 chain of 21, own", chain("301 Moved Permanently", 21), true, "", 21, "20 redirects"},
        {"mixed chain of 20", mixedChain(20), false, "end", 21, nullptr},
        {"mixed chain of 21", mixedChain(21), false, "", 21, "Maximum (20) redirects"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set per row because rows differ; the fixture's TearDown resets both after the test.
        net::setLimitsForTesting(std::chrono::milliseconds(row.inAllMs), 1024 * 1024);
        net::setTimeoutsForTesting(std::chrono::milliseconds(3000),
                                   std::chrono::seconds(row.idleSeconds));
        ASSERT_TRUE(server().reset());
        for (const Queued& queued : row.answers)
            ASSERT_TRUE(server().queue(queued.bytes, queued.after));
        ::testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result =
            httpRequest({.url = base() + "/start", .noAutoRedirect = row.noAutoRedirect});
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Allows 1.5 s beyond the limit in all for connecting and closing.
        EXPECT_LT(took, std::chrono::milliseconds(row.inAllMs + 1500));
        EXPECT_EQ(result.body.bytes, row.body);
        EXPECT_EQ(server().takeRequests(row.requests).size(), row.requests);
        // A chain must stop at the limit: no further request may arrive within 100 ms.
        EXPECT_EQ(server().takeRequests(0, std::chrono::milliseconds(100)).size(), 0u);
        // A row with no telling part must write nothing, and every other row exactly one line.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.said ? 1 : 0) << said;
        if (row.said) {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
        }
    }
}

// A streamed body: the final answer's header text first, then its body in
// blocks, none of it in the result; either receiver can end the request
// without a line, and a download has neither the body limit nor the time in
// all (here 1 KiB and 1 s) while a streamed page still has both.
TEST_F(HttpRequestTest, StreamsTheBodyToASink) {
    using After = ScriptedServer::After;
    // 300 KiB, far above the 1 KiB body limit, so this row passes only because it is a download.
    const std::string big(300 * 1024, 'b');
    // One byte over the 1024-byte limit; substr(1) is exactly at the limit and is allowed.
    const std::string overLimit(1025, 'o');
    // Trickled, then kept open by the server: Connection: close ends it on
    // the client's side too (WinINet would keep it for another request).
    const std::string slowly =
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nab";
    struct Row {
        const char* name;
        std::vector<std::pair<std::string, After>> answers;
        bool download;
        bool takeHeaders;
        std::size_t takeBlocks;  // blocks the sink takes before it says stop
        std::string streamed;
        bool cutShort;
        const char* said;      // the one line's telling part; nullptr: no line
        bool answered = true;  // the header text came before the end
    };
    // "headers refused" returns false from the header receiver, so nothing is streamed and no line
    // is written. "sink stops" refuses the first block. Neither counts as cut short.
    const Row rows[] = {
        {"whole",
         {{answer("200 OK", "", big), After::close}},
         true,
         true,
         1000,
         big,
         false,
         nullptr},
        {"301 followed",
         {{answer("301 Moved Permanently", "Location: /next\r\n", "gone"), After::close},
          {answer("200 OK", "", "here"), After::close}},
         true,
         true,
         1000,
         "here",
         false,
         nullptr},
        {"headers refused",
         {{answer("404 Not Found", "", "no"), After::close}},
         true,
         false,
         1000,
         "",
         false,
         nullptr},
        // A body that the connection's buffers hold: WinINet keeps a
        // connection whose body was not read whole, which would hold the
        // scripted server for the tests after this one.
        {"sink stops",
         {{answer("200 OK", "", "stop here"), After::close}},
         true,
         true,
         0,
         "",
         false,
         nullptr},
        {"cut short",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'x'),
           After::close}},
         true,
         true,
         1000,
         std::string(3000, 'x'),
         true,
         "remaining"},
        {"at the body limit",
         {{answer("200 OK", "", overLimit.substr(1)), After::close}},
         false,
         true,
         1000,
         overLimit.substr(1),
         false,
         nullptr},
        {"over the body limit",
         {{answer("200 OK", "", overLimit), After::close}},
         false,
         true,
         1000,
         "",
         false,
         "larger"},
        {"over the body limit, a download",
         {{answer("200 OK", "", overLimit), After::close}},
         true,
         true,
         1000,
         overLimit,
         false,
         nullptr},
        {"over the time in all",
         {{slowly, After::trickle}},
         false,
         true,
         1000,
         "",
         false,
         "in all",
         false},
        {"over the time in all, a download",
         {{slowly, After::trickle}},
         true,
         true,
         1000,
         "ab",
         false,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A 1 KiB body limit and 1 s in all, which only the non-download rows must meet.
        net::setLimitsForTesting(std::chrono::milliseconds(1000), 1024);
        // The trickled header text does not count as received bytes for the
        // wait without one.
        net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(10));
        ASSERT_TRUE(server().reset());
        for (const auto& [bytes, after] : row.answers) ASSERT_TRUE(server().queue(bytes, after));
        std::string headers;
        std::string streamed;
        std::size_t blocks = 0;
        ::testing::internal::CaptureStderr();
        const HttpResult result = httpRequest({.url = base() + "/file",
                                               .noAutoRedirect = true,
                                               .bodySink =
                                                   [&](std::string_view block) {
                                                       // blocks counts every call, refused ones too, so the
                                                       // sink keeps takeBlocks blocks and refuses the next;
                                                       // with 0 even the first is refused.
                                                       if (blocks++ >= row.takeBlocks) return false;
                                                       streamed.append(block);
                                                       return true;
                                                   },
                                               .headersArrived =
                                                   [&](const Answer& answer) {
                                                       // Stores the status line. Its first 12 bytes, such
                                                       // as "HTTP/1.1 200", are compared with the last
                                                       // queued answer's, which shows that after a followed
                                                       // 301 the receiver hears only the final answer.
                                                       headers = answer.statusLine;
                                                       return row.takeHeaders;
                                                   },
                                               .download = row.download});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(streamed, row.streamed);
        // With a sink the result's body stays empty; streamed bytes are not kept as well.
        EXPECT_EQ(result.body.bytes, "");
        EXPECT_EQ(result.cutShort, row.cutShort);
        // The over-time row without a download sets answered to false: the trickled header text
        // does not finish within 1 s, so the header receiver is never called.
        EXPECT_EQ(headers.empty() ? "" : headers.substr(0, 12),
                  row.answered ? row.answers.back().first.substr(0, 12) : "");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.said ? 1 : 0) << said;
        if (row.said) {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
        }
        // Takes this row's requests so they are not left in the server's record for the next row.
        server().takeRequests(row.answers.size());
    }
}

// A request of a stream group, driven by run alone: a 301 it follows itself
// (one limit of 20 for those and the transport's own), the redirect rule on
// every hop, either receiver ending it, and how it ended.
TEST_F(HttpRequestTest, AStreamGroupFollowsTheRedirectRulesAndEndsAsItsReceiversSay) {
    // links 301s to /g1, /g2 and so on, then a 200 "end": 20 links end in "end", while 21 stop at
    // the limit with 21 requests.
    auto chain = [](int links) {
        std::vector<std::string> answers;
        for (int i = 1; i <= links; ++i)
            answers.push_back(
                answer("301 Moved Permanently", "Location: /g" + std::to_string(i) + "\r\n", "on"));
        answers.push_back(answer("200 OK", "", "end"));
        return answers;
    };
    struct Row {
        const char* name;
        bool secure;  // the first request is an https one
        bool noAutoRedirect;
        std::vector<std::string> answers;
        bool takeHeaders;
        std::string streamed;
        int status;  // of the answer handed on; 0: none was
        StreamGroup::End end;
        std::size_t requests;
        const char* said;  // the one line's telling part; nullptr: no line
    };
    const std::string plain = base();
    // Status stays 0 in rows where the receiver never heard an answer it could take. The
    // https-to-http rows send one request, because the 301 is refused before the plain server is
    // asked.
    const std::vector<Row> rows = {
        {"an answer and its body",
         false,
         false,
         {answer("200 OK", "", "body")},
         true,
         "body",
         200,
         {.over = true, .answered = true, .complete = true},
         1,
         nullptr},
        {"a 301 the group follows itself",
         false,
         true,
         {answer("301 Moved Permanently", "Location: /next\r\n", "x"),
          answer("206 Partial Content", "", "moved")},
         true,
         "moved",
         206,
         {.over = true, .answered = true, .complete = true},
         2,
         nullptr},
        {"20 of them",
         false,
         true,
         chain(20),
         true,
         "end",
         200,
         {.over = true, .answered = true, .complete = true},
         21,
         nullptr},
        {"21 of them", false, true, chain(21), true, "", 0, {.over = true}, 21, "20 redirects"},
        {"a 301 from https to http",
         true,
         true,
         {answer("301 Moved Permanently", "Location: " + plain + "/down\r\n", "x"),
          answer("200 OK", "", "plain body")},
         true,
         "",
         0,
         {.over = true},
         1,
         "redirect from https to http refused"},
        // One line whichever ends it first: the refusal or the body cut short.
        {"a 301 from https to http, its body cut short",
         true,
         true,
         {"HTTP/1.1 301 Moved Permanently\r\nLocation: " + plain +
              "/down\r\nContent-Length: 100\r\n\r\nx",
          answer("200 OK", "", "plain body")},
         true,
         "",
         0,
         {.over = true},
         1,
         "tovrel: request for https://"},
        {"the answer refused by its receiver",
         false,
         false,
         {answer("200 OK", "", "body")},
         false,
         "",
         200,
         {.over = true, .answered = true, .stopped = true},
         1,
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server().reset());
        for (const std::string& queued : row.answers) ASSERT_TRUE(server().queue(queued));
        std::string streamed;
        int status = 0;
        ::testing::internal::CaptureStderr();
        StreamGroup group;
        // start only registers the request and returns its id; it moves only inside run.
        const int id = group.start({.url = (row.secure ? secureBase() : base()) + "/g0",
                                    .noAutoRedirect = row.noAutoRedirect,
                                    .bodySink =
                                        [&](std::string_view block) {
                                            streamed.append(block);
                                            return true;
                                        },
                                    .headersArrived =
                                        [&](const Answer& answer) {
                                            status = answer.status;
                                            return row.takeHeaders;
                                        }});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // run is called in 50 ms slices until the request is over or 10 s have passed, so a
        // request that never ends fails the row instead of hanging the test.
        while (!group.end(id).over && std::chrono::steady_clock::now() < deadline)
            group.run(std::chrono::milliseconds(50));
        const StreamGroup::End end = group.end(id);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(streamed, row.streamed);
        EXPECT_EQ(status, row.status);
        // Compared field by field, so a failure names the flag that differs.
        EXPECT_EQ(end.over, row.end.over);
        EXPECT_EQ(end.answered, row.end.answered);
        EXPECT_EQ(end.stopped, row.end.stopped);
        EXPECT_EQ(end.complete, row.end.complete);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.said ? 1 : 0) << said;
        if (row.said) {
            EXPECT_NE(said.find(row.said), std::string::npos) << said;
        }
        // Exactly the expected number of requests arrive, and no more within 100 ms.
        EXPECT_EQ(server().takeRequests(row.requests).size(), row.requests);
        EXPECT_EQ(server().takeRequests(0, std::chrono::milliseconds(100)).size(), 0u);
    }
}

TEST_F(HttpRequestTest, HeaderNamesCountOnlyAtTheStartOfALine) {
    ASSERT_TRUE(server().queue(answer("200 OK",
                                      "location: /lower\r\nContent-Location: /content\r\n"
                                      "set-cookie: a=1; path=/\r\nX-Set-Cookie: b=2; path=/\r\n"
                                      "X-Note: Location: /note\r\n")));
    const HttpResult result = httpRequest({.url = base() + "/h", .noAutoRedirect = true});
    // Names are matched without regard to case, but only at the start of a line. So "location" and
    // "set-cookie" count, while Content-Location, X-Set-Cookie and the Location inside X-Note's
    // value do not.
    EXPECT_EQ(result.redirectLocation, "/lower");
    EXPECT_EQ(result.returnedCookies, "a=1");

    // A 301 whose only Location is Content-Location is the result itself.
    ASSERT_TRUE(server().queue(
        answer("301 Moved Permanently", "Content-Location: " + base() + "/c\r\n", "stay")));
    EXPECT_EQ(httpRequest({.url = base() + "/h", .noAutoRedirect = true}).body.bytes, "stay");
    // Two requests for two calls: the 301 with only a Content-Location was not followed.
    EXPECT_EQ(server().takeRequests(2).size(), 2u);
}

TEST_F(HttpRequestTest, ARepeatAfter301ReplacesTheCookieLine) {
    ASSERT_TRUE(server().queue(answer(
        "301 Moved Permanently", "Set-Cookie: n=2; path=/\r\nLocation: " + base() + "/b\r\n")));
    ASSERT_TRUE(server().queue(answer("200 OK", "", "here")));
    const HttpResult result =
        httpRequest({.url = base() + "/a", .cookies = "a=1", .noAutoRedirect = true});
    EXPECT_EQ(result.body.bytes, "here");
    // The 301's n=2 is merged before the given a=1.
    EXPECT_EQ(result.cookies, "n=2; a=1");
    const auto requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(headOf(requests[0]).find("\r\nCookie: a=1\r\n"), std::string::npos);
    const std::string second = headOf(requests[1]);
    // The repeat carries the merged line in place of the first one rather than adding a second
    // Cookie line; the result's extraHeaders likewise holds one.
    EXPECT_NE(second.find("\r\nCookie: n=2; a=1\r\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("Cookie:"), second.rfind("Cookie:")) << second;
    EXPECT_EQ(result.extraHeaders.find("Cookie:"), result.extraHeaders.rfind("Cookie:"));
}

TEST_F(HttpRequestTest, TheCookieStoreStaysBounded) {
    // A 301 loop that sets 50 new cookies with every answer, three Gets long.
    auto flood = [&](int answerNumber) {
        // answerNumber goes into the cookie names, so the checks below can tell which answer's
        // cookies survived.
        return fakes::cookieFloodAnswer(base() + "/loop", answerNumber);
    };
    for (int get = 0; get < 3; ++get) {
        ASSERT_TRUE(server().reset());
        // 21 looping answers per call: 20 are followed and the 21st stops the request at the
        // redirect limit. Its failure line is captured and thrown away.
        for (int i = 0; i < 21; ++i) ASSERT_TRUE(server().queue(flood(get * 21 + i)));
        ::testing::internal::CaptureStderr();
        httpRequest({.url = base() + "/loop"});
        ::testing::internal::GetCapturedStderr();
        const auto stored = listStoredCookies();
        ASSERT_EQ(stored.size(), kMostCookiesPerDomain);
        // The newest answer's cookies are the ones kept.
        const std::string newest = "c" + std::to_string(get * 21 + 20) + "_";
        for (const StoredCookie& cookie : stored)
            EXPECT_EQ(cookie.name.rfind(newest, 0), 0u) << cookie.name;
    }

    // Many domains: at most 3000 in all, the oldest gone first.
    clearStoredCookies();
    StoredCookie cookie;
    cookie.name = "k";
    cookie.value = "v";
    // One cookie in each of 3100 domains, more than the store may keep, so the bound must drop
    // whole domains, oldest first.
    for (int i = 0; i < 3100; ++i) {
        cookie.domain = "d" + std::to_string(i) + ".example";
        net::storeCookie(cookie);
        // Bounding once right after d0 is stored makes d0 the oldest domain the bound knows, so it
        // is the first one dropped.
        if (i == 0) keepStoreWithinBounds();  // d0 is seen first
    }
    keepStoreWithinBounds();
    const auto stored = listStoredCookies();
    EXPECT_EQ(stored.size(), kMostStoredCookies);
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(),
                             [](const StoredCookie& c) { return c.domain == "d0.example"; }));
}

TEST_F(HttpRequestTest, WhileWaitingCanAbandonTheRequest) {
    // The wait without a byte is 20 s, so only whileWaiting can end these requests within 2 s.
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    struct Row {
        const char* name;
        std::string bytes;
        ScriptedServer::After after;
    };
    const Row rows[] = {
        {"no answer", "", ScriptedServer::After::stall},
        {"half a body",
         "HTTP/1.1 301 Moved Permanently\r\nLocation: /next\r\nContent-Length: 9\r\n\r\nabc",
         ScriptedServer::After::stall},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server().reset());
        ASSERT_TRUE(server().queue(row.bytes, row.after));
        int calls = 0;
        auto last = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration longestGap{};
        ::testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result =
            httpRequest({.url = base() + "/wait", .noAutoRedirect = true, .whileWaiting = [&] {
                             const auto now = std::chrono::steady_clock::now();
                             longestGap = std::max(longestGap, now - last);
                             last = now;
                             return ++calls < 5;
                         }});
        const auto took = std::chrono::steady_clock::now() - started;
        // An abandoned request writes no line.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(calls, 5);
        EXPECT_LT(took, std::chrono::seconds(2));
        // Gaps under 200 ms show the callback is asked often while waiting, not once per timeout.
        EXPECT_LT(longestGap, std::chrono::milliseconds(200));
        EXPECT_EQ(result.body.bytes, "");
        // No repeat after the 301.
        EXPECT_EQ(server().takeRequests(1).size(), 1u);
        EXPECT_EQ(server().takeRequests(0, std::chrono::milliseconds(200)).size(), 0u);
    }
}

TEST_F(HttpRequestTest, OtherRedirects) {
    // 302 with automatic redirects off: the answer itself.
    ASSERT_TRUE(server().queue(answer("302 Found", "Location: /elsewhere\r\n", "found")));
    const HttpResult found = httpRequest({.url = base() + "/x", .noAutoRedirect = true});
    EXPECT_EQ(found.body.bytes, "found");
    EXPECT_EQ(found.redirectLocation, "/elsewhere");
    EXPECT_EQ(server().takeRequests(1).size(), 1u);

    // A 301 without a Location is the result, not a request for its headers.
    ASSERT_TRUE(server().queue(answer("301 Moved Permanently", "", "nowhere")));
    EXPECT_EQ(httpRequest({.url = base() + "/x", .noAutoRedirect = true}).body.bytes, "nowhere");
    EXPECT_EQ(server().takeRequests(1).size(), 1u);

    // Automatic: a POST answered by 301, 302 or 303 goes on as a GET without a
    // body; 307 keeps the POST and its body.
    struct Row {
        std::string status;
        std::string verb;
        std::string body;
    };
    // 301, 302 and 303 turn the POST into a GET without a body, while 307 repeats the POST with
    // its body.
    const Row rows[] = {{"301 Moved Permanently", "GET", ""},
                        {"302 Found", "GET", ""},
                        {"303 See Other", "GET", ""},
                        {"307 Temporary Redirect", "POST", "a=1"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        ASSERT_TRUE(server().queue(answer(row.status, "Location: /next\r\n")));
        ASSERT_TRUE(server().queue(answer("200 OK", "X-Final: 1\r\n", "done")));
        const HttpResult result =
            httpRequest({.url = base() + "/form", .method = Verb::post, .postText = "a=1"});
        EXPECT_EQ(result.body.bytes, "done");
        // Only the final answer's headers.
        EXPECT_EQ(result.rawHeaders, "HTTP/1.1 200 OK\r\nX-Final: 1\r\nContent-Length: 4\r\n\r\n");
        const auto requests = server().takeRequests(2);
        ASSERT_EQ(requests.size(), 2u);
        // The second request shows the verb and body that were sent after the redirect.
        EXPECT_EQ(requests[1].bytes.rfind(row.verb + " /next HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(bodyOf(requests[1]), row.body);
    }
}

TEST_F(HttpRequestTest, ConvertsUtf8Bodies) {
    const std::string han = "\xe6\xb1\x89";  // 汉 in UTF-8
    const std::string hanAnsi = "\xba\xba";  // and in code page 936
    struct Row {
        int position;  // where "utf-8" starts in the body
        std::string headers;
        bool converted;
    };
    // Conversion happens when "utf-8" appears, whatever its case, near the start of the body or
    // anywhere in the headers. A marker starting at index 498 counts and one at 499 does not. The
    // last row has no marker and stays unconverted.
    const Row rows[] = {
        {1, "", true},
        {499, "", true},
        {500, "", false},
        {500, "Content-Type: text/html; charset=UTF-8\r\n", true},
        {0, "X-Note: Utf-8\r\n", true},
        {0, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        // Position p puts p-1 "a" bytes before "utf-8", so the marker starts at index p-1;
        // position 0 adds neither filler nor marker.
        std::string body = std::string(row.position > 0 ? row.position - 1 : 0, 'a');
        if (row.position > 0) body += "utf-8";
        body += han;
        ASSERT_TRUE(server().queue(answer("200 OK", row.headers, body)));
        const ByteSet got = httpRequest({.url = base() + "/"}).body;
        std::string want = body;
        // Only the trailing character's bytes change; the ASCII before them passes through
        // untouched.
        if (row.converted) want.replace(want.size() - han.size(), han.size(), hanAnsi);
        EXPECT_EQ(got.bytes, want);
    }

    // A body asked for as sent (an image that names UTF-8) keeps its bytes,
    // malformed UTF-8 included.
    const std::string image = std::string("\x89PNG\r\n\x1a\n") + "utf-8" + han + "\xff\xfe";
    ASSERT_TRUE(
        server().queue(answer("200 OK", "Content-Type: image/png; charset=utf-8\r\n", image)));
    // bodyAsSent returns the bytes unchanged even though the Content-Type names UTF-8.
    EXPECT_EQ(httpRequest({.url = base() + "/image", .bodyAsSent = true}).body.bytes, image);
}

TEST_F(HttpRequestTest, RawHeadersHoldAtMost4999Bytes) {
    const std::string start = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1;\r\nLocation: /l\r\n";
    const std::string end = "Content-Length: 0\r\n\r\n";
    for (const std::size_t total : {4999u, 5000u}) {
        SCOPED_TRACE(total);
        // Filled with lines of at most 100 bytes: WinINet under Wine cuts a
        // longer header line short.
        std::string fill;
        // start is 49 bytes and end is 21, so 4999 leaves 4929 bytes of filler and 5000 leaves
        // 4930.
        const std::size_t room = total - start.size() - end.size();
        // Rounds up so no line exceeds 100 bytes: 4929 gives 50 lines.
        const std::size_t lines = (room + 99) / 100;
        for (std::size_t i = 0; i < lines; ++i) {
            // Spreads the remainder over the first lines: 4929 over 50 lines gives 29 lines of 99
            // bytes and 21 of 98.
            const std::size_t length = room / lines + (i < room % lines ? 1 : 0);
            // "X-Fill: " is 8 bytes and CR LF is 2, so length-10 filler bytes make each line
            // exactly length bytes.
            fill += "X-Fill: " + std::string(length - 10, 'f') + "\r\n";
        }
        const std::string headers = start + fill + end;
        ASSERT_TRUE(server().queue(headers));
        const HttpResult result = httpRequest({.url = base() + "/"});
        if (total == 4999) {
            EXPECT_EQ(result.rawHeaders, headers);
            EXPECT_EQ(result.redirectLocation, "/l");
            EXPECT_EQ(result.returnedCookies, "a=1");
        } else {
            // At 5000 bytes the raw headers become 5000 blanks, and neither the Location nor the
            // cookies are read from them.
            EXPECT_EQ(result.rawHeaders, std::string(5000, ' '));
            EXPECT_EQ(result.redirectLocation, result.rawHeaders);
            EXPECT_EQ(result.returnedCookies, "");
        }
    }
}

TEST_F(HttpRequestTest, FailedRequestsGiveAnEmptyBodyAndSayWhy) {
    struct Row {
        std::string url;
        bool hang;
        std::string reason;  // a part of libcurl's reason
    };
    // "onnect" leaves out the first letter so either capitalisation of the reason matches. The
    // hanging server is ended by the shortened wait without a byte.
    const Row rows[] = {
        {"http://127.0.0.1:" + std::to_string(fakes::refusedPort()) + "/r", false, "onnect"},
        {"http://tovrel-no-such-host.invalid/r", false, "resolve"},
        {base() + "/hang", true, "too slow"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        if (row.hang) {
            ASSERT_TRUE(server().queueHang());
        }
        ::testing::internal::CaptureStderr();
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result = httpRequest({.url = row.url});
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result.body.bytes, "");
        // Any failure sets rawHeaders to 5000 blanks, and redirectLocation repeats them.
        EXPECT_EQ(result.rawHeaders, std::string(5000, ' '));
        EXPECT_EQ(result.redirectLocation, result.rawHeaders);
        EXPECT_LT(took, std::chrono::seconds(10));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("tovrel: request for "), std::string::npos) << said;
        EXPECT_NE(said.find(row.reason), std::string::npos) << said;
    }

    // An answer that stalls halfway: the body that came, and the headers.
    const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: c=1;\r\nContent-Length: 5000\r\n\r\n";
    ASSERT_TRUE(server().queue(head + std::string(3000, 'x'), ScriptedServer::After::stall));
    {
        ::testing::internal::CaptureStderr();
        const HttpResult result = httpRequest({.url = base() + "/half"});
        const std::string said = ::testing::internal::GetCapturedStderr();
        // A stall after part of the body keeps what came, along with the headers and their
        // cookies, but still writes one failure line.
        EXPECT_EQ(result.body.bytes, std::string(3000, 'x'));
        EXPECT_EQ(result.rawHeaders, head);
        EXPECT_EQ(result.returnedCookies, "c=1");
        EXPECT_NE(said.find("/half failed: "), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }

    // A host that cannot be connected to at all: nothing is written back.
    ::testing::internal::CaptureStderr();
    // A host name with a space is not connected to at all. rawHeaders stays empty rather than
    // blank, and extraHeaders comes back as given, without the default lines.
    const HttpResult result = httpRequest({.url = "http://bad host/", .extraHeaders = "X: 1"});
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.body.bytes, "");
    EXPECT_EQ(result.rawHeaders, "");
    EXPECT_EQ(result.extraHeaders, "X: 1");
    EXPECT_NE(said.find("tovrel: request for http://bad host/ failed: "), std::string::npos)
        << said;

    // An address holding a line break and an escape (a server's Location can
    // lead to one) still gives one line, its control bytes written out.
    ::testing::internal::CaptureStderr();
    httpRequest({.url = "http://bad\r\necho PASTED\x1b[2J/"});
    const std::string hostile = ::testing::internal::GetCapturedStderr();
    // CR, LF and ESC are written as \x0D, \x0A and \x1B, so the message stays on one line and no
    // escape byte reaches the terminal.
    EXPECT_NE(hostile.find("http://bad\\x0D\\x0Aecho PASTED\\x1B[2J/ failed: "), std::string::npos)
        << hostile;
    EXPECT_EQ(std::count(hostile.begin(), hostile.end(), '\n'), 1) << hostile;
    EXPECT_EQ(hostile.find('\x1b'), std::string::npos) << hostile;
}

// A front end that words its own messages takes the failures over: the
// receiver gets each one and standard error stays quiet until it is removed.
std::vector<std::pair<std::string, std::string>> receivedFailures;
// Records each address and reason in order; tests clear the vector before use because it is
// shared.
void receiveFailure(std::string_view address, std::string_view reason) {
    receivedFailures.emplace_back(address, reason);
}

TEST_F(HttpRequestTest, FailureReceiverTakesTheLineOver) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(fakes::refusedPort()) + "/r";
    receivedFailures.clear();
    // setRequestFailureReceiver returns the previous receiver; nullptr here shows no earlier test
    // left one set.
    ASSERT_EQ(net::setRequestFailureReceiver(receiveFailure), nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(httpRequest({.url = refused}).body.bytes, "");
    EXPECT_EQ(httpRequest({.url = "http://bad host/"}).body.bytes, "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(receivedFailures.size(), 2u);
    EXPECT_EQ(receivedFailures[0].first, refused);
    EXPECT_NE(receivedFailures[0].second.find("onnect"), std::string::npos);
    EXPECT_EQ(receivedFailures[1].first, "http://bad host/");

    // Removing the receiver returns the one that was set, and the next failure goes to standard
    // error again.
    EXPECT_EQ(net::setRequestFailureReceiver(nullptr), receiveFailure);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(httpRequest({.url = refused}).body.bytes, "");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("tovrel: request for " + refused),
              std::string::npos);
    // The failure after removal reached standard error, not the receiver.
    EXPECT_EQ(receivedFailures.size(), 2u);
}

TEST_F(HttpRequestTest, SecureRequests) {
    // Verified against the test CA.
    ASSERT_TRUE(server().queue(answer("200 OK", "", "secret")));
    EXPECT_EQ(httpRequest({.url = secureBase() + "/s"}).body.bytes, "secret");
    auto requests = server().takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // "tls" shows the request arrived on the server's TLS port.
    EXPECT_EQ(requests[0].kind, "tls");

    // From http to https is followed.
    ASSERT_TRUE(server().queue(answer("302 Found", "Location: " + secureBase() + "/up\r\n")));
    ASSERT_TRUE(server().queue(answer("200 OK", "", "upgraded")));
    EXPECT_EQ(httpRequest({.url = base() + "/plain"}).body.bytes, "upgraded");
    requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, "tls");
    EXPECT_EQ(requests[1].bytes.rfind("GET /up HTTP/1.1\r\n", 0), 0u);

    // Nor on a later hop: from http to https, then back to http.
    ASSERT_TRUE(server().queue(answer("302 Found", "Location: " + secureBase() + "/up\r\n")));
    ASSERT_TRUE(server().queue(answer("302 Found", "Location: " + base() + "/down\r\n", "x")));
    ASSERT_TRUE(server().queue(answer("200 OK", "", "plain body")));
    ::testing::internal::CaptureStderr();
    // The second hop, from https back to http, is refused: the body is empty, one line is written,
    // and the third answer is never asked for.
    EXPECT_EQ(httpRequest({.url = base() + "/plain"}).body.bytes, "");
    const std::string backSaid = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(backSaid.begin(), backSaid.end(), '\n'), 1) << backSaid;
    requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, "tls");
    // No third request arrives within 300 ms; reset then clears the unused answer.
    EXPECT_EQ(server().takeRequests(0, std::chrono::milliseconds(300)).size(), 0u);
    ASSERT_TRUE(server().reset());

    // Nor when the https hop's header text is too long to be kept whole, its
    // Location last: a redirect that cannot be checked is not followed.
    std::string fill;
    // 700 lines of 100 bytes, far more header text than rawHeaders holds whole, so the Location
    // that follows cannot be checked.
    for (int i = 0; i < 700; ++i) fill += "X-Fill: " + std::string(90, 'f') + "\r\n";
    ASSERT_TRUE(server().queue(answer("302 Found", "Location: " + secureBase() + "/up\r\n")));
    ASSERT_TRUE(
        server().queue(answer("302 Found", fill + "Location: " + base() + "/down\r\n", "x")));
    ASSERT_TRUE(server().queue(answer("200 OK", "", "plain body")));
    ::testing::internal::CaptureStderr();
    // Only checks that the plain answer is not delivered; the wording of the failure is not
    // compared.
    EXPECT_NE(httpRequest({.url = base() + "/plain"}).body.bytes, "plain body");
    ::testing::internal::GetCapturedStderr();
    requests = server().takeRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, "tls");
    EXPECT_EQ(server().takeRequests(0, std::chrono::milliseconds(300)).size(), 0u);
    ASSERT_TRUE(server().reset());

    // From https to http is refused, whether the transport would follow the
    // redirect (302) or the routine itself (301, automatic redirects on or
    // off).
    struct Refused {
        const char* status;
        bool noAutoRedirect;
    };
    // Covers a 302 the transport would follow, and a 301 that httpRequest follows itself with
    // automatic redirects both on and off.
    for (const Refused& row : {Refused{"302 Found", false}, Refused{"301 Moved Permanently", false},
                               Refused{"301 Moved Permanently", true}}) {
        SCOPED_TRACE(row.status);
        ASSERT_TRUE(server().queue(answer(row.status, "Location: " + base() + "/down\r\n", "x")));
        ASSERT_TRUE(server().queue(answer("200 OK", "", "plain body")));
        ::testing::internal::CaptureStderr();
        const HttpResult refused =
            httpRequest({.url = secureBase() + "/s", .noAutoRedirect = row.noAutoRedirect});
        EXPECT_EQ(refused.body.bytes, "");
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("tovrel: request for https://127.0.0.1"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Even though it was refused, the Location is still reported.
        EXPECT_EQ(refused.redirectLocation, base() + "/down");
        // Only the https request arrives; the plain server is never asked.
        requests = server().takeRequests(1, std::chrono::milliseconds(300));
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, "tls");
        ASSERT_TRUE(server().reset());
    }

    // A certificate from a CA that is not trusted is refused.
    const std::string other = fakes::makeTemporaryDirectory("tovrel-http-untrusted");
    ASSERT_TRUE(fakes::makeTestCertificates(other));
    {
        ScriptedServer untrusted;
        ASSERT_TRUE(untrusted.start(other + "/server.pem", other + "/server.key"));
        ASSERT_TRUE(untrusted.queue(answer("200 OK", "", "secret")));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(
            httpRequest({.url = "https://127.0.0.1:" + std::to_string(untrusted.tlsPort()) + "/s"})
                .body.bytes,
            "");
        // The failure line mentions the certificate.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("certificate"), std::string::npos);
    }
    std::filesystem::remove_all(other);

#ifndef _WIN32
    // Without the test CA the server's certificate is not trusted. (Windows
    // reads its trusted roots once per process.)
    fakes::trustTestCa("");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(httpRequest({.url = secureBase() + "/s"}).body.bytes, "");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("certificate"), std::string::npos);
#endif
}

TEST_F(HttpRequestTest, ProxyServesHttpAddressesOnly) {
    // The scripted server's plain port acts as the proxy, so it receives the proxied request for
    // an .invalid host.
    const std::string proxy = "127.0.0.1:" + std::to_string(server().plainPort());
    ASSERT_TRUE(server().queue(answer("200 OK", "", "proxied")));
    EXPECT_EQ(
        httpRequest({.url = "http://tovrel-proxied.invalid/p?q=1", .proxy = proxy}).body.bytes,
        "proxied");
    auto requests = server().takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    // The absolute address, with or without the default port (WinINet writes it).
    const std::string requestLine = requests[0].bytes.substr(0, requests[0].bytes.find("\r\n"));
    EXPECT_TRUE(requestLine == "GET http://tovrel-proxied.invalid/p?q=1 HTTP/1.1" ||
                requestLine == "GET http://tovrel-proxied.invalid:80/p?q=1 HTTP/1.1")
        << requests[0].bytes;
    // No Proxy-Connection line is sent to the proxy.
    EXPECT_EQ(requests[0].bytes.find("Proxy-Connection"), std::string::npos);

    // An https address goes direct.
    ASSERT_TRUE(server().queue(answer("200 OK", "", "direct")));
    // An https address with a proxy still reaches the TLS port directly, as its kind shows.
    EXPECT_EQ(httpRequest({.url = secureBase() + "/d", .proxy = proxy}).body.bytes, "direct");
    requests = server().takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "tls");
}

// The address space is limited with setrlimit, which Windows has not.
#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
// The process's address space in MiB (VmSize).
std::size_t addressSpaceInUse() {
    // Reads the VmSize value, given in kB, and converts it to MiB. It returns 0 if the line is not
    // found.
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            std::size_t kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

TEST_F(HttpRequestTest, ABodyThatCannotBeStoredIsFatal) {
    // The threadsafe style re-runs the test binary for the child process, which is needed here
    // since the fixture's server runs other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A body limit above what the address space allows, for this test only.
    net::setLimitsForTesting(std::chrono::milliseconds(10000), std::int64_t{1} << 30);
    const std::int64_t announced = 900 * 1024 * 1024;
    ASSERT_TRUE(server().queue(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\n\r\nabc",
        ScriptedServer::After::stall));
    auto askTooMuch = [&] {
        // Caps the child's address space at its current size plus 256 MiB, for example 400 MiB in
        // use gives a 656 MiB cap, so a buffer of the announced 900 MiB cannot be allocated.
        const std::size_t room = (addressSpaceInUse() + 256) << 20;
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        httpRequest({.url = base() + "/huge"});
    };
    // The child must exit with code 255 and print the message naming the byte count that could not
    // be allocated.
    EXPECT_EXIT(askTooMuch(), ::testing::ExitedWithCode(255),
                "分配 " + std::to_string(announced) + " 字节内存失败!");
}
#endif

TEST_F(HttpRequestTest, LargeBodiesArriveWhole) {
    // Just over 3 MiB, with a 23-letter cycle, so a block that is lost, repeated or out of place
    // changes the bytes compared.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(server().queue(answer("200 OK", "", body)));
    EXPECT_EQ(httpRequest({.url = base() + "/big"}).body.bytes, body);
}

// Threads that add, list and bound the store's cookies at once, as a download
// on a thread of its own does beside the window's exchanges: every cookie
// added is there at the end and the store stays whole.
TEST_F(HttpRequestTest, TheStoreIsSafeToShareBetweenThreads) {
    // Each thread writes to its own domain, below the per-domain bound, so bounding should drop
    // nothing and all 160 cookies remain.
    constexpr int kThreads = 4;
    constexpr int kEach = 40;  // within one domain's bound of 50
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                StoredCookie cookie;
                cookie.name = "c" + std::to_string(i);
                cookie.value = std::to_string(t);
                cookie.domain = "d" + std::to_string(t) + ".example";
                cookie.expiry = 4102444800;  // 2100-01-01
                net::storeCookie(cookie);
                // This thread has just stored a cookie, so a list taken while others write must
                // never be empty.
                EXPECT_FALSE(listStoredCookies().empty());
                keepStoreWithinBounds();
            }
        });
    for (std::thread& thread : threads) thread.join();
    const auto stored = listStoredCookies();
    EXPECT_EQ(stored.size(), std::size_t{kThreads * kEach});
    // Each cookie's value is its thread's number, which ties it back to the domain that thread
    // used.
    for (const StoredCookie& cookie : stored)
        EXPECT_EQ(cookie.domain, "d" + cookie.value + ".example");
}

// A receiver hears the failures of its own thread only: a download's worker
// and the window's thread each word their own.
TEST_F(HttpRequestTest, EachThreadHasItsOwnFailureReceiver) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(fakes::refusedPort()) + "/t";
    receivedFailures.clear();
    // The receiver is set on the main thread only.
    ASSERT_EQ(net::setRequestFailureReceiver(receiveFailure), nullptr);
    ::testing::internal::CaptureStderr();
    std::thread([&refused] { EXPECT_EQ(httpRequest({.url = refused}).body.bytes, ""); }).join();
    const std::string written = ::testing::internal::GetCapturedStderr();
    // A worker thread without its own receiver writes its failure to standard error, and the main
    // thread's receiver hears nothing.
    EXPECT_TRUE(receivedFailures.empty());
    EXPECT_NE(written.find("tovrel: request for " + refused), std::string::npos) << written;

    std::thread([&refused] {
        // This worker sets its own receiver, which hears its failure, and removes it before the
        // thread ends.
        EXPECT_EQ(net::setRequestFailureReceiver(receiveFailure), nullptr);
        EXPECT_EQ(httpRequest({.url = refused}).body.bytes, "");
        net::setRequestFailureReceiver(nullptr);
    }).join();
    EXPECT_EQ(receivedFailures.size(), 1u);
    // The main thread's receiver was still set all along; removing it here leaves none for later
    // tests.
    EXPECT_EQ(net::setRequestFailureReceiver(nullptr), receiveFailure);
}

}  // namespace
}  // namespace tovrel
