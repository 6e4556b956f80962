// A download started from the window: what its progress window shows (the
// byte counts, the speed, the time left, the texts of each state) and the job
// itself against a scripted server: saved, failed with the part kept, and
// cancelled with the part removed.
#include "window/download_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/platform.h"
#include "tests/support/recording_screen.h"
#include "tests/support/scripted_server.h"

namespace tovrel {
namespace {

using namespace std::chrono_literals;
using Clock = TransferRate::Clock;

std::filesystem::path pathOf(const std::string& utf8) {
    return {std::u8string(utf8.begin(), utf8.end())};
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf(folder))) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Polls until the job is no longer running, for at most ten seconds.
DownloadSnapshot finished(DownloadJob& job) {
    const auto deadline = Clock::now() + 10s;
    while (job.running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    job.wait();
    return job.snapshot();
}

TEST(DownloadTexts, ByteCountsOnBothSidesOfEachUnit) {
    struct Row {
        std::int64_t bytes;
        const char* text;
    };
    const Row rows[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048473, "1023.9 KB"},  // 1023.899 KB
        {1048575, "1.0 MB"},     // 1023.999 KB rounds to the next unit
        {1048576, "1.0 MB"},
        {20 * 1048576 + 104858, "20.1 MB"},
        {1073741824, "1.0 GB"},
        {std::int64_t{5000} * 1073741824 * 1024, "5000.0 TB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(byteCountText(row.bytes), row.text);
    }
}

TEST(DownloadTexts, DurationsAndTimeLeft) {
    struct Duration {
        std::int64_t seconds;
        const char* text;
    };
    const Duration durations[] = {{-1, "—"},         {0, "0:00"},          {59, "0:59"},
                                  {60, "1:00"},      {3599, "59:59"},      {3600, "1:00:00"},
                                  {3661, "1:01:01"}, {360000, "100:00:00"}};
    for (const Duration& row : durations) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(durationText(row.seconds), row.text);
    }
    constexpr std::int64_t kMostBytes = std::numeric_limits<std::int64_t>::max();
    struct Left {
        std::int64_t bytes;
        std::int64_t total;
        double speed;
        std::int64_t seconds;
    };
    const Left lefts[] = {
        {0, -1, 100, -1},  // no length
        {0, 100, 0, -1},   // no speed yet
        {0, 100, 10, 10},  // exactly
        {0, 101, 10, 11},  // a part of a second counts as one
        {99, 100, 1000, 1},
        {100, 100, 10, 0},  // done
        {120, 100, 10, 0},  // more than announced
        // A length a server announced that no count of seconds holds at
        // this speed is a time not known.
        {0, kMostBytes, 2, std::int64_t{1} << 62},
        {0, kMostBytes, 1, -1},
        {0, kMostBytes, 0.001, -1},
    };
    for (const Left& row : lefts) {
        SCOPED_TRACE(std::to_string(row.bytes) + " of " + std::to_string(row.total));
        EXPECT_EQ(secondsLeft(row.bytes, row.total, row.speed), row.seconds);
    }
}

TEST(DownloadTexts, SpeedOverTheLastSeconds) {
    const Clock::time_point start{};
    TransferRate rate;
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    rate.add(start, 0);
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    rate.add(start + 99ms, 1000);  // too close together to tell
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    rate.add(start + 100ms, 1000);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 10000);
    // Fast at first, then 1000 bytes a second for the whole span: only the
    // span counts.
    for (int second = 1; second <= 10; ++second)
        rate.add(start + 100ms + std::chrono::seconds(second), 1000 + second * 1000);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 1000);
    // A download that started over begins a new count.
    rate.add(start + 20s, 10);
    EXPECT_EQ(rate.bytesPerSecond(), 0);
    rate.add(start + 21s, 510);
    EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 500);
}

// A server that sends its bytes in a block a millisecond for a minute, faster
// in the last seconds: the speed is the last span's, from no more counts than
// the bound, however many blocks came.
TEST(DownloadTexts, SpeedKeepsFewCountsOfManyBlocks) {
    const Clock::time_point start{};
    TransferRate rate;
    std::int64_t bytes = 0;
    std::size_t mostKept = 0;
    for (int ms = 0; ms <= 60000; ++ms) {
        bytes += ms <= 55000 ? 10 : 30;
        rate.add(start + std::chrono::milliseconds(ms), bytes);
        mostKept = std::max(mostKept, rate.kept());
    }
    EXPECT_LE(mostKept, TransferRate::kMostKept);
    EXPECT_GE(mostKept, TransferRate::kMostKept - 2);
    // 30 bytes a millisecond over the last span, to within the step.
    EXPECT_NEAR(rate.bytesPerSecond(), 30000, 30000 * 0.04);
}

