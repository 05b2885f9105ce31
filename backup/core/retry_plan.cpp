/*
 * Each try's end becomes a wait or a stop. after() first saves the spend as beforeLast_, counts
 * the try and notes progress. On the first failure, or on progress, it resets the give-up deadline
 * and the backoff. wait() then picks a delay from the delivery and outcome. after() drops any wait
 * that would reach the deadline, and for Ahead any nonzero wait, then doubles the backoff.
 */
#include "backup/core/retry_plan.h"

#include <algorithm>

namespace ombrix {

namespace {

// A connection that was made broke before the answer was whole.
bool Broke(shared::TransferOutcome outcome) {
    using enum shared::TransferOutcome;
    return outcome == Dropped || outcome == CutShort || outcome == NothingReceived ||
           outcome == StreamCut;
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
    // Saved before any change, so a turn can weigh this same try again from here.
    beforeLast_ = spent_;
    ++spent_.tries;
    const auto now = std::chrono::steady_clock::now();
    // Strictly more: a try ending with as much held as before is no progress.
    const bool progress = end.held > spent_.mostHeld;
    spent_.mostHeld = std::max(spent_.mostHeld, end.held);
    if (!spent_.giveUpAt || progress) {
        spent_.giveUpAt = now + policy_.giveUpAfter;
        spent_.backoff = policy_.firstWait;
    }
    // The first try, or one that brought more body, lets a broken connection be replaced at once.
    const std::optional<std::chrono::milliseconds> next = wait(end, spent_.tries == 1 || progress);
    if (!next || now + *next >= *spent_.giveUpAt)
        return std::nullopt;
    if (delivery_ == Delivery::Ahead && *next > next->zero())
        return std::nullopt;
    // Doubles even after a Retry-After wait; with defaults the backoff goes 1000, 2000, 4000 ms
    // and stops at 60000.
    if (*next > next->zero()) // the wait after this one is longer
        spent_.backoff = std::min(spent_.backoff * 2, policy_.longestWait);
    return next;
}

std::optional<std::chrono::milliseconds> RetryPlan::wait(const TryEnd& end, bool mayHurry) const {
    if (end.answered) {
        if (delivery_ == Delivery::AtMostOnce || !MayPass(end.status))
            return std::nullopt;
        const std::chrono::milliseconds asked = end.retryAfter;
        // A Retry-After of 120 s still gives 60000 ms; a zero one falls back to the backoff.
        return std::min(asked > asked.zero() ? asked : spent_.backoff, policy_.longestWait);
    }
    if (end.sinkRefused)
        return std::nullopt;
    // AtMostOnce goes again only when no connection was made; any other delivery goes again on any
    // transient outcome.
    if (delivery_ == Delivery::AtMostOnce ? !NothingSent(end.outcome) : !Transient(end.outcome))
        return std::nullopt;
    if (delivery_ == Delivery::FirstOfRun && NothingSent(end.outcome))
        return std::nullopt; // the operator has just clicked: a wrong address is told at once
    if (mayHurry && Broke(end.outcome))
        return std::chrono::milliseconds::zero();
    return spent_.backoff;
}

} // namespace ombrix
