// The client's fetches by what becomes of the body: text, bytes, or a sink.
#include "backup/core/answer_text.h"
#include "backup/core/http_client.h"

#include <algorithm>

namespace ombrix {

namespace {

// Keeps piece in body while the whole stays within limit; says why not otherwise.
std::optional<shared::RequestFailure> AppendBounded(QByteArray& body, QByteArrayView piece,
                                                    std::size_t limit) {
    const std::size_t needed = static_cast<std::size_t>(body.size() + piece.size());
    // Strictly greater: a body that reaches exactly the limit is still kept.
    if (needed > limit) {
        shared::RequestFailure failure;
        failure.outcome = shared::TransferOutcome::TooLarge;
        // The failure reports the bound itself, not the size the body would have reached.
        failure.amount = static_cast<std::int64_t>(limit);
        return failure;
    }
    // Capacity at least doubles, so a long body is not reallocated for each piece, but is clipped
    // to the limit. For example, capacity 100, needed 150 and limit 180 give min(180, max(150,
    // 200)) = 180.
    if (static_cast<std::size_t>(body.capacity()) < needed) // grow, but never past the bound
        body.reserve(static_cast<qsizetype>(
            std::min(limit, std::max(needed, 2 * static_cast<std::size_t>(body.capacity())))));
    body.append(piece);
    return std::nullopt;
}

} // namespace

QCoro::Task<HttpTextResult> HttpClient::fetchText(QUrl url, std::size_t limit, Delivery delivery) {
    HttpBytesResult bytes = co_await fetchBytes(std::move(url), limit, delivery);
    HttpTextResult result;
    // Copies only the base part (outcome, status, failure); the text is then decoded from the
    // bytes.
    static_cast<HttpResult&>(result) = bytes;
    result.text = DecodeAnswerText(bytes.bytes);
    co_return result;
}

QCoro::Task<HttpBytesResult> HttpClient::fetchBytes(QUrl url, std::size_t limit,
                                                    Delivery delivery) {
    HttpBytesResult result;
    // Both lambdas hold result by reference; it lives in this coroutine frame for the whole fetch.
    const auto keep = [&result, limit](QByteArrayView piece) {
        return AppendBounded(result.bytes, piece, limit);
    };
    // A try that starts the body over drops what earlier tries kept, and the restart is always
    // accepted.
    const auto restart = [&result] {
        result.bytes.clear();
        return true;
    };
    // Assigning only the base part keeps result.bytes as the consumer filled them.
    static_cast<HttpResult&>(result) = co_await fetch(std::move(url), keep, restart, delivery);
    co_return result;
}

QCoro::Task<HttpResult> HttpClient::fetchInto(QUrl url, BodySink& sink, Delivery delivery,
                                              std::stop_token cancel) {
    // Not a coroutine: the sink is captured by reference, so it must outlive the awaited task.
    return fetch(
        std::move(url), Writer(sink), [&sink] { return sink.restart(); }, delivery,
        std::move(cancel), std::nullopt, sink.ifChanged());
}

QCoro::Task<HttpResult> HttpClient::fetchInto(QUrl url, BodySink& sink, HttpResult firstTry) {
    // firstTry becomes fetch's last, so fetch first decides from it whether to try again at all.
    return fetch(
        std::move(url), Writer(sink), [&sink] { return sink.restart(); }, Delivery::MayRepeat, {},
        std::move(firstTry), sink.ifChanged());
}

// Writes each piece of the body into sink; says why not when it cannot.
HttpClient::Consumer HttpClient::Writer(BodySink& sink) {
    const auto write = [&sink](QByteArrayView piece) -> std::optional<shared::RequestFailure> {
        // A short write counts as a refusal; the failure makes received return 0, which ends the
        // transfer.
        if (sink.write(piece.data(), piece.size()) == piece.size())
            return std::nullopt;
        shared::RequestFailure failure;
        failure.outcome = shared::TransferOutcome::SinkRefused;
        failure.detail = sink.errorString();
        return failure;
    };
    return write;
}

} // namespace ombrix