TEST(DownloadTexts, EachStateOfTheProgressWindow) {
    struct Row {
        const char* what;
        DownloadSnapshot snapshot;
        ProgressTexts texts;
    };
    const std::vector<Row> rows = {
        {"before the answer", {}, {"下载", "已下载 0 B", "速度 0 B/s", "剩余时间 —", "", -1}},
        {"running with a length",
         {.name = "a.bin", .bytes = 1536, .total = 3072, .bytesPerSecond = 512, .secondsLeft = 3},
         {"a.bin", "已下载 1.5 KB / 3.0 KB", "速度 512 B/s", "剩余时间 0:03", "", 500}},
        {"running without a length",
         {.name = "b.bin", .bytes = 2048, .bytesPerSecond = 2048},
         {"b.bin", "已下载 2.0 KB", "速度 2.0 KB/s", "剩余时间 —", "", -1}},
        {"done",
         {.state = DownloadState::done,
          .name = "文件.zip",
          .bytes = 10,
          .total = 10,
          .path = "/d/文件.zip"},
         {"文件.zip", "已下载 10 B / 10 B", "速度 —", "剩余时间 —", "已保存到 /d/文件.zip", 1000}},
        {"failed",
         {.state = DownloadState::failed,
          .name = "c.bin",
          .bytes = 4,
          .total = 8,
          .failure = "下载失败：连接中断"},
         {"c.bin", "已下载 4 B / 8 B", "速度 —", "剩余时间 —", "下载失败：连接中断", 500}},
        {"cancelled",
         {.state = DownloadState::cancelled, .name = "d.bin"},
         {"d.bin", "已下载 0 B", "速度 —", "剩余时间 —", "已取消", 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ProgressTexts texts = progressTexts(row.snapshot);
        EXPECT_EQ(texts.title, row.texts.title);
        EXPECT_EQ(texts.bytes, row.texts.bytes);
        EXPECT_EQ(texts.speed, row.texts.speed);
        EXPECT_EQ(texts.timeLeft, row.texts.timeLeft);
        EXPECT_EQ(texts.status, row.texts.status);
        EXPECT_EQ(texts.permille, row.texts.permille);
    }
    EXPECT_EQ(downloadsRunningQuestion(1), "1 个下载仍在进行。退出并取消它们？");
    EXPECT_EQ(downloadsRunningQuestion(12), "12 个下载仍在进行。退出并取消它们？");
}

// A progress window goes right of the main window, or left where the work
// area has no room on the right, each further one lower, never past the work
// area's left edge nor its bottom: each edge on both sides.
TEST(DownloadTexts, ProgressWindowsStandBesideTheMainWindow) {
    const Size size{420, 200};
    const Rect room{0, 0, 1024, 768};
    struct Row {
        const char* what;
        Rect main;
        std::optional<Rect> room;
        int others;
        Point place;
    };
    const Row rows[] = {
        {"right of it", {100, 100, 428, 314}, room, 0, {536, 100}},
        {"just room on the right", {0, 100, 596, 314}, room, 0, {604, 100}},
        {"a pixel short on the right, no room on the left", {0, 100, 597, 314}, room, 0, {0, 100}},
        {"left of it", {500, 100, 428, 314}, room, 0, {72, 100}},
        {"just room on the left", {428, 100, 428, 314}, room, 0, {0, 100}},
        {"a screen left of the first",
         {-1000, 50, 428, 314},
         Rect{-1024, 0, 1024, 768},
         0,
         {-564, 50}},
        {"the second, lower", {100, 100, 428, 314}, room, 1, {536, 132}},
        {"the sixth", {100, 100, 428, 314}, room, 5, {536, 260}},
        {"the seventh, at the top again", {100, 100, 428, 314}, room, 6, {536, 100}},
        {"just room below", {100, 568, 428, 200}, room, 0, {536, 568}},
        {"a pixel short below", {100, 569, 428, 199}, room, 0, {536, 0}},
        {"lower reaching below", {100, 500, 428, 268}, room, 3, {536, 0}},
        {"no work area known", {900, 700, 428, 314}, std::nullopt, 1, {1336, 732}},
        {"a count below none", {100, 100, 428, 314}, room, -1, {536, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Point place = progressWindowPlace(row.main, size, row.room, row.others);
        EXPECT_EQ(place, row.place) << place.x << "," << place.y;
    }
}

TEST(DownloadFolder, IsMadeWhereItIsMissing) {
    const std::string base = fakes::makeTemporaryDirectory("tovrel-folder");
    ASSERT_FALSE(base.empty());
    const std::string nested = base + "/下载/inner";
    EXPECT_EQ(prepareDownloadFolder(nested), "");
    EXPECT_TRUE(std::filesystem::is_directory(pathOf(nested)));
    EXPECT_EQ(prepareDownloadFolder(nested), "");  // there already
    std::ofstream(pathOf(base + "/file")) << "x";
    EXPECT_NE(prepareDownloadFolder(base + "/file"), "");
    EXPECT_NE(prepareDownloadFolder(base + "/file/below"), "");
    EXPECT_NE(prepareDownloadFolder(""), "");
    std::filesystem::remove_all(pathOf(base));
}

TEST(DownloadFolder, TheOrderIsWhatTheWindowShows) {
    fakes::RecordingScreen screen;
    screen.boxes[Control::pageAddressBox] = "http://share.example/f/1";
    screen.boxes[Control::downloadAddressBox] = "http://dl.example/a b";
    const DownloadOrder order = downloadOrderFromWindow("/home/x/Downloads");
    EXPECT_EQ(order.address, "http://dl.example/a%20b");
    EXPECT_EQ(order.referrer, "http://share.example/f/1");
    EXPECT_EQ(order.folder, "/home/x/Downloads");
    screen.boxes[Control::downloadAddressBox] = "";
    EXPECT_EQ(downloadOrderFromWindow("/d").address, "");
}

class DownloadJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(1));
        folder_ = fakes::makeTemporaryDirectory("tovrel-job");
        ASSERT_FALSE(folder_.empty());
    }
    void TearDown() override {
        net::resetSettingsForTesting();
        std::filesystem::remove_all(pathOf(folder_));
    }
    DownloadOrder order(const std::string& path) const {
        return {"http://127.0.0.1:" + std::to_string(server_.plainPort()) + path,
                "http://share.example/f/1", folder_};
    }

    fakes::ScriptedServer server_;
    std::string folder_;
};

TEST_F(DownloadJobTest, SavesTheFileUnderItsName) {
    ASSERT_TRUE(server_.queue(
        "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; filename=\"report.txt\"\r\n"
        "Content-Length: 11\r\n\r\nhello world"));
    DownloadJob job(order("/get?id=1"));
    const DownloadSnapshot end = finished(job);
    EXPECT_EQ(end.state, DownloadState::done);
    EXPECT_EQ(end.name, "report.txt");
    EXPECT_EQ(end.bytes, 11);
    EXPECT_EQ(pathOf(end.path), pathOf(folder_) / "report.txt");
    EXPECT_EQ(read(pathOf(folder_) / "report.txt"), "hello world");
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"report.txt"});
    const auto requests = server_.takeRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].bytes.find("\r\nReferer: http://share.example/f/1\r\n"),
              std::string::npos);
}

