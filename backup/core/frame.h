// A frame of the screen: the backup window paints at most once a frame, and a run serves
// the window's events at most once a frame between entries that wait on nothing.
#pragma once

#include <chrono>
#include <functional>

namespace ombrix {

inline constexpr std::chrono::milliseconds kFrame{16};

// The time that such pacing reads: the steady clock when empty, or a test's own, so that a
// test can tell frames apart whatever the machine's load.
using PaceClock = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point Now(const PaceClock& clock) {
    return clock ? clock() : std::chrono::steady_clock::now();
}

// What is left of a frame that began `since` ago, in whole milliseconds; none once it is over.
inline std::chrono::milliseconds RestOfFrame(std::chrono::steady_clock::duration since) {
    return since >= kFrame ? std::chrono::milliseconds(0)
                           : std::chrono::ceil<std::chrono::milliseconds>(kFrame - since);
}

} // namespace ombrix
