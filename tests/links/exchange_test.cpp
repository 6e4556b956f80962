// The share-page and captcha exchanges against the stand-in service on
// 127.0.0.1, with a recording shell in place of the window. The browser pane's
// image load is played by the loader every front end's pane uses.
#include "links/exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "http/cookie_store.h"
#include "http/request.h"
#include "links/address.h"
#include "links/captcha_image.h"
#include "links/screen.h"
#include "tests/support/child_process.h"
#include "tests/support/recording_screen.h"
#include "text/markers.h"

namespace tovrel {
namespace {

using fakes::RecordingScreen;

// The stand-in names this file "资料.7z", in code page 936.
constexpr const char* kQqdlPath = "/files/1003/\xd7\xca\xc1\xcf.7z";

class StandIn {
  public:
    StandIn() : portFile_(::testing::TempDir() + "stand_in_port_" + std::to_string(getpid())) {
        std::remove(portFile_.c_str());
        process_ = std::make_unique<fakes::ChildProcess>(std::vector<std::string>{
            "python3", TOVREL_SOURCE_DIR "/tests/support/stand_in_service.py", "--port", "0",
            "--port-file", portFile_});
        if (!process_->running()) return;
        port_ = fakes::ChildProcess::portFromFile(
            portFile_, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    }
    ~StandIn() {
        process_.reset();
        std::remove(portFile_.c_str());
    }
    int port() const { return port_; }
    Text base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    Text page(const char* name) const { return base() + "/s/" + name; }
    // The code of the last captcha image, and the requests received so far.
    Text code() const {
        return byteSetToText(httpRequest({.url = base() + "/__stand-in/code"}).body);
    }
    Text log() const {
        return byteSetToText(httpRequest({.url = base() + "/__stand-in/log"}).body);
    }
    // The last logged request that begins with `start` (method, tab, path), after it.
    Text lastRequest(TextView start) const {
        const Text all = log();
        const int at = findTextReverse(all, concatText("\n", start));
        return at == -1 ? Text() : textBetween(all, start, "\n", at);
    }

  private:
    std::string portFile_;
    std::unique_ptr<fakes::ChildProcess> process_;
    int port_ = 0;
};

class Exchange : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service = new StandIn(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(service->port(), 0) << "the stand-in service did not start";
        ASSERT_TRUE(setServiceHost("127.0.0.1:" + std::to_string(service->port())));
        currentFileId.clear();
        currentKey.clear();
    }
    void TearDown() override { setServiceHost(""); }

