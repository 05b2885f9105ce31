/*
 * Two timers measure a try: quiet_ since the last byte, begun_ since the start. read checks the
 * quiet limit before the head's.
 */
#include "backup/core/try_clock.h"

#include <algorithm>

namespace ombrix {

void TryClock::start() {
    if (!started())
        restart();
}

void TryClock::restart() {
    quiet_.start();
    begun_.start();
}

TryClock::Reading TryClock::read(std::chrono::milliseconds limit, bool headWhole) const {
    if (!started())
        return {.over = std::nullopt, .left = limit};
    const std::chrono::milliseconds quiet{quiet_.elapsed()};
    const std::chrono::milliseconds headless{headWhole ? 0 : begun_.elapsed()};
    if (quiet >= limit)
        return {.over = shared::TransferOutcome::NothingFor};
    if (headless >= limit)
        return {.over = shared::TransferOutcome::NoAnswerFor};
    // With a limit of 30000 ms, quiet at 5000 and headless at 12000, 18000 ms are left.
    return {.over = std::nullopt, .left = limit - std::max(quiet, headless)};
}

} // namespace ombrix
