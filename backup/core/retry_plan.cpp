#include "backup/core/retry_plan.h"

#include <algorithm>

namespace ombrix {

namespace {

// A connection that was made broke before the answer was whole.
bool Broke(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return outcome == Dropped || outcome == CutShort || outcome == NothingReceived;
}

bool Transient(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return NothingSent(outcome) || Broke(outcome) || outcome == NothingFor ||
           outcome == NoAnswerFor || outcome == TlsFailed || outcome == TimedOut;
}

} // namespace

bool MayPass(int status) {
    return status == 408 || status == 429 || status == 502 || status == 503 || status == 504;
}

bool NothingSent(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return outcome == Refused || outcome == HostNotFound || outcome == ProxyNotFound;
}

std::optional<std::chrono::milliseconds> RetryPlan::after(const TryEnd& end) {
    ++tries_;
    const auto now = std::chrono::steady_clock::now();
    const bool progress = end.held > mostHeld_;
    mostHeld_ = std::max(mostHeld_, end.held);
    if (!giveUpAt_ || progress) {
        giveUpAt_ = now + policy_.giveUpAfter;
        backoff_ = policy_.firstWait;
    }
    const std::optional<std::chrono::milliseconds> next = wait(end, tries_ == 1 || progress);
    if (!next || now + *next >= *giveUpAt_)
        return std::nullopt;
    if (delivery_ == Delivery::Ahead && *next > next->zero())
        return std::nullopt;
    if (*next > next->zero()) // the wait after this one is longer
        backoff_ = std::min(backoff_ * 2, policy_.longestWait);
    return next;
}

std::optional<std::chrono::milliseconds> RetryPlan::wait(const TryEnd& end, bool mayHurry) const {
    if (end.answered) {
        if (delivery_ == Delivery::AtMostOnce || !MayPass(end.status))
            return std::nullopt;
        const std::chrono::milliseconds asked = end.retryAfter;
        return std::min(asked > asked.zero() ? asked : backoff_, policy_.longestWait);
    }
    if (end.sinkRefused)
        return std::nullopt;
    if (delivery_ == Delivery::AtMostOnce ? !NothingSent(end.outcome) : !Transient(end.outcome))
        return std::nullopt;
    if (delivery_ == Delivery::FirstOfRun && NothingSent(end.outcome))
        return std::nullopt; // the operator has just clicked: a wrong address is told at once
    if (mayHurry && Broke(end.outcome))
        return std::chrono::milliseconds::zero();
    return backoff_;
}

} // namespace ombrix
