#include "backup/core/range_resumption.h"

#include "backup/core/content_range.h"
#include "backup/core/easy_handle.h"

#include <algorithm>

namespace ombrix {

namespace {

// It goes back in a header line of ours: nothing in it may end that line.
bool Printable(const QByteArray& value) {
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f; });
}

// What makes a body's rest askable from where it broke: a validator that names this version of
// it and ranges of bytes offered. Empty: none.
QByteArray Validator(CURL* easy) {
    const std::optional<QByteArray> ranges = AnswerHeader(easy, "Accept-Ranges");
    if (!ranges || ranges->trimmed().toLower() != "bytes")
        return {};
    const Validators version = VersionOf(easy);
    return AnswerHeader(easy, "ETag") ? version.etag : version.lastModified;
}

shared::RequestFailure Refused(shared::TransferOutcome outcome, std::int64_t amount = 0) {
    shared::RequestFailure failure;
    failure.outcome = outcome;
    failure.amount = amount;
    return failure;
}

} // namespace

Validators VersionOf(CURL* easy) {
    Validators version;
    if (const std::optional<QByteArray> tag = AnswerHeader(easy, "ETag")) {
        if (!tag->startsWith("W/") && Printable(*tag))
            version.etag = *tag; // a weak one never names the bytes
    }
    if (const std::optional<QByteArray> modified = AnswerHeader(easy, "Last-Modified")) {
        // A date names the bytes only when the file had not changed for a second when the
        // answer was made: a second change within that second would share it.
        const time_t at = curl_getdate(modified->constData(), nullptr);
        const time_t now =
            curl_getdate(AnswerHeader(easy, "Date").value_or("").constData(), nullptr);
        if (at >= 0 && now >= 0 && at + 1 <= now && Printable(*modified))
            version.lastModified = *modified;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    version.length = length;
    return version;
}

void RangeResumption::ask(CURL* easy) {
    asked_ = possible() ? held_ : Held{};
    restarted_ = false;
    consumed_ = 0;
    // Set for every request: the handle keeps options from one to the next.
    curl_slist* headers = nullptr;
    const auto add = [&headers](const QByteArray& line) {
        headers = curl_slist_append(headers, line.constData());
    };
    if (!ifChanged_.etag.isEmpty() && Printable(ifChanged_.etag))
        add("If-None-Match: " + ifChanged_.etag);
    if (!ifChanged_.lastModified.isEmpty() && Printable(ifChanged_.lastModified))
        add("If-Modified-Since: " + ifChanged_.lastModified);
    if (asked_.kept == 0) {
        curl_easy_setopt(easy, CURLOPT_RANGE, nullptr);
    } else {
        const QByteArray range = QByteArray::number(asked_.kept) + '-';
        curl_easy_setopt(easy, CURLOPT_RANGE, range.constData());
        add("If-Range: " + asked_.validator);
    }
    headers_.reset(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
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
