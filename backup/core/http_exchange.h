// One try of a request, as the HTTP client follows it: what it learns while it waits, and how
// it ended. Private to the client; each lives in its fetch's coroutine frame.
#pragma once

#include "backup/core/http_client.h"
#include "backup/core/range_resumption.h"
#include "backup/core/retry_plan.h"
#include "backup/core/transfer_failure.h"
#include "backup/core/try_clock.h"
#include "backup/core/wake_up.h"

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <utility>

namespace ombrix {

struct HttpClient::Exchange {
    Exchange(QUrl to, const Consumer& consumer, RangeResumption& held, bool keepAll)
        : url(std::move(to)), consume(&consumer), resumption(&held), keepMayPass(keepAll) {}

    QUrl url;
    HttpClient* client = nullptr;
    const Consumer* consume = nullptr;
    RangeResumption* resumption = nullptr; // the body held across the fetch's tries
    WakeUp woken;                          // the try ended, or the fetch is given up
    TryClock clock;
    std::optional<std::pair<int, int>> connection; // its ports, remote and local, once on one
    Ended ended = Ended::Open;                     // Over: the transfer ended, complete or failed
    // For TimedOut, the limit that ended the try: NothingFor or NoAnswerFor.
    shared::TransferOutcome limit = shared::TransferOutcome::NothingFor;
    bool headWhole = false;   // the final answer's status line and headers have all arrived
    bool reused = false;      // the request went out on a kept connection
    bool answered = false;    // a byte of the answer arrived
    bool keepMayPass = false; // the body of a status that may pass is kept (AtMostOnce)
    bool judged = false;      // whether the body is kept was decided ...
    bool keeps = false;       // ... and it is
    bool multiplexed = false; // the answer came as one stream of several (HTTP/2)
    std::chrono::seconds retryAfter{0}; // the server's, when it said
    CURL* easy = nullptr;
    int bodyStatus = -1; // the status of the answer whose body arrives, once known
    int status = 0;
    Validators validators; // of a 200 answer
    TransferFacts facts;
    std::optional<shared::RequestFailure> sinkFailure; // the consumer's, or the rest refused

    // The answer's body begins, or the answer ended without one: whether its bytes are kept.
    bool judge(int answerStatus) {
        judged = true;
        bodyStatus = answerStatus;
        // A page that says "not now" is no body: the request is tried again.
        keeps = (keepMayPass || !MayPass(answerStatus)) &&
                resumption->mayKeep(easy, answerStatus, sinkFailure);
        return keeps;
    }
    // The try's end, as the retry plan weighs it.
    TryEnd weighed(const HttpResult& result) const {
        return {.answered = result.succeeded(),
                .status = result.status,
                .outcome = result.failure.outcome,
                .sinkRefused = sinkFailure.has_value(),
                .retryAfter = retryAfter,
                .held = resumption->held()};
    }
    // A kept connection that the server had closed took the request and gave nothing back.
    bool lostOnKeptConnection() const {
        return ended == Ended::Over && reused && !answered && facts.code != CURLE_OK &&
               !sinkFailure;
    }
    // A stream of a shared connection (HTTP/2) ended with that connection or was refused, before
    // a byte of its body: the server ended the connection (GOAWAY) past it, or dropped it with
    // its connection; a GET may go again.
    bool lostWithSharedConnection() const {
        const CURLcode code = facts.code;
        return ended == Ended::Over && facts.received == 0 && !sinkFailure &&
               (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR ||
                code == CURLE_HTTP2_STREAM || code == CURLE_HTTP2);
    }
    // Everything is read at the transfer's end, before the handle serves another request.
    void end(CURLcode code);
};

} // namespace ombrix
