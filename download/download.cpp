#include "download/download.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "download/file_name.h"
#include "download/part_state.h"
#include "download/range_plan.h"
#include "http/answer.h"
#include "http/request.h"

namespace tovrel {

namespace {

using Clock = std::chrono::steady_clock;

// The longest wait for the network in one turn: whileWaiting is asked after
// each.
constexpr auto kTurn = std::chrono::milliseconds(40);
// The state file is brought up to date this often while bytes come.
constexpr auto kSaveEvery = std::chrono::seconds(2);
// A connection refused while the server may still count one just closed is
// tried again after this long.
constexpr auto kTryAgainAfter = std::chrono::milliseconds(300);
// How long after the server last took a connection a refusal may be one of a
// connection it still counts.
constexpr auto kLateFor = std::chrono::seconds(3);

// How this run fetches: the opening request asks (a range of the part or the
// whole file); one connection for a server that takes no ranges; ranges over
// several once it does.
enum class Mode { opening, single, ranged };

// One connection: the request it makes now, if any.
struct Connection {
    int stream = -1;
    bool answered = false;  // its answer is the one asked for: bytes come
    bool ended = false;     // it stopped itself: its range is done
    Clock::time_point notBefore{};
};

class Download {
  public:
    Download(const DownloadRequest& request, const Folder& folder)
        : request_(request),
          folder_(folder),
          slots_(static_cast<std::size_t>(
              std::clamp(request.connections, kFewestConnections, kMostConnections))),
          limit_(static_cast<int>(slots_.size())) {}

    DownloadResult run();

  private:
    enum class Step { done, again, failed };

    bool resumeEarlierPart();
    Step transfer();
    void openOpening();
    void openRange(int slot, std::optional<ByteRange> range);
    bool headersArrived(int slot, const Answer& answer);
    bool openingAnswered(const Answer& answer);
    bool rangeAnswered(int slot, const Answer& answer);
    bool blockArrived(int slot, std::string_view block);
    void ended(int slot);
    void refused(int slot);
    int working(int besides) const;
    int opened(int besides) const;
    bool late() const { return Clock::now() - lastAccepted_ < kLateFor; }
    bool whole() const;
    void startOver();
    bool mayGoOn();
    bool startPart(const Answer& answer);
    FileStatus createPart(const std::string& name);
    void beginRanges(std::int64_t from);
    const std::vector<ByteRange>& finishedNow() const;
    void saveState();
    Step finish();
    void dropPart();
    void tell();
    DownloadResult result(DownloadFailure failure) const;

