/*
 * Runs one download on a thread of its own and turns its state into the window's texts. The
 * constructor starts run(), which prepares the folder and calls downloadFile with a cancel check
 * and a progress callback. The callback feeds rate_ and snapshot_ under mutex_, and snapshot()
 * copies snapshot_ out under the same lock. The final state is written once the download returns.
 * The free functions format counts, times, progress and failure lines, and place the progress
 * window.
 */
#include "window/download_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "base/printable.h"
#include "download/download.h"
#include "download/part_state.h"
#include "http/platform.h"
#include "links/exchange.h"
#include "links/screen.h"

namespace tovrel {

namespace {

std::filesystem::path utf8Path(const std::string& path) {
    return {std::u8string(path.begin(), path.end())};
}

// The last request failure of the download's own thread (the request routine
// hands each thread's failures to that thread's receiver).
thread_local std::string lastRequestFailure;

// run installs this for its own thread: the address is dropped and the reason kept, so failureLine
// can quote it after a download that got no answer.
void keepRequestFailure(std::string_view /*address*/, std::string_view reason) {
    lastRequestFailure = std::string(reason);
}

// What a server or the system said, as much of it as the one line takes.
std::string said(std::string_view words) {
    return std::string(cutAtCharacter(words, kMostQuotedBytes));
}

// The one line of a failed download, in the words of the window.
std::string failureLine(const DownloadResult& result, const std::string& partPath) {
    std::string why;
    switch (result.failure) {
        case DownloadFailure::noAnswer:
            why = "没有回应";
            if (!lastRequestFailure.empty()) why += "（" + said(lastRequestFailure) + "）";
            break;
        case DownloadFailure::httpStatus:
            why = "服务器回答 " + said(result.statusLine);
            break;
        case DownloadFailure::file:
            switch (result.fileStatus.fault) {
                case FileFault::noSpace:
                    why = "磁盘已满";
                    break;
                case FileFault::noPermission:
                    why = "没有写入权限";
                    break;
                default:
                    why = "无法写入文件";
                    break;
            }
            if (!result.fileStatus.reason.empty())
                why += "（" + said(result.fileStatus.reason) + "）";
            break;
        case DownloadFailure::cut:
            why = "连接中断";
            break;
        case DownloadFailure::inUse:
            // The part is another download's: it is neither kept nor ours to resume.
            return printable("下载失败：另一个下载正在写入 " + partPath);
        case DownloadFailure::interrupted:
        case DownloadFailure::none:
            why = "已停止";
            break;
    }
    std::string line = "下载失败：" + why;
    // partPath is empty unless run found the part still in the folder; only then is it named as
    // kept for resuming.
    if (!partPath.empty()) line += "。已保留 " + partPath + "，可续传";
    // One line, whatever a server or the system said: control bytes shown.
    return printable(line);
}

// Keeps a decimal with one digit after the point from tenths.
std::string tenthsText(std::int64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string downloadsRunningQuestion(int count) {
    return std::to_string(count) + " 个下载仍在进行。退出并取消它们？";
}

DownloadOrder downloadOrderFromWindow(std::string folder) {
    DownloadOrder order;
    const std::string shown = getControlText(Control::downloadAddressBox);
    // An empty box leaves the address empty, which run reports without making a request; otherwise
    // the shown text goes through fetchableAddress.
    if (!shown.empty()) order.address = fetchableAddress(shown);
    order.referrer = getControlText(Control::pageAddressBox);
    order.folder = std::move(folder);
    return order;
}

std::string prepareDownloadFolder(const std::string& path) {
    if (path.empty()) return "没有下载文件夹";
    std::error_code error;
    const std::filesystem::path folder = utf8Path(path);
    std::filesystem::create_directories(folder, error);
    // create_directories reports through error instead of throwing, and the outcome is judged by
    // is_directory, so a folder that already exists passes with the empty string. When no error
    // was set but the path is still not a folder, not_a_directory gives the message a reason.
    if (std::filesystem::is_directory(folder)) return {};
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return "无法建立文件夹 " + path + "（" + error.message() + "）";
}

// Samples at times 0, S, S + 1 and S + 2, with S equal to kStep, leave 0, S and S + 2: the last
// replaces S + 1, which lay less than kStep after S.
void TransferRate::add(Clock::time_point at, std::int64_t bytes) {
    // A count lower than the last (a download that started over) begins again.
    if (!samples_.empty() && bytes < samples_.back().second) samples_.clear();
    // The last count kept is replaced until it lies kStep after the one
    // before it: those before the last lie kStep apart at least.
    if (samples_.size() >= 2 && samples_.back().first - samples_[samples_.size() - 2].first < kStep)
        samples_.back() = {at, bytes};
    else
        samples_.emplace_back(at, bytes);
    // The oldest count kept is the last one at or before the span's start.
    while (samples_.size() > 2 && samples_[1].first <= at - kSpan) samples_.pop_front();
}

double TransferRate::bytesPerSecond() const {
    // Fewer than two samples, or a span under kStep, give 0, which secondsLeft treats as no rate.
    if (samples_.size() < 2) return 0;
    const auto& [firstAt, firstBytes] = samples_.front();
    const auto& [lastAt, lastBytes] = samples_.back();
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(lastAt - firstAt);
    if (span < kStep) return 0;
    // 1,500,000 more bytes across 3,000 ms give 500,000 bytes a second.
    return static_cast<double>(lastBytes - firstBytes) * 1000.0 / static_cast<double>(span.count());
}

std::int64_t secondsLeft(std::int64_t bytes, std::int64_t total, double bytesPerSecond) {
    // -1 means unknown: there is no announced length or no rate.
    if (total < 0 || bytesPerSecond <= 0) return -1;
    if (bytes >= total) return 0;
    // Rounded up: 1,000 bytes left at 300 a second take 4 seconds.
    const double seconds = std::ceil(static_cast<double>(total - bytes) / bytesPerSecond);
    // A length the server announced may be any 64-bit count: a time no count
    // of seconds holds is not known (2^63, the first such, is exact in a double).
    constexpr double kBeyondCount = 9223372036854775808.0;
    return seconds < kBeyondCount ? static_cast<std::int64_t>(seconds) : -1;
}

std::string byteCountText(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1024) return std::to_string(bytes) + " B";
    static constexpr std::string_view kUnits[] = {"KB", "MB", "GB", "TB"};
    std::int64_t unit = 1024;
    for (std::size_t i = 0; i < std::size(kUnits); ++i) {
        // Tenths of this unit, rounded to the nearest; a count that rounds up
        // to 1024 of them is shown in the next unit.
        const std::int64_t whole = bytes / unit;
        const std::int64_t rest = bytes % unit;
        // For 1536 bytes: 1 whole KB and 512 over; 512 * 20 / 1024 = 10 and (10 + 1) / 2 = 5, so
        // 15 tenths, "1.5 KB". For 1,048,575 bytes the KB tenths round to 10240, so it is shown as
        // "1.0 MB".
        const std::int64_t tenths = whole * 10 + (rest * 20 / unit + 1) / 2;
        // TB is the last unit, so larger counts stay in TB, past 1024.0.
        if (tenths < 10240 || i + 1 == std::size(kUnits))
            return tenthsText(tenths) + " " + std::string(kUnits[i]);
        unit *= 1024;
    }
    return {};
}

std::string durationText(std::int64_t seconds) {
    if (seconds < 0) return "—";
    char text[32];
    const std::int64_t hours = seconds / 3600;
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    // Hours are not cut at 24 and show only when there is at least one: 3725 seconds read 1:02:05,
    // and 125 read 2:05.
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(hours), minutes,
                      secs);
    else
        std::snprintf(text, sizeof text, "%d:%02d", minutes, secs);
    return text;
}

ProgressTexts progressTexts(const DownloadSnapshot& snapshot) {
    ProgressTexts texts;
    texts.title = snapshot.name.empty() ? kDownloadCaption : snapshot.name;
    texts.bytes = "已下载 " + byteCountText(snapshot.bytes);
    if (snapshot.total >= 0) texts.bytes += " / " + byteCountText(snapshot.total);
    const bool running = snapshot.state == DownloadState::running;
    // Speed and time left show a dash in every state but running.
    texts.speed =
        "速度 " + (running
                       ? byteCountText(static_cast<std::int64_t>(snapshot.bytesPerSecond)) + "/s"
                       : std::string("—"));
    texts.timeLeft = "剩余时间 " + durationText(running ? snapshot.secondsLeft : -1);
    // permille is the bar in thousandths: 250 of 1000 bytes give 250. A count past the total is
    // held at the total, a zero length counts as full, and an unknown length gives -1.
    if (snapshot.total > 0) {
        const std::int64_t bytes = std::min(snapshot.bytes, snapshot.total);
        texts.permille = static_cast<int>(bytes * 1000 / snapshot.total);
    } else {
        texts.permille = snapshot.total == 0 ? 1000 : -1;
    }
    switch (snapshot.state) {
        case DownloadState::running:
            break;
        case DownloadState::done:
            texts.status = "已保存到 " + snapshot.path;
            texts.permille = 1000;
            break;
        case DownloadState::failed:
            texts.status = snapshot.failure;
            break;
        case DownloadState::cancelled:
            texts.status = "已取消";
            break;
    }
    // Only a running download without a length has a busy bar.
    if (!running && texts.permille < 0) texts.permille = 0;
    return texts;
}

Point progressWindowPlace(const Rect& main, Size size, const std::optional<Rect>& room,
                          int others) {
    // The window goes kGap to the right of the main window, and each further window (others) goes
    // 32 pixels lower, starting again after six: others = 7 gives main.top + 32.
    constexpr int kGap = 8;
    constexpr int kStep = 32;
    constexpr int kSteps = 6;
    int x = main.right() + kGap;
    int y = main.top + kStep * (others > 0 ? others % kSteps : 0);
    // Inside room, a window that would pass the right edge goes to the main window's left instead.
    // After that, any x left of room moves to room's left edge, and a window that would pass the
    // bottom goes to room's top.
    if (room) {
        if (x + size.width > room->right()) x = main.left - kGap - size.width;
        if (x < room->left) x = room->left;
        if (y + size.height > room->bottom()) y = room->top;
    }
    return {x, y};
}

DownloadJob::DownloadJob(DownloadOrder order) : order_(std::move(order)) {
    // run copies this snapshot as its start. The thread is started last, after every member is
    // made, since run uses them at once.
    snapshot_.folder = order_.folder;
    thread_ = std::thread([this] { run(); });
}

DownloadJob::~DownloadJob() {
    // The thread's callbacks hold this, so the job is cancelled and joined before the members go
    // away; a joinable std::thread destroyed unjoined ends the program.
    cancel();
    wait();
}

void DownloadJob::cancel() {
    // Only sets the flag: the download stops when its whileWaiting check reads it, and run then
    // ends as cancelled.
    cancelled_ = true;
}

void DownloadJob::wait() {
    if (thread_.joinable()) thread_.join();
}

DownloadSnapshot DownloadJob::snapshot() const {
    const std::lock_guard lock(mutex_);
    return snapshot_;
}

void DownloadJob::run() {
    // Request failures on this thread go to keepRequestFailure until the download ends; the
    // previous receiver is put back before the final state is published.
    const net::RequestFailureReceiver previous = net::setRequestFailureReceiver(keepRequestFailure);
    lastRequestFailure.clear();
    DownloadSnapshot end;
    {
        const std::lock_guard lock(mutex_);
        end = snapshot_;
    }
    const std::string unprepared = prepareDownloadFolder(order_.folder);
    const Folder folder(order_.folder);
    if (!unprepared.empty() || !folder.opened()) {
        end.state = DownloadState::failed;
        end.failure = "下载失败：" + (unprepared.empty() ? "无法打开文件夹 " + order_.folder +
                                                               "（" + folder.status().reason + "）"
                                                         : unprepared);
    } else if (order_.address.empty()) {
        end.state = DownloadState::failed;
        end.failure = "下载失败：没有下载地址";
    } else {
        // whileWaiting lets the download go on until cancel. The progress callback writes rate_
        // and snapshot_ under mutex_, since snapshot() may read them at the same time.
        const DownloadRequest request{.address = order_.address,
                                      .referrer = order_.referrer,
                                      .whileWaiting = [this] { return !cancelled_; },
                                      .progress =
                                          [this](const DownloadProgress& progress) {
                                              const std::lock_guard lock(mutex_);
                                              rate_.add(TransferRate::Clock::now(), progress.bytes);
                                              snapshot_.name = progress.name;
                                              snapshot_.bytes = progress.bytes;
                                              snapshot_.total = progress.total;
                                              snapshot_.bytesPerSecond = rate_.bytesPerSecond();
                                              snapshot_.secondsLeft =
                                                  secondsLeft(progress.bytes, progress.total,
                                                              snapshot_.bytesPerSecond);
                                          }};
        const DownloadResult result = downloadFile(request, folder);
        {
            const std::lock_guard lock(mutex_);
            // Starts from the last progress so the name it gave carries over; the result's byte
            // count, and a known total, then replace the earlier values.
            end = snapshot_;
        }
        end.bytes = result.bytes;
        if (result.total >= 0) end.total = result.total;
        if (result.failure == DownloadFailure::none) {
            end.state = DownloadState::done;
            end.name = result.name;
            end.path = folder.pathOf(result.name);
        } else if (result.failure != DownloadFailure::inUse &&
                   (result.failure == DownloadFailure::interrupted || cancelled_)) {
            // Cancel removes what the download left: the part and its state.
            end.state = DownloadState::cancelled;
            const std::string_view part = result.name;
            // result.name is the part's file name, and dropping the suffix gives the name from
            // which partOf and stateOf find the two files to remove. A name that is only the
            // suffix, or lacks it, removes nothing.
            if (part.size() > kPartSuffix.size() && part.ends_with(kPartSuffix)) {
                const std::string_view name = part.substr(0, part.size() - kPartSuffix.size());
                folder.remove(partOf(name));
                folder.remove(stateOf(name));
            }
        } else {
            end.state = DownloadState::failed;
            // The part's path is named only if the file is still in the folder, so the failure
            // line names nothing that is gone.
            const bool kept = !result.name.empty() && folder.has(result.name);
            end.path = kept ? folder.pathOf(result.name) : std::string();
            end.failure = failureLine(result, end.path);
        }
    }
    net::setRequestFailureReceiver(previous);
    const std::lock_guard lock(mutex_);
    snapshot_ = end;
}

}  // namespace tovrel
