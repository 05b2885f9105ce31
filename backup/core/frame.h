// A frame of the screen: the backup window paints at most once a frame, and a run serves
// the window's events at most once a frame between entries that wait on nothing.
#pragma once

#include <chrono>

namespace ombrix {

inline constexpr std::chrono::milliseconds kFrame{16};

} // namespace ombrix
