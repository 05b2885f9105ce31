#include "backup/core/range_resumption.h"

#include "backup/core/content_range.h"
#include "backup/core/easy_handle.h"

#include <algorithm>

namespace ombrix {

namespace {

// What makes a body's rest askable from where it broke: a validator that names this version of
// it (a strong ETag, or else Last-Modified) and ranges of bytes offered. Empty: none.
QByteArray Validator(CURL* easy) {
    const std::optional<QByteArray> ranges = AnswerHeader(easy, "Accept-Ranges");
    if (!ranges || ranges->trimmed().toLower() != "bytes")
        return {};
    QByteArray validator;
    if (const std::optional<QByteArray> tag = AnswerHeader(easy, "ETag")) {
        if (!tag->startsWith("W/"))
            validator = *tag; // a weak one never names the bytes
    } else if (const std::optional<QByteArray> modified = AnswerHeader(easy, "Last-Modified")) {
        // A date names the bytes only when the file had not changed for a second when the
        // answer was made: a second change within that second would share it.
        const time_t at = curl_getdate(modified->constData(), nullptr);
        const time_t now =
            curl_getdate(AnswerHeader(easy, "Date").value_or("").constData(), nullptr);
        if (at >= 0 && now >= 0 && at + 1 <= now)
            validator = *modified;
    }
    // It goes back in a header line of ours: nothing in it may end that line.
    const bool printable = std::all_of(validator.begin(), validator.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    });
    return printable ? validator : QByteArray();
}

shared::RequestFailure Refused(shared::TransferOutcome outcome, std::int64_t amount = 0) {
    shared::RequestFailure failure;
    failure.outcome = outcome;
    failure.amount = amount;
    return failure;
}

} // namespace

void RangeResumption::ask(CURL* easy) {
    asked_ = possible() ? held_ : Held{};
    restarted_ = false;
    consumed_ = 0;
    // Set for every request: the handle keeps options from one to the next.
    if (asked_.kept == 0) {
        curl_easy_setopt(easy, CURLOPT_RANGE, nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
        ifRange_.reset();
        return;
    }
    const QByteArray range = QByteArray::number(asked_.kept) + '-';
    curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
    const QByteArray ifRange = "If-Range: " + asked_.validator;
    ifRange_.reset(curl_slist_append(nullptr, ifRange.constData()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, ifRange_.get());
}

bool RangeResumption::mayKeep(CURL* easy, int status,
                              std::optional<shared::RequestFailure>& failure) {
    if (asked_.kept == 0)
        return true;
    if (status == 200) {
        restarted_ = true;
        if (restart_())
            return true;
        failure = Refused(shared::TransferOutcome::SinkRefused);
        return false;
    }
    if (status != 206)
        return false;
    const std::optional<ContentRange> range =
        ParseContentRange(AnswerHeader(easy, "Content-Range").value_or(QByteArray()));
    if (range && range->first == asked_.kept && range->total == asked_.total &&
        range->last == range->total - 1)
        return true;
    failure = Refused(shared::TransferOutcome::ResumeRefused, 206);
    return false;
}

void RangeResumption::countInWhole(shared::RequestFailure& failure) const {
    if (resuming() && failure.announced >= 0) {
        failure.received += asked_.kept;
        failure.announced += asked_.kept;
    }
}

std::optional<shared::RequestFailure> RangeResumption::complete(int& status) const {
    if (!resuming())
        return std::nullopt;
    if (status != 206)
        return Refused(shared::TransferOutcome::ResumeRefused, status);
    // A rest that ended early without saying how long it was is still short of the whole.
    if (asked_.kept + consumed_ != asked_.total) {
        shared::RequestFailure failure = Refused(shared::TransferOutcome::CutShort);
        failure.received = asked_.kept + consumed_;
        failure.announced = asked_.total;
        return failure;
    }
    status = 200; // the rest of the whole, which came with 200
    return std::nullopt;
}

void RangeResumption::tryOver(CURL* easy, int bodyStatus, bool failed, std::int64_t announced) {
    if (resuming()) { // the same whole: its rest, or nothing of it, came
        held_.kept = asked_.kept + consumed_;
        return;
    }
    held_ = Held{};
    held_.kept = consumed_;
    if (bodyStatus == 200) {
        // Only a body that broke needs its version: read then, not for every file.
        if (failed)
            held_.validator = Validator(easy);
        held_.total = announced;
    }
}

} // namespace ombrix