    const DownloadRequest& request_;
    const Folder& folder_;
    std::string name_;
    FolderFile part_;
    PartState state_{request_.address, {}, -1};
    // What the part holds outside the ranged mode (whose plan holds it then).
    std::vector<ByteRange> finished_;
    std::int64_t resumedAt_ = -1;
    std::vector<Connection> slots_;
    std::unique_ptr<StreamGroup> group_;
    Mode mode_ = Mode::opening;
    RangePlan plan_;
    // The opening request's range, when it asked for one.
    std::optional<ByteRange> asked_;
    // Single mode: where the next byte goes.
    std::int64_t at_ = 0;
    bool singleComplete_ = false;
    // Single mode: the answer had a Content-Length that is no number.
    bool lengthUnread_ = false;
    // The connections allowed now, the most that worked at once, and when
    // the server last took one.
    int limit_;
    int proven_ = 0;
    Clock::time_point lastAccepted_{};
    int tries_ = 0;
    bool anyAnswer_ = false;
    bool interrupted_ = false;
    bool startOver_ = false;
    // The server answered a range request with the whole file of the same
    // length and validator: it says it takes ranges but ignores them, so the
    // file is fetched over one connection from then on.
    bool rangesIgnored_ = false;
    bool cut_ = false;
    std::string statusLine_;
    FileStatus fileStatus_;
    Clock::time_point lastSaved_{};
};

// The answer's validator: a strong ETag, else its Last-Modified date.
std::string validatorOf(const Answer& answer) {
    if (!answer.etag.empty() && !answer.etag.starts_with("W/")) return answer.etag;
    return answer.lastModified;
}

bool takesByteRanges(const Answer& answer) {
    for (const std::string_view value : answer.values("accept-ranges")) {
        if (toLowerCase(value) == "bytes") return true;
    }
    return false;
}

// Whether an earlier run left a part of this address: it is taken on (or, when
// another run holds it, false with the failure inUse to come).
bool Download::resumeEarlierPart() {
    for (const std::string& stateName : folder_.namesEndingWith(kStateSuffix)) {
        const std::optional<PartState> state = readState(folder_, stateName);
        if (!state || state->address != request_.address) continue;
        const std::string name = stateName.substr(0, stateName.size() - kStateSuffix.size());
        FolderFile part;
        if (!folder_.openToWrite(partOf(name), part).ok()) {
            // A state without its part tells nothing any more.
            if (!folder_.has(partOf(name))) folder_.remove(stateName);
            continue;
        }
        name_ = name;
        if (!part.tryLock()) return false;
        part_ = std::move(part);
        state_ = *state;
        const std::int64_t size = part_.size();
        // A part longer than the file it is part of is no part of it; one
        // whose server gave no validator is fetched again.
        if (size < 0 || (state_.total >= 0 && size > state_.total) || state_.validator.empty()) {
            part_.truncate(0);
        } else if (state_.finished) {
            for (const ByteRange& range : *state_.finished) {
                addRange(finished_, {std::min(range.from, size), std::min(range.to, size)});
            }
        } else {
            addRange(finished_, {0, size});
        }
        return true;
    }
    return true;
}

bool Download::mayGoOn() {
    if (!request_.whileWaiting || request_.whileWaiting()) return true;
    interrupted_ = true;
    return false;
}

const std::vector<ByteRange>& Download::finishedNow() const {
    return mode_ == Mode::ranged ? plan_.finished() : finished_;
}

void Download::tell() {
    if (!request_.progress) return;
    request_.progress({name_, bytesIn(finishedNow()), state_.total,
                       std::max<std::int64_t>(resumedAt_, 0), working(-1)});
}

// Brings the state file up to date: the part first, so that it never says a
// range is finished that is not on the disk.
void Download::saveState() {
    if (!part_.isOpen() || name_.empty()) return;
    lastSaved_ = Clock::now();
    if (!part_.flush().ok()) return;
    state_.finished = finishedNow();
    writeState(folder_, name_, state_);
}

// Creates the part of name where no entry of name, its part or its state is.
FileStatus Download::createPart(const std::string& name) {
    if (folder_.has(name) || folder_.has(partOf(name)) || folder_.has(stateOf(name))) {
        return {FileFault::exists, "taken"};
    }
    const FileStatus status = folder_.create(partOf(name), part_);
    if (status.ok()) {
        name_ = name;
        part_.tryLock();
    }
    return status;
}

// Names the part after the answer (the first free name) and creates it, or
// empties the part there is: the whole file comes now.
bool Download::startPart(const Answer& answer) {
    finished_.clear();
    state_.validator = validatorOf(answer);
    state_.total = answer.contentLength;
    if (part_.isOpen()) {
        fileStatus_ = part_.truncate(0);
    } else {
        std::string base = safeFileName(nameFromDisposition(answer));
        if (base.empty()) base = safeFileName(nameFromAddress(request_.address));
        base = base.empty() ? std::string("download") : folder_.allowedName(base);
        fileStatus_ =
            takeFirstFreeName(base, [this](const std::string& name) { return createPart(name); });
    }
    state_.finished = std::vector<ByteRange>{};
    if (fileStatus_.ok()) fileStatus_ = writeState(folder_, name_, state_);
    return fileStatus_.ok();
}

// The ranged mode from here: the opening connection keeps the range that
// starts at from.
void Download::beginRanges(std::int64_t from) {
    mode_ = Mode::ranged;
    plan_ = RangePlan(state_.total, finished_, static_cast<int>(slots_.size()));
    // The opening connection takes the first range; its request goes on
    // from where it asked up to the range's end.
    const std::optional<ByteRange> first = plan_.take(0);
    if (!first || first->from != from) {
        plan_.release(0);
        slots_[0].ended = true;
    }
}

bool Download::openingAnswered(const Answer& answer) {
    const int status = answer.status;
    if (asked_ && status == 206) {
        const ContentRange& range = answer.contentRange;
        const std::string validator = validatorOf(answer);
        const std::int64_t total = range.total >= 0 ? range.total : state_.total;
        // Another range than the one asked for, one past the file's end,
        // another length or another validator: the file is not the one the
        // part holds.
        if (range.first != asked_->from || total < 0 || range.last >= total ||
            (state_.total >= 0 && total != state_.total) ||
            (!validator.empty() && validator != state_.validator)) {
            startOver_ = true;
            return false;
        }
        state_.total = total;
        beginRanges(asked_->from);
        if (!slots_[0].ended) plan_.shorten(0, range.last + 1);
        return !slots_[0].ended;
    }
    if (asked_ && status == 416) {
        // The part is as long as the file or longer: the file changed.
        startOver_ = true;
        return false;
    }
    if (isSuccessStatus(status) && status != 206) {
        if (!startPart(answer)) return false;
        // A Content-Length that is no number (negative, past the largest)
        // leaves the body's end unknown: its close is no complete file.
        lengthUnread_ = answer.contentLength < 0 && !answer.values("content-length").empty();
        if (state_.total > 0 && !state_.validator.empty() && !rangesIgnored_ &&
            takesByteRanges(answer)) {
            beginRanges(0);
            return !slots_[0].ended;
        }
        mode_ = Mode::single;
        at_ = 0;
        return true;
    }
    statusLine_ = answer.statusLine;
    if (statusLine_.empty()) statusLine_ = "no status line";
    return false;
}

// A range request's answer: the range asked for of the same file, or a sign
// that the file changed (200, 416, another length or validator), or a refusal.
bool Download::rangeAnswered(int slot, const Answer& answer) {
    const int status = answer.status;
    if (status == 206) {
        const ContentRange& range = answer.contentRange;
        const std::string validator = validatorOf(answer);
        if (range.total != state_.total || (!validator.empty() && validator != state_.validator)) {
            startOver_ = true;
            return false;
        }
        // Another range than the one asked for counts as a refusal.
        if (range.first != plan_.range(slot).from) return false;
        plan_.shorten(slot, range.last + 1);
        return true;
    }
    if (isSuccessStatus(status)) {
        // The whole file again: the same one means the ranges are ignored;
        // either way the part starts over.
        const std::string validator = validatorOf(answer);
        if (answer.contentLength == state_.total &&
            (validator.empty() || validator == state_.validator))
            rangesIgnored_ = true;
        startOver_ = true;
        return false;
    }
    if (status == 416) {
        startOver_ = true;
        return false;
    }
    // A refusal (503, 429, any other status): see ended.
    return false;
}

bool Download::headersArrived(int slot, const Answer& answer) {
    anyAnswer_ = true;
    const bool opening = mode_ == Mode::opening;
    const bool accepted = opening ? openingAnswered(answer) : rangeAnswered(slot, answer);
    Connection& c = slots_[static_cast<std::size_t>(slot)];
    c.answered = accepted;
    if (!accepted) return false;
    if (resumedAt_ < 0) resumedAt_ = bytesIn(finishedNow());
    proven_ = std::max(proven_, working(-1));
    lastAccepted_ = Clock::now();
    tell();
    return true;
}

bool Download::blockArrived(int slot, std::string_view block) {
    Connection& c = slots_[static_cast<std::size_t>(slot)];
    // What was written counts, also when the disk took only part of it.
    std::size_t written = 0;
    if (mode_ == Mode::ranged) {
        const ByteRange range = plan_.range(slot);
        const std::size_t count = static_cast<std::size_t>(
            std::min(range.size(), static_cast<std::int64_t>(block.size())));
        fileStatus_ = part_.writeAt(range.from, block.substr(0, count), written);
        plan_.advance(slot, static_cast<std::int64_t>(written));
        if (plan_.range(slot).size() == 0) c.ended = true;
    } else {
        fileStatus_ = part_.writeAt(at_, block, written);
        addRange(finished_, {at_, at_ + static_cast<std::int64_t>(written)});
        at_ += static_cast<std::int64_t>(written);
    }
    if (!fileStatus_.ok()) return false;
    tell();
    return !c.ended;
}

// The connections whose answer came and that fetch still, besides one.
int Download::working(int besides) const {
    int count = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Connection& c = slots_[i];
        if (static_cast<int>(i) != besides && c.stream >= 0 && c.answered && !c.ended) ++count;
    }
    return count;
}

// The connections open, besides one.
int Download::opened(int besides) const {
    int count = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (static_cast<int>(i) != besides && slots_[i].stream >= 0) ++count;
    }
    return count;
}

