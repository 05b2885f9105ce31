/*
 * Coalesces asks with one single-shot timer: only the first pending ask starts it, for what
 * remains of the frame since the last call.
 */
#include "backup/windows/once_a_frame.h"

#include "backup/core/frame.h"

namespace ombrix {

OnceAFrame::OnceAFrame(std::function<void()> call) : call_(std::move(call)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { callNow(); });
}

void OnceAFrame::ask() {
    if (std::exchange(asked_, true))
        return;
    timer_.start(RestOfFrame(std::chrono::steady_clock::now() - calledAt_));
}

void OnceAFrame::callNow() {
    timer_.stop();
    // asked_ is cleared before call_ runs, so an ask made from inside the call schedules a fresh
    // one.
    asked_ = false;
    calledAt_ = std::chrono::steady_clock::now();
    call_();
}

} // namespace ombrix
