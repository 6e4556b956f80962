#include "download/download.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "download/file_name.h"
#include "download/part_state.h"
#include "http/answer.h"
#include "http/request.h"

namespace tovrel {

namespace {

constexpr auto kAskEvery = std::chrono::milliseconds(50);

class Download {
  public:
    Download(const DownloadRequest& request, const Folder& folder)
        : request_(request), folder_(folder) {}

    DownloadResult run();

  private:
    enum class Step { done, again, failed };

    void resumeEarlierPart();
    Step attempt();
    bool headersArrived(const Answer& answer);
    bool appendsTo(const Answer& answer);
    bool blockArrived(std::string_view block);
    bool mayGoOn();
    bool startPart(const Answer& answer);
    FileStatus createPart(const std::string& name);
    Step finish();
    void dropPart();
    void tell();
    DownloadResult failed(DownloadFailure failure);

    const DownloadRequest& request_;
    const Folder& folder_;
    std::string name_;
    FolderFile part_;
    PartState state_{request_.address, {}, -1};
    std::int64_t bytes_ = 0;
    std::int64_t resumedAt_ = -1;
    // This attempt: where its Range asked to start, and what stopped it.
    std::int64_t askedFrom_ = 0;
    bool began_ = false;
    bool interrupted_ = false;
    bool startOver_ = false;
    std::string statusLine_;
    FileStatus fileStatus_;
    std::chrono::steady_clock::time_point lastAsked_{};
};

void Download::resumeEarlierPart() {
    for (const std::string& stateName : folder_.namesEndingWith(kStateSuffix)) {
        const std::optional<PartState> state = readState(folder_, stateName);
        if (!state || state->address != request_.address) continue;
        const std::string name = stateName.substr(0, stateName.size() - kStateSuffix.size());
        FolderFile part;
        if (!folder_.openToAppend(partOf(name), part).ok()) {
            // A state without its part tells nothing any more.
            if (!folder_.has(partOf(name))) folder_.remove(stateName);
            continue;
        }
        name_ = name;
        part_ = std::move(part);
        state_ = *state;
        bytes_ = part_.size();
        // A part longer than the file it is part of is no part of it.
        if (bytes_ < 0 || (state_.total >= 0 && bytes_ > state_.total)) {
            part_.truncate(0);
            bytes_ = 0;
        }
        return;
    }
}

bool Download::mayGoOn() {
    if (!request_.whileWaiting || request_.whileWaiting()) return true;
    interrupted_ = true;
    return false;
}

void Download::tell() {
    if (request_.progress) {
        request_.progress({name_, bytes_, state_.total, std::max<std::int64_t>(resumedAt_, 0)});
    }
}

// The answer's validator: a strong ETag, else its Last-Modified date.
std::string validatorOf(const Answer& answer) {
    if (!answer.etag.empty() && !answer.etag.starts_with("W/")) return answer.etag;
    return answer.lastModified;
}

// Creates the part of name where no entry of name, its part or its state is.
FileStatus Download::createPart(const std::string& name) {
    if (folder_.has(name) || folder_.has(partOf(name)) || folder_.has(stateOf(name))) {
        return {FileFault::exists, "taken"};
    }
    const FileStatus status = folder_.create(partOf(name), part_);
    if (status.ok()) name_ = name;
    return status;
}

// Names the part after the answer (the first free name) and creates it, or
// empties the part there is: the whole file comes now.
bool Download::startPart(const Answer& answer) {
    bytes_ = 0;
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
    if (fileStatus_.ok()) fileStatus_ = writeState(folder_, name_, state_);
    return fileStatus_.ok();
}

// Whether a 206 answer continues the part: its range starts where the part
// ends. Its total, when it gives one, is the file's length.
bool Download::appendsTo(const Answer& answer) {
    const ContentRange& range = answer.contentRange;
    if (range.first != askedFrom_) return false;
    if (range.total >= 0) state_.total = range.total;
    return true;
}

bool Download::headersArrived(const Answer& answer) {
    began_ = true;
    const int status = answer.status;
    if (status == 206 && askedFrom_ > 0) {
        if (!appendsTo(answer)) {
            startOver_ = true;
            return false;
        }
    } else if (status == 416 && askedFrom_ > 0) {
        // The part is as long as the file or longer: the file changed.
        startOver_ = true;
        return false;
    } else if (isSuccessStatus(status) && status != 206) {
        if (!startPart(answer)) return false;
    } else {
        statusLine_ = answer.statusLine;
        if (statusLine_.empty()) statusLine_ = "no status line";
        return false;
    }
    if (resumedAt_ < 0) resumedAt_ = bytes_;
    tell();
    return true;
}

bool Download::blockArrived(std::string_view block) {
    fileStatus_ = part_.write(block);
    if (!fileStatus_.ok()) return false;
    bytes_ += static_cast<std::int64_t>(block.size());
    tell();
    // A fast answer never makes the request wait: ask here too.
    const auto now = std::chrono::steady_clock::now();
    if (now - lastAsked_ >= kAskEvery) {
        lastAsked_ = now;
        return mayGoOn();
    }
    return true;
}

Download::Step Download::attempt() {
    began_ = false;
    startOver_ = false;
    std::string headers = "Referer: " + request_.referrer;
    askedFrom_ = 0;
    if (part_.isOpen() && bytes_ > 0 && !state_.validator.empty()) {
        askedFrom_ = bytes_;
        headers +=
            "\r\nRange: bytes=" + std::to_string(bytes_) + "-\r\nIf-Range: " + state_.validator;
    }
    const HttpResult answer =
        httpRequest({.url = request_.address,
                     .extraHeaders = headers,
                     .whileWaiting = [this] { return mayGoOn(); },
                     .bodyAsSent = true,
                     .bodySink = [this](std::string_view block) { return blockArrived(block); },
                     .headersArrived = [this](const Answer& head) { return headersArrived(head); },
                     .download = true});
    if (interrupted_) return Step::failed;
    if (!fileStatus_.ok() || !statusLine_.empty()) return Step::failed;
    if (startOver_) {
        // The server sent another range than the one asked for, or none at
        // all: the next try asks for the whole file.
        state_.validator.clear();
        return Step::again;
    }
    if (!began_ || answer.cutShort) return Step::again;
    if (state_.total >= 0 && bytes_ != state_.total) return Step::again;
    return Step::done;
}

void Download::dropPart() {
    if (!part_.isOpen()) return;
    part_.close();
    folder_.remove(partOf(name_));
    folder_.remove(stateOf(name_));
}

DownloadResult Download::failed(DownloadFailure failure) {
    DownloadResult result;
    result.failure = failure;
    result.name = failure == DownloadFailure::httpStatus || name_.empty() ? "" : partOf(name_);
    result.statusLine = statusLine_;
    result.fileStatus = fileStatus_;
    result.bytes = bytes_;
    result.total = state_.total;
    return result;
}

// Renames the complete part to its name, or the first free one after it.
Download::Step Download::finish() {
    fileStatus_ = part_.close();
    if (!fileStatus_.ok()) return Step::failed;
    const std::string part = name_;
    fileStatus_ = takeFirstFreeName(part, [&](const std::string& name) {
        const FileStatus status = folder_.renameWithoutReplacing(partOf(part), name);
        if (status.ok()) name_ = name;
        return status;
    });
    if (!fileStatus_.ok()) return Step::failed;
    folder_.remove(stateOf(part));
    return Step::done;
}

DownloadResult Download::run() {
    resumeEarlierPart();
    int tries = 0;
    for (;;) {
        // A part that holds the whole file already needs only its name.
        const bool whole =
            part_.isOpen() && state_.total >= 0 && bytes_ == state_.total && state_.total > 0;
        const Step step = whole ? Step::done : attempt();
        if (step == Step::done) break;
        if (step == Step::failed) {
            if (interrupted_) return failed(DownloadFailure::interrupted);
            if (!statusLine_.empty()) {
                // An error status leaves nothing behind.
                dropPart();
                return failed(DownloadFailure::httpStatus);
            }
            return failed(DownloadFailure::file);
        }
        if (++tries > request_.retries) {
            return failed(began_ || part_.isOpen() ? DownloadFailure::cut
                                                   : DownloadFailure::noAnswer);
        }
    }
    if (finish() != Step::done) return failed(DownloadFailure::file);
    DownloadResult result;
    result.name = name_;
    result.bytes = bytes_;
    result.total = state_.total;
    return result;
}

}  // namespace

DownloadResult downloadFile(const DownloadRequest& request, const Folder& folder) {
    Download download(request, folder);
    return download.run();
}

}  // namespace tovrel
