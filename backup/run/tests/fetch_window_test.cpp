#include "backup/run/fetch_window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ombrix;

namespace {

HttpResult Answer(int status, int tries = 1) {
    HttpResult answer;
    answer.outcome = HttpResult::Outcome::Success;
    answer.status = status;
    answer.failure.tries = tries;
    return answer;
}

HttpResult Failure(shared::TransferOutcome outcome) {
    HttpResult answer;
    answer.failure.outcome = outcome;
    return answer;
}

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

std::vector<HttpResult> Then(std::vector<HttpResult> first, const std::vector<HttpResult>& next) {
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

} // namespace

TEST(FetchWindow, GrowsWithWholeAnswersAndHalvesForGoodOnANotNow) {
    using enum shared::TransferOutcome;
    const std::vector<Case> cases{
        {"starts at two", false, {}, 2},
        {"one more for each whole answer", true, Whole(3), 5},
        {"up to the connections a server is given", false, Whole(40), 4},
        {"up to sixteen streams", true, Whole(40), 16},
        {"not for another status", true, {Answer(404), Answer(206)}, 2},
        {"not for an answer that took tries", true, {Answer(200, 2)}, 2},
        {"nor for a failure that is no not-now", true, {Failure(CutShort)}, 2},
        {"nor for a fetch cancelled or stopped",
         true,
         {Ended(HttpResult::Outcome::Abandoned), Ended(HttpResult::Outcome::Stopped)},
         2},
        {"a 429 halves it", true, Then(Whole(14), {Answer(429)}), 8},
        {"a 503 halves it", true, Then(Whole(14), {Answer(503)}), 8},
        {"a refused connection halves it", true, Then(Whole(14), {Failure(Refused)}), 8},
        {"another passing status does not", true, Then(Whole(14), {Answer(502)}), 16},
        {"down to one", true, Then(Whole(14), std::vector(6, Answer(429))), 1},
        {"and it grows no more", true, Then(Then(Whole(2), {Answer(503)}), Whole(10)), 2},
    };
    for (const Case& c : cases) {
        FetchWindow window(c.multiplexed);
        for (const HttpResult& answer : c.answers)
            window.answered(answer);
        EXPECT_EQ(window.width(), c.width) << c.name;
    }
}

TEST(FetchWindow, AWaitForANotNowHalvesItToo) {
    FetchWindow window(true);
    for (const HttpResult& answer : Whole(6))
        window.answered(answer);
    shared::RequestFailure failure;
    failure.outcome = shared::TransferOutcome::Status;
    failure.amount = 503;
    window.waits(failure);
    EXPECT_EQ(window.width(), 4);
    failure.amount = 504;
    window.waits(failure);
    EXPECT_EQ(window.width(), 4);
}
