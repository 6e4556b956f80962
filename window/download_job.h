// A download started from the window, free of either toolkit: the file
// behind the download-address box fetched by the core's downloader on a
// thread of its own, so that the window's input never waits for it, with
// what its progress window shows (the texts, the speed, the time left) and
// the folder it goes into. Each window polls a job's snapshot and draws it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "window/definition.h"

namespace tovrel {

// The texts of the system the windows show for a download (UTF-8).
inline constexpr const char* kDownloadCaption = "下载";
inline constexpr const char* kDownloadToCaption = "下载到…";
inline constexpr const char* kOpenFolderCaption = "打开文件夹";
inline constexpr const char* kCloseCaption = "关闭";
inline constexpr const char* kCancelCaption = "取消";

// The question before the window closes while count downloads run:
// "N 个下载仍在进行。退出并取消它们？".
std::string downloadsRunningQuestion(int count);

// What a download is fetched from and saved into.
struct DownloadOrder {
    // The address in its fetchable form (the bytes Copy hands on).
    std::string address;
    // The share page, sent as the referrer (code page 936, as the box holds it).
    std::string referrer;
    // The folder the file goes into (UTF-8).
    std::string folder;
};

// The order for what the window shows now, through the screen port: the
// download-address box's address in its fetchable form and the page-address
// box as the referrer. The address is empty when the box is.
DownloadOrder downloadOrderFromWindow(std::string folder);

// Makes the folder at path (UTF-8) and the folders above it where they are
// missing. The empty text when it is there now, else why not, in one line.
std::string prepareDownloadFolder(const std::string& path);

// The speed of a transfer over the last few seconds, from the byte counts
// it is told as they arrive (one for each block a server sends, as many as
// it likes): counts closer together than kStep share one place, so that no
// more than kMostKept are kept.
class TransferRate {
  public:
    using Clock = std::chrono::steady_clock;
    // The span the speed is measured over.
    static constexpr std::chrono::milliseconds kSpan{3000};
    static constexpr std::chrono::milliseconds kStep{100};
    static constexpr std::size_t kMostKept = kSpan / kStep + 3;

    // bytes in all at time at.
    void add(Clock::time_point at, std::int64_t bytes);
    // Bytes a second over the span up to the last count; 0 until two counts
    // lie at least kStep apart.
    double bytesPerSecond() const;
    // The counts kept now.
    std::size_t kept() const { return samples_.size(); }

  private:
    std::deque<std::pair<Clock::time_point, std::int64_t>> samples_;
};

// Whole seconds until total is reached from bytes at speed, rounded up; -1
// when the total or the speed is not known, or the time is beyond what an
// std::int64_t counts.
std::int64_t secondsLeft(std::int64_t bytes, std::int64_t total, double bytesPerSecond);

// A byte count as people read it: "512 B", "1.5 KB", "20.0 MB", "1.2 GB"
// (units of 1024, one decimal from KB up).
std::string byteCountText(std::int64_t bytes);
// A span of seconds: "0:05", "12:34", "1:02:03"; "—" when not known (< 0).
std::string durationText(std::int64_t seconds);

enum class DownloadState { running, done, failed, cancelled };

// How far a download is, at one moment.
struct DownloadSnapshot {
    DownloadState state = DownloadState::running;
    // The file's name (UTF-8); empty until the answer named it.
    std::string name{};
    std::string folder{};
    std::int64_t bytes = 0;
    std::int64_t total = -1;
    double bytesPerSecond = 0;
    std::int64_t secondsLeft = -1;
    // Done: the saved file's path. Failed: the part's path when one is kept.
    std::string path{};
    // Failed: why, in one line.
    std::string failure{};
};

// What a progress window shows for a snapshot (UTF-8).
struct ProgressTexts {
    std::string title;     // the file's name, "下载" until it is known
    std::string bytes;     // "已下载 1.5 MB / 20.0 MB" ("已下载 1.5 MB" without a length)
    std::string speed;     // "速度 512.0 KB/s"
    std::string timeLeft;  // "剩余时间 0:35"
    std::string status;    // running: empty; done: "已保存到 PATH"; failed: the one line
    int permille = 0;      // the bar, 0 to 1000; -1 (busy) while running without a length
};
ProgressTexts progressTexts(const DownloadSnapshot& snapshot);

// Where a progress window of size goes (its outer top-left corner), beside
// the main window's outer rectangle main rather than over it, so that the
// main window's buttons stay in reach: 8 pixels right of it, or 8 left of it
// where the work area room has no space on the right; each of the others
// already open puts it 32 pixels lower, the seventh at the top again. It
// never starts left of room, and starts at room's top where it would reach
// below room. Without a room (not known), right of main and lower for others.
Point progressWindowPlace(const Rect& main, Size size, const std::optional<Rect>& room, int others);

// One download on a thread of its own, started when the job is made. Cancel
// stops it and removes the part; a failure keeps the part where a later
// download of the same address resumes it. The job's end cancels a download
// still running and waits for its thread.
class DownloadJob {
  public:
    explicit DownloadJob(DownloadOrder order);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Stops the transfer within 50 ms; the part and its state file go.
    void cancel();
    DownloadSnapshot snapshot() const;
    bool running() const { return snapshot().state == DownloadState::running; }
    // Waits until the thread is over.
    void wait();

  private:
    void run();

    const DownloadOrder order_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    DownloadSnapshot snapshot_;
    TransferRate rate_;
    std::thread thread_;
};

}  // namespace tovrel