TEST_F(DownloadJobTest, AFailureIsOneLineAndKeepsThePart) {
    using After = fakes::ScriptedServer::After;
    struct Row {
        const char* what;
        std::vector<std::string> answers;
        std::string inLine;
        std::vector<std::string> left;
    };
    const std::string cut = "HTTP/1.1 200 OK\r\nETag: \"e\"\r\nContent-Length: 8\r\n\r\nab";
    const std::string partCut =
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2-7/8\r\nContent-Length: 6\r\n\r\n";
    const std::vector<Row> rows = {
        {"an error status keeps nothing",
         {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
         "404 Not Found",
         {}},
        // The server's words: control bytes shown, at most 200 bytes of them,
        // cut before a character that would not fit whole (中, bytes 198-200).
        {"a long status line with control bytes",
         {"HTTP/1.1 404 Not\x1b[2J\tFound" + std::string(172, 'x') + "\xe4\xb8\xad" +
          std::string(20, 'y') + "\r\nContent-Length: 0\r\n\r\n"},
         "404 Not\\x1B[2J\\x09Found" + std::string(172, 'x'),
         {}},
        {"a cut after the retries keeps the part",
         {cut, partCut, partCut, partCut},
         "连接中断。已保留 ",
         {"c.bin.part", "c.bin.part.tovrel"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(server_.reset());
        for (const std::string& answer : row.answers)
            ASSERT_TRUE(server_.queue(answer, After::close));
        DownloadJob job(order("/c.bin"));
        const DownloadSnapshot end = finished(job);
        EXPECT_EQ(end.state, DownloadState::failed);
        EXPECT_EQ(end.failure.find('\n'), std::string::npos);
        EXPECT_EQ(end.failure.rfind("下载失败：", 0), 0u) << end.failure;
        EXPECT_NE(end.failure.find(row.inLine), std::string::npos) << end.failure;
        // Nothing kept: the server's words end the line.
        if (row.left.empty()) {
            EXPECT_TRUE(end.failure.ends_with(row.inLine)) << end.failure;
        }
        EXPECT_EQ(entries(folder_), row.left);
        if (!row.left.empty()) {
            EXPECT_NE(end.failure.find(end.path), std::string::npos) << end.failure;
        }
        for (const std::string& name : row.left) std::filesystem::remove(pathOf(folder_) / name);
    }
}

TEST_F(DownloadJobTest, NoAnswerSaysWhy) {
    DownloadOrder refused = order("/x");
    refused.address = "http://127.0.0.1:" + std::to_string(fakes::refusedPort()) + "/x.bin";
    DownloadJob job(refused);
    const DownloadSnapshot end = finished(job);
    EXPECT_EQ(end.state, DownloadState::failed);
    EXPECT_EQ(end.failure.rfind("下载失败：没有回应（", 0), 0u) << end.failure;
    EXPECT_TRUE(entries(folder_).empty());
}

// Cancel while the transfer waits for more: it stops at once and the part
// and its state go; a job that ends while running cancels likewise.
TEST_F(DownloadJobTest, CancelStopsTheTransferAndRemovesThePart) {
    using After = fakes::ScriptedServer::After;
    // The server's stall is no cut within the test.
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    const std::string slow =
        "HTTP/1.1 200 OK\r\nETag: \"s\"\r\nContent-Length: 1000\r\n\r\n" + std::string(40, 'q');
    for (const bool byDestructor : {false, true}) {
        SCOPED_TRACE(byDestructor ? "the job's end" : "cancel");
        ASSERT_TRUE(server_.reset());
        ASSERT_TRUE(server_.queue(slow, After::stall));
        auto job = std::make_unique<DownloadJob>(order("/slow.bin"));
        const auto deadline = Clock::now() + 10s;
        while (job->snapshot().bytes < 40 && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        const DownloadSnapshot during = job->snapshot();
        EXPECT_EQ(during.state, DownloadState::running);
        EXPECT_EQ(during.name, "slow.bin");
        EXPECT_EQ(during.total, 1000);
        EXPECT_EQ(entries(folder_),
                  (std::vector<std::string>{"slow.bin.part", "slow.bin.part.tovrel"}));
        const auto asked = Clock::now();
        if (byDestructor) {
            job.reset();
        } else {
            job->cancel();
            EXPECT_EQ(finished(*job).state, DownloadState::cancelled);
        }
        EXPECT_LT(Clock::now() - asked, 2s);
        EXPECT_TRUE(entries(folder_).empty());
    }
}

// A second download of the same address into the same folder while the first
// writes the part: it fails in one line, and neither it nor a cancel of it
// touches the first one's part, which goes on.
TEST_F(DownloadJobTest, ASecondJobLeavesThePartOfTheFirstAlone) {
    using After = fakes::ScriptedServer::After;
    net::setTimeoutsForTesting(std::chrono::milliseconds(3000), std::chrono::seconds(20));
    const std::string slow =
        "HTTP/1.1 200 OK\r\nETag: \"s\"\r\nContent-Length: 1000\r\n\r\n" + std::string(40, 'q');
    ASSERT_TRUE(server_.queue(slow, After::stall));
    DownloadJob first(order("/slow.bin"));
    const auto deadline = Clock::now() + 10s;
    while (first.snapshot().bytes < 40 && Clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(first.snapshot().state, DownloadState::running);

    DownloadJob second(order("/slow.bin"));
    const DownloadSnapshot end = finished(second);
    EXPECT_EQ(end.state, DownloadState::failed);
    EXPECT_EQ(end.failure.rfind("下载失败：另一个下载正在写入 ", 0), 0u) << end.failure;
    EXPECT_EQ(end.failure.find("可续传"), std::string::npos) << end.failure;
    EXPECT_EQ(first.snapshot().state, DownloadState::running);
    EXPECT_EQ(entries(folder_),
              (std::vector<std::string>{"slow.bin.part", "slow.bin.part.tovrel"}));
    first.cancel();
    EXPECT_EQ(finished(first).state, DownloadState::cancelled);
    EXPECT_TRUE(entries(folder_).empty());
}

}  // namespace
}  // namespace tovrel