// The server refused the slot's connection (an error status, refused, reset)
// while others work: it takes no more connections than the others open. Its
// range goes back to the gaps. When the server may still count a connection
// just closed (fewer are open than once worked at once, and it took one a
// moment ago), the slot tries again a little later before that counts as its
// limit.
void Download::refused(int slot) {
    Connection& c = slots_[static_cast<std::size_t>(slot)];
    plan_.release(slot);
    const int others = opened(slot);
    if (others < proven_ && late()) {
        c.notBefore = Clock::now() + kTryAgainAfter;
        return;
    }
    limit_ = std::max(1, std::min(limit_, others));
    proven_ = std::min(proven_, limit_);
}

// The slot's request has ended: what it means for the download.
void Download::ended(int slot) {
    Connection& c = slots_[static_cast<std::size_t>(slot)];
    const StreamGroup::End end = group_->end(c.stream);
    c.stream = -1;
    const bool done = c.ended;
    const bool answered = c.answered;
    c.ended = false;
    c.answered = false;
    if (done || startOver_ || !fileStatus_.ok() || !statusLine_.empty() || interrupted_) {
        return;
    }
    if (mode_ == Mode::single) {
        // A length announced is the length the body must have.
        if (end.complete && !lengthUnread_ && (state_.total < 0 || at_ == state_.total)) {
            singleComplete_ = true;
            return;
        }
    }
    // A range that ended before its end (a fault or not) is a cut.
    if (mode_ == Mode::ranged) {
        if (working(slot) > 0) {
            // Refused, reset or cut while others work: the server's limit,
            // never the download's end.
            refused(slot);
            return;
        }
        plan_.release(slot);
        if (!answered && proven_ > 1 && late()) {
            // Refused alone after several worked at once: the server may
            // still count connections just closed.
            c.notBefore = Clock::now() + kTryAgainAfter;
            return;
        }
    }
    // Alone: a cut, with today's retries.
    if (mode_ == Mode::single) mode_ = Mode::opening;
    cut_ = true;
}

