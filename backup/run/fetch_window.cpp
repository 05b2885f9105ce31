/*
 * Sizes the window from answers: answered() weighs each finished request and waits() each failed
 * try that will go again. A "not now" from either halves it, and halved_ then bars every later
 * doubling in the run.
 */
#include "backup/run/fetch_window.h"

#include <algorithm>

namespace ombrix {

namespace {

bool NotNow(int status) {
    return status == 429 || status == 503;
}

bool NotNow(const shared::RequestFailure& failure) {
    using enum shared::TransferOutcome;
    return failure.outcome == Refused ||
           (failure.outcome == Status && NotNow(static_cast<int>(failure.amount)));
}

} // namespace

FetchWindow::FetchWindow(bool multiplexed)
    : width_(multiplexed ? kMultiplexedStart : kStart),
      ceiling_(multiplexed ? kMultiplexedCeiling : HttpClient::kConnectionsPerServer) {}

void FetchWindow::answered(const HttpResult& answer) {
    if (answer.abandoned() || answer.outcome == HttpResult::Outcome::Stopped)
        return;
    // A "not now" is read from the status when the request succeeded, and from its failure
    // otherwise.
    if (answer.succeeded() ? NotNow(answer.status) : NotNow(answer.failure))
        return halve();
    if (answer.succeeded() && answer.multiplexed && answer.freshConnection)
        return halve(); // the list's connection was the run's: this one replaced it
    // Doubles only on a first-try 200 before any halving: over HTTP/2, 16 becomes 32, 64, then
    // 128, and stays there.
    if (answer.succeeded() && answer.status == 200 && answer.failure.tries <= 1 && !halved_)
        width_ = std::min(width_ * 2, ceiling_);
}

void FetchWindow::waits(const shared::RequestFailure& failure) {
    if (NotNow(failure))
        halve();
}

void FetchWindow::halve() {
    halved_ = true;
    // Integer halving keeps at least one: 3 becomes 1, and 1 stays 1.
    width_ = std::max(1, width_ / 2);
}

} // namespace ombrix
