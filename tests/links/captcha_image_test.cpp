// The captcha image loader against a scripted server on 127.0.0.1: what it
// takes for an image and what it refuses, the one line each failure gets, the
// process-wide cookies it sends, and the front end's turn while it waits.
#include "links/captcha_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "http/cookie_store.h"
#include "http/cookie_store_backend.h"
#include "links/screen.h"
#include "tests/support/recording_screen.h"
#include "tests/support/scripted_server.h"
#include "tests/support/scripted_server_suite.h"

namespace tovrel {
namespace {

using fakes::ScriptedServer;

// Builds a 200 answer whose Content-Length is the body's byte count, so a 16-byte body is sent
// with "Content-Length: 16". The refusal table sends even its HTML body as image/png, so any
// refusal there comes from the body's bytes and not from the header.
std::string answer(std::string_view contentType, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(contentType) +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The length 16 is given because the literal holds zero bytes, which would otherwise end the
// string early; this is the 8-byte PNG signature plus the IHDR chunk's length and type.
const std::string kPngStart("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);

// Each test queues answers on the suite's shared server, and address() points at its plain port.
// One test checks that the request line carries this path and query unchanged.
class CaptchaImage : public fakes::ScriptedServerSuite {
  protected:
    static std::string address() {
        return "http://127.0.0.1:" + std::to_string(server->plainPort()) +
               "/randcodeV2.php?fid=1&key=k&rand=0.8889138259165008";
    }
};

// What both windows' decoders refuse before allocating the pixels: more than
// 4096 x 4096 of them in all, whatever the shape, and sides whose product
// would not fit a number.
TEST(CaptchaPixels, MoreThanACaptchaHasAreRefused) {
    struct Row {
        long long width;
        long long height;
        std::string refusal;
    };
    // The kMostCaptchaPixels rows put the limit at 16777216, which is 4096 x 4096. In the last row
    // the product, 2^80, would not fit 64 bits, yet the refusal still names both sides.
    const Row rows[] = {
        {120, 40, ""},
        {4096, 4096, ""},
        {4097, 4096, "too large an image (4097x4096)"},
        {kMostCaptchaPixels, 1, ""},
        {1, kMostCaptchaPixels + 1, "too large an image (1x16777217)"},
        {1LL << 40, 1LL << 40, "too large an image (1099511627776x1099511627776)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        EXPECT_EQ(captchaPixelsRefusal(row.width, row.height), row.refusal);
    }
}

TEST_F(CaptchaImage, TakesTheCaptchaFormatsAndRefusesTheRest) {
    // The 16 subtracted is the size of kPngStart, so the body is exactly kMostCaptchaImageBytes
    // long; one more "x" crosses the bound.
    const std::string atTheBound = kPngStart + std::string(kMostCaptchaImageBytes - 16, 'x');
    struct Row {
        const char* name;
        std::string body;
        std::string refusal;  // empty: the body comes back as it was sent
    };
    const Row rows[] = {
        {"png", kPngStart, ""},
        {"jpeg", "\xff\xd8\xff\xe0\0\x10JFIF", ""},
        {"gif87a", "GIF87a\x02\0\x01\0", ""},
        {"gif89a", "GIF89a\x02\0\x01\0", ""},
        {"bmp", "BM\x3e\0\0\0", ""},
        {"png of the most bytes", atTheBound, ""},
        {"png of one byte more", atTheBound + "x",
         "too large an image (" + std::to_string(kMostCaptchaImageBytes + 1) + " bytes)"},
        {"html", "<html><body>no session</body></html>", "not an image"},
        {"tga, a format no captcha comes in",
         std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x01\0\x01\0\x18\0", 18), "not an image"},
        {"png signature cut short", kPngStart.substr(0, 7), "not an image"},
        {"an empty answer", "", "not an image"},
    };
    // Each row queues one answer and gets a fresh reason string; stderr must stay empty because
    // the reason has a place to go.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server->queue(answer("image/png", row.body)));
        std::string why;
        ::testing::internal::CaptureStderr();
        const ByteSet image = loadCaptchaImage(address(), &why);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(why, row.refusal);
        // A refused body comes back as no bytes at all, not as a partial image.
        EXPECT_EQ(image.bytes, row.refusal.empty() ? row.body : "");
    }
}

// Without a place for the reason, a refused image and a failed request each
// get one line; an image gets none.
TEST_F(CaptchaImage, EachFailureSaysWhyInOneLine) {
    struct Row {
        const char* name;
        std::string answer;
        std::string line;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(fakes::refusedPort()) + "/i";
    const Row rows[] = {
        {"html", answer("text/html; charset=utf-8", "<html>\xe4\xb8\xad</html>"),
         "tovrel: captcha image " + address() + " is not an image\n"},
        {"unreachable", "", "tovrel: request for " + refused + " failed: "},
        {"png", answer("image/png", kPngStart), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty answer marks the unreachable row, for which nothing is queued and the refused
        // address is requested instead.
        const bool reachable = !row.answer.empty();
        if (reachable) {
            ASSERT_TRUE(server->queue(row.answer));
        }
        ::testing::internal::CaptureStderr();
        const ByteSet image = loadCaptchaImage(reachable ? address() : refused);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Each failure writes exactly one newline and the PNG row writes none. Only a prefix of
        // the line is compared, so whatever follows "failed: " is left unchecked.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.line.empty() ? 0 : 1) << said;
        EXPECT_EQ(said.substr(0, row.line.size()), row.line);
        EXPECT_EQ(image.bytes.empty(), !row.line.empty());
    }
}

TEST_F(CaptchaImage, SendsTheProcessWideCookiesAndKeepsWhatTheImageSets) {
    // The cookie is stored process-wide before the request; the test then checks that it goes out
    // in the Cookie header and that the answer's Set-Cookie lands in the same store.
    net::storeCookie({.name = "sharesid", .value = "s1", .domain = "127.0.0.1"});
    ASSERT_TRUE(server->queue(
        "HTTP/1.1 200 OK\r\nSet-Cookie: codesid=c1; path=/\r\nContent-Length: 16\r\n\r\n" +
        kPngStart));
    EXPECT_EQ(loadCaptchaImage(address()).bytes, kPngStart);
    const auto requests = server->takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    const std::string& sent = requests[0].bytes;
    // rfind from position 0 returns 0 only when the request begins with this exact request line.
    EXPECT_EQ(sent.rfind("GET /randcodeV2.php?fid=1&key=k&rand=0.8889138259165008 HTTP/1.1\r\n", 0),
              0u)
        << sent;
    EXPECT_NE(sent.find("\r\nCookie: sharesid=s1\r\n"), std::string::npos) << sent;
    const auto stored = listStoredCookies();
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const StoredCookie& c) {
        return c.name == "codesid" && c.value == "c1";
    }));
}

// A screen whose person leaves after a few turns of the wait.
class LeavingScreen : public fakes::RecordingScreen {
  public:
    // Returns true on turns 1 and 2 and false on turn 3, so a loader that stops at the first false
    // leaves turns at 3.
    bool keepAliveWhileWaiting() override { return ++turns < 3; }
    int turns = 0;
};

TEST_F(CaptchaImage, GivesTheFrontEndItsTurnAndStopsSilentlyWhenItLeaves) {
    // The queued answer never completes, so the load can only end through the screen's
    // keepAliveWhileWaiting.
    ASSERT_TRUE(server->queueHang());
    LeavingScreen screen;
    std::string why;
    ::testing::internal::CaptureStderr();
    const ByteSet image = loadCaptchaImage(address(), &why);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(screen.turns, 3);
    EXPECT_EQ(image.bytes, "");
    // Leaving is not reported as a failure: no reason, no line on stderr and no bytes.
    EXPECT_EQ(why, "");
}

}  // namespace
}  // namespace tovrel
