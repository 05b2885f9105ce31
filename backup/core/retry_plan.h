// When a request that got no usable answer goes out again, and after how long.
//
// A request that fails for a reason that may pass is tried again, after a wait that doubles
// from RetryPolicy::firstWait up to longestWait (or what the server's Retry-After asks, up to
// longestWait), for as long as giveUpAfter from its first failure: connection refused, reset
// or closed, a body cut short, no data (or no whole head) for the idle limit, an interrupted
// TLS handshake, host not found, and the statuses that may pass (MayPass), whose bodies are
// never kept. Never tried again: any other status, an untrusted certificate, a text answer
// past its bound, a sink that refuses the body.
//
// A connection that broke (reset, closed, a body cut short, an HTTP/2 stream reset) is replaced
// at once the first time and whenever the try brought more of the body than was ever held; the
// waits, and the count towards giveUpAfter, are for a server that stays away, and begin again
// with each such progress: a long body on a line that breaks now and then is resumed for as
// long as each try brings more of it.
#pragma once

#include "shared/failure.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace ombrix {

// Whether a request may go out twice. MayRepeat: whenever the plan says so. FirstOfRun: a
// request the operator has just asked for, so a wrong address or a stopped server (host not
// found, connection refused) is told at once. AtMostOnce: the request deletes; it always goes
// out on a connection of its own and again only when no connection could be made (NothingSent).
// Ahead: a request made before its turn, which the turn asks again if it must: it goes out
// again only at once (a broken connection replaced), never after a wait.
enum class Delivery { MayRepeat, FirstOfRun, AtMostOnce, Ahead };

struct RetryPolicy {
    std::chrono::milliseconds firstWait{1'000};
    std::chrono::milliseconds longestWait{60'000};
    std::chrono::milliseconds giveUpAfter{300'000};
};

// The statuses that say "not now": 408, 429, 502, 503 and 504.
bool MayPass(int status);
// No connection was made: nothing of the request reached the server.
bool NothingSent(shared::TransferOutcome outcome);

// What one try ended with, as the plan weighs it.
struct TryEnd {
    bool answered = false;              // a complete answer, whatever its status
    int status = 0;                     // its status
    shared::TransferOutcome outcome{};  // otherwise: why there was none
    bool sinkRefused = false;           // the body's keeper refused it: never again
    std::chrono::seconds retryAfter{0}; // the server's, when it said
    std::int64_t held = 0;              // body bytes held after the try
};

// What a request's tries have spent: how many, the next wait, when they give up, and the most
// of the body ever held (to tell progress).
struct TriesSpent {
    int tries = 0;
    std::chrono::milliseconds backoff{0};
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    std::int64_t mostHeld = 0;
};

// The tries of one request; lives as long as its fetch. A request made ahead of its turn
// goes on at its turn with a plan made from what the ahead one had spent before its last try
// was weighed (beforeLast()): that try is weighed again under the turn's delivery, and every
// try, the ones made ahead included, counts in tries() and against giveUpAfter.
class RetryPlan {
  public:
    RetryPlan(const RetryPolicy& policy, Delivery delivery, TriesSpent spent = {})
        : policy_(policy), delivery_(delivery), spent_(spent), beforeLast_(spent) {}

    // After a try: how long to wait before the next (zero: at once), or nothing when the
    // request is not sent again.
    std::optional<std::chrono::milliseconds> after(const TryEnd& end);
    // The tries made so far.
    int tries() const { return spent_.tries; }
    // What was spent before the last after().
    TriesSpent beforeLast() const { return beforeLast_; }

  private:
    std::optional<std::chrono::milliseconds> wait(const TryEnd& end, bool mayHurry) const;

    RetryPolicy policy_;
    Delivery delivery_;
    TriesSpent spent_;
    TriesSpent beforeLast_;
};

} // namespace ombrix