// The opening request: the first gap of the part that a validator names,
// else the whole file.
void Download::openOpening() {
    asked_.reset();
    if (part_.isOpen() && !state_.validator.empty() && !finished_.empty()) {
        const RangePlan look(state_.total >= 0 ? state_.total : finished_.back().to, finished_, 1);
        asked_ = look.firstGap();
        if (!asked_ && state_.total < 0) {
            asked_ = ByteRange{finished_.back().to, finished_.back().to};
        }
    }
    if (!asked_) finished_.clear();
    openRange(0, asked_);
}

// Starts the slot's request: for range with If-Range, else for the whole file.
void Download::openRange(int slot, std::optional<ByteRange> range) {
    slots_[static_cast<std::size_t>(slot)] = Connection{};
    std::string headers = "Referer: " + request_.referrer;
    if (range) {
        headers += "\r\nRange: bytes=" + std::to_string(range->from) + "-";
        // A range up to the file's end (or a file of no known length) is
        // asked as such.
        if (range->to < state_.total) headers += std::to_string(range->to - 1);
        headers += "\r\nIf-Range: " + state_.validator;
    }
    slots_[static_cast<std::size_t>(slot)].stream = group_->start(
        {.url = request_.address,
         .extraHeaders = headers,
         .bodyAsSent = true,
         .bodySink = [this, slot](std::string_view block) { return blockArrived(slot, block); },
         .headersArrived = [this,
                            slot](const Answer& answer) { return headersArrived(slot, answer); }});
}

bool Download::whole() const {
    if (mode_ == Mode::ranged) return plan_.whole();
    return mode_ == Mode::single && singleComplete_;
}

void Download::startOver() {
    startOver_ = false;
    for (Connection& c : slots_) {
        if (c.stream >= 0) group_->stop(c.stream);
        c = Connection{};
    }
    // The next request asks for the whole file.
    state_.validator.clear();
    finished_.clear();
    mode_ = Mode::opening;
}

