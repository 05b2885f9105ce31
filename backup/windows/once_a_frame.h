// Calls a function at most once a frame for however many asks: an ask after a frame without
// a call is answered at the next turn of the event loop, the ones that follow when the frame
// is over. For what a backup run changes for every entry, thousands of times a second, and a
// screen shows only once a frame. A timer, not a posted call: an ask wakes nothing up.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace ombrix {

class OnceAFrame {
  public:
    explicit OnceAFrame(std::function<void()> call);
    OnceAFrame(const OnceAFrame&) = delete;
    OnceAFrame& operator=(const OnceAFrame&) = delete;

    // The call is wanted; asks before it comes are one.
    void ask();
    // The call, now, whether asked or not; an ask pending is answered by it.
    void callNow();

  private:
    std::function<void()> call_;
    QTimer timer_;
    bool asked_ = false;
    std::chrono::steady_clock::time_point calledAt_{};
};

} // namespace ombrix
