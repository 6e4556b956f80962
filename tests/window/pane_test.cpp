// What a drop onto the captcha pane does in both windows (window/pane.h): a
// picture file shown, an http or https link loaded through the loader from a
// scripted server on 127.0.0.1, anything else refused with one line on
// standard error, and the pane left as it was whenever nothing is shown.
#include "window/pane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "http/cookie_store.h"
#include "http/cookie_store_backend.h"
#include "links/captcha_image.h"
#include "tests/support/scripted_server.h"
#include "tests/support/scripted_server_suite.h"

namespace tovrel {
namespace {

using fakes::ScriptedServer;

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);

std::string answer(std::string_view body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The toolkit's side as a test sees it: the bytes it was given to show, and
// its answer (the empty text: shown).
struct FakeShow {
    std::vector<std::string> given;
    std::string refusal;
    ShowPicture show() {
        return [this](const std::string& bytes) {
            given.push_back(bytes);
            return refusal;
        };
    }
};

class PaneDrops : public fakes::ScriptedServerSuite {
  protected:
    static std::string address(std::string_view scheme = "http") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(server->plainPort()) +
               "/captcha.png";
    }
};

// A dropped file: read once with room for one byte past the bound, shown when
// the loader takes it as a picture and the toolkit decodes it; otherwise one
// line naming the file and why, and nothing handed to the toolkit.
TEST_F(PaneDrops, FilesAreShownWhenTheyArePictures) {
    const std::string atTheBound = kPng + std::string(kMostCaptchaImageBytes - kPng.size(), 'x');
    struct Row {
        const char* name;
        std::optional<std::string> contents;  // none: the file cannot be read
        std::string decoderRefusal;           // what the toolkit says of it
        bool shown;
        std::string line;
    };
    const Row rows[] = {
        {"a png", kPng, "", true, ""},
        {"a bmp", std::string("BM\x3e\0\0\0", 6), "", true, ""},
        {"a png of the most bytes", atTheBound, "", true, ""},
        {"a png of one byte more", atTheBound + "x", "", false,
         "tovrel: captcha image /d/a png of one byte more is too large an image (more than " +
             std::to_string(kMostCaptchaImageBytes) + " bytes)\n"},
        {"a page", "<html></html>", "", false, "tovrel: captcha image /d/a page is not an image\n"},
        {"an empty file", "", "", false,
         "tovrel: captcha image /d/an empty file is not an image\n"},
        {"a broken png", kPng, "not an image", false,
         "tovrel: captcha image /d/a broken png is not an image\n"},
        {"an unreadable file", std::nullopt, "", false,
         "tovrel: captcha image /d/an unreadable file is a file that cannot be read\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeShow toolkit;
        toolkit.refusal = row.decoderRefusal;
        std::vector<std::size_t> reads;
        ::testing::internal::CaptureStderr();
        dropOntoPane(
            {true, std::string("/d/") + row.name},
            [&](std::size_t most) {
                reads.push_back(most);
                return row.contents;
            },
            [] { return true; }, toolkit.show());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line);
        EXPECT_EQ(reads, std::vector<std::size_t>{kMostCaptchaImageBytes + 1});
        const bool handed = row.shown || !row.decoderRefusal.empty();
        EXPECT_EQ(toolkit.given.size(), handed ? 1U : 0U);
        if (handed) {
            EXPECT_TRUE(toolkit.given.front() == *row.contents);
        }
    }
    EXPECT_EQ(server->takeRequests(0, std::chrono::milliseconds(0)).size(), 0U);
}

// A dropped http or https link (the scheme in any case) is loaded through the
// loader with the process-wide cookies and shown; any other text is refused
// before a request, in one line.
TEST_F(PaneDrops, WebLinksAreLoadedAndTheRestRefused) {
    net::storeCookie({.name = "sharesid", .value = "s1", .domain = "127.0.0.1"});
    ASSERT_TRUE(server->queue(answer(kPng)));
    FakeShow toolkit;
    ::testing::internal::CaptureStderr();
    dropOntoPane(
        {false, address("HTTP")}, nullptr, [] { return true; }, toolkit.show());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(toolkit.given.size(), 1U);
    EXPECT_TRUE(toolkit.given.front() == kPng);
    const auto requests = server->takeRequests(1);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].bytes.rfind("GET /captcha.png HTTP/1.1\r\n", 0), 0U) << requests[0].bytes;
    EXPECT_NE(requests[0].bytes.find("\r\nCookie: sharesid=s1\r\n"), std::string::npos);

    struct Row {
        std::string text;
        std::string line;
    };
    const std::string why = " is not a picture file or an http or https link\n";
    const Row rows[] = {
        {"ftp://127.0.0.1/captcha.png", "tovrel: captcha image ftp://127.0.0.1/captcha.png" + why},
        {"file:///tmp/captcha.png", "tovrel: captcha image file:///tmp/captcha.png" + why},
        {"http://", "tovrel: captcha image http://" + why},
        {"httpx://127.0.0.1/", "tovrel: captcha image httpx://127.0.0.1/" + why},
        {"some words", "tovrel: captcha image some words" + why},
        {"", "tovrel: captcha image " + why},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        FakeShow refused;
        ::testing::internal::CaptureStderr();
        dropOntoPane(
            {false, row.text}, nullptr, [] { return true; }, refused.show());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line);
        EXPECT_TRUE(refused.given.empty());
    }
    EXPECT_EQ(server->takeRequests(0, std::chrono::milliseconds(200)).size(), 0U);
}

// The links a drop loads: http and https, the scheme in any case, with
// something after it.
TEST(PaneDrop, WebLinksAreHttpAndHttps) {
    struct Row {
        const char* text;
        bool link;
    };
    const Row rows[] = {
        {"http://a/", true}, {"https://a/i.png", true}, {"HtTpS://a", true}, {"http://", false},
        {"https://", false}, {"http:/a", false},        {"ftp://a/", false}, {" http://a/", false},
        {"", false},         {"httpsx://a", false},
    };
    for (const Row& row : rows) EXPECT_EQ(isWebLink(row.text), row.link) << row.text;
}

// A link whose answer is no picture gets the loader's line and nothing is
// handed to the toolkit; a pane closed while the image came takes nothing.
TEST_F(PaneDrops, LinksThatGiveNoPictureShowNothing) {
    ASSERT_TRUE(server->queue(answer("<html></html>")));
    FakeShow toolkit;
    ::testing::internal::CaptureStderr();
    dropOntoPane(
        {false, address()}, nullptr, [] { return true; }, toolkit.show());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tovrel: captcha image " + address() + " is not an image\n");
    EXPECT_TRUE(toolkit.given.empty());

    ASSERT_TRUE(server->queue(answer(kPng)));
    ::testing::internal::CaptureStderr();
    dropOntoPane(
        {false, address()}, nullptr, [] { return false; }, toolkit.show());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(toolkit.given.empty());
}

}  // namespace
}  // namespace tovrel
