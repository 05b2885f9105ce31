#include "backup/windows/once_a_frame.h"

#include "backup/core/frame.h"

namespace ombrix {

OnceAFrame::OnceAFrame(std::function<void()> call) : call_(std::move(call)) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { callNow(); });
}

void OnceAFrame::ask() {
    if (std::exchange(asked_, true))
        return;
    const auto since = std::chrono::steady_clock::now() - calledAt_;
    timer_.start(since >= kFrame ? std::chrono::milliseconds(0)
                                 : std::chrono::ceil<std::chrono::milliseconds>(kFrame - since));
}

void OnceAFrame::callNow() {
    timer_.stop();
    asked_ = false;
    calledAt_ = std::chrono::steady_clock::now();
    call_();
}

} // namespace ombrix