// Runs the connections until the file is whole or the download cannot go on.
Download::Step Download::transfer() {
    group_ = std::make_unique<StreamGroup>();
    mode_ = Mode::opening;
    singleComplete_ = false;
    openOpening();
    for (;;) {
        group_->run(kTurn);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const int stream = slots_[i].stream;
            if (stream >= 0 && group_->end(stream).over) ended(static_cast<int>(i));
        }
        if (!fileStatus_.ok() || !statusLine_.empty()) return Step::failed;
        const auto now = Clock::now();
        if (interrupted_ || !mayGoOn()) return Step::failed;
        if (startOver_) {
            startOver();
            return Step::again;
        }
        if (whole()) return Step::done;
        int open = opened(-1);
        if (mode_ != Mode::ranged && open == 0) {
            cut_ = false;
            return Step::again;
        }
        if (mode_ == Mode::ranged) {
            if (cut_) {
                // A cut while alone counts as a try; the range is fetched
                // again on the next turn.
                cut_ = false;
                if (++tries_ > request_.retries) return Step::failed;
            }
            for (std::size_t i = 0; i < slots_.size() && open < limit_; ++i) {
                Connection& c = slots_[i];
                if (c.stream >= 0 || now < c.notBefore) continue;
                const std::optional<ByteRange> range = plan_.take(static_cast<int>(i));
                if (!range) break;
                openRange(static_cast<int>(i), *range);
                ++open;
            }
        }
        if (now - lastSaved_ >= kSaveEvery) saveState();
    }
}

void Download::dropPart() {
    if (!part_.isOpen()) return;
    part_.close();
    folder_.remove(partOf(name_));
    folder_.remove(stateOf(name_));
}

// What the run came to: the saved file's name, or the part's when one is kept.
DownloadResult Download::result(DownloadFailure failure) const {
    DownloadResult outcome;
    outcome.failure = failure;
    if (failure == DownloadFailure::none) {
        outcome.name = name_;
    } else if (failure != DownloadFailure::httpStatus && !name_.empty()) {
        outcome.name = partOf(name_);
    }
    outcome.statusLine = statusLine_;
    outcome.fileStatus = fileStatus_;
    outcome.bytes = bytesIn(finishedNow());
    outcome.total = state_.total;
    return outcome;
}

// Brings the complete part to the disk and renames it to its name, or the
// first free one after it; then the folder's new entry to the disk.
Download::Step Download::finish() {
    // A part resumed from a state that knew no length may hold bytes past
    // the length the server gave since: they are no part of the file.
    fileStatus_ = state_.total >= 0 ? part_.truncate(state_.total) : FileStatus{};
    if (fileStatus_.ok()) fileStatus_ = part_.flush();
    if (fileStatus_.ok()) fileStatus_ = part_.close();
    if (!fileStatus_.ok()) return Step::failed;
    const std::string part = name_;
    fileStatus_ = takeFirstFreeName(part, [&](const std::string& name) {
        const FileStatus status = folder_.renameWithoutReplacing(partOf(part), name);
        if (status.ok()) name_ = name;
        return status;
    });
    if (!fileStatus_.ok()) return Step::failed;
    folder_.flush();
    folder_.remove(stateOf(part));
    return Step::done;
}

DownloadResult Download::run() {
    if (!resumeEarlierPart()) return result(DownloadFailure::inUse);
    for (;;) {
        // A part that holds the whole file already needs only its name.
        const bool holdsAll = part_.isOpen() && state_.total > 0 && finished_.size() == 1 &&
                              finished_.front() == ByteRange{0, state_.total};
        const Step step = holdsAll ? Step::done : transfer();
        if (step == Step::done) break;
        if (step == Step::failed) {
            group_.reset();
            if (interrupted_) {
                saveState();
                return result(DownloadFailure::interrupted);
            }
            if (!statusLine_.empty()) {
                // An error status leaves nothing behind.
                dropPart();
                return result(DownloadFailure::httpStatus);
            }
            saveState();
            if (!fileStatus_.ok()) return result(DownloadFailure::file);
            return result(DownloadFailure::cut);
        }
        if (++tries_ > request_.retries) {
            group_.reset();
            saveState();
            return result(anyAnswer_ || part_.isOpen() ? DownloadFailure::cut
                                                       : DownloadFailure::noAnswer);
        }
    }
    group_.reset();
    return result(finish() == Step::done ? DownloadFailure::none : DownloadFailure::file);
}

}  // namespace

DownloadResult downloadFile(const DownloadRequest& request, const Folder& folder) {
    Download download(request, folder);
    return download.run();
}

}  // namespace tovrel