    // Get on the named share page, then the pane's image load.
    void get(const char* name) {
        shell.boxes[Control::pageAddressBox] = service->page(name);
        fetchSharePage();
        ASSERT_FALSE(shell.navigations.empty());
        const ByteSet image = loadCaptchaImage(shell.navigations.back());
        ASSERT_EQ(image.bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    }
    // Enter with the given captcha; returns the download-address box.
    Text enter(const Text& captcha) {
        shell.boxes[Control::captchaBox] = captcha;
        shell.writes.clear();
        submitCaptcha();
        return shell.boxes[Control::downloadAddressBox];
    }

    static StandIn* service;
    RecordingScreen shell;
};

StandIn* Exchange::service = nullptr;

TEST_F(Exchange, GetCutsTheValuesAndShowsTheImageAddress) {
    struct Row {
        const char* page;
        Text fileId;
    };
    // The key is whatever the page's script carries; the file id is known.
    const Row rows[] = {
        {"thunder", "1001"},
        {"utf8", "1005"},   // a UTF-8 page, converted on arrival
        {"upper", "1006"},  // markers in capitals
        {"decoy", "1007"},  // "fid=" mentioned before the script
    };
    for (const Row& row : rows) {
        shell.navigations.clear();
        shell.boxes[Control::pageAddressBox] = service->page(row.page);
        fetchSharePage();
        EXPECT_EQ(currentFileId, row.fileId) << row.page;
        EXPECT_EQ(currentKey.size(), 8u) << row.page;
        ASSERT_EQ(shell.navigations.size(), 1u);
        EXPECT_EQ(shell.navigations[0], service->base() + "/randcodeV2.php?fid=" + row.fileId +
                                            "&key=" + currentKey + "&rand=0.8889138259165008");
    }
    // The page-address box is only read.
    EXPECT_TRUE(shell.writes.empty());
}

TEST_F(Exchange, GetWithoutTheScriptOrWithoutAnswerEmptiesTheValues) {
    const Text failing[] = {service->page("noscript"), "http://127.0.0.1:1/s/thunder", ""};
    for (const Text& address : failing) {
        currentFileId = "old";
        currentKey = "old";
        shell.navigations.clear();
        shell.boxes[Control::pageAddressBox] = address;
        fetchSharePage();
        EXPECT_EQ(currentFileId, "") << address;
        EXPECT_EQ(currentKey, "") << address;
        ASSERT_EQ(shell.navigations.size(), 1u);
        EXPECT_EQ(shell.navigations[0],
                  service->base() + "/randcodeV2.php?fid=&key=&rand=0.8889138259165008");
    }
}

TEST_F(Exchange, TwoGetsOfOnePageGiveTheIdenticalImageAddress) {
    get("flashget");
    get("flashget");
    ASSERT_EQ(shell.navigations.size(), 2u);
    EXPECT_EQ(shell.navigations[0], shell.navigations[1]);
}

TEST_F(Exchange, EnterShowsTheDecodedAddressForEachLinkKind) {
    struct Row {
        const char* page;
        Text shown;      // on the stand-in's own address
        Text fetchable;  // what Copy hands on while the box shows it
    };
    const Row rows[] = {
        {"thunder", "/files/1001/report.zip", "/files/1001/report.zip"},
        {"flashget", "/files/1002/photos.rar", "/files/1002/photos.rar"},
        {"qqdl", kQqdlPath, "/files/1003/%D7%CA%C1%CF.7z"},
        {"plain", "/files/1004/notes.txt", "/files/1004/notes.txt"},
        // The first of two anchors counts.
        {"twice", "/files/1008/first.zip", "/files/1008/first.zip"},
        // Parameters after the Base64 text; a UTF-8 name (中文) shown in code
        // page 936 and handed on in UTF-8.
        {"params", "/files/1010/report.zip", "/files/1010/report.zip"},
        {"utf8name", "/files/1011/\xd6\xd0\xce\xc4.zip", "/files/1011/%E4%B8%AD%E6%96%87.zip"},
        // Plain links on a UTF-8 answer page: 相册 2024, and 자료 모음,
        // which code page 936 lacks, kept as its bytes instead of "?".
        {"utf8plain", "/files/1024/\xcf\xe0\xb2\xe1 2024.zip",
         "/files/1024/%E7%9B%B8%E5%86%8C%202024.zip"},
        {"hangulplain", "/files/1025/%EC%9E%90%EB%A3%8C %EB%AA%A8%EC%9D%8C.zip",
         "/files/1025/%EC%9E%90%EB%A3%8C%20%EB%AA%A8%EC%9D%8C.zip"},
    };
    for (const Row& row : rows) {
        get(row.page);
        const Text shown = enter(service->code());
        EXPECT_EQ(shown, service->base() + row.shown) << row.page;
        EXPECT_EQ(fetchableAddress(shown), service->base() + row.fetchable) << row.page;
        // The box is emptied first, then written.
        ASSERT_EQ(shell.writes.size(), 2u);
        EXPECT_EQ(shell.writes[0].second, "");
    }
}

// Copy hands on what the box holds: the last Enter's fetchable form only
// while the box still shows exactly that address; an edited text goes as its
// own code page 936 bytes, and an edit undone again gets the fetchable form.
TEST_F(Exchange, CopyAfterTheBoxWasEditedHandsOnTheEditedText) {
    get("utf8name");
    const Text shown = enter(service->code());
    ASSERT_EQ(shown, service->base() + "/files/1011/\xd6\xd0\xce\xc4.zip");
    struct Row {
        Text box;
        std::string handedOn;
    };
    const Row rows[] = {
        {shown + "2", service->base() + "/files/1011/%D6%D0%CE%C4.zip2"},
        {service->base() + "/files/1011/\xd6\xd0\xce\xc4 2.zip",
         service->base() + "/files/1011/%D6%D0%CE%C4%202.zip"},
        {shown.substr(0, shown.size() - 1), service->base() + "/files/1011/%D6%D0%CE%C4.zi"},
        {"", ""},
        {shown, service->base() + "/files/1011/%E4%B8%AD%E6%96%87.zip"},
    };
    for (const Row& row : rows) EXPECT_EQ(fetchableAddress(row.box), row.handedOn) << row.box;
}

TEST_F(Exchange, EnterRefusesAnAddressThatIsNoDownload) {
    struct Row {
        const char* page;
        AddressFault fault;
    };
    const Row rows[] = {
        {"pasted", AddressFault::controlCharacter},
        {"script", AddressFault::notADownloadScheme},
    };
    for (const Row& row : rows) {
        get(row.page);
        shell.boxes[Control::downloadAddressBox] = "http://old.example.invalid/";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(enter(service->code()), "") << row.page;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(faultMessage(row.fault)) + "\n")
            << row.page;
        // Nothing but the empty text reaches the box.
        ASSERT_EQ(shell.writes.size(), 2u);
        EXPECT_EQ(shell.writes[1].second, "");
    }
}

TEST_F(Exchange, PostCarriesTheFormAsTypedAndBothCookies) {
    get("thunder");
    const Text code = service->code();
    EXPECT_NE(enter(code), "");
    // The image load carried the share page's cookie...
    EXPECT_NE(findText(service->lastRequest("GET\t/randcodeV2.php"), "sharesid="), -1);
    // ...and the POST both cookies and the form exactly as built.
    const Text post = service->lastRequest("POST\t/guest_loginV2.php\t");
    EXPECT_NE(findText(post, "sharesid="), -1) << post;
    EXPECT_NE(findText(post, "codesid="), -1) << post;
    EXPECT_NE(findText(post, "\tfile_id=1001&randcode=" + code + "&Comfirm.x=109&Comfirm.y=40"), -1)
        << post;
}

// The stand-in draws a captcha only for a request that carries the share
// page's session cookie; without it the answer is no image.
TEST_F(Exchange, TheImageLoadCarriesTheSessionsCookie) {
    get("qqdl");
    EXPECT_NE(findText(service->lastRequest("GET\t/randcodeV2.php"), "sharesid="), -1);
    clearStoredCookies();
    std::string why;
    EXPECT_EQ(loadCaptchaImage(shell.navigations.back(), &why).bytes, "");
    EXPECT_EQ(why, "not an image");
    EXPECT_EQ(findText(service->lastRequest("GET\t/randcodeV2.php"), "sharesid="), -1);
}

TEST_F(Exchange, WrongCaptchaOrEnterBeforeGetEmptiesTheBox) {
    // Enter before any Get posts an empty file id and the captcha exactly as typed.
    shell.boxes[Control::downloadAddressBox] = "http://old.example.invalid/";
    EXPECT_EQ(enter("1 &2"), "");
    EXPECT_EQ(shell.writes.size(), 2u);
    const Text log = service->log();
    EXPECT_NE(findText(log, "\tfile_id=&randcode=1 &2&Comfirm.x=109&Comfirm.y=40\n"), -1);

    get("plain");
    EXPECT_NE(enter(service->code()), "");
    EXPECT_EQ(enter("wrong"), "");
}

}  // namespace
}  // namespace tovrel

namespace tovrel {
namespace {

TEST(ServiceHost, AcceptsHostsWithAnOptionalPortAndRejectsTheRest) {
    struct Row {
        const char* given;
        bool accepted;
    };
    constexpr Row kRows[] = {
        {"share.example.com", true},
        {"127.0.0.1:8080", true},
        {"host:65535", true},
        {"host:0", false},
        {"host:65536", false},
        {"host:08", false},
        {"host:", false},
        {":80", false},
        {"host/x", false},
        {"http://host", false},
        {"ho st", false},
        {"host:80:81", false},
    };
    for (const Row& row : kRows) {
        ASSERT_TRUE(setServiceHost("before.example"));
        EXPECT_EQ(setServiceHost(row.given), row.accepted) << row.given;
        EXPECT_EQ(serviceBaseAddress(),
                  concatText("http://", row.accepted ? row.given : "before.example"))
            << row.given;
    }
    ASSERT_TRUE(setServiceHost(""));
    EXPECT_EQ(serviceBaseAddress(), concatText("http://", TOVREL_TEST_SERVICE_HOST));
}

}  // namespace
}  // namespace tovrel
