/*
 * FetchWindow sets how many fetches may run at once: these tests feed it HttpResult values through
 * answered() and waits() and read width() back. It starts at 2 on plain connections and at 16 when
 * multiplexed, and it doubles on each whole answer up to 6 or 128. A not-now halves it: a 429, a
 * 503, a refused connection or a stream on a freshly opened multiplexed connection. After that,
 * whole answers no longer grow it. The helpers below build each kind of result with only the
 * fields that matter set.
 */
#include "backup/run/fetch_window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ombrix;

namespace {

// A Success with a 200 and one try is the only whole answer here. The same status with tries above
// 1 leaves the width unchanged.
HttpResult Answer(int status, int tries = 1) {
    HttpResult answer;
    answer.outcome = HttpResult::Outcome::Success;
    answer.status = status;
    answer.failure.tries = tries;
    return answer;
}

// As it came on a connection opened for it: over HTTP/2 unless said.
HttpResult Fresh(HttpResult answer, bool multiplexed = true) {
    // A fresh connection halves a multiplexed window. On a plain HTTP/1.1 connection it is the
    // normal case and changes nothing.
    answer.freshConnection = true;
    answer.multiplexed = multiplexed;
    return answer;
}

// Only the transfer outcome is set. Refused halves the window, while CutShort leaves it as it was.
HttpResult Failure(shared::TransferOutcome outcome) {
    HttpResult answer;
    answer.failure.outcome = outcome;
    return answer;
}

// Abandoned and Stopped fetches say nothing about the server, so the width stays put.
HttpResult Ended(HttpResult::Outcome outcome) {
    HttpResult answer;
    answer.outcome = outcome;
    return answer;
}

struct Case {
    const char* name;
    bool multiplexed;
    std::vector<HttpResult> answers;
    int width;
};

std::vector<HttpResult> Whole(int count) {
    return std::vector<HttpResult>(static_cast<std::size_t>(count), Answer(200));
}

// Puts a not-now after a run of growth, so the halving is seen from the cap.
std::vector<HttpResult> Then(std::vector<HttpResult> first, const std::vector<HttpResult>& next) {
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

} // namespace

TEST(FetchWindow, GrowsWithWholeAnswersAndHalvesForGoodOnANotNow) {
    using enum shared::TransferOutcome;
    // Whole(14) takes 16 to 32, 64 and 128, and the remaining answers are held at the cap, so one
    // not-now leaves 64. Eight 429s halve 128 seven times down to 1, and the eighth keeps it at 1.
    // In the last case, 16 grows to 64, a 503 halves it to 32, and ten more whole answers leave it
    // at 32.
    const std::vector<Case> cases{
        {"starts at two", false, {}, 2},
        {"and at sixteen streams", true, {}, 16},
        {"doubles with each whole answer", false, Whole(1), 4},
        {"up to the six connections a server is given", false, Whole(40), 6},
        {"up to 128 streams", true, Whole(40), 128},
        {"not for another status", true, {Answer(404), Answer(206)}, 16},
        {"not for an answer that took tries", true, {Answer(200, 2)}, 16},
        {"nor for a failure that is no not-now", true, {Failure(CutShort)}, 16},
        {"nor for a fetch cancelled or stopped",
         true,
         {Ended(HttpResult::Outcome::Abandoned), Ended(HttpResult::Outcome::Stopped)},
         16},
        {"a 429 halves it", true, Then(Whole(14), {Answer(429)}), 64},
        {"a 503 halves it", true, Then(Whole(14), {Answer(503)}), 64},
        {"a refused connection halves it", true, Then(Whole(14), {Failure(Refused)}), 64},
        {"a stream of a connection opened anew halves it (GOAWAY, a refused stream)", true,
         Then(Whole(14), {Fresh(Answer(200))}), 64},
        {"an answer on a connection of its own over HTTP/1.1 does not", false,
         Then(Whole(14), {Fresh(Answer(200), false)}), 6},
        {"another passing status does not", true, Then(Whole(14), {Answer(502)}), 128},
        {"down to one", true, Then(Whole(14), std::vector(8, Answer(429))), 1},
        {"and it grows no more", true, Then(Then(Whole(2), {Answer(503)}), Whole(10)), 32},
    };
    for (const Case& c : cases) {
        // Each case gets a new window, so no case's answers carry into another.
        FetchWindow window(c.multiplexed);
        for (const HttpResult& answer : c.answers)
            window.answered(answer);
        EXPECT_EQ(window.width(), c.width) << c.name;
    }
}

TEST(FetchWindow, AWaitForANotNowHalvesItToo) {
    FetchWindow window(true);
    shared::RequestFailure failure;
    failure.outcome = shared::TransferOutcome::Status;
    failure.amount = 503;
    window.waits(failure);
    // A wait on a 503 halves 16 to 8. A 504 is no not-now, so the width stays 8.
    EXPECT_EQ(window.width(), 8);
    failure.amount = 504;
    window.waits(failure);
    EXPECT_EQ(window.width(), 8);
}
